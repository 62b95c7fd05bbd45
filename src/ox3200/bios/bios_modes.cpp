/*
 * Builds the descriptions of the video modes the BIOS can set, and the register values derived
 * from them. find_mode picks a builder by mode number; the builder joins constant register sets
 * with geometry, data-area values and a default palette into a ModeDef returned by value. Chip
 * graphics modes carry just a resolution index, so their timing is chosen later through
 * refresh_timings, while chip text modes point at a fixed Timing. apply_timing lays the chosen
 * timing over a copy of the registers and asks pll_word_for for a clock word where needed. The
 * palette numbers in the attribute sets have to match the colour tables in default_dac_entry.
 */
#include "ox3200/bios/bios_modes.h"

#include "ox3200/vga/crtc_fields.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ox3200 {

namespace {

// ---- Standard VGA register sets ---------------------------------------------

constexpr std::array<uint8_t, 20> atc_text { 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B,
    0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08 };
// For 8-dot cells. Register 10h drops bit 2, which copies the eighth dot of line characters into a
// ninth, and panning (the last value) is 00h; 08h is the unshifted position for 9-dot cells only.
constexpr std::array<uint8_t, 20> atc_text8 { 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x08, 0x00, 0x0F, 0x00 };
// 200-line text shows the CGA's colours: bit 4 of a palette value is the
// intensity, as in the 200-line graphics modes' DAC table.
constexpr std::array<uint8_t, 20> atc_text200 { 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12,
    0x13, 0x14, 0x15, 0x16, 0x17, 0x08, 0x00, 0x0F, 0x00 };
// Goes with the Mono64 table, where 08h and 10h are normal grey and 18h is bright.
constexpr std::array<uint8_t, 20> atc_mono { 0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x10, 0x18, 0x18, 0x18,
    0x18, 0x18, 0x18, 0x18, 0x0E, 0x00, 0x0F, 0x08 };
// Slot 6 holds 14h, not 06h: in the Ega64 table that is red 2Ah, green 15h, blue 0, which is
// brown.
constexpr std::array<uint8_t, 20> atc_ega16 { 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x01, 0x00, 0x0F, 0x00 };
// The bright colours sit at 10h to 17h because the Cga64 table takes intensity from bit 4.
constexpr std::array<uint8_t, 20> atc_cga16 { 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12,
    0x13, 0x14, 0x15, 0x16, 0x17, 0x01, 0x00, 0x0F, 0x00 };
// Bit 6 of 41h joins two 4-bit dots into one 8-bit pixel, so 640 dots show 320 pixels.
constexpr std::array<uint8_t, 20> atc_256 { 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
    0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00 };
// The chip's packed modes: one dot per pixel (attribute 10h bit 6 clear; with
// chain-4 the chip fetches whole bytes per pixel either way).
constexpr std::array<uint8_t, 20> atc_chip_packed { 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
    0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x01, 0x00, 0x0F, 0x00 };

// Graphics controller registers 00h to 08h. Register 06h also places the CPU window: 0Eh at
// B8000h, 0Ah at B0000h, 05h at A0000h. The segment given to the ModeDef has to agree with it.
constexpr std::array<uint8_t, 9> gc_text { 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF };
constexpr std::array<uint8_t, 9> gc_mono_text { 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0A, 0x00, 0xFF };
constexpr std::array<uint8_t, 9> gc_planar { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF };
constexpr std::array<uint8_t, 9> gc_256 { 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF };

// CRT controller registers 00h to 18h in order. Register 01h is the last column, so 27h = 39 means
// 40 columns. Register 12h takes its bit 8 from 07h bit 1: 8Fh becomes 18Fh = 399, the last of 400
// lines.
constexpr std::array<uint8_t, 25> crtc40_400 { 0x2D, 0x27, 0x28, 0x90, 0x2B, 0xA0, 0xBF, 0x1F, 0x00, 0x4F, 0x0D,
    0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x14, 0x1F, 0x96, 0xB9, 0xA3, 0xFF };
constexpr std::array<uint8_t, 25> crtc80_400 { 0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D,
    0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF };
constexpr std::array<uint8_t, 25> crtc40_350 { 0x2D, 0x27, 0x28, 0x90, 0x2B, 0xA0, 0xBF, 0x1F, 0x00, 0x4D, 0x0B,
    0x0C, 0x00, 0x00, 0x00, 0x00, 0x83, 0x85, 0x5D, 0x14, 0x1F, 0x63, 0xBA, 0xA3, 0xFF };
constexpr std::array<uint8_t, 25> crtc80_350 { 0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4D, 0x0B,
    0x0C, 0x00, 0x00, 0x00, 0x00, 0x83, 0x85, 0x5D, 0x28, 0x1F, 0x63, 0xBA, 0xA3, 0xFF };
// C7h in register 09h is an 8-line cell with bit 7 doubling each line, so 25 rows x 8 x 2 fill the
// 400-line frame.
constexpr std::array<uint8_t, 25> crtc40_200 { 0x2D, 0x27, 0x28, 0x90, 0x2B, 0xA0, 0xBF, 0x1F, 0x00, 0xC7, 0x06,
    0x07, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x14, 0x1F, 0x96, 0xB9, 0xA3, 0xFF };
constexpr std::array<uint8_t, 25> crtc80_200 { 0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0xC7, 0x06,
    0x07, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF };
// Differs from the colour set in register 14h, the underline row: 0Fh is the last line of a
// 16-line cell, while the colour sets' 1Fh lies below the cell and never shows.
constexpr std::array<uint8_t, 25> crtc_mono_400 { 0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D,
    0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x0F, 0x96, 0xB9, 0xA3, 0xFF };
constexpr std::array<uint8_t, 25> crtc_mono_350 { 0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4D, 0x0B,
    0x0C, 0x00, 0x00, 0x00, 0x00, 0x83, 0x85, 0x5D, 0x28, 0x0D, 0x63, 0xBA, 0xA3, 0xFF };
// Bit 0 of register 17h is clear (A2h), so the row scan bit replaces address bit 13 and odd lines
// are fetched 2000h further on, the CGA's interleaved layout. Register 09h gives two lines to a
// row to drive that bit.
constexpr std::array<uint8_t, 25> crtc_cga4 { 0x2D, 0x27, 0x28, 0x90, 0x2B, 0x80, 0xBF, 0x1F, 0x00, 0xC1, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x14, 0x00, 0x96, 0xB9, 0xA2, 0xFF };
constexpr std::array<uint8_t, 25> crtc_cga2 { 0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0xC1, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x00, 0x96, 0xB9, 0xC2, 0xFF };
constexpr std::array<uint8_t, 25> crtc_0d { 0x2D, 0x27, 0x28, 0x90, 0x2B, 0x80, 0xBF, 0x1F, 0x00, 0xC0, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x14, 0x00, 0x96, 0xB9, 0xE3, 0xFF };
constexpr std::array<uint8_t, 25> crtc_0e { 0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0xC0, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x00, 0x96, 0xB9, 0xE3, 0xFF };
constexpr std::array<uint8_t, 25> crtc_350g { 0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x40, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x83, 0x85, 0x5D, 0x28, 0x0F, 0x63, 0xBA, 0xE3, 0xFF };
// The standard 480-line frame, also the base that chip_graphics_mode uses for its planar modes
// before the timing replaces the sizes.
constexpr std::array<uint8_t, 25> crtc_480g { 0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF };
// Register 09h = 41h shows each row twice without the doubling bit: 400 scan lines for 200 rows of
// pixels.
constexpr std::array<uint8_t, 25> crtc_13 { 0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF };

// Sequencer registers 01h to 04h; set_mode_def writes element i to index i + 1. In the first value
// bit 0 selects 8-dot cells, which set_mode_def also reads to get the character width, and bit 3
// halves the dot clock for 40 columns.
constexpr std::array<uint8_t, 4> seq_text40 { 0x08, 0x03, 0x00, 0x02 };
constexpr std::array<uint8_t, 4> seq_text80 { 0x00, 0x03, 0x00, 0x02 };
constexpr std::array<uint8_t, 4> seq_text40_8 { 0x09, 0x03, 0x00, 0x02 };
constexpr std::array<uint8_t, 4> seq_text80_8 { 0x01, 0x03, 0x00, 0x02 };
constexpr std::array<uint8_t, 4> seq_planar { 0x01, 0x0F, 0x00, 0x06 };
// 0Eh in the last value turns on chain-4, which makes the four planes look like one byte per pixel
// to the CPU.
constexpr std::array<uint8_t, 4> seq_256 { 0x01, 0x0F, 0x00, 0x0E };

// ---- The chip's timings ----------------------------------------------------

// 640x480, 800x600, 1024x768, 1280x1024 (interlaced) at the rates the refresh
// service offers; 60 Hz (43 Hz interlaced) is what a mode set uses by default.
constexpr Timing t640[] = {
    { 25175, 640, 656, 752, 800, 480, 490, 492, 525, true, true, false, 60 },
    { 31500, 640, 664, 704, 832, 480, 489, 492, 520, true, true, false, 72 },
    { 31500, 640, 656, 720, 840, 480, 481, 484, 500, true, true, false, 75 },
};
// The rate is the clock over the two totals: 40,000,000 / (1056 x 628) is about 60 Hz. VideoBios
// keeps its selection as an index into these rows, so their order matters.
constexpr Timing t800[] = {
    { 36000, 800, 824, 896, 1024, 600, 601, 603, 625, false, false, false, 56 },
    { 40000, 800, 840, 968, 1056, 600, 601, 605, 628, false, false, false, 60 },
    { 50000, 800, 856, 976, 1040, 600, 637, 643, 666, false, false, false, 72 },
};
constexpr Timing t1024[] = {
    { 65000, 1024, 1048, 1184, 1344, 768, 771, 777, 806, true, true, false, 60 },
    { 75000, 1024, 1048, 1184, 1328, 768, 771, 777, 806, true, true, false, 70 },
    { 77000, 1024, 1048, 1184, 1328, 768, 771, 777, 806, true, true, false, 72 },
};
// 80,000,000 / (1680 x 1096) is about 43, so the rate counts whole frames, not fields.
constexpr Timing t1280[] = {
    { 80000, 1280, 1312, 1472, 1680, 1024, 1026, 1032, 1096, false, false, true, 43 },
};
// Row numbers in the tables above, by resolution index. 800x600 uses row 1 because its table
// starts with 56 Hz; inserting or reordering rows means changing these too.
constexpr unsigned default_rate_index[4] = { 0, 1, 0, 0 };

// The chip's text modes: 132 columns of 8 dots at 40 MHz in the 400-line frame;
// 80x60 in the 640x480 frame.
constexpr Timing t132x25 { 40000, 1056, 1096, 1192, 1280, 400, 412, 414, 449, true, false, false, 70 };
// 44 rows of 8 lines make 352; sync and total stay those of the 400-line frame, so the remaining
// lines are blanked.
constexpr Timing t132x44 { 40000, 1056, 1096, 1192, 1280, 352, 412, 414, 449, true, false, false, 70 };
constexpr Timing t80x60 { 25175, 640, 656, 752, 800, 480, 490, 492, 525, true, true, false, 60 };

VgaRegs regs(uint8_t misc, std::array<uint8_t, 4> seq, std::array<uint8_t, 25> crtc, std::array<uint8_t, 20> atc,
    std::array<uint8_t, 9> gc)
{
    return VgaRegs { misc, seq, crtc, atc, gc };
}

// The number must be 0 to 3, since it indexes mode_control. Modes 0 and 1, like 2 and 3, share
// their registers and differ in the mode control value alone.
ModeDef text_mode(uint8_t number, ScanLines lines)
{
    bool wide = number >= 2;
    ModeDef m {};
    m.number = number;
    m.kind = ModeKind::Text;
    m.columns = wide ? 80 : 40;
    m.rows = 25;
    m.segment = 0xB800;
    // A page is rounded up from its cells: 80 x 25 x 2 = 4000 bytes take 1000h, and eight such
    // pages fill the 32 KB window.
    m.page_size = wide ? 0x1000 : 0x0800;
    m.pages = 8;
    static constexpr uint8_t mode_control[4] = { 0x2C, 0x28, 0x2D, 0x29 };
    m.mode_control = mode_control[number];
    m.cga_palette = 0x30;
    m.palette = DefaultPalette::Ega64;
    m.res_index = -1;
    switch (lines) {
    case ScanLines::L400:
        m.char_height = 16;
        m.width = wide ? 720 : 360;
        m.height = 400;
        m.regs = regs(0x67, wide ? seq_text80 : seq_text40, wide ? crtc80_400 : crtc40_400, atc_text, gc_text);
        break;
    case ScanLines::L350:
        m.char_height = 14;
        m.width = wide ? 640 : 320;
        m.height = 350;
        m.regs = regs(0xA3, wide ? seq_text80_8 : seq_text40_8, wide ? crtc80_350 : crtc40_350, atc_text8, gc_text);
        break;
    case ScanLines::L200:
        m.char_height = 8;
        m.width = wide ? 640 : 320;
        m.height = 200;
        m.regs = regs(
            0x63, wide ? seq_text80_8 : seq_text40_8, wide ? crtc80_200 : crtc40_200, atc_text200, gc_text);
        // Has to change together with atc_text200: its 10h to 17h would be read as dim secondary
        // colours by the Ega64 table.
        m.palette = DefaultPalette::Cga64;
        break;
    }
    m.pitch = m.columns * 2u;
    return m;
}

ModeDef mono_text_mode(ScanLines lines)
{
    ModeDef m {};
    m.number = 0x07;
    m.kind = ModeKind::MonoText;
    m.columns = 80;
    m.rows = 25;
    m.segment = 0xB000;
    m.page_size = 0x1000;
    m.pages = 8;
    m.mode_control = 0x29;
    m.cga_palette = 0x30;
    m.palette = DefaultPalette::Mono64;
    m.res_index = -1;
    m.width = 720;
    m.pitch = 160;
    // Monochrome text has no 200-line form, so a request for L200 gets the 350-line one.
    if (lines == ScanLines::L400) {
        m.char_height = 16;
        m.height = 400;
        // Bit 0 of the misc value is clear (66h, A6h), which moves the CRT controller to port
        // 3B4h.
        m.regs = regs(0x66, seq_text80, crtc_mono_400, atc_mono, gc_mono_text);
    } else {
        m.char_height = 14;
        m.height = 350;
        m.regs = regs(0xA6, seq_text80, crtc_mono_350, atc_mono, gc_mono_text);
    }
    return m;
}

// Fills in what follows from the size and kind. char_height must not be zero. No resolution index
// is set, so a standard mode keeps the timing in its own registers unless the caller adds one.
ModeDef graphics_mode(uint8_t number, ModeKind kind, uint16_t width, uint16_t height, uint8_t char_height,
    uint16_t segment, uint16_t page_size, uint8_t pages, DefaultPalette palette, VgaRegs r)
{
    ModeDef m {};
    m.number = number;
    m.kind = kind;
    m.width = width;
    m.height = height;
    m.char_height = char_height;
    m.columns = uint8_t(width / 8);
    // Rounds down: 600 lines of 16-line characters give 37 rows and leave 8 lines unused.
    m.rows = uint8_t(height / char_height);
    m.segment = segment;
    m.page_size = page_size;
    m.pages = pages;
    m.mode_control = 0x29;
    m.cga_palette = 0x3F;
    m.palette = palette;
    m.res_index = -1;
    m.regs = r;
    m.bytes_per_pixel = kind == ModeKind::Packed ? 1 : 0;
    // Bytes per scan line as the CPU sees them, and for planar kinds within one plane. Both CGA
    // modes need 80: 320 pixels at 2 bits or 640 at 1 bit.
    m.pitch = kind == ModeKind::Packed                       ? width
        : (kind == ModeKind::Cga4 || kind == ModeKind::Cga2) ? 80u
                                                             : width / 8u;
    return m;
}

// One of the chip's graphics modes: the standard register set of its kind with
// the timing of its resolution laid over it.
ModeDef chip_graphics_mode(uint8_t number, ModeKind kind, unsigned width, unsigned height, PixelFormat format)
{
    bool packed = kind == ModeKind::Packed;
    VgaRegs r = packed ? regs(0x23, seq_256, crtc_13, atc_chip_packed, gc_256)
                       : regs(0x23, seq_planar, crtc_480g, atc_ega16, gc_planar);
    // One scan line per pixel row. Without this the packed modes would inherit 41h from the mode
    // 13h set and show every row twice.
    r.crtc[0x09] = 0x40;
    ModeDef m = graphics_mode(number, kind, uint16_t(width), uint16_t(height), 16, 0xA000, 0, 1,
        packed ? DefaultPalette::Vga248 : DefaultPalette::Ega64, r);
    m.cga_palette = 0x3F;
    m.chip_mode = true;
    // set_mode_def uses this index to find the refresh rate selected for the resolution.
    m.res_index = int8_t(res_index_of_width(width));
    if (packed) {
        m.bytes_per_pixel = format == PixelFormat::Palette8 ? 1 : format == PixelFormat::HiColour15 ? 2 : 3;
        // For 1024 true-colour pixels this is 3072 bytes. set_mode_def divides it by 8 for the
        // offset register; the result, 384, exceeds 8 bits, so bit 8 goes into an extension
        // register.
        m.pitch = width * m.bytes_per_pixel;
    } else {
        m.pitch = width / 8;
    }
    uint32_t page = m.pitch * height;
    // The data area holds the page size in 16 bits. 800x600 planar fits with 100 x 600 = 60000,
    // but 1024x768 planar needs 98304 and is stored as 0.
    m.page_size = page > 0xFFFF ? 0 : uint16_t(page);
    return m;
}

// Starts from 80-column, 400-line colour text and replaces what differs. The Timing is kept by
// address, so it must outlive each copy of the ModeDef; the callers pass constants with static
// lifetime.
ModeDef chip_text_mode(uint8_t number, unsigned columns, unsigned rows, unsigned char_height, Timing const& t)
{
    ModeDef m = text_mode(3, ScanLines::L400);
    m.number = number;
    m.columns = uint8_t(columns);
    m.rows = uint8_t(rows);
    m.char_height = uint8_t(char_height);
    m.width = t.h_display;
    m.height = uint16_t(rows * char_height);
    // The base mode has 9-dot cells while these timings count 8 dots per column, so both register
    // sets are swapped.
    m.regs.seq = seq_text80_8;
    m.regs.atc = atc_text8;
    // Bits 0 to 4 are the last line of the cell and 40h is line compare bit 9. The cursor sits two
    // lines above the bottom: a 16-line cell gives 4Fh, 0Dh, 0Eh, an 8-line cell 47h, 05h, 06h.
    m.regs.crtc[0x09] = uint8_t(0x40 | (char_height - 1));
    m.regs.crtc[0x0A] = uint8_t(char_height - 3);
    m.regs.crtc[0x0B] = uint8_t(char_height - 2);
    // Must be set here, because set_mode_def computes the offset for graphics modes alone. 132
    // columns give 66.
    m.regs.crtc[0x13] = uint8_t(columns / 2);
    m.pitch = columns * 2;
    uint32_t size = columns * rows * 2;
    // Rounded up to 256 bytes: 132 x 44 x 2 = 11616 becomes 2E00h (11776). Two such pages fit in
    // the 32 KB window, four of the 132x25 mode.
    m.page_size = uint16_t((size + 0xFF) & ~0xFFu);
    m.pages = uint8_t(std::min<uint32_t>(8, 0x8000 / m.page_size));
    m.mode_control = 0x29;
    m.chip_mode = true;
    m.timing = &t;
    return m;
}

} // namespace

