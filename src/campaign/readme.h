// The README's parts made from the tools' own tables, as docs/faults.md is
// made from the fault table: each sits between a line
// "<!-- generated: NAME -->" and a line "<!-- end generated -->", where NAME
// is "quelta --help", "quelta_campaign --help" or "exit statuses".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::campaign {

// `readme` with every generated part made anew; nullopt with `error` set
// when a part is unknown or not closed.
std::optional<std::string> refresh_readme(std::string_view readme, std::string& error);

// --readme FILE: prints FILE refreshed; returns the exit status.
int print_readme(std::string const& path);

} // namespace host::campaign
