// What a BIOS mode shows: pixels of the scanned-out frame at chosen points.
#include "bios_fixture.h"

#include "ox3200/bios/fonts.h"
#include "ox3200/display/scanout.h"

namespace ox3200::test {
namespace {

using PixelRgb = std::array<uint8_t, 3>;

PixelRgb pixel_at(Frame const& f, int x, int y) { return { f.r(x, y), f.g(x, y), f.b(x, y) }; }

TEST_F(BiosTest, mode_13h_pixels_show_their_default_palette_colours)
{
    set_mode(0x13);
    struct Point {
        int x, y;
        uint8_t colour;
        PixelRgb rgb;
    };
    Point const points[] = {
        { 0, 0, 0x01, { 0x00, 0x00, 0xA8 } },
        { 319, 0, 0x0E, { 0xFC, 0xFC, 0x54 } },
        { 160, 100, 0x28, { 0xFC, 0x00, 0x00 } },
        { 7, 199, 0x1F, { 0xFC, 0xFC, 0xFC } },
        { 200, 50, 0x21, { 0x40, 0x00, 0xFC } },
    };
    for (auto const& p : points)
        machine->write8(0xA0000 + uint32_t(p.y) * 320 + uint32_t(p.x), p.colour);
    Frame f = card->scanout().render();
    ASSERT_EQ(f.width, 320);
    ASSERT_GT(f.height, 0);
    int scale = f.height / 200; // each line twice when the frame counts scan lines
    for (auto const& p : points) {
        for (int k = 0; k < scale; ++k)
            EXPECT_EQ(pixel_at(f, p.x, p.y * scale + k), p.rgb) << p.x << "," << p.y;
    }
    EXPECT_EQ(pixel_at(f, 1, 0), (PixelRgb { 0, 0, 0 }));
}

TEST_F(BiosTest, mode_03h_text_cell_shows_the_glyph_in_its_colours)
{
    int10({ .ax = 0x0200, .dx = 0x0000 });
    int10({ .ax = 0x0941, .bx = 0x001E, .cx = 1 }); // yellow on blue
    int10({ .ax = 0x0200, .dx = 0x0A0A });          // the blinking cursor elsewhere
    Frame f = card->scanout().render();
    ASSERT_EQ(f.width, 720);
    ASSERT_EQ(f.height, 400);
    PixelRgb yellow { 0xFC, 0xFC, 0x54 }, blue { 0x00, 0x00, 0xA8 }, black { 0, 0, 0 };
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            bool on = font8x16['A' * 16 + y] & (0x80 >> x);
            EXPECT_EQ(pixel_at(f, x, y), on ? yellow : blue) << x << "," << y;
        }
        EXPECT_EQ(pixel_at(f, 8, y), blue); // the ninth dot of a letter is background
        EXPECT_EQ(pixel_at(f, 9, y), black);
    }
}

TEST_F(BiosTest, chip_256_colour_mode_text_and_pixels_on_screen)
{
    set_mode(0x30);
    int10({ .ax = 0x0C28, .cx = 799, .dx = 599 }); // red in the last corner
    int10({ .ax = 0x0200, .dx = 0x0203 });
    int10({ .ax = 0x0958, .bx = 0x010F, .cx = 1 }); // white on blue
    Frame f = card->scanout().render();
    ASSERT_EQ(f.width, 800);
    ASSERT_EQ(f.height, 600);
    EXPECT_EQ(pixel_at(f, 799, 599), (PixelRgb { 0xFC, 0x00, 0x00 }));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            bool on = font8x16['X' * 16 + y] & (0x80 >> x);
            EXPECT_EQ(pixel_at(f, 24 + x, 32 + y),
                on ? (PixelRgb { 0xFC, 0xFC, 0xFC }) : (PixelRgb { 0x00, 0x00, 0xA8 }));
        }
}

