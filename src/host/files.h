// Whole files read and written at once, for the host's and the campaign's
// inputs and outputs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// The file's bytes; nullopt when it cannot be opened or read.
std::optional<std::string> read_file(std::filesystem::path const& path);
// Writes `bytes` to `path`; false with `error` set ("cannot write PATH").
bool write_file(std::filesystem::path const& path, std::string_view bytes, std::string& error);

} // namespace host
