/*
 * Encodes one code page 437 character as one to three UTF-8 bytes, picked by the size of its code
 * point; code 0 skips the table.
 */
#include "host/text_screen.h"

#include "ox3200/fonts.h"

namespace host {

void append_cp437(std::string& out, uint8_t code)
{
    char32_t cp = code == 0 ? U' ' : char32_t(ox3200::cp437_unicode[code]);
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace host