// The amount set_mode_def compares with the installed memory before it touches a register. The
// pitch of planar kinds covers one plane, hence the factor 4: 800x600 needs 100 x 600 x 4 = 240000
// bytes. Text and CGA kinds count their whole 32 KB window.
uint32_t ModeDef::memory_needed() const
{
    switch (kind) {
    case ModeKind::Packed: return pitch * height;
    case ModeKind::Planar:
    case ModeKind::MonoPlanar: return pitch * height * 4u;
    default: return 0x8000;
    }
}

// The span refers to static tables and stays valid. An unknown index gives an empty span, which
// callers have to test before indexing; refresh_service returns at once on it.
std::span<Timing const> refresh_timings(unsigned res_index)
{
    switch (res_index) {
    case 0: return t640;
    case 1: return t800;
    case 2: return t1024;
    case 3: return t1280;
    default: return {};
    }
}

unsigned default_refresh(unsigned res_index) { return res_index < 4 ? default_rate_index[res_index] : 0; }

int res_index_of_width(unsigned width)
{
    switch (width) {
    case 640: return 0;
    case 800: return 1;
    case 1024: return 2;
    case 1280: return 3;
    default: return -1;
    }
}

// Returns nothing for an unknown number or a format the mode lacks. Installed memory and removed
// modes are not considered here; the callers check those.
std::optional<ModeDef> find_mode(uint8_t number, ScanLines lines, PixelFormat format)
{
    bool palette8 = format == PixelFormat::Palette8;
    // Hi-colour and true colour exist for 640x480, 800x600 and 1024x768 alone. Mode 3Fh,
    // 1280x1024, is refused unless it is asked for with palette pixels.
    if (!palette8 && number != 0x2E && number != 0x30 && number != 0x38)
        return std::nullopt;
    switch (number) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x03: return text_mode(number, lines);
    case 0x07: return mono_text_mode(lines);
    case 0x04:
    case 0x05: {
        // Modes 4 and 5 share these registers. Pixel values 1, 2 and 3 map to 13h, 15h and 17h,
        // which the Cga64 table shows as light cyan, light magenta and white.
        ModeDef m = graphics_mode(number, ModeKind::Cga4, 320, 200, 8, 0xB800, 0x4000, 1, DefaultPalette::Cga64,
            regs(0x63, { 0x09, 0x03, 0x00, 0x02 }, crtc_cga4,
                { 0x00, 0x13, 0x15, 0x17, 0x02, 0x04, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                    0x01, 0x00, 0x03, 0x00 },
                { 0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x0F, 0x00, 0xFF }));
        m.columns = 40;
        m.mode_control = number == 4 ? 0x2A : 0x2E;
        m.cga_palette = 0x30;
        return m;
    }
    case 0x06: {
        // One bit per pixel: just plane 0 is displayed, and a set pixel takes 17h, bright white.
        ModeDef m = graphics_mode(number, ModeKind::Cga2, 640, 200, 8, 0xB800, 0x4000, 1, DefaultPalette::Cga64,
            regs(0x63, { 0x01, 0x01, 0x00, 0x06 }, crtc_cga2,
                { 0x00, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17,
                    0x01, 0x00, 0x01, 0x00 },
                { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x00, 0xFF }));
        m.mode_control = 0x1E;
        return m;
    }
    case 0x0D:
        return graphics_mode(number, ModeKind::Planar, 320, 200, 8, 0xA000, 0x2000, 8, DefaultPalette::Cga64,
            regs(0x63, { 0x09, 0x0F, 0x00, 0x06 }, crtc_0d, atc_cga16, gc_planar));
    case 0x0E:
        return graphics_mode(number, ModeKind::Planar, 640, 200, 8, 0xA000, 0x4000, 4, DefaultPalette::Cga64,
            regs(0x63, seq_planar, crtc_0e, atc_cga16, gc_planar));
    case 0x0F:
        return graphics_mode(number, ModeKind::MonoPlanar, 640, 350, 14, 0xA000, 0x8000, 2, DefaultPalette::Mono64,
            regs(0xA2, seq_planar, crtc_350g,
                { 0x00, 0x08, 0x00, 0x00, 0x18, 0x18, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00,
                    0x0B, 0x00, 0x05, 0x00 },
                { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x05, 0xFF }));
    case 0x10:
        return graphics_mode(number, ModeKind::Planar, 640, 350, 14, 0xA000, 0x8000, 2, DefaultPalette::Ega64,
            regs(0xA3, seq_planar, crtc_350g, atc_ega16, gc_planar));
    case 0x11: {
        auto crtc = crtc_480g;
        // Clears bit 5 of the usual E3h. That bit matters for address wrap in word mode, and bit 6
        // selects byte mode here.
        crtc[0x17] = 0xC3;
        return graphics_mode(number, ModeKind::Planar, 640, 480, 16, 0xA000, 0xA000, 1, DefaultPalette::Ega64,
            regs(0xE3, seq_planar, crtc,
                { 0x00, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
                    0x01, 0x00, 0x0F, 0x00 },
                { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x01, 0xFF }));
    }
    case 0x12:
        return graphics_mode(number, ModeKind::Planar, 640, 480, 16, 0xA000, 0xA000, 1, DefaultPalette::Ega64,
            regs(0xE3, seq_planar, crtc_480g, atc_ega16, gc_planar));
    case 0x13: {
        ModeDef m = graphics_mode(number, ModeKind::Packed, 320, 200, 8, 0xA000, 0xFA00, 1, DefaultPalette::Vga248,
            regs(0x63, seq_256, crtc_13, atc_256, gc_256));
        return m;
    }
    case 0x22: return chip_text_mode(number, 132, 44, 8, t132x44);
    case 0x23: return chip_text_mode(number, 132, 25, 16, t132x25);
    case 0x26: return chip_text_mode(number, 80, 60, 8, t80x60);
    case 0x29: return chip_graphics_mode(number, ModeKind::Planar, 800, 600, format);
    case 0x37: return chip_graphics_mode(number, ModeKind::Planar, 1024, 768, format);
    case 0x3D: return chip_graphics_mode(number, ModeKind::Planar, 1280, 1024, format);
    case 0x2E: return chip_graphics_mode(number, ModeKind::Packed, 640, 480, format);
    case 0x30: return chip_graphics_mode(number, ModeKind::Packed, 800, 600, format);
    case 0x38: return chip_graphics_mode(number, ModeKind::Packed, 1024, 768, format);
    case 0x3F: return chip_graphics_mode(number, ModeKind::Packed, 1280, 1024, format);
    default: return std::nullopt;
    }
}

