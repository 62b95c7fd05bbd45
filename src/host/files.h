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
// A file read whole, for inputs a person names: at most `max_bytes` of it,
// so that a device such as /dev/zero or a file given by mistake ends the
// read. Without `text`, `why` says what went wrong in the system's words
// ("is a directory", "no such file or directory") or "longer than N MB"
// (then `too_long`).
struct BoundedRead {
    std::optional<std::string> text;
    std::string why;
    bool too_long = false;
};
BoundedRead read_bounded(std::filesystem::path const& path, size_t max_bytes);
// Writes `bytes` to `path`; false with `error` set ("cannot write PATH").
bool write_file(std::filesystem::path const& path, std::string_view bytes, std::string& error);

// Flushes standard output: empty when all that was written there arrived,
// else the line that says why not ("cannot write to standard output: No
// space left on device").
std::string standard_output_failure();

} // namespace host
