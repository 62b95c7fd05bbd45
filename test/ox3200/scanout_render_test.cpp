// The display pipeline from hand-set register values: each case builds the
// registers of a standard mode, stores known bytes and checks chosen pixels.
#include "ox3200/display/scanout_render.h"
#include "ox3200/vga/video_memory.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <vector>

namespace ox3200 {
namespace {

template <size_t N>
void load(std::array<uint8_t, N>& to, std::initializer_list<int> values)
{
    size_t i = 0;
    for (int v : values)
        to[i++] = uint8_t(v);
}

// The standard VGA register sets of the modes the BIOS uses.
ScanRegs mode03()
{
    ScanRegs r;
    load(r.seq, { 0x03, 0x00, 0x03, 0x00, 0x02 });
    load(r.crtc,
        { 0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C,
            0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF });
    load(r.gc, { 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF });
    load(r.atc,
        { 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C,
            0x00, 0x0F, 0x08, 0x00 });
    return r;
}

ScanRegs mode07()
{
    ScanRegs r;
    load(r.seq, { 0x03, 0x00, 0x03, 0x00, 0x02 });
    load(r.crtc,
        { 0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4D, 0x0B, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x83,
            0x85, 0x5D, 0x28, 0x0D, 0x63, 0xBA, 0xA3, 0xFF });
    load(r.gc, { 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0A, 0x00, 0xFF });
    load(r.atc,
        { 0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x10, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x0E,
            0x00, 0x0F, 0x08, 0x00 });
    return r;
}

ScanRegs mode12()
{
    ScanRegs r;
    load(r.seq, { 0x03, 0x01, 0x0F, 0x00, 0x06 });
    load(r.crtc,
        { 0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEA,
            0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF });
    load(r.gc, { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF });
    load(r.atc,
        { 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x01,
            0x00, 0x0F, 0x00, 0x00 });
    return r;
}

ScanRegs mode13()
{
    ScanRegs r;
    load(r.seq, { 0x03, 0x01, 0x0F, 0x00, 0x0E });
    load(r.crtc,
        { 0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C,
            0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF });
    load(r.gc, { 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF });
    load(r.atc,
        { 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41,
            0x00, 0x0F, 0x00, 0x00 });
    return r;
}

ScanRegs mode04()
{
    ScanRegs r;
    load(r.seq, { 0x03, 0x09, 0x03, 0x00, 0x02 });
    load(r.crtc,
        { 0x2D, 0x27, 0x28, 0x90, 0x2B, 0x80, 0xBF, 0x1F, 0x00, 0xC1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C,
            0x8E, 0x8F, 0x14, 0x00, 0x96, 0xB9, 0xA2, 0xFF });
    load(r.gc, { 0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x0F, 0x00, 0xFF });
    load(r.atc,
        { 0x00, 0x13, 0x15, 0x17, 0x02, 0x04, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x01,
            0x00, 0x03, 0x00, 0x00 });
    return r;
}

// An 800x600 chain-4 linear mode: 8-bit pixels one clock each, or direct colour.
ScanRegs linear800(unsigned bytes_pp)
{
    ScanRegs r = mode13();
    r.crtc[0x01] = 0x63;
    r.crtc[0x09] = 0x40;
    r.crtc[0x12] = 0x57; // 257h = 599
    r.crtc[0x07] = 0x5D; // bit 9 of 257h set (bit 6), bit 8 clear (bit 1)
    uint32_t offset = 800 * bytes_pp / 8;
    r.crtc[0x13] = uint8_t(offset);
    r.crtc[0x3F] = offset > 0xFF ? 0x80 : 0x00;
    r.atc[0x10] = 0x01;
    r.atc[0x16] = uint8_t((bytes_pp - 1) << 4);
    return r;
}

// A DAC whose entry i holds (i & 3Fh, (i >> 1) & 3Fh, (63 - i) & 3Fh), so that
// every entry is told apart by its components.
void distinct_dac(ScanRegs& r)
{
    for (unsigned i = 0; i < 256; ++i) {
        r.dac[i * 3 + 0] = uint8_t(i & 0x3F);
        r.dac[i * 3 + 1] = uint8_t((i >> 1) & 0x3F);
        r.dac[i * 3 + 2] = uint8_t((63 - i) & 0x3F);
    }
}

struct Rgb {
    uint8_t r, g, b;
    bool operator==(Rgb const&) const = default;
};
std::ostream& operator<<(std::ostream& os, Rgb const& c)
{
    return os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

Rgb dac_colour(ScanRegs const& r, unsigned entry)
{
    return { uint8_t(r.dac[entry * 3] << 2), uint8_t(r.dac[entry * 3 + 1] << 2),
        uint8_t(r.dac[entry * 3 + 2] << 2) };
}

class ScanRender : public ::testing::Test {
protected:
    VideoMemory vram { 2 * 1024 * 1024 };

    Frame render(ScanRegs const& regs)
    {
        Frame f;
        ScanContext ctx;
        render_base(regs, vram, f, ctx);
        return f;
    }
    static Rgb at(Frame const& f, int x, int y) { return { f.r(x, y), f.g(x, y), f.b(x, y) }; }

    // Text cell n (word-mode layout: character plane 0, attribute plane 1 at plane offset 2n).
    void cell(uint32_t n, uint8_t ch, uint8_t attr)
    {
        vram.write_plane(0, 2 * n, ch);
        vram.write_plane(1, 2 * n, attr);
    }
    void glyph_row(unsigned map, uint8_t ch, int row, uint8_t bits)
    {
        uint32_t base = (map & 3) * 0x4000 + ((map >> 2) & 1) * 0x2000;
        vram.write_plane(2, base + ch * 32u + unsigned(row), bits);
    }
};

TEST_F(ScanRender, geometry_follows_the_crtc)
{
    struct Case {
        char const* name;
        ScanRegs regs;
        int width, height;
        ScanFormat format;
    };
    Case cases[] = {
        { "03h", mode03(), 720, 400, ScanFormat::Text },
        { "07h", mode07(), 720, 350, ScanFormat::Text },
        { "04h", mode04(), 320, 400, ScanFormat::Interleave2 },
        { "12h", mode12(), 640, 480, ScanFormat::Planar4 },
        { "13h", mode13(), 320, 400, ScanFormat::Linear8 },
        { "800x600x8", linear800(1), 800, 600, ScanFormat::Linear8 },
        { "800x600x15", linear800(2), 800, 600, ScanFormat::Direct15 },
        { "800x600x24", linear800(3), 800, 600, ScanFormat::Direct24 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ScanGeometry g = scan_geometry(c.regs);
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.height);
        EXPECT_EQ(g.format, c.format);
        Frame f = render(c.regs);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, c.height);
        EXPECT_EQ(f.rgb.size(), size_t(c.width) * c.height * 3);
    }
}

TEST_F(ScanRender, text_cell_shows_glyph_in_foreground_and_background_colours)
{
    ScanRegs r = mode03();
    distinct_dac(r);
    cell(0, 'A', 0x1E); // yellow on blue
    glyph_row(0, 'A', 3, 0x81);
    Frame f = render(r);
    Rgb fg = dac_colour(r, 0x3E), bg = dac_colour(r, 0x01);
    EXPECT_EQ(at(f, 0, 3), fg);
    EXPECT_EQ(at(f, 1, 3), bg);
    EXPECT_EQ(at(f, 7, 3), fg);
    EXPECT_EQ(at(f, 8, 3), bg);               // the ninth dot of an ordinary character
    EXPECT_EQ(at(f, 0, 2), bg);               // a glyph row with no dots
    EXPECT_EQ(at(f, 9, 3), dac_colour(r, 0)); // the next cell is blank on black
}

TEST_F(ScanRender, line_graphics_extend_into_the_ninth_dot)
{
    struct Case {
        uint8_t ch;
        bool enable;
        bool extended;
    };
    for (Case c : { Case { 0xC4, true, true }, Case { 0xDF, true, true }, Case { 0xC4, false, false },
             Case { 0xB3, true, false }, Case { 0xE0, true, false } }) {
        SCOPED_TRACE(int(c.ch));
        ScanRegs r = mode03();
        distinct_dac(r);
        r.atc[0x10] = c.enable ? 0x0C : 0x08;
        cell(0, c.ch, 0x07);
        glyph_row(0, c.ch, 5, 0xFF);
        Frame f = render(r);
        EXPECT_EQ(at(f, 8, 5), c.extended ? dac_colour(r, 0x07) : dac_colour(r, 0x00));
    }
}

TEST_F(ScanRender, eight_dot_cells_pack_characters)
{
    ScanRegs r = mode03();
    distinct_dac(r);
    r.seq[1] = 0x01;
    cell(1, 'B', 0x07);
    glyph_row(0, 'B', 0, 0x80);
    Frame f = render(r);
    EXPECT_EQ(f.width, 640);
    EXPECT_EQ(at(f, 8, 0), dac_colour(r, 0x07));
    EXPECT_EQ(at(f, 9, 0), dac_colour(r, 0x00));
}

TEST_F(ScanRender, blink_bit_blinks_or_brightens_the_background)
{
    ScanRegs r = mode03();
    distinct_dac(r);
    cell(0, 0xDB, 0x9E); // blinking yellow on blue
    glyph_row(0, 0xDB, 0, 0xFF);
    r.frame_count = 0;
    Frame on = render(r);
    EXPECT_EQ(at(on, 0, 0), dac_colour(r, 0x3E));
    r.frame_count = 16;
    Frame off = render(r);
    EXPECT_EQ(at(off, 0, 0), dac_colour(r, 0x01)); // background colour 1, bit 7 not part of it
    r.atc[0x10] = 0x00;                            // blink disabled: bit 7 is background intensity
    Frame bright = render(r);
    EXPECT_EQ(at(bright, 0, 0), dac_colour(r, 0x3E));
    EXPECT_EQ(at(bright, 8, 0), dac_colour(r, 0x39)); // ninth dot: background 9 through the palette
}

TEST_F(ScanRender, cursor_covers_its_scan_lines_and_blinks)
{
    ScanRegs r = mode03();
    distinct_dac(r);
    cell(81, ' ', 0x1F);
    r.crtc[0x0E] = 0x00;
    r.crtc[0x0F] = 81; // row 1, column 1
    r.frame_count = 0;
    Frame f = render(r);
    int x = 9, y = 16;
    EXPECT_EQ(at(f, x, y + 12), dac_colour(r, 0x01));
    EXPECT_EQ(at(f, x, y + 13), dac_colour(r, 0x3F));
    EXPECT_EQ(at(f, x + 8, y + 14), dac_colour(r, 0x3F));
    EXPECT_EQ(at(f, x, y + 15), dac_colour(r, 0x01));
    r.frame_count = 8;
    EXPECT_EQ(at(render(r), x, y + 13), dac_colour(r, 0x01));
    r.frame_count = 0;
    r.crtc[0x0A] |= 0x20;
    EXPECT_EQ(at(render(r), x, y + 13), dac_colour(r, 0x01));
}

TEST_F(ScanRender, mono_underline_on_the_underline_scan_line)
{
    ScanRegs r = mode07();
    distinct_dac(r);
    cell(0, 'U', 0x01);
    cell(1, 'N', 0x07);
    cell(2, 'R', 0x70);
    r.crtc[0x0A] |= 0x20; // cursor off (it sits on cell 0)
    Frame f = render(r);
    EXPECT_EQ(at(f, 4, 13), dac_colour(r, 0x08)); // underline row shows the foreground
    EXPECT_EQ(at(f, 8, 13), dac_colour(r, 0x08));
    EXPECT_EQ(at(f, 4, 12), dac_colour(r, 0x00));
    EXPECT_EQ(at(f, 9 + 4, 13), dac_colour(r, 0x00));  // attribute 07h: no underline
    EXPECT_EQ(at(f, 18 + 4, 13), dac_colour(r, 0x08)); // reverse: background shows
    r.atc[0x10] &= ~0x02;                              // without mono emulation there is no underline
    EXPECT_EQ(at(render(r), 4, 13), dac_colour(r, 0x00));
}

TEST_F(ScanRender, character_map_select_picks_the_font_by_attribute_bit_3)
{
    ScanRegs r = mode03();
    distinct_dac(r);
    r.seq[3] = 0x04; // map A = 1 (bit 3 set), map B = 0
    cell(0, 'A', 0x0A);
    cell(1, 'A', 0x02);
    glyph_row(0, 'A', 0, 0xF0);
    glyph_row(1, 'A', 0, 0x0F);
    Frame f = render(r);
    EXPECT_EQ(at(f, 0, 0), dac_colour(r, 0x00)); // bright green uses map 1: dots on the right
    EXPECT_EQ(at(f, 7, 0), dac_colour(r, 0x3A));
    EXPECT_EQ(at(f, 9 + 0, 0), dac_colour(r, 0x02)); // green uses map 0: dots on the left
    EXPECT_EQ(at(f, 9 + 7, 0), dac_colour(r, 0x00));
    r.seq[3] = 0x30; // maps 4 (A) and 4 (B): 8 KB into the first block
    glyph_row(4, 'A', 0, 0xFF);
    EXPECT_EQ(at(render(r), 9 + 7, 0), dac_colour(r, 0x02));
}

TEST_F(ScanRender, start_address_offset_and_preset_row_scan)
{
    ScanRegs r = mode03();
    distinct_dac(r);
    cell(100, 'S', 0x04);
    glyph_row(0, 'S', 2, 0x80);
    r.crtc[0x0C] = 0;
    r.crtc[0x0D] = 100;
    EXPECT_EQ(at(render(r), 0, 2), dac_colour(r, 0x04));
    r.crtc[0x08] = 2; // preset row scan: the first line shows glyph row 2
    EXPECT_EQ(at(render(r), 0, 0), dac_colour(r, 0x04));
    r.crtc[0x08] = 0;
    r.crtc[0x0D] = 0;
    r.crtc[0x13] = 0x32; // 100 cells per row: cell 100 starts row 1
    EXPECT_EQ(at(render(r), 0, 16 + 2), dac_colour(r, 0x04));
}

TEST_F(ScanRender, pel_panning_in_nine_dot_text)
{
    ScanRegs r = mode03();
    distinct_dac(r);
    cell(0, 'P', 0x07);
    glyph_row(0, 'P', 0, 0x80);
    struct Case {
        uint8_t pan;
        int dot_x;
    };
    // Value 8 is no shift, 0..7 shift by 1..8.
    for (Case c : { Case { 8, 0 }, Case { 0, -1 }, Case { 1, -2 } }) {
        r.atc[0x13] = c.pan;
        Frame f = render(r);
        if (c.dot_x >= 0) {
            EXPECT_EQ(at(f, c.dot_x, 0), dac_colour(r, 0x07));
        } else {
            EXPECT_EQ(at(f, 0, 0), dac_colour(r, 0x00)) << int(c.pan);
        }
    }
    cell(1, 'P', 0x07);
    r.atc[0x13] = 0; // one dot: the second cell's dot moves from x 9 to x 8
    EXPECT_EQ(at(render(r), 8, 0), dac_colour(r, 0x07));
}

TEST_F(ScanRender, line_compare_starts_the_lower_screen_at_address_zero)
{
    ScanRegs r = mode03();
    distinct_dac(r);
    // Address 0: a red cell; the upper screen starts at memory row 10, blue cells in column 0.
    cell(0, 0xDB, 0x04);
    for (uint32_t k = 0; k < 8; ++k)
        cell(800 + 80 * k, 0xDB, 0x01);
    for (int row = 0; row < 16; ++row)
        glyph_row(0, 0xDB, row, 0xFF);
    r.crtc[0x0C] = 800 >> 8;
    r.crtc[0x0D] = 800 & 0xFF;
    r.crtc[0x18] = 99;
    r.crtc[0x07] &= ~0x10;
    r.crtc[0x09] &= ~0x40;
    r.atc[0x13] = 0; // one dot of panning
    Frame f = render(r);
    EXPECT_EQ(at(f, 1, 99), dac_colour(r, 0x01));
    EXPECT_EQ(at(f, 1, 100), dac_colour(r, 0x04));
    // Panned by one dot, the ninth dot of the cell (a line-graphics block) is at x 7.
    EXPECT_EQ(at(f, 7, 100), dac_colour(r, 0x04));
    EXPECT_EQ(at(f, 8, 100), dac_colour(r, 0x00));
    r.atc[0x10] |= 0x20; // panning compatibility: the lower screen is not panned
    f = render(r);
    EXPECT_EQ(at(f, 8, 100), dac_colour(r, 0x04));
    EXPECT_EQ(at(f, 9, 100), dac_colour(r, 0x00));
    EXPECT_EQ(at(f, 8, 5), dac_colour(r, 0x00)); // the upper screen still panned
    EXPECT_EQ(at(f, 7, 5), dac_colour(r, 0x01));
    // CRTC 35h bit 4 has no function; the extended bit 10 (CRTC 25h bit 4)
    // moves the split out of the frame.
    r.crtc[0x35] = 0x10;
    EXPECT_EQ(at(render(r), 1, 100), dac_colour(r, 0x04));
    r.crtc[0x35] = 0x00;
    r.crtc[0x25] = 0x10;
    EXPECT_EQ(at(render(r), 1, 100), dac_colour(r, 0x01));
    // Bit 10 + 99: line 1123, beyond the 400 lines of the frame.
    EXPECT_EQ(scan_geometry(r).line_compare, 0x400 + 99);
}

TEST_F(ScanRender, mode_13h_bytes_show_their_dac_colours)
{
    ScanRegs r = mode13();
    distinct_dac(r);
    vram.write(0, 0x21);
    vram.write(1, 0xC3);
    vram.write(320 * 5 + 7, 0x7F);
    Frame f = render(r);
    EXPECT_EQ(at(f, 0, 0), dac_colour(r, 0x21));
    EXPECT_EQ(at(f, 1, 0), dac_colour(r, 0xC3));
    EXPECT_EQ(at(f, 1, 1), dac_colour(r, 0xC3)); // each row shown twice (maximum scan line 1)
    EXPECT_EQ(at(f, 2, 0), dac_colour(r, 0x00));
    EXPECT_EQ(at(f, 7, 10), dac_colour(r, 0x7F));
    EXPECT_EQ(at(f, 7, 11), dac_colour(r, 0x7F));
    EXPECT_EQ(at(f, 7, 12), dac_colour(r, 0x00));
    r.pixel_mask = 0x0F;
    EXPECT_EQ(at(render(r), 7, 10), dac_colour(r, 0x0F));
}

TEST_F(ScanRender, unchained_256_colours_take_four_pixels_per_character_clock)
{
    ScanRegs r = mode13();
    distinct_dac(r);
    r.seq[4] = 0x06;
    r.crtc[0x14] = 0x00;
    r.crtc[0x17] = 0xE3;
    // Pixel 4k + p is plane p at plane offset k; row 1 starts at offset 80.
    vram.write_plane(2, 1, 0x42);
    vram.write_plane(3, 80 + 2, 0x99);
    Frame f = render(r);
    EXPECT_EQ(f.width, 320);
    EXPECT_EQ(at(f, 6, 0), dac_colour(r, 0x42));
    EXPECT_EQ(at(f, 11, 2), dac_colour(r, 0x99));
}

TEST_F(ScanRender, planar_16_colour_through_palette_plane_enable_and_colour_select)
{
    ScanRegs r = mode12();
    distinct_dac(r);
    // Line 2, byte 3: pixel 24 gets planes 0 and 2 (colour 5), pixel 25 all four (colour 15).
    uint32_t o = 2 * 80 + 3;
    vram.write_plane(0, o, 0xC0);
    vram.write_plane(1, o, 0x40);
    vram.write_plane(2, o, 0xC0);
    vram.write_plane(3, o, 0x40);
    Frame f = render(r);
    EXPECT_EQ(at(f, 24, 2), dac_colour(r, 0x05));
    EXPECT_EQ(at(f, 25, 2), dac_colour(r, 0x3F));
    EXPECT_EQ(at(f, 26, 2), dac_colour(r, 0x00));
    r.atc[0x12] = 0x0B; // plane 2 disabled
    EXPECT_EQ(at(render(r), 24, 2), dac_colour(r, 0x01));
    r.atc[0x12] = 0x0F;
    r.atc[0x14] = 0x0E; // colour select: bits 7-6 = 11b, and with 10h bit 7 bits 5-4 = 10b
    EXPECT_EQ(at(render(r), 24, 2), dac_colour(r, 0xC5));
    r.atc[0x10] |= 0x80;
    EXPECT_EQ(at(render(r), 25, 2), dac_colour(r, 0xEF));
}

TEST_F(ScanRender, cga_four_colour_interleave_and_odd_lines_at_2000h)
{
    ScanRegs r = mode04();
    distinct_dac(r);
    // Even line 0 pixels 0-3 from plane 0 byte 0, pixels 4-7 from plane 1 byte 0.
    vram.write_plane(0, 0, 0x1B); // 00 01 10 11
    vram.write_plane(1, 0, 0xC0); // 11 00 00 00
    // Pixel row 1 (an odd CGA line) lives at 2000h.
    vram.write_plane(0, 0x2000, 0x80); // 10 ...
    Frame f = render(r);
    EXPECT_EQ(at(f, 0, 0), dac_colour(r, 0x00));
    EXPECT_EQ(at(f, 1, 0), dac_colour(r, 0x13));
    EXPECT_EQ(at(f, 2, 0), dac_colour(r, 0x15));
    EXPECT_EQ(at(f, 3, 0), dac_colour(r, 0x17));
    EXPECT_EQ(at(f, 4, 0), dac_colour(r, 0x17));
    EXPECT_EQ(at(f, 0, 1), dac_colour(r, 0x00)); // double scan: line 1 repeats line 0
    EXPECT_EQ(at(f, 0, 2), dac_colour(r, 0x15));
    EXPECT_EQ(at(f, 0, 3), dac_colour(r, 0x15));
}

TEST_F(ScanRender, cga_two_colour_mode_reads_plane_0_bytes)
{
    ScanRegs r = mode04();
    distinct_dac(r);
    r.seq[1] = 0x01;
    r.crtc[0x00] = 0x5F;
    r.crtc[0x01] = 0x4F;
    r.crtc[0x13] = 0x28;
    r.crtc[0x17] = 0xC2;
    r.gc[5] = 0x00;
    r.atc[0x12] = 0x01;
    r.atc[0x01] = 0x3F;
    vram.write_plane(0, 1, 0x81);
    vram.write_plane(0, 0x2000 + 80, 0x01);
    Frame f = render(r);
    EXPECT_EQ(f.width, 640);
    EXPECT_EQ(at(f, 8, 0), dac_colour(r, 0x3F));
    EXPECT_EQ(at(f, 9, 0), dac_colour(r, 0x00));
    EXPECT_EQ(at(f, 15, 1), dac_colour(r, 0x3F));
    EXPECT_EQ(at(f, 7, 6), dac_colour(r, 0x3F)); // pixel row 3 = odd bank, second line
}

TEST_F(ScanRender, linear_8_bit_start_address_and_panning)
{
    ScanRegs r = linear800(1);
    distinct_dac(r);
    vram.write(800 * 300 + 400, 0x55);
    Frame f = render(r);
    EXPECT_EQ(at(f, 400, 300), dac_colour(r, 0x55));
    EXPECT_EQ(at(f, 401, 300), dac_colour(r, 0x00));
    // Start address in doublewords, bits 16-19 in CRTC 33h.
    vram.write(800 * 400 + 400, 0x55);
    uint32_t start = (800 * 400 + 400) / 4; // above 64K: bits 16-19 matter
    r.crtc[0x0C] = uint8_t(start >> 8);
    r.crtc[0x0D] = uint8_t(start);
    r.crtc[0x33] = uint8_t(start >> 16);
    EXPECT_EQ(at(render(r), 0, 0), dac_colour(r, 0x55));
    r.atc[0x13] = 2; // one pixel
    vram.write(800 * 400 + 401, 0x66);
    EXPECT_EQ(at(render(r), 0, 0), dac_colour(r, 0x66));
}

TEST_F(ScanRender, direct_colour_pixels)
{
    {
        ScanRegs r = linear800(2);
        uint32_t at_byte = (800 * 10 + 20) * 2;
        uint16_t v = uint16_t(0x1F << 10 | 0x0A << 5 | 0x01); // red 1Fh, green 0Ah, blue 01h
        vram.write(at_byte, uint8_t(v));
        vram.write(at_byte + 1, uint8_t(v >> 8 | 0x80)); // bit 15 ignored
        r.pixel_mask = 0;                                // the pixel mask does not touch direct colour
        Frame f = render(r);
        EXPECT_EQ(at(f, 20, 10), (Rgb { 0xF8, 0x50, 0x08 }));
        EXPECT_EQ(at(f, 21, 10), (Rgb { 0, 0, 0 }));
    }
    {
        ScanRegs r = linear800(3);
        uint32_t at_byte = (800 * 599 + 799) * 3;
        vram.write(at_byte, 0x12);     // blue
        vram.write(at_byte + 1, 0x34); // green
        vram.write(at_byte + 2, 0x56); // red
        Frame f = render(r);
        EXPECT_EQ(at(f, 799, 599), (Rgb { 0x56, 0x34, 0x12 }));
    }
}

TEST_F(ScanRender, screen_off_and_palette_source_blank_the_picture)
{
    ScanRegs r = mode03();
    distinct_dac(r);
    cell(0, 0xDB, 0x0F);
    glyph_row(0, 0xDB, 0, 0xFF);
    r.atc[0x11] = 0x05;
    EXPECT_EQ(at(render(r), 0, 0), dac_colour(r, 0x3F));
    r.seq[1] |= 0x20;
    Frame off = render(r);
    for (uint8_t v : off.rgb)
        ASSERT_EQ(v, 0);
    r.seq[1] &= ~0x20;
    r.palette_source = false;
    Frame blank = render(r);
    EXPECT_EQ(at(blank, 0, 0), dac_colour(r, 0x05));
    EXPECT_EQ(at(blank, 719, 399), dac_colour(r, 0x05));
}

TEST_F(ScanRender, stuck_memory_bits_show_in_the_picture)
{
    ScanRegs r = mode13();
    distinct_dac(r);
    vram.write(320 * 2 + 5, 0x10);
    vram.stick_bit(320 * 2 + 5, 0, true);
    EXPECT_EQ(at(render(r), 5, 4), dac_colour(r, 0x11));
}

// The fast path (blocks of memory with stuck bits patched in, eight pixels a
// step) against the pixel-by-pixel path through the memory's read hook, on
// random memory in every picture format, with panning, odd widths, a start
// address near the end of memory and stuck bits where the picture reads.
TEST_F(ScanRender, the_fast_path_renders_what_the_pixel_by_pixel_path_renders)
{
    VideoMemory small(256 * 1024);
    std::mt19937 rng(9);
    for (uint32_t a = 0; a < small.size(); ++a)
        small.write(a, uint8_t(rng()));
    struct Case {
        char const* name;
        ScanRegs regs;
    };
    std::vector<Case> cases { { "text", mode03() }, { "mono_text", mode07() }, { "planar", mode12() },
        { "mode_13h", mode13() }, { "cga", mode04() }, { "linear8", linear800(1) }, { "direct15", linear800(2) },
        { "direct24", linear800(3) }, { "direct32", linear800(4) } };
    Case odd = { "linear8_odd_width_panned_at_the_end", linear800(1) };
    odd.regs.crtc[0x01] = 0x60; // 776 pixels
    odd.regs.atc[0x13] = 0x04;
    odd.regs.crtc[0x33] = 0x03; // start address 30000h + ... runs past the end of 256 KB
    odd.regs.crtc[0x0C] = 0xFF;
    cases.push_back(odd);
    Case unchained = { "unchained_256", mode13() };
    unchained.regs.seq[4] = 0x06;
    cases.push_back(unchained);
    for (int stuck = 0; stuck < 2; ++stuck) {
        if (stuck)
            for (uint32_t a : { 0u, 5u, 0x101u, 0x2002u, 0x3'0000u + 800u, 0x3'FFFFu, 0x8402u })
                small.stick_bit(a, a & 7, a & 1);
        for (auto& c : cases) {
            distinct_dac(c.regs);
            Frame fast, slow;
            ScanContext a, b;
            render_base(c.regs, small, fast, a, ScanPath::Fast);
            render_base(c.regs, small, slow, b, ScanPath::PixelByPixel);
            ASSERT_GT(slow.rgb.size(), 0u) << c.name;
            EXPECT_TRUE(fast.rgb == slow.rgb) << c.name << (stuck ? " with stuck bits" : "");
        }
    }
}

TEST_F(ScanRender, text_screen_reads_cells_from_the_start_address)
{
    ScanRegs r = mode03();
    cell(80 * 2 + 5, 'Q', 0x1E);
    cell(40, 'Z', 0x07);
    r.crtc[0x0E] = (80 * 24 + 79) >> 8;
    r.crtc[0x0F] = (80 * 24 + 79) & 0xFF;
    TextScreen s = scan_text_screen(r, vram);
    ASSERT_TRUE(s.text_mode);
    EXPECT_EQ(s.columns, 80);
    EXPECT_EQ(s.rows, 25);
    EXPECT_EQ(s.cell(5, 2), 'Q' | 0x1E << 8);
    EXPECT_EQ(s.cursor_column, 79);
    EXPECT_EQ(s.cursor_row, 24);
    r.crtc[0x0D] = 40;
    s = scan_text_screen(r, vram);
    EXPECT_EQ(s.cell(0, 0), 'Z' | 0x07 << 8);
    EXPECT_FALSE(scan_text_screen(mode13(), vram).text_mode);
}

} // namespace
} // namespace ox3200
