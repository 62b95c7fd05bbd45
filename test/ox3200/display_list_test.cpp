// The display-list engine composing the displayed picture from hand-built
// lists: every composed frame is compared with the picture its windows make,
// computed in the fixture from the source surfaces.
#include "display_list_fixture.h"

#include "ox3200/faults/faults.h"

#include <chrono>
#include <cstdio>
#include <random>

namespace ox3200::test {
namespace {

// Surfaces used by the layouts (addresses inside the 2 MB of the board).
constexpr DlSurface k_line { 1, 0x1D7E00, 0 }; // one line repeated
constexpr DlSurface k_display { 1, 0, 800 };   // the display's own surface
constexpr DlSurface k_text { 1, 0x1DB000, 800 };
constexpr DlSurface k_byte512 { 1, 0, 512 };
constexpr DlSurface k_hi1024 { 2, 0, 1024 };
constexpr DlSurface k_tc1024 { 3, 0, 1024 };

constexpr DlRect k_full { 0, 0, 800, 600 };

struct Layout {
    char const* name;
    std::vector<DlWindow> windows;
};

std::vector<Layout> layouts()
{
    return {
        { "background_alone", { { k_line, k_full, k_full } } },
        { "overlapping_windows",
            { { k_line, k_full, k_full }, { { 1, 0x100000, 800 }, { 0, 0, 300, 200 }, { 100, 50, 400, 250 } },
                { { 1, 0x140000, 640 }, { 10, 5, 260, 205 }, { 250, 150, 500, 350 } },
                { { 1, 0x180000, 700 }, { 0, 0, 120, 90 }, { 0, 0, 120, 90 } },
                { { 1, 0x190000, 1000 }, { 3, 3, 103, 403 }, { 700, 100, 800, 500 } } } },
        { "expand_1x2_one_byte",
            { { k_line, k_full, k_full }, { k_byte512, { 0, 0, 200, 150 }, { 400, 200, 800, 500 } } } },
        { "expand_1x2_two_bytes",
            { { k_line, k_full, k_full }, { k_hi1024, { 25, 25, 225, 175 }, { 400, 200, 800, 500 } } } },
        { "expand_1x2_three_bytes",
            { { k_line, k_full, k_full }, { k_tc1024, { 0, 0, 200, 150 }, { 400, 200, 800, 500 } } } },
        { "expand_1x2_under_a_window_on_even_columns",
            { { k_line, k_full, k_full }, { k_byte512, { 0, 0, 200, 150 }, { 100, 100, 500, 400 } },
                { k_text, { 0, 0, 100, 50 }, { 200, 150, 300, 200 } } } },
        // A vertically scaled window keeps its lines where spans of it start
        // further right, where it first shows below its top, and after lines
        // on which it does not show at all.
        { "expand_1x2_left_edge_covered_on_some_lines",
            { { k_line, k_full, k_full }, { k_tc1024, { 0, 0, 200, 150 }, { 100, 100, 500, 400 } },
                { k_text, { 0, 0, 60, 40 }, { 100, 160, 160, 200 } } } },
        { "expand_1x2_top_covered",
            { { k_line, k_full, k_full }, { k_byte512, { 0, 0, 200, 150 }, { 400, 200, 800, 500 } },
                { k_text, { 0, 0, 400, 40 }, { 400, 200, 800, 240 } } } },
        { "expand_1x2_band_covered_across",
            { { k_line, k_full, k_full }, { k_hi1024, { 0, 0, 200, 150 }, { 400, 200, 800, 500 } },
                { k_text, { 0, 0, 450, 20 }, { 350, 300, 800, 320 } } } },
        // Steps that are not 1:2 interpolate by the accumulators' fractions.
        { "expand_2x3_three_bytes",
            { { k_line, k_full, k_full }, { k_tc1024, { 0, 0, 200, 150 }, { 100, 100, 400, 325 } } } },
        { "expand_1x4_across_1x3_down_one_byte",
            { { k_line, k_full, k_full }, { k_byte512, { 0, 0, 100, 100 }, { 50, 50, 450, 350 } } } },
        // Without a pitch code the window's lines follow the list.
        { "expand_1x2_pitch_not_a_power_of_two",
            { { k_line, k_full, k_full }, { { 1, 0x100000, 800 }, { 0, 0, 200, 150 }, { 400, 200, 800, 500 } } } },
        { "two_bytes_per_pixel",
            { { k_line, k_full, k_full }, { { 2, 0x2AF80, 1600 }, { 0, 0, 288, 192 }, { 450, 50, 738, 242 } } } },
        { "three_bytes_per_pixel",
            { { k_line, k_full, k_full }, { { 3, 0x76F20, 2400 }, { 0, 0, 256, 257 }, { 73, 292, 329, 549 } } } },
        { "four_bytes_per_pixel",
            { { k_line, k_full, k_full },
                { { 4, 0x10E500, 3200 }, { 256, 0, 512, 257 }, { 466, 292, 722, 549 } } } },
        { "pass_through",
            { { k_line, k_full, k_full }, { k_display, { 100, 100, 300, 300 }, { 100, 100, 300, 300 }, true } } },
        // The seven windows of the display-list test screen.
        { "seven_window_screen",
            { { k_line, k_full, k_full }, { k_text, { 0, 0, 272, 15 }, { 264, 560, 536, 575 } },
                { k_display, { 0, 0, 302, 174 }, { 50, 50, 352, 224 } },
                { { 2, 0x2AF80, 1600 }, { 0, 0, 288, 192 }, { 450, 50, 738, 242 } },
                { { 3, 0x76F20, 2400 }, { 0, 0, 256, 257 }, { 73, 292, 329, 549 } },
                { { 4, 0x10E500, 3200 }, { 256, 0, 512, 257 }, { 466, 292, 722, 549 } },
                { k_text, { 273, 0, 736, 15 }, { 0, 585, 463, 600 } } } },
        // The five windows of the expansion screens, one per pixel size.
        { "five_window_screen_one_byte",
            { { { 1, 0x57800, 0 }, k_full, k_full },
                { { 1, 0x4E200, 800 }, { 0, 0, 423, 16 }, { 188, 560, 611, 576 } },
                { k_byte512, { 0, 0, 200, 150 }, { 400, 200, 800, 500 } },
                { k_byte512, { 0, 0, 200, 150 }, { 0, 0, 200, 150 } },
                { { 1, 0x51400, 800 }, { 273, 0, 736, 15 }, { 0, 585, 463, 600 } } } },
        { "five_window_screen_two_bytes",
            { { { 1, 0x57800, 0 }, k_full, k_full },
                { { 1, 0x4E200, 800 }, { 0, 0, 423, 16 }, { 188, 560, 611, 576 } },
                { k_hi1024, { 25, 25, 225, 175 }, { 400, 200, 800, 500 } },
                { k_hi1024, { 25, 25, 225, 175 }, { 0, 0, 200, 150 } },
                { { 1, 0x51400, 800 }, { 273, 0, 736, 15 }, { 0, 585, 463, 600 } } } },
        { "five_window_screen_three_bytes",
            { { { 1, 0x57800, 0 }, k_full, k_full },
                { { 1, 0x4E200, 800 }, { 0, 0, 423, 16 }, { 188, 560, 611, 576 } },
                { k_tc1024, { 0, 0, 200, 150 }, { 400, 200, 800, 500 } },
                { k_tc1024, { 0, 0, 200, 150 }, { 0, 0, 200, 150 } },
                { { 1, 0x51400, 800 }, { 273, 0, 736, 15 }, { 0, 585, 463, 600 } } } },
    };
}

std::vector<DlWindow> layout(std::string_view name)
{
    for (auto const& l : layouts())
        if (name == l.name)
            return l.windows;
    ADD_FAILURE() << "no layout " << name;
    return {};
}

class DisplayListLayout : public DisplayListTest, public ::testing::WithParamInterface<Layout> { };

TEST_P(DisplayListLayout, composed_frame_equals_the_windows_picture)
{
    auto const& windows = GetParam().windows;
    write_list(windows);
    enable();
    Frame want = reference(windows);
    Frame got = composed();
    EXPECT_EQ(first_difference(got, want), "");
    // The list replaced the VGA's picture.
    disable();
    EXPECT_NE(first_difference(composed(), want), "");
}

INSTANTIATE_TEST_SUITE_P(Layouts, DisplayListLayout, ::testing::ValuesIn(layouts()),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(DisplayListTest, entry_counts_of_the_two_screens)
{
    EXPECT_EQ(write_list(layout("background_alone")), 600u);
    EXPECT_EQ(write_list(layout("seven_window_screen")), 2405u);
    EXPECT_EQ(write_list(layout("five_window_screen_one_byte")), 1097u);
    write_list(layout("five_window_screen_three_bytes"));
    enable();
    composed();
    EXPECT_EQ(card->display_list().entries_read(), 1097u);
}

TEST_F(DisplayListTest, expanded_window_entry_words_on_its_first_line)
{
    // The 1:2 window of the one-byte expansion screen on line 200: the second
    // entry of the line; the background (pitch 0, id 1) first.
    DlWindow bg { { 1, 0x57800, 0 }, k_full, k_full };
    DlWindow big { k_byte512, { 0, 0, 200, 150 }, { 400, 200, 800, 500 } };
    EXPECT_EQ(attribute(big), 0x00400400u);
    EXPECT_EQ(entry(big, 0, 400, 800, 200, true), 0x100000C7'04000000ull);
    EXPECT_EQ(entry(bg, 1, 0, 400, 200, false), 0x0000018F'10057800ull);
    EXPECT_EQ(uint32_t(entry(big, 0, 400, 800, 201, true)) & 0x3FFFFFF, 0u);
    EXPECT_EQ(uint32_t(entry(big, 0, 400, 800, 202, true)) & 0x3FFFFFF, 512u);
}

// A 1:2 window over a 2 x 3 source (pitch 1024) shows at (100, 100) as 4 x 4
// pixels: the samples at even columns and lines, between them the truncated
// means, the last column paired with itself, the last line with the source
// line below it in memory. What is mixed depends on the pixel size.
struct Interpolation {
    char const* name;
    unsigned bpp;
    std::array<std::array<uint32_t, 2>, 3> source; // pixel values, line by line
    // Expected, as the DAC drives it, for each of the 4 x 4 pixels: a
    // palette index (1 byte), else 8-bit red, green, blue packed as 0xRRGGBB.
    std::array<std::array<uint32_t, 4>, 4> shown;
};

void PrintTo(Interpolation const& c, std::ostream* os) { *os << c.name; }

class DisplayListInterpolation : public DisplayListTest, public ::testing::WithParamInterface<Interpolation> { };

TEST_P(DisplayListInterpolation, a_one_to_two_window_shows_the_means_between_its_samples)
{
    auto const& c = GetParam();
    DlSurface const surface { c.bpp, 0x120000, 1024 };
    for (uint32_t sy = 0; sy < 3; ++sy)
        for (uint32_t sx = 0; sx < 2; ++sx)
            for (uint32_t b = 0; b < c.bpp; ++b)
                vram().write(surface.base + sy * 1024 + sx * c.bpp + b, uint8_t(c.source[sy][sx] >> (8 * b)));
    std::vector<DlWindow> windows { { k_line, k_full, k_full },
        { surface, { 0, 0, 2, 2 }, { 100, 100, 104, 104 } } };
    write_list(windows);
    enable();
    Frame f = composed();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint32_t const v = c.shown[size_t(y)][size_t(x)];
            auto want = c.bpp == 1 ? palette(uint8_t(v))
                                   : std::array<uint8_t, 3> { uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v) };
            EXPECT_EQ(
                (std::array<uint8_t, 3> { f.r(100 + x, 100 + y), f.g(100 + x, 100 + y), f.b(100 + x, 100 + y) }),
                want)
                << "pixel " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(PixelSizes, DisplayListInterpolation,
    ::testing::Values(
        // Palette indices are mixed, the mixed index goes through the DAC.
        Interpolation { "palette_indices", 1, { { { 10, 21 }, { 30, 41 }, { 200, 201 } } },
            { { { 10, 15, 21, 21 }, { 20, 25, 31, 31 }, { 30, 35, 41, 41 }, { 115, 117, 121, 121 } } } },
        // 15-bit: blue 1 and 2 are the DAC's 08h and 10h, their mean 0Ch stays
        // at 8 bits; red 31 and 0: F8h and 00h, mean 7Ch.
        Interpolation { "hi_colour_components_at_8_bits", 2,
            { { { 0x7C01, 0x0002 }, { 0x0000, 0x03E0 }, { 0x0000, 0x0000 } } },
            { { { 0xF80008, 0x7C000C, 0x000010, 0x000010 }, { 0x7C0004, 0x3E3E06, 0x007C08, 0x007C08 },
                { 0x000000, 0x007C00, 0x00F800, 0x00F800 }, { 0x000000, 0x003E00, 0x007C00, 0x007C00 } } } },
        // 24-bit: the bytes, truncated (1 and 2 give 1).
        Interpolation { "true_colour_bytes", 3,
            { { { 0x010203, 0x020304 }, { 0xFF0000, 0x000000 }, { 0x808080, 0x808080 } } },
            { { { 0x010203, 0x010203, 0x020304, 0x020304 }, { 0x800101, 0x400101, 0x010102, 0x010102 },
                { 0xFF0000, 0x7F0000, 0x000000, 0x000000 }, { 0xBF4040, 0x7F4040, 0x404040, 0x404040 } } } },
        // 32-bit: the first three bytes, as for 24-bit; the fourth plays no part.
        Interpolation { "four_byte_pixels", 4,
            { { { 0xAA0000FFu, 0x00000000 }, { 0x000000FF, 0x000000FF }, { 0, 0 } } },
            { { { 0x0000FF, 0x00007F, 0x000000, 0x000000 }, { 0x0000FF, 0x0000BF, 0x00007F, 0x00007F },
                { 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF }, { 0x00007F, 0x00007F, 0x00007F, 0x00007F } } } }),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(DisplayListTest, the_base_registers_place_the_list_and_bit_1_switches_it)
{
    std::vector<DlWindow> a { { { 1, 0x1D7E00, 0 }, k_full, k_full } };
    std::vector<DlWindow> b { { { 1, 0x150000, 0 }, k_full, k_full } };
    write_list(a, 0x1F0000);
    write_list(b, 0x0C0400); // 1 KB aligned, not 64 KB aligned
    Frame want_a = reference(a), want_b = reference(b);
    Frame vga = (disable(), composed());
    enable(0x1F0000);
    EXPECT_EQ(first_difference(composed(), want_a), "");
    enable(0x0C0400);
    EXPECT_EQ(first_difference(composed(), want_b), "");
    disable();
    EXPECT_EQ(first_difference(composed(), vga), "");
    // Sprite enable alone (bit 0) does not compose (the sprite itself is
    // placed beyond the right edge, so that it shows nothing).
    cfg8(0x84, 0xD0);
    cfg8(0x85, 0x07);
    cfg8(0x46, 0x01);
    EXPECT_EQ(first_difference(composed(), vga), "");
}

TEST_F(DisplayListTest, no_picture_while_the_screen_is_off)
{
    write_list({ { k_line, k_full, k_full } });
    enable();
    seq(0x01, uint8_t(seq(0x01) | 0x20));
    Frame f = composed();
    for (size_t i = 0; i < f.rgb.size(); i += 997)
        ASSERT_EQ(f.rgb[i], 0);
}

// ---- Span lengths -------------------------------------------------------------

TEST(DisplayListSpan, destination_length_recovers_every_expanded_span)
{
    // An entry of an expanded span carries its source pixel count and bits
    // 7-10 of its final horizontal accumulator, as a list writer computes
    // them. The engine recovers the destination length; where two lengths
    // share one encoding (steps that are not powers of two), the shorter.
    auto encode = [](unsigned xs, unsigned dst) {
        unsigned t = dst * xs;
        return std::pair<unsigned, unsigned> { ((t - xs) >> 11) + 1, (t >> 7) & 0xF };
    };
    std::mt19937 rng(7);
    int exact = 0;
    for (int k = 0; k < 4000; ++k) {
        unsigned xs = 128 + rng() % (2048 - 128);
        unsigned dst = 1 + rng() % 1600;
        auto [n, xend] = encode(xs, dst);
        unsigned shortest = 1;
        while (encode(xs, shortest) != encode(xs, dst))
            ++shortest;
        ASSERT_EQ(span_destination_length(n, xs, xend), shortest) << "step " << xs << " length " << dst;
        exact += shortest == dst;
    }
    EXPECT_GT(exact, 3600);
    // Power-of-two steps are always exact.
    for (unsigned xs : { 1024u, 512u, 256u, 128u })
        for (unsigned dst = 1; dst < 900; ++dst) {
            auto [n, xend] = encode(xs, dst);
            ASSERT_EQ(span_destination_length(n, xs, xend), dst) << "step " << xs << " length " << dst;
        }
}

TEST(DisplayListSpan, decoded_fields)
{
    uint32_t const w0 = 0x0123456u | 1u << 26 | 1u << 27 | 5u << 28 | 1u << 31;
    uint32_t const w1 = 0xC7u | 0x2Au << 16 | 9u << 22 | 17u << 26 | 1u << 31;
    DlEntry e = decode_entry(uint64_t(w1) << 32 | w0);
    EXPECT_EQ(e.start_addr, 0x0123456u);
    EXPECT_TRUE(e.eos);
    EXPECT_EQ(e.attr_id, 5u);
    EXPECT_EQ(e.span_length, 0xC7u);
    EXPECT_EQ(e.xscaler_end, 9u);
    EXPECT_EQ(e.linear_offset, 17u);
    EXPECT_TRUE(e.use_vga);
    EXPECT_FALSE(decode_entry(uint64_t(w1 & 0x7FFFFFFF) << 32 | (w0 & ~(1u << 26))).eos);
    DlAttribute a = decode_attribute(0xF3400400u);
    EXPECT_EQ(a.x_scale, 0x400u);
    EXPECT_EQ(a.y_scale, 0x400u);
    EXPECT_EQ(a.bytes_per_pixel, 4u);
    EXPECT_EQ(a.data_type, 0u);
}

// ---- Malformed lists ----------------------------------------------------------

TEST_F(DisplayListTest, a_group_that_never_ends_stops_at_the_line_and_frame_bounds)
{
    // Endless one-pixel spans of colour 5: every line takes 1024 entries, so
    // the frame bound is reached after 64 lines; the rest of the frame is black.
    uint32_t const base = 0x100000;
    put32(base, 0); // attribute 0: one byte, 1:1
    vram().write(0x1000, 5);
    for (uint32_t i = 0; i < 70000; ++i)
        put_entry(base + 0x20 + 8 * i, 0x1000);
    enable(base);
    Frame f = composed();
    EXPECT_EQ(card->display_list().entries_read(), uint32_t(DisplayList::k_max_entries_per_frame));
    int const lines = DisplayList::k_max_entries_per_frame / DisplayList::k_max_entries_per_line;
    auto c5 = palette(5);
    for (int y : { 0, 1, lines - 1 })
        for (int x : { 0, 400, 799 })
            EXPECT_EQ((std::array<uint8_t, 3> { f.r(x, y), f.g(x, y), f.b(x, y) }), c5) << x << "," << y;
    for (int y : { lines, 300, 599 })
        for (int x : { 0, 799 })
            EXPECT_EQ((std::array<uint8_t, 3> { f.r(x, y), f.g(x, y), f.b(x, y) }), (std::array<uint8_t, 3> {}));
}

struct Malformed {
    char const* name;
    uint32_t attr0;
    uint64_t entry;  // written for every line
    int first_black; // first column no span reaches (800: none)
    uint32_t shown;  // address shown at column 0
};

class DisplayListMalformed : public DisplayListTest, public ::testing::WithParamInterface<Malformed> { };

TEST_P(DisplayListMalformed, shows_its_defined_picture)
{
    auto const& m = GetParam();
    put32(k_list, m.attr0);
    for (int y = 0; y < k_height; ++y)
        put_entry(k_list + 0x20 + 8 * uint32_t(y), m.entry);
    enable();
    Frame f = composed();
    EXPECT_EQ(card->display_list().entries_read(), 600u);
    for (int y : { 0, 299, 599 }) {
        for (int x = 0; x < k_width; ++x) {
            std::array<uint8_t, 3> want {};
            if (x < m.first_black)
                want = palette(vram().read((m.shown + uint32_t(x)) & (vram().size() - 1)));
            ASSERT_EQ((std::array<uint8_t, 3> { f.r(x, y), f.g(x, y), f.b(x, y) }), want) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, DisplayListMalformed,
    ::testing::Values(
        // A span longer than the line is cut at the line's end.
        Malformed { "span_past_the_line", 0, 0x0000FFFF'04001000ull, 800, 0x1000 },
        // An eos before the line's end leaves the rest black.
        Malformed { "short_line", 0, 0x0000012B'04001000ull, 300, 0x1000 },
        // Addresses wrap at the installed memory.
        Malformed { "address_past_memory", 0, 0x0000031F'07FFFF00ull, 800, 0x3FFFF00 },
        // Too few bytes for one pixel: no pixel.
        Malformed { "zero_length", 0x01000000, 0x00000000'04001000ull, 0, 0 },
        // Reserved and data-type bits of the attribute have no effect.
        Malformed { "garbage_attribute_bits", 0xFC800800u, 0x0000031F'04001000ull, 800, 0x1000 }),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(DisplayListTest, random_lists_are_bounded_repeatable_and_stay_in_memory)
{
    // A small board with the list at its top end, so lists and spans wrap.
    CardConfig config;
    config.memory_kb = 512;
    boot(config);
    mode800x600(1);
    std::mt19937 rng(1234);
    uint32_t const base = 0x7FC00;
    for (int round = 0; round < 12; ++round) {
        // Random attribute words and entries; eos and lengths biased so that
        // lines end sometimes, and so that some spans are expanded.
        for (uint32_t i = 0; i < 8; ++i)
            put32(base + 4 * i, uint32_t(rng()) & (round % 2 ? 0xFFFFFFFFu : 0x037FF7FFu));
        for (uint32_t i = 0; i < 8000; ++i) {
            uint64_t e = uint64_t(rng()) | uint64_t(rng()) << 32;
            if (round % 3 == 0)
                e &= ~(uint64_t(0xFFC0) << 32); // short spans
            put_entry(base + 0x20 + 8 * i, e);
        }
        enable(base);
        Frame a = composed();
        uint32_t read = card->display_list().entries_read();
        EXPECT_LE(read, uint32_t(DisplayList::k_max_entries_per_frame));
        EXPECT_LE(read, uint32_t(DisplayList::k_max_entries_per_line) * k_height);
        EXPECT_GE(read, uint32_t(k_height));
        Frame b = composed();
        EXPECT_EQ(first_difference(a, b), "") << "round " << round;
    }
}

// ---- Faults -------------------------------------------------------------------

class DisplayListFaults : public DisplayListTest {
protected:
    std::vector<DlWindow> const m_windows { { k_line, k_full, k_full },
        { k_byte512, { 0, 0, 200, 150 }, { 400, 200, 800, 500 } } };
    Frame healthy()
    {
        write_list(m_windows);
        enable();
        return composed();
    }
    void fault(std::string const& text) { ASSERT_EQ(card->faults().add(text), ""); }
};

// A faulty scaler shows the window as a window of the scale it keeps would.
TEST_F(DisplayListFaults, ignoring_the_vertical_scale_shows_source_lines_one_per_line)
{
    Frame good = healthy();
    fault("dlist:ignore_y_scale");
    Frame f = composed();
    EXPECT_NE(first_difference(f, good), "");
    // Still mixed across, but one source line per display line, unmixed.
    EXPECT_EQ(
        first_difference(f, reference({ m_windows[0], { k_byte512, { 0, 0, 200, 300 }, { 400, 200, 800, 500 } } })),
        "");
}

TEST_F(DisplayListFaults, ignoring_the_horizontal_scale_shows_the_span_one_to_one)
{
    healthy();
    fault("dlist:ignore_x_scale");
    Frame f = composed();
    // Its 200 source pixels 1:1, still mixed between lines; the line ends
    // with the span, so the rest of it is black.
    Frame want = reference({ m_windows[0], { k_byte512, { 0, 0, 200, 150 }, { 400, 200, 600, 500 } } });
    for (int y = 200; y < 500; ++y)
        for (int x = 600; x < 800; ++x)
            for (int c = 0; c < 3; ++c)
                want.line(y)[x * 3 + c] = 0;
    EXPECT_EQ(first_difference(f, want), "");
}

struct VisibleFault {
    char const* text;
    DlRect changed; // where the picture must differ somewhere
};

class DisplayListVisibleFault : public DisplayListFaults, public ::testing::WithParamInterface<VisibleFault> { };

TEST_P(DisplayListVisibleFault, changes_the_picture_where_it_acts)
{
    Frame good = healthy();
    fault(GetParam().text);
    Frame f = composed();
    DlRect r = GetParam().changed;
    bool differs = false;
    for (int y = r.top; y < r.bottom && !differs; ++y)
        for (int x = r.left; x < r.right && !differs; ++x)
            differs = f.r(x, y) != good.r(x, y) || f.g(x, y) != good.g(x, y) || f.b(x, y) != good.b(x, y);
    EXPECT_TRUE(differs);
}

INSTANTIATE_TEST_SUITE_P(Faults, DisplayListVisibleFault,
    ::testing::Values(VisibleFault { "dlist:attr=1.bit10=0", { 400, 200, 800, 500 } }, // expansion step
        VisibleFault { "dlist:attr=1.bit21=1", { 400, 200, 800, 500 } },               // vertical step
        VisibleFault { "dlist:attr=1.bit24=1", { 400, 200, 800, 500 } },               // pixel size
        VisibleFault { "dlist:attr=0.bit0=1", { 0, 0, 800, 600 } },                    // background expanded
        VisibleFault { "dlist:entry.bit26=0", { 0, 0, 800, 600 } },                    // end of line lost
        VisibleFault { "dlist:entry.bit28=1", { 0, 0, 800, 600 } },                    // attribute id
        VisibleFault { "dlist:entry.bit36=1", { 0, 0, 800, 600 } },                    // span length
        VisibleFault { "dlist:entry.bit58=1", { 400, 200, 800, 500 } },                // pitch code
        VisibleFault { "dlist:entry.bit63=1", { 0, 0, 800, 600 } },                    // pass-through
        VisibleFault { "dlist:fetch.bit9=1", { 400, 200, 800, 500 } },                 // address line
        VisibleFault { "dlist:off", { 0, 0, 800, 600 } },                              // engine dead
        // The engine reads its list through the memory's own faults: line
        // 0's only entry loses its eos, so line 0 reads on into line 1's.
        VisibleFault { "vram:1F0023.bit2=0", { 0, 0, 800, 600 } }),
    [](auto const& info) {
        std::string s = info.param.text;
        for (char& c : s)
            if (c == '.' || c == '=' || c == ':')
                c = '_';
        return s;
    });

TEST_F(DisplayListTest, bad_fault_texts_are_refused_with_a_reason)
{
    struct Case {
        char const* text;
        char const* reason;
    };
    for (auto const& c : { Case { "dlist:attr=8.bit0=1", "must be 0-7" },
             Case { "dlist:attr=0.bit32=1", "no bit 32" }, Case { "dlist:attr=0.bit3=2", "must be 0 or 1" },
             Case { "dlist:entry.bit64=0", "no bit 64" }, Case { "dlist:fetch.bit26=1", "no bit 26" },
             Case { "dlist:attr0.bit1=1", "unknown display-list fault" },
             Case { "dlist:ignore_z_scale", "unknown display-list fault" } }) {
        std::string error = card->faults().add(c.text);
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
    }
    EXPECT_TRUE(card->faults().active().empty());
}

// ---- CRC ----------------------------------------------------------------------

uint16_t crc_of(Frame const& f, int component)
{
    uint16_t crc = 0;
    for (size_t i = size_t(component); i < f.rgb.size(); i += 3) {
        uint8_t d = uint8_t(~f.rgb[i]);
        for (int b = 7; b >= 0; --b) {
            bool feedback = crc & 0x8000;
            crc = uint16_t((crc << 1) | ((d >> b) & 1));
            if (feedback)
                crc ^= 0x1021;
        }
    }
    return crc;
}

TEST_F(DisplayListTest, the_crc_unit_sees_the_composed_frame)
{
    auto const windows = layout("five_window_screen_one_byte");
    write_list(windows);
    enable();
    Frame want = reference(windows);
    Triple t = capture_triple();
    EXPECT_EQ(t, (Triple { crc_of(want, 2), crc_of(want, 1), crc_of(want, 0) }));
    disable();
    EXPECT_NE(capture_triple(), t);
}

// ---- Cost ---------------------------------------------------------------------

TEST_F(DisplayListTest, composing_a_frame_is_cheap)
{
    write_list(layout("seven_window_screen"));
    enable();
    Frame f;
    auto time = [&] {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i)
            card->scanout().render_into(f);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / 20;
    };
    double with_list = time();
    disable();
    double without = time();
    std::printf("800x600 frame: %.2f ms composed from the list, %.2f ms without\n", with_list, without);
    EXPECT_LT(with_list, 250.0); // only a gross slowdown; the figure is printed
}

} // namespace
} // namespace ox3200::test
