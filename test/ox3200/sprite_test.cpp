// The hardware sprite as the display shows it: the four pixel codes over a
// background at the programmed position, the presets, the enable bit, the
// cursor registers it takes over, and the faults of its display path.
#include "config_fixture.h"

#include "ox3200/chip/clock_dac.h"
#include "ox3200/chip/config_space.h"
#include "ox3200/faults/faults.h"
#include "ox3200/display/scanout.h"
#include "ox3200/chip/sprite.h"
#include "ox3200/vga/video_memory.h"
#include "bios_fixture.h"

#include <array>
#include <string>

namespace ox3200::test {
namespace {

constexpr uint32_t k_image = 0x75400;         // first 1 KB boundary after 800 x 600 x 1
constexpr uint32_t k_other = k_image + 0x800; // the image address with bit 11 set

// The test image: code of pixel (column, line) is (column / 16 + line / 16) mod 4,
// so both a column and a line offset show.
int image_code(int column, int line) { return (column / 16 + line / 16) & 3; }

struct SpriteRgb {
    uint8_t r, g, b;
    bool operator==(SpriteRgb const&) const = default;
};

std::ostream& operator<<(std::ostream& os, SpriteRgb const& c)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X", c.r, c.g, c.b);
    return os << text;
}

// Background: palette entry 07h (2Ah, 2Ah, 2Ah: A8h at the DAC) everywhere.
constexpr SpriteRgb k_background { 0xA8, 0xA8, 0xA8 };
constexpr SpriteRgb k_inverted { 0x54, 0x54, 0x54 }; // six high bits complemented
// Colour 0 = 30h: red 3. Colour 1 = 1Bh: red 1, green 2, blue 3.
constexpr uint16_t k_colours = 0x1B30;
constexpr SpriteRgb k_colour0 { 0xFF, 0x00, 0x00 };
constexpr SpriteRgb k_colour1 { 0x55, 0xAA, 0xFF };

struct Placement {
    int x, y, h_preset, v_preset;
};

class SpriteBoard : public ChipTest {
protected:
    void SetUp() override
    {
        boot(CardConfig {});
        mode800x600(1);
        default_palette();
        auto& vram = card->vram();
        for (uint32_t i = 0; i < 800u * 600u; ++i)
            vram.write(i, 0x07);
        write_image(k_image, image_code);
        write_image(k_other, [](int, int) { return 1; });
        crtc(0x0E, uint8_t((k_image >> 10) >> 8));
        crtc(0x0F, uint8_t(k_image >> 10));
        clk16(0x09, k_colours);
    }

    template <typename Code>
    void write_image(uint32_t at, Code code)
    {
        for (int line = 0; line < 64; ++line)
            for (int byte = 0; byte < 16; ++byte) {
                uint8_t v = 0;
                for (int p = 0; p < 4; ++p)
                    v = uint8_t(v | code(byte * 4 + p, line) << (2 * p));
                card->vram().write(at + uint32_t(line * 16 + byte), v);
            }
    }

    void place(Placement p)
    {
        cfg8(0x82, uint8_t(p.h_preset));
        cfg8(0x83, uint8_t(p.v_preset));
        cfg16(0x84, uint16_t(p.x));
        cfg16(0x86, uint16_t(p.y));
    }
    void sprite_on(bool on) { cfg8(0x46, uint8_t((cfg8(0x46) & ~0x01) | (on ? 0x01 : 0x00))); }

    static SpriteRgb pixel(Frame const& f, int x, int y) { return { f.r(x, y), f.g(x, y), f.b(x, y) }; }

    // What pixel (x, y) shows with the sprite at `p` (colours as given).
    static SpriteRgb expected(Placement p, int x, int y, SpriteRgb c0 = k_colour0, SpriteRgb c1 = k_colour1,
        int (*code_of)(int, int) = image_code)
    {
        int column = x - p.x + p.h_preset;
        int line = y - p.y + p.v_preset;
        if (x < p.x || y < p.y || column >= 64 || line >= 64)
            return k_background;
        switch (code_of(column, line)) {
        case 0: return c0;
        case 1: return c1;
        case 2: return k_background;
        default: return k_inverted;
        }
    }

