// The graphics modes as a program drawing through the CPU window sees them:
// map-mask writes, banked 256-colour lines, the two planes of monochrome
// graphics, and BIOS text over a map mask the program left at 0.
#include "bios_fixture.h"

#include "ox3200/display/scanout.h"

namespace ox3200::test {
namespace {

struct Rgb {
    uint8_t r, g, b;
    bool operator==(Rgb const&) const = default;
};
Rgb at(Frame const& f, int x, int y) { return { f.r(x, y), f.g(x, y), f.b(x, y) }; }

// Whole frames compared, the number of pixels that differ.
size_t differing(Frame const& a, Frame const& b)
{
    size_t n = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3)
        n += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
    return n;
}

TEST_F(BiosTest, a_planar_write_with_map_mask_0_changes_nothing)
{
    for (uint8_t mode : { 0x12, 0x29, 0x3D }) {
        set_mode(mode);
        seq(0x02, 0x05);
        machine->write8(0xA0000 + 81, 0xF0);
        Frame before = card->scanout().render();
        seq(0x02, 0x00);
        for (uint16_t off : { 0, 81, 4000 })
            machine->write8(0xA0000 + off, 0xFF);
        EXPECT_EQ(differing(before, card->scanout().render()), 0u) << int(mode);
        for (unsigned p = 0; p < 4; ++p) {
            EXPECT_EQ(plane(p, 0), 0) << int(mode);
            EXPECT_EQ(plane(p, 81), (p == 0 || p == 2) ? 0xF0 : 0x00) << int(mode);
        }
    }
}

// A 64 KB window: offset FFFFh is followed by offset 0 of the same bank; the
// next bank's memory is reached only by selecting it.
TEST_F(BiosTest, a_line_past_offset_ffffh_wraps_in_its_bank_until_the_next_is_selected)
{
    set_mode(0x2E);
    out(0x3CD, 0x11); // bank 1 for reads and writes
    out(0x3CB, 0x00);
    machine->write8(0xAFFFF, 0x7B);
    machine->write8(0xA0000, 0x7C); // wrapped: bank 1, offset 0
    EXPECT_EQ(linear_byte(0x1FFFF), 0x7B);
    EXPECT_EQ(linear_byte(0x10000), 0x7C);
    EXPECT_EQ(linear_byte(0x20000), 0x00);
    out(0x3CD, 0x22);
    machine->write8(0xA0000, 0x7D);
    EXPECT_EQ(linear_byte(0x20000), 0x7D);
    // On the screen (640 bytes a line): 0x1FFFF is line 204, x 511; 0x20000
    // the next pixel; 0x10000 line 102, x 256.
    Frame f = card->scanout().render();
    auto colour = [&](uint8_t index) {
        auto c = dac(index);
        return Rgb { uint8_t(c[0] << 2), uint8_t(c[1] << 2), uint8_t(c[2] << 2) };
    };
    EXPECT_EQ(at(f, 511, 204), colour(0x7B));
    EXPECT_EQ(at(f, 512, 204), colour(0x7D));
    EXPECT_EQ(at(f, 256, 102), colour(0x7C));
}

TEST_F(BiosTest, monochrome_graphics_shows_planes_0_and_2_only)
{
    set_mode(0x0F);
    EXPECT_EQ(bda8(0x49), 0x0F);
    EXPECT_EQ(crtc_port(), 0x3B4);
    struct Case {
        uint8_t planes;
        uint8_t level; // 6-bit grey shown
    };
    Case const cases[] = { { 0x01, 0x2A }, { 0x04, 0x3F }, { 0x05, 0x3F }, { 0x02, 0x00 }, { 0x08, 0x00 },
        { 0x0A, 0x00 }, { 0x03, 0x2A } };
    for (size_t i = 0; i < std::size(cases); ++i) {
        seq(0x02, cases[i].planes);
        machine->write8(uint32_t(0xA0000 + 80 * 100 + i), 0xFF); // line 100, x 8i..8i+7
    }
    Frame f = card->scanout().render();
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 350);
    for (size_t i = 0; i < std::size(cases); ++i) {
        uint8_t v = uint8_t(cases[i].level << 2);
        for (int x = int(8 * i); x < int(8 * i + 8); ++x)
            EXPECT_EQ(at(f, x, 100), (Rgb { v, v, v })) << "planes " << int(cases[i].planes) << " x " << x;
        EXPECT_EQ(at(f, int(8 * i), 101), (Rgb { 0, 0, 0 }));
    }
}

// A program that left the map mask at 0 still gets its text: the BIOS writes
// the glyph with the mode's own planes and puts the program's map mask back.
TEST_F(BiosTest, text_in_a_planar_mode_is_drawn_whatever_map_mask_the_program_left)
{
    for (uint8_t mode : { 0x12, 0x37 }) {
        set_mode(mode);
        seq(0x02, 0x00);
        int10({ .ax = 0x0200, .dx = 0x0000 });
        int10({ .ax = 0x0948, .bx = 0x000F, .cx = 1 }); // 'H' in white
        EXPECT_EQ(seq(0x02), 0x00) << int(mode);
        Frame f = card->scanout().render();
        size_t lit = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                lit += at(f, x, y) == (Rgb { 0xFC, 0xFC, 0xFC });
        EXPECT_GT(lit, 10u) << int(mode); // white: all four planes written
    }
}

// The CGA colour sets of 320x200 as the monitor shows them.
TEST_F(BiosTest, cga_colour_sets_show_their_three_colours)
{
    struct Case {
        uint8_t set;
        Rgb colours[3];
    };
    Case const cases[] = { { 0, { { 0x54, 0xFC, 0x54 }, { 0xFC, 0x54, 0x54 }, { 0xFC, 0xFC, 0x54 } } },
        { 1, { { 0x54, 0xFC, 0xFC }, { 0xFC, 0x54, 0xFC }, { 0xFC, 0xFC, 0xFC } } } };
    for (auto const& c : cases) {
        set_mode(0x04);
        int10({ .ax = 0x0B00, .bx = uint16_t(0x0100 | c.set) });
        machine->write8(0xB8000, 0x1B); // pixels 0-3: colours 0, 1, 2, 3
        Frame f = card->scanout().render();
        EXPECT_EQ(at(f, 0, 0), (Rgb { 0, 0, 0 }));
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(at(f, k + 1, 0), c.colours[k]) << "set " << int(c.set) << " colour " << k + 1;
    }
}

} // namespace
} // namespace ox3200::test
