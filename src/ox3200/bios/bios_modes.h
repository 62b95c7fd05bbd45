// The video BIOS's mode tables: the standard VGA register sets, the chip's
// extended modes built from display timings, and the refresh choices of the
// chip's resolutions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace ox3200 {

enum class ModeKind : uint8_t {
    Text,       // colour text (odd/even, B800h)
    MonoText,   // monochrome text (B000h)
    Cga4,       // 320x200 4 colours, CGA interleave
    Cga2,       // 640x200 2 colours, CGA interleave
    Planar,     // 16 colours (or 2 for 11h), four planes
    MonoPlanar, // 640x350 monochrome graphics (0Fh)
    Packed,     // chain-4, one or more bytes per pixel
};

enum class DefaultPalette : uint8_t {
    Ega64,  // the 64 EGA colours (350- and 400-line text, 350/480-line and the chip's 16-colour modes)
    Cga64,  // the 64 entries of the 200-line modes: bit 4 is intensity
    Mono64, // the monochrome grey levels
    Vga248, // entries 00h-F7h of the 256-colour default
};

// Scan lines of the standard text modes, chosen by INT 10h AH=12h BL=30h.
enum class ScanLines : uint8_t { L200, L350, L400 };

struct VgaRegs {
    uint8_t misc;
    std::array<uint8_t, 4> seq;   // sequencer 1-4
    std::array<uint8_t, 25> crtc; // CRTC 00h-18h
    std::array<uint8_t, 20> atc;  // attribute 00h-13h
    std::array<uint8_t, 9> gc;    // graphics controller 0-8
};

// One display timing: dots and lines of the whole frame.
struct Timing {
    uint32_t clock_khz;
    uint16_t h_display, h_sync_start, h_sync_end, h_total; // dots
    uint16_t v_display, v_sync_start, v_sync_end, v_total; // lines
    bool h_negative;
    bool v_negative;
    bool interlaced;
    uint16_t refresh_hz; // the rate the refresh service names it by
};

// The extended CRTC, attribute and clock bits a timing and pixel format need.
struct ExtendedRegs {
    uint8_t crtc_35;       // bits 10 of the vertical values, interlace
    uint8_t crtc_25;       // bit 4: line compare bit 10
    uint8_t crtc_3f;       // bits 8 of the horizontal values and of the offset
    uint8_t clock_select;  // misc output bits 2-3 (0..3)
    uint8_t crtc_34_clock; // CRTC 34h bits 0-1
    uint16_t pll_word;     // CLK0_PLL1 when the clock is synthesised (clock_select 3), else 0
};

struct ModeDef {
    uint8_t number;
    ModeKind kind;
    uint16_t width, height; // pixels; for text the dots and lines of the picture
    uint8_t columns, rows;  // character cells
    uint8_t char_height;
    uint16_t segment;   // CPU window: B800h, B000h or A000h
    uint16_t page_size; // bytes per page as the BIOS data area keeps it (0 = over 64 KB)
    uint8_t pages;
    uint8_t mode_control; // BIOS data area 0465h
    uint8_t cga_palette;  // BIOS data area 0466h
    DefaultPalette palette;
    uint8_t bytes_per_pixel; // packed modes: 1, 2 or 3; else 0
    uint32_t pitch;          // bytes per scan line (planar: per plane)
    int8_t res_index;        // the chip's graphics modes: refresh table 0..3; else -1
    bool chip_mode;          // one of the chip's own modes (extended registers set)
    VgaRegs regs;
    Timing const* timing; // the chip's modes: the timing to program over regs
    uint32_t memory_needed() const;
};

enum class PixelFormat : uint8_t { Palette8, HiColour15, TrueColour24 };

// The mode `number` (AL bit 7 stripped) as it is set with the given text scan
// lines; for the chip's 256-colour modes `format` picks the hi- or true-colour
// variant. Empty when the BIOS has no such mode.
std::optional<ModeDef> find_mode(uint8_t number, ScanLines lines, PixelFormat format = PixelFormat::Palette8);

// The refresh rates of the chip's resolutions (index 0: 640x480, 1: 800x600,
// 2: 1024x768, 3: 1280x1024), and the one chosen before the refresh service is used.
std::span<Timing const> refresh_timings(unsigned res_index);
unsigned default_refresh(unsigned res_index);
// The resolution index of a width (640, 800, 1024, 1280), -1 for others.
int res_index_of_width(unsigned width);

// CRTC 00h-18h (timing fields only; others as in `regs`) and the extended bits
// for a timing with the given character width in dots.
void apply_timing(Timing const& t, unsigned char_width, VgaRegs& regs, ExtendedRegs& ext);

// The PLL word (M bits 0-6, N bits 8-12, P bits 13-14) nearest to `khz`.
uint16_t pll_word_for(uint32_t khz);
double pll_khz(uint16_t word);

// Default DAC contents, 6-bit R, G, B per entry.
std::array<uint8_t, 3> default_dac_entry(DefaultPalette palette, unsigned index);

} // namespace ox3200
