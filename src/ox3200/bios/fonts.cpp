#include "ox3200/bios/fonts.h"

// The glyph tables themselves are generated into the build directory
// (font_data.cpp, see CMakeLists.txt); this file holds what is not data.

namespace ox3200 {

uint8_t const* rom_font(unsigned char_height)
{
    switch (char_height) {
    case 8: return font8x8;
    case 14: return font8x14;
    case 16: return font8x16;
    default: return nullptr;
    }
}

} // namespace ox3200