// Rewrites the size, sync and clock fields of r and fills ext, leaving cursor, start address,
// offset and addressing mode from the mode's table. char_width must match the sequencer's cell
// width, or the horizontal values come out wrong.
void apply_timing(Timing const& t, unsigned char_width, VgaRegs& r, ExtendedRegs& ext)
{
    // Horizontal registers count characters, with fixed offsets. For 640x480 at 60 Hz and 8 dots:
    // total 800/8 - 5 = 95 (5Fh), display end 79 (4Fh), blank from 80 to 98, sync from 82 to 94.
    unsigned ht = t.h_total / char_width - 5;
    unsigned hde = t.h_display / char_width - 1;
    unsigned hbs = t.h_display / char_width;
    unsigned hbe = t.h_total / char_width - 2;
    unsigned hrs = t.h_sync_start / char_width;
    unsigned hre = t.h_sync_end / char_width;
    // Interlaced modes keep the whole frame in the vertical registers; the
    // interlace bit makes the chip show it as two fields.
    unsigned vt = t.v_total - 2u;
    // In the same example the vertical total is 525 - 2 = 523, the display end 479, and blanking
    // runs from 480 to 524.
    unsigned vde = t.v_display - 1u;
    unsigned vbs = t.v_display;
    unsigned vbe = t.v_total - 1u;
    unsigned vrs = t.v_sync_start;
    unsigned vre = t.v_sync_end;
    unsigned lc = t.v_display > 0x3FF ? 0x7FF : 0x3FF; // no split inside the picture
    // The CRTC as the timing programs it: the standard registers from the
    // mode's table, the overflow and extension registers from nothing.
    std::array<uint8_t, 0x40> c {};
    // The base values go in first; the fields below then replace their own bits, so the lines that
    // clear registers have to come before them.
    std::copy(r.crtc.begin(), r.crtc.end(), c.begin());
    c[0x03] = 0x80; // compatible read of 10h/11h
    c[0x05] = 0x00;
    c[0x07] = 0x00;
    // Drops blank start bit 9 and line compare bit 9, which are set again below, and keeps the
    // cell height and the doubling bit.
    c[0x09] = uint8_t(c[0x09] & 0x9F);
    c[0x11] = 0x80; // 00h-07h protected
    // Spreads a value over the registers that hold its pieces. Each piece is masked in alone, so
    // fields sharing a register such as 07h do not disturb each other.
    auto set = [&c](auto const& field, unsigned value) {
        scatter(field, value, [&c](FieldPiece const& p, uint32_t bits) {
            c[p.reg] = uint8_t((c[p.reg] & ~piece_mask(p)) | bits << p.lo);
        });
    };
    set(crtc_fields::horizontal_total, ht);
    c[0x01] = uint8_t(hde);
    set(crtc_fields::horizontal_blank_start, hbs);
    set(crtc_fields::horizontal_blank_end, hbe);
    set(crtc_fields::horizontal_retrace_start, hrs);
    // Five bits are enough, as the chip matches the end against the low bits of its counter: 94
    // (5Eh) is stored as 1Eh. The OR keeps the blank end bit already placed in this register.
    c[0x05] = uint8_t(c[0x05] | (hre & 0x1F));
    set(crtc_fields::vertical_total, vt);
    set(crtc_fields::vertical_display_end, vde);
    set(crtc_fields::vertical_blank_start, vbs);
    // Likewise the low 8 bits: 524 (20Ch) is stored as 0Ch.
    c[0x16] = uint8_t(vbe);
    set(crtc_fields::vertical_retrace_start, vrs);
    // The low 4 bits: 492 (1ECh) adds 0Ch, giving 8Ch with the protect bit still set.
    c[0x11] = uint8_t(c[0x11] | (vre & 0x0F));
    set(crtc_fields::line_compare, lc);
    // The first 25 registers go back to the standard set; the extension registers are handed over
    // in ext, since set_mode_def writes them separately.
    std::copy(c.begin(), c.begin() + r.crtc.size(), r.crtc.begin());
    ext.crtc_35 = uint8_t(c[0x35] | (t.interlaced ? 0x80 : 0));
    ext.crtc_25 = c[0x25];
    ext.crtc_3f = c[0x3F];
    // Drops the old clock select and sync polarity. For 640x480 at 60 Hz, 23h becomes E3h; for
    // 800x600 at 60 Hz, with positive sync and clock 3, it ends as 2Fh.
    r.misc = uint8_t((r.misc & 0x33) | (t.h_negative ? 0x40 : 0) | (t.v_negative ? 0x80 : 0));
    // These two rates come from the fixed clocks. A zero pll_word makes set_mode_def leave the PLL
    // alone.
    if (t.clock_khz == 25175 || t.clock_khz == 28322) {
        ext.clock_select = t.clock_khz == 25175 ? 0 : 1;
        ext.pll_word = 0;
    } else {
        ext.clock_select = 3; // clock index 3: CLK0_PLL1, programmed for the mode
        ext.pll_word = pll_word_for(t.clock_khz);
    }
    ext.crtc_34_clock = 0;
    r.misc = uint8_t((r.misc & ~0x0C) | ext.clock_select << 2);
}