    // Every pixel of the frame against `want`; returns the number that differ.
    template <typename Want>
    int differing(Frame const& f, Want want)
    {
        int n = 0;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x)
                if (pixel(f, x, y) != want(x, y) && n++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << pixel(f, x, y) << " want " << want(x, y);
        return n;
    }
};

class SpritePlacement : public SpriteBoard, public ::testing::WithParamInterface<Placement> { };

TEST_P(SpritePlacement, shows_the_four_codes_at_its_position_from_its_presets)
{
    Placement p = GetParam();
    place(p);
    sprite_on(true);
    Frame f = card->scanout().render();
    ASSERT_EQ(f.width, 800);
    ASSERT_EQ(f.height, 600);
    EXPECT_EQ(differing(f, [&](int x, int y) { return expected(p, x, y); }), 0);
}

INSTANTIATE_TEST_SUITE_P(Sprite, SpritePlacement,
    ::testing::Values(Placement { 100, 50, 0, 0 }, Placement { 0, 0, 0, 0 }, Placement { 736, 536, 0, 0 },
        Placement { 300, 200, 5, 0 }, Placement { 300, 200, 0, 17 }, Placement { 10, 20, 63, 63 },
        Placement { 770, 580, 0, 0 }, Placement { 799, 599, 3, 3 }));

TEST_F(SpriteBoard, the_first_shown_pixel_is_the_presets_image_pixel)
{
    // Image column 16 (code 1) at line 0, with the preset 16: the sprite's
    // first column on the screen shows colour 1, where without it colour 0.
    place({ 200, 100, 0, 0 });
    sprite_on(true);
    EXPECT_EQ(pixel(card->scanout().render(), 200, 100), k_colour0);
    place({ 200, 100, 16, 0 });
    Frame f = card->scanout().render();
    EXPECT_EQ(pixel(f, 200, 100), k_colour1);
    EXPECT_EQ(pixel(f, 200 + 47, 100), k_inverted);   // image column 63
    EXPECT_EQ(pixel(f, 200 + 48, 100), k_background); // past the image
    place({ 200, 100, 0, 32 });
    EXPECT_EQ(pixel(card->scanout().render(), 200, 100), SpriteRgb(k_background)); // line 32: code 2
}

TEST_F(SpriteBoard, switched_off_it_leaves_the_picture_as_it_is)
{
    place({ 100, 50, 0, 0 });
    cfg8(0x46, 0x00); // the sprite's enable bit clear
    Frame f = card->scanout().render();
    EXPECT_EQ(differing(f, [](int, int) { return k_background; }), 0);
}

TEST_F(SpriteBoard, the_image_address_comes_from_the_cursor_registers_in_1_kb_units)
{
    place({ 100, 50, 0, 0 });
    sprite_on(true);
    crtc(0x0E, uint8_t((k_other >> 10) >> 8));
    crtc(0x0F, uint8_t(k_other >> 10));
    EXPECT_EQ(card->sprite().image_address(), k_other);
    Frame f = card->scanout().render();
    EXPECT_EQ(pixel(f, 100, 50), k_colour1);
    EXPECT_EQ(pixel(f, 163, 113), k_colour1);
}

// A stuck bit of the display path changes the picture; the registers read
// back what was written.
struct SpriteFault {
    char const* fault;
    Placement seen; // where the display puts the sprite
    SpriteRgb colour0, colour1;
    bool other_image; // the image read from k_other
};

class SpriteFaults : public SpriteBoard, public ::testing::WithParamInterface<SpriteFault> { };

TEST_P(SpriteFaults, the_display_shows_the_stuck_value_and_the_registers_read_back)
{
    SpriteFault const& c = GetParam();
    ASSERT_EQ(card->faults().add(c.fault), "") << c.fault;
    place({ 100, 50, 0, 0 });
    sprite_on(true);
    Frame f = card->scanout().render();
    auto code_of = c.other_image ? +[](int, int) { return 1; } : image_code;
    EXPECT_EQ(differing(f, [&](int x, int y) { return expected(c.seen, x, y, c.colour0, c.colour1, code_of); }), 0)
        << c.fault;
    EXPECT_EQ(clk16(0x09), k_colours);
    EXPECT_EQ(cfg16(0x84), 100);
    EXPECT_EQ(cfg16(0x86), 50);
    EXPECT_EQ(crtc(0x0F), uint8_t(k_image >> 10));
}

INSTANTIATE_TEST_SUITE_P(Sprite, SpriteFaults,
    ::testing::Values(
        // Colour 0 30h -> 10h: red 1.
        SpriteFault { "sprite:colour.bit5=0", { 100, 50, 0, 0 }, { 0x55, 0, 0 }, k_colour1, false },
        // Colour 1 1Bh -> 1Ah: blue 2.
        SpriteFault { "sprite:colour.bit8=0", { 100, 50, 0, 0 }, k_colour0, { 0x55, 0xAA, 0xAA }, false },
        // Colour 1 1Bh -> 3Bh: red 3.
        SpriteFault { "sprite:colour.bit13=1", { 100, 50, 0, 0 }, k_colour0, { 0xFF, 0xAA, 0xFF }, false },
        SpriteFault { "sprite:x.bit3=1", { 108, 50, 0, 0 }, k_colour0, k_colour1, false },
        SpriteFault { "sprite:x.bit6=0", { 36, 50, 0, 0 }, k_colour0, k_colour1, false },
        SpriteFault { "sprite:y.bit0=1", { 100, 51, 0, 0 }, k_colour0, k_colour1, false },
        SpriteFault { "sprite:y.bit11=1", { 100, 2098, 0, 0 }, k_colour0, k_colour1, false },
        SpriteFault { "sprite:address.bit11=1", { 100, 50, 0, 0 }, k_colour0, k_colour1, true }));

TEST_F(SpriteBoard, malformed_sprite_faults_are_refused_with_a_reason)
{
    struct Case {
        char const* fault;
        char const* reason;
    };
    Case const cases[] = {
        { "sprite:colour.bit6=1", "no bit 6" },
        { "sprite:colour.bit14=0", "no bit 14" },
        { "sprite:x.bit16=0", "no bit 16" },
        { "sprite:y.bit12=1", "no bit 12" },
        { "sprite:address.bit9=1", "no bit 9" },
        { "sprite:address.bit26=1", "no bit 26" },
        { "sprite:colour.bit1=2", "must be 0 or 1" },
        { "sprite:colour.bitx=1", "bad bit number" },
        { "sprite:z.bit0=1", "no sprite signal 'z'" },
        { "sprite:colour", "expected sprite:colour.bitN=L" },
        { "sprite:colour.bit3", "expected sprite:colour.bitN=L" },
    };
    for (auto const& c : cases) {
        std::string error = card->faults().add(c.fault);
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.fault << ": " << error;
    }
    EXPECT_TRUE(card->faults().active().empty());
}

// ---- With the video BIOS ---------------------------------------------------------

class SpriteBios : public BiosTest {
protected:
    uint16_t cfg_port(uint8_t offset) { return uint16_t((crtc(0x21) << 8) | offset); }
};

TEST_F(SpriteBios, while_the_sprite_is_on_the_cursor_registers_draw_no_text_cursor)
{
    set_mode(0x03);
    crtc(0x0E, 0x00);
    crtc(0x0F, 0x51); // row 1, column 1
    TextScreen screen = card->scanout().text_screen();
    EXPECT_EQ(screen.cursor_row, 1);
    EXPECT_EQ(screen.cursor_column, 1);
    out(cfg_port(0x84), 0xFF); // sprite far off the screen
    out(cfg_port(0x85), 0x0F);
    out(cfg_port(0x46), 0x01);
    screen = card->scanout().text_screen();
    EXPECT_EQ(screen.cursor_row, -1);
    EXPECT_EQ(screen.cursor_column, -1);
    // Nor in the rendered picture: the cursor cell shows the blank it holds,
    // whatever the blink phase.
    for (int frame = 0; frame < 16; ++frame) {
        Frame f = card->scanout().render();
        for (int y = 16; y < 32; ++y)
            for (int x = 9; x < 18; ++x)
                ASSERT_EQ(f.r(x, y), 0) << x << "," << y << " frame " << frame;
        machine->clock().advance(17'000'000);
    }
}

TEST_F(SpriteBios, a_mode_set_switches_the_sprite_and_the_display_list_off_and_keeps_the_other_display_features)
{
    out(cfg_port(0x46), 0xC3);
    set_mode(0x30);
    EXPECT_EQ(in(cfg_port(0x46)), 0xC0);
    EXPECT_FALSE(card->config_space().sprite_enabled());
    EXPECT_FALSE(card->config_space().display_list_enabled());
}

} // namespace
} // namespace ox3200::test
