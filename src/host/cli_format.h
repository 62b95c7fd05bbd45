// The two programs' help in one layout (CLI11 formats it from the options
// themselves): the usage text, the options with their text from a fixed
// column, the exit statuses last.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <string_view>

namespace host {

// `usage` replaces CLI11's usage line; `footer` follows the options. The
// help flag is --help alone.
void use_house_format(CLI::App& app, size_t column, std::string usage, std::string footer);

// A CLI11 error message on one line.
std::string one_line(std::string_view message);

// "--NAME takes no value" when `arg` is --NAME=VALUE for a flag of `app`
// (CLI11 would take the value as true or false), else empty.
std::string flag_given_a_value(CLI::App const& app, std::string_view arg);

} // namespace host