// The word holds m in bits 0-6, n in bits 8-12 and p in bits 13-14. 030Ch is m = 12, n = 3, p = 0:
// 14318.18 x 14 / 5, about 40091 kHz.
double pll_khz(uint16_t word)
{
    unsigned m = word & 0x7F;
    unsigned n = (word >> 8) & 0x1F;
    unsigned p = (word >> 13) & 0x03;
    return 14318.18 * double(m + 2) / (double(n + 2) * double(1u << p));
}

// Tries all 16384 words and keeps the closest, so the result is approximate.
uint16_t pll_word_for(uint32_t khz)
{
    uint16_t best = 0;
    double best_error = 1e30;
    for (unsigned p = 0; p < 4; ++p) {
        for (unsigned n = 0; n < 32; ++n) {
            for (unsigned m = 0; m < 128; ++m) {
                uint16_t word = uint16_t(m | n << 8 | p << 13);
                double error = std::fabs(pll_khz(word) - double(khz));
                // Different words can give the same frequency, for example m = 0, n = 0 and m = 2,
                // n = 2. The small margin keeps rounding noise from replacing the first one found,
                // so the smallest p, then n, wins.
                if (error < best_error - 1e-9) {
                    best_error = error;
                    best = word;
                }
            }
        }
    }
    return best;
}

