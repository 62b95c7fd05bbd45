// The card's text screen as UTF-8 text, shared by the text dump and the
// terminal display.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// Appends the UTF-8 form of code page 437 character `code` (00h shows as a blank).
void append_cp437(std::string& out, uint8_t code);

} // namespace host
