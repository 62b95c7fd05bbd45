// The display pipeline as a pure function: the register values that shape the
// picture, captured once per frame, plus video memory, give the base picture.
// ScanOut captures the values from the card's units; tests may build them by
// hand.
#pragma once

#include "ox3200/display/scanout.h"

#include <array>
#include <cstdint>

namespace ox3200 {

class VideoMemory;

struct ScanRegs {
    std::array<uint8_t, 8> seq {};
    std::array<uint8_t, 0x40> crtc {};
    std::array<uint8_t, 9> gc {};
    std::array<uint8_t, 0x18> atc {};
    bool palette_source = true; // attribute index bit 5: clear blanks the picture
    uint8_t pixel_mask = 0xFF;
    std::array<uint8_t, 768> dac {}; // 6-bit red, green, blue of each entry
    // Active area in pixels; 0 = computed from the CRTC.
    int width = 0;
    int height = 0;
    // The sprite is on: CRTC 0Eh/0Fh hold its image address, not a text cursor.
    bool sprite_on = false;
    // Frames since virtual time 0 (blink phases).
    uint64_t frame_count = 0;
    bool operator==(ScanRegs const&) const = default;
};

// What the register values make of the picture.
enum class ScanFormat : uint8_t {
    Text,        // character cells through the attribute palette
    Planar4,     // four planes, one bit each, through the attribute palette
    Interleave2, // CGA 2-bit pixels (shift register interleave)
    Planar8,     // unchained 256 colours: one plane byte per pixel
    Linear8,     // chain-4 linear 256 colours
    Direct15,    // linear 15-bit direct colour
    Direct24,    // linear 24-bit, blue green red
    Direct32,    // linear 32-bit, blue green red unused
};

struct ScanGeometry {
    int char_width = 8;  // dots per character clock
    int chars = 0;       // displayed character clocks per line
    int width = 0;       // displayed pixels per line (from the CRTC)
    int height = 0;      // displayed lines (from the CRTC)
    uint32_t start = 0;  // start address (memory address counter units)
    uint32_t offset = 0; // row-to-row step in counter units is 2 x offset
    int max_scan = 0;    // last row scan of a character row
    bool double_scan = false;
    int preset_row_scan = 0;
    int line_compare = 0;
    ScanFormat format = ScanFormat::Text;
    bool pixel_double = false; // 8-bit pixels two clocks wide (width counts pixels)
};

ScanGeometry scan_geometry(ScanRegs const& regs);

// The memory address counter value `ma` at row scan `row_scan` as the plane
// offset it fetches (doubleword, word or byte mode, CGA/Hercules substitution).
uint32_t scan_plane_offset(ScanRegs const& regs, uint32_t ma, int row_scan);

// How the renderer reads memory and looks colours up: in blocks, with stuck
// bits patched in where they lie and eight pixels a step, or byte by byte
// through the memory's fault hooks, pixel by pixel. Both give the same picture.
enum class ScanPath : uint8_t { Fast, PixelByPixel };

// Renders the base picture (everything up to and including the DAC).
void render_base(ScanRegs const& regs, VideoMemory const& vram, Frame& out, ScanContext& context,
    ScanPath path = ScanPath::Fast);

// The character cells of a text screen from the start address on (no split,
// no panning); text_mode false and no cells in graphics modes.
TextScreen scan_text_screen(ScanRegs const& regs, VideoMemory const& vram);

} // namespace ox3200