// Components are 6-bit DAC values, 0 to 3Fh, in the order red, green, blue. The index is a DAC
// register number, not a text attribute; the attribute palette maps one to the other.
std::array<uint8_t, 3> default_dac_entry(DefaultPalette palette, unsigned i)
{
    switch (palette) {
    case DefaultPalette::Ega64: {
        // Bits 0-2: blue, green, red at 2/3; bits 3-5: blue, green, red at 1/3.
        auto level = [&](unsigned primary, unsigned secondary) {
            return uint8_t(((i >> primary) & 1) * 0x2A + ((i >> secondary) & 1) * 0x15);
        };
        // Index 14h has bits 2 and 4 set: red 2Ah, green 15h, blue 0.
        return { level(2, 5), level(1, 4), level(0, 3) };
    }
    case DefaultPalette::Cga64: {
        // Bits 0-2 the colour, bit 4 intensity; colour 6 is brown.
        uint8_t in = (i & 0x10) ? 0x15 : 0;
        uint8_t r = uint8_t(((i >> 2) & 1) * 0x2A + in);
        uint8_t g = uint8_t(((i >> 1) & 1) * 0x2A + in);
        uint8_t b = uint8_t((i & 1) * 0x2A + in);
        // Halves the green of dark yellow. The bright form, index 16h, stays 3Fh, 3Fh, 15h.
        if ((i & 0x07) == 6 && !(i & 0x10))
            g = 0x15;
        return { r, g, b };
    }
    case DefaultPalette::Mono64: {
        // Bit 3 (video) or bit 4 (intensity) alone is normal grey, both bright:
        // colour 8 of a text attribute (palette 10h) shows as normal as 7 (08h).
        unsigned level = ((i >> 3) & 1) + ((i >> 4) & 1);
        static constexpr uint8_t grey[3] = { 0x00, 0x2A, 0x3F };
        uint8_t v = grey[level];
        return { v, v, v };
    }
    case DefaultPalette::Vga248: {
        if (i < 16) {
            static constexpr uint8_t ega16[16][3] = { { 0x00, 0x00, 0x00 }, { 0x00, 0x00, 0x2A },
                { 0x00, 0x2A, 0x00 }, { 0x00, 0x2A, 0x2A }, { 0x2A, 0x00, 0x00 }, { 0x2A, 0x00, 0x2A },
                { 0x2A, 0x15, 0x00 }, { 0x2A, 0x2A, 0x2A }, { 0x15, 0x15, 0x15 }, { 0x15, 0x15, 0x3F },
                { 0x15, 0x3F, 0x15 }, { 0x15, 0x3F, 0x3F }, { 0x3F, 0x15, 0x15 }, { 0x3F, 0x15, 0x3F },
                { 0x3F, 0x3F, 0x15 }, { 0x3F, 0x3F, 0x3F } };
            return { ega16[i][0], ega16[i][1], ega16[i][2] };
        }
        if (i < 32) {
            static constexpr uint8_t grey[16] = { 0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18, 0x1C, 0x20, 0x24,
                0x28, 0x2D, 0x32, 0x38, 0x3F };
            uint8_t v = grey[i - 16];
            return { v, v, v };
        }
        // Rings end at 32 + 9 x 24 = 248, so this test also keeps the ring index below 9.
        if (i >= 0xF8)
            return { 0, 0, 0 };
        // Nine rings of 24 hues: three intensities by three saturations. Each ring
        // runs blue -> magenta -> red -> yellow -> green -> cyan -> blue over the
        // five levels lo, m1, m2, m3, hi.
        static constexpr uint8_t rings[9][5] = { { 0x00, 0x10, 0x1F, 0x2F, 0x3F }, { 0x1F, 0x27, 0x2F, 0x37, 0x3F },
            { 0x2D, 0x31, 0x36, 0x3A, 0x3F }, { 0x00, 0x07, 0x0E, 0x15, 0x1C }, { 0x0E, 0x11, 0x15, 0x18, 0x1C },
            { 0x14, 0x16, 0x18, 0x1A, 0x1C }, { 0x00, 0x04, 0x08, 0x0C, 0x10 }, { 0x08, 0x0A, 0x0C, 0x0E, 0x10 },
            { 0x0B, 0x0C, 0x0D, 0x0F, 0x10 } };
        // Index 60 is 28 past the start: ring 1, step 4, hue { 4, 0, 4 }, giving 3Fh, 1Fh, 3Fh, a
        // pale magenta.
        unsigned ring = (i - 32) / 24;
        unsigned step = (i - 32) % 24;
        auto const& v = rings[ring];
        // Level index (0 lo .. 4 hi) of red, green and blue for each of the 24 hues.
        static constexpr uint8_t hue[24][3] = { { 0, 0, 4 }, { 1, 0, 4 }, { 2, 0, 4 }, { 3, 0, 4 }, { 4, 0, 4 },
            { 4, 0, 3 }, { 4, 0, 2 }, { 4, 0, 1 }, { 4, 0, 0 }, { 4, 1, 0 }, { 4, 2, 0 }, { 4, 3, 0 }, { 4, 4, 0 },
            { 3, 4, 0 }, { 2, 4, 0 }, { 1, 4, 0 }, { 0, 4, 0 }, { 0, 4, 1 }, { 0, 4, 2 }, { 0, 4, 3 }, { 0, 4, 4 },
            { 0, 3, 4 }, { 0, 2, 4 }, { 0, 1, 4 } };
        return { v[hue[step][0]], v[hue[step][1]], v[hue[step][2]] };
    }
    }
    return { 0, 0, 0 };
}

} // namespace ox3200
