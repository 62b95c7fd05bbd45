// Text helpers the host and the campaign share: lines, blanks, numbers, DOS
// text shown as UTF-8, and text safe for a terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class Blanks { Keep, Drop };

// The lines of `text`, split at LF, every CR dropped; a last line without
// its LF counts, an empty one after the last LF does not.
std::vector<std::string> split_lines(std::string_view text, Blanks blanks = Blanks::Keep);

// `text` without blanks, tabs, CR and LF at either end.
std::string trim(std::string_view text);

// A whole number in `base` (digits only, no sign, no blanks) up to `max`.
std::optional<uint64_t> parse_number(std::string_view text, int base = 10, uint64_t max = UINT32_MAX);

// Appends the UTF-8 form of code page 437 character `code` (00h shows as a blank).
void append_cp437(std::string& out, uint8_t code);
// DOS text as UTF-8: bytes 80h-FFh are code page 437, the rest as they are.
std::string dos_text(std::string_view text);

// `text` safe to show on a terminal: bytes that do not print as \xHH, cut
// to `max` characters with "..." after it.
std::string printable(std::string_view text, size_t max = std::string_view::npos);

// `words` filled into lines of at most `width` characters, every line but
// the first indented by `indent` blanks, each line ended by LF.
std::string wrap(std::string_view words, size_t indent, size_t width);

} // namespace host