TEST_F(BiosTest, hi_and_true_colour_pixels_on_screen)
{
    ASSERT_EQ(int10({ .ax = 0x10F0, .bx = 0x2E }).h.ah, 0);
    // 15-bit red at (10, 5): bits 10-14.
    uint32_t a = 5 * 1280 + 10 * 2;
    machine->write8(0xA0000 + a, 0x00);
    machine->write8(0xA0000 + a + 1, 0x7C);
    Frame f = card->scanout().render();
    ASSERT_EQ(f.width, 640);
    EXPECT_EQ(pixel_at(f, 10, 5), (PixelRgb { 0xF8, 0x00, 0x00 }));
    EXPECT_EQ(pixel_at(f, 11, 5), (PixelRgb { 0, 0, 0 }));

    ASSERT_EQ(int10({ .ax = 0x10F0, .bx = 0x2EFF }).h.ah, 0);
    a = 7 * 1920 + 3 * 3; // blue, green, red
    machine->write8(0xA0000 + a, 0x11);
    machine->write8(0xA0000 + a + 1, 0x22);
    machine->write8(0xA0000 + a + 2, 0x33);
    f = card->scanout().render();
    EXPECT_EQ(pixel_at(f, 3, 7), (PixelRgb { 0x33, 0x22, 0x11 }));
}

TEST_F(BiosTest, planar_16_colour_mode_shows_the_planes_through_the_ega_palette)
{
    set_mode(0x12);
    int10({ .ax = 0x0C0C, .cx = 100, .dx = 200 }); // light red
    int10({ .ax = 0x0C06, .cx = 639, .dx = 479 }); // brown
    Frame f = card->scanout().render();
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 480);
    EXPECT_EQ(pixel_at(f, 100, 200), (PixelRgb { 0xFC, 0x54, 0x54 }));
    EXPECT_EQ(pixel_at(f, 639, 479), (PixelRgb { 0xA8, 0x54, 0x00 }));
    EXPECT_EQ(pixel_at(f, 101, 200), (PixelRgb { 0, 0, 0 }));
}

// The frame signature as the chip's CRC unit computes it over one component
// (0 blue, 1 green, 2 red): each displayed pixel's DAC byte inverted, shifted
// through x^16 + x^12 + x^5 + 1 most significant bit first.
uint16_t frame_crc(Frame const& f, int component)
{
    uint16_t crc = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            uint8_t v = component == 0 ? f.b(x, y) : component == 1 ? f.g(x, y) : f.r(x, y);
            uint8_t d = uint8_t(~v);
            for (int bit = 7; bit >= 0; --bit) {
                bool feedback = crc & 0x8000;
                crc = uint16_t((crc << 1) | ((d >> bit) & 1));
                if (feedback)
                    crc ^= 0x1021;
            }
        }
    return crc;
}

// The chip's measured signatures of two 800x600 pictures in the BIOS's mode 30h
// with its default palette: the mode's geometry and the palette entries used
// must be exactly the chip's for these to match.
TEST_F(BiosTest, mode_30h_default_palette_reproduces_the_chips_measured_signatures)
{
    set_mode(0x30);
    Frame f = card->scanout().render();
    ASSERT_EQ(f.width, 800);
    ASSERT_EQ(f.height, 600);
    EXPECT_EQ(frame_crc(f, 0), 0x4739);
    for (uint32_t y = 0; y < 600; ++y) {
        uint8_t colour = y < 400 ? uint8_t(0x20 + y / 25) : 0x07;
        uint32_t line = y * 800;
        for (uint32_t x = 0; x < 800; ++x) {
            uint32_t a = line + x;
            out(0x3CD, uint8_t((a >> 16) * 0x11));
            machine->write8(0xA0000 + (a & 0xFFFF), colour);
        }
    }
    f = card->scanout().render();
    EXPECT_EQ(frame_crc(f, 0), 0x4406);
    EXPECT_EQ(frame_crc(f, 1), 0x10C2);
    EXPECT_EQ(frame_crc(f, 2), 0xA780);
}

} // namespace
} // namespace ox3200::test
