// BitBLT through the register block: pattern fills in every direction and wrap
// code, source copies, the 256 raster operations, and what a CRC of the
// resulting 800x600 picture gives.
#include "accel_fixture.h"
#include "param_names.h"

#include <cstdio>

namespace ox3200::test {
namespace {

// The width and height a wrap code selects (0 = no wrap).
uint32_t wrap_width(uint8_t code)
{
    switch (code & 0x0F) {
    case 0x00: return 1;
    case 0x01: return 2;
    case 0x02: return 4;
    case 0x03: return 8;
    case 0x04: return 16;
    case 0x05: return 32;
    case 0x06: return 64;
    case 0x0A: return 3;
    case 0x0D: return 24;
    case 0x0E: return 48;
    default: return 0;
    }
}
uint32_t wrap_height(uint8_t code)
{
    unsigned h = (code >> 4) & 7;
    return h == 7 ? 0 : 1u << h;
}

struct FillCase {
    uint8_t wrap;
    uint8_t direction;
};

std::vector<FillCase> fill_cases()
{
    std::vector<FillCase> cases;
    for (uint8_t h : { 0x00, 0x10, 0x20, 0x30 })
        for (uint8_t w : { 0x02, 0x03, 0x04, 0x05, 0x06, 0x0A, 0x0D, 0x0E })
            for (uint8_t d = 0; d < 4; ++d)
                cases.push_back({ uint8_t(h | w), d });
    for (uint8_t d = 0; d < 4; ++d)
        cases.push_back({ 0x77, d });
    return cases;
}

class PatternFill : public AccelTest, public ::testing::WithParamInterface<FillCase> { };

// The byte written at step j of line k (both counted from the first byte the
// engine writes) comes from pattern byte j mod W of pattern line k mod H, the
// pointers running backwards with the destination when a direction is
// decreasing; with 77h the pattern is a rectangle walked like the destination.
TEST_P(PatternFill, writes_the_pattern_aligned_to_the_blit_and_nothing_else)
{
    auto [wrap, dir] = GetParam();
    bool x_dec = dir & 1, y_dec = dir & 2;
    constexpr uint32_t pattern_base = 0x8'0000;
    constexpr uint32_t width = 37, lines = 11, pitch = 800;
    scramble(pattern_base - 0x1000, 0x2000, 7);
    scramble(0, 64 * 1024, 3);
    uint32_t W = wrap_width(wrap), H = wrap_height(wrap);
    uint32_t left = 3 * 800 + 100, top_line = 5;
    AccelOp op;
    op.pattern_wrap = wrap;
    op.direction = dir;
    op.x_count = width - 1;
    op.y_count = lines - 1;
    op.destination = left + (x_dec ? width - 1 : 0) + (top_line + (y_dec ? lines - 1 : 0)) * pitch;
    uint32_t ppitch = op.pattern_y_offset + 1u;
    if (wrap == 0x77)
        op.pattern = pattern_base + (x_dec ? width - 1 : 0) + (y_dec ? (lines - 1) * ppitch : 0);
    else
        op.pattern = pattern_base + (x_dec ? W - 1 : 0);
    auto expected = snapshot_vram();
    for (uint32_t k = 0; k < lines; ++k) {
        for (uint32_t j = 0; j < width; ++j) {
            uint32_t dst = op.destination + (x_dec ? -j : j) + (y_dec ? -k : k) * pitch;
            uint32_t src;
            if (wrap == 0x77) {
                src = op.pattern + (x_dec ? -j : j) + (y_dec ? -k : k) * ppitch;
            } else {
                uint32_t line = y_dec ? (H - k % H) % H : k % H;
                uint32_t byte = x_dec ? W - 1 - j % W : j % W;
                src = pattern_base + line * ppitch + byte;
            }
            expected[dst] = expected[src];
        }
    }
    run(op);
    ASSERT_TRUE(wait_idle());
    auto got = snapshot_vram();
    for (uint32_t a = 0; a < got.size(); ++a)
        ASSERT_EQ(got[a], expected[a]) << "byte " << std::hex << a;
}

INSTANTIATE_TEST_SUITE_P(WrapAndDirection, PatternFill, ::testing::ValuesIn(fill_cases()), [](auto const& info) {
    char name[32];
    std::snprintf(name, sizeof name, "wrap%02X_dir%u", info.param.wrap, info.param.direction);
    return std::string(name);
});

// A source wrap repeats the source block as a pattern wrap repeats the pattern.
TEST_F(AccelTest, source_wrap_repeats_the_source_block)
{
    constexpr uint32_t source_base = 0x9'0000;
    scramble(source_base, 0x400, 5);
    AccelOp op;
    op.rop = 0xCC;
    op.source = source_base;
    op.source_wrap = 0x22; // 4 bytes by 4 lines
    op.source_y_offset = 15;
    op.x_count = 9;
    op.y_count = 9;
    op.destination = 1000;
    run(op);
    ASSERT_TRUE(wait_idle());
    for (uint32_t k = 0; k < 10; ++k)
        for (uint32_t j = 0; j < 10; ++j)
            ASSERT_EQ(vram().read(1000 + k * 800 + j), vram().read(source_base + (k % 4) * 16 + j % 4))
                << k << "," << j;
}

// A copy between overlapping rectangles is right when the program walks them
// from the end that the move goes towards: the directions must take effect.
TEST_F(AccelTest, overlapping_copy_is_exact_in_the_direction_that_protects_the_source)
{
    struct Case {
        int dx, dy;
        uint8_t direction;
    };
    for (Case c : { Case { 3, 2, 3 }, Case { -3, 2, 2 }, Case { 3, -2, 1 }, Case { -3, -2, 0 } }) {
        scramble(0, 0x10000, 11);
        auto before = snapshot_vram();
        constexpr int w = 40, h = 20, pitch = 800;
        int sx = 100, sy = 30;
        auto expected = before;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                expected[size_t((sy + c.dy + y) * pitch + sx + c.dx + x)]
                    = before[size_t((sy + y) * pitch + sx + x)];
        bool x_dec = c.direction & 1, y_dec = c.direction & 2;
        int cx = x_dec ? w - 1 : 0, cy = y_dec ? h - 1 : 0;
        AccelOp op;
        op.rop = 0xCC;
        op.direction = c.direction;
        op.x_count = w - 1;
        op.y_count = h - 1;
        op.source = uint32_t((sy + cy) * pitch + sx + cx);
        op.destination = uint32_t((sy + c.dy + cy) * pitch + sx + c.dx + cx);
        run(op);
        ASSERT_TRUE(wait_idle());
        auto got = snapshot_vram();
        for (size_t a = 0; a < 0x10000; ++a)
            ASSERT_EQ(got[a], expected[a]) << "move " << c.dx << "," << c.dy << " byte " << a;
    }
}

// The raster operation, bit by bit: bit i of the result is bit
// (4 p_i + 2 s_i + d_i) of the code.
uint8_t rop_reference(uint8_t rop, uint8_t p, uint8_t s, uint8_t d)
{
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) {
        unsigned index = ((p >> i) & 1) << 2 | ((s >> i) & 1) << 1 | ((d >> i) & 1);
        r = uint8_t(r | ((rop >> index) & 1) << i);
    }
    return r;
}

TEST_F(AccelTest, all_256_raster_operations_follow_the_ternary_definition)
{
    constexpr uint32_t pat = 0x8'0000, src = 0x8'1000, dst = 0x8'2000, n = 64;
    std::mt19937 gen(42);
    std::vector<uint8_t> p(n), s(n), d(n);
    for (unsigned rop = 0; rop < 256; ++rop) {
        // Byte 0 holds the three operands' own codes: the result is the code itself.
        for (uint32_t i = 0; i < n; ++i) {
            p[i] = i == 0 ? 0xF0 : uint8_t(gen());
            s[i] = i == 0 ? 0xCC : uint8_t(gen());
            d[i] = i == 0 ? 0xAA : uint8_t(gen());
            vram().write(pat + i, p[i]);
            vram().write(src + i, s[i]);
            vram().write(dst + i, d[i]);
        }
        AccelOp op;
        op.rop = uint8_t(rop);
        op.pattern = pat;
        op.pattern_wrap = 0x06; // 64 bytes
        op.source = src;
        op.x_count = n - 1;
        op.destination = dst;
        run(op);
        ASSERT_TRUE(wait_idle());
        ASSERT_EQ(vram().read(dst), rop) << "code " << rop;
        for (uint32_t i = 1; i < n; ++i)
            ASSERT_EQ(vram().read(dst + i), rop_reference(uint8_t(rop), p[i], s[i], d[i]))
                << "code " << rop << " byte " << i;
    }
}

// The mix map (ACL_MIX_CONTROL bits 0-1 = 0) picks the foreground operation
// where its bit is 1, the background one where it is 0, one bit per pixel,
// most significant bit first; 3 takes the foreground everywhere, 1 the background.
TEST_F(AccelTest, mix_control_chooses_foreground_or_background_per_pixel)
{
    constexpr uint32_t mix = 0x9'0000;
    vram().write(mix, 0xA5);
    vram().write(mix + 1, 0x0F);
    struct Case {
        uint8_t mix_control;
        uint16_t expected_fg_bits; // bit 15 = pixel 0
    };
    for (Case c : { Case { 0x00, 0xA50F }, Case { 0x02, 0x5AF0 }, Case { 0x01, 0x0000 }, Case { 0x33, 0xFFFF } }) {
        AccelOp op;
        op.mix_control = c.mix_control;
        op.rop = 0xFF;
        op.background_rop = 0x00;
        op.mix_address = mix * 8;
        op.x_count = 15;
        op.destination = 0x100;
        run(op);
        ASSERT_TRUE(wait_idle());
        for (unsigned x = 0; x < 16; ++x)
            EXPECT_EQ(vram().read(0x100 + x), (c.expected_fg_bits >> (15 - x)) & 1 ? 0xFF : 0x00)
                << "mix control " << int(c.mix_control) << " pixel " << x;
    }
}

// ---- Pictures -----------------------------------------------------------

// The first direction screens and the colour bars, drawn as a program draws
// them, give the chip's measured signatures of the CRC unit's vectors.
class AccelPicture : public AccelTest {
protected:
    static constexpr uint32_t k_pattern = 800 * 600 + 1024;
    void SetUp() override
    {
        AccelTest::SetUp();
        default_palette();
        blk32(0x04, k_pattern); // aperture 1 over the pattern area
        // Eight pattern lines of 64 bytes: groups (c, c, 0, 0) for c = 1 .. 16.
        for (uint32_t line = 0; line < 8; ++line)
            for (uint32_t g = 0; g < 16; ++g)
                for (uint32_t b = 0; b < 4; ++b)
                    vram().write(k_pattern + line * 64 + g * 4 + b, b < 2 ? uint8_t(g + 1) : 0);
    }
    void clear_screen()
    {
        AccelOp op;
        op.rop = 0x00;
        op.x_count = 799;
        wait_idle();
        load(op);
        for (uint32_t y = 0; y < 600; ++y) {
            while (status() & 0x02) { }
            start(y * 800);
        }
        wait_idle();
    }
    // Fills 700 columns with blits one pattern width wide, from the corner `dir` names.
    void edge_fill(uint8_t dir, uint8_t wrap)
    {
        uint32_t w = wrap_width(wrap);
        AccelOp op;
        op.pattern_wrap = wrap;
        op.direction = dir;
        op.x_count = uint16_t(w - 1);
        op.y_count = 500;
        op.pattern = k_pattern + ((dir & 1) ? w - 1 : 0);
        wait_idle();
        load(op);
        uint32_t corner = dir == 0 ? 0 : dir == 1 ? 799 : dir == 2 ? 599 * 800 : 600 * 800 - 1;
        for (uint32_t x = 0; x < 700; x += w) {
            while (status() & 0x02) { }
            start((dir & 1) ? corner - x : corner + x);
        }
        wait_idle();
    }
};

TEST_F(AccelPicture, four_byte_pattern_fill_down_and_up)
{
    clear_screen();
    edge_fill(0, 0x02);
    EXPECT_EQ(capture_triple(), (Triple { 0x3DF8, 0x4739, 0x4739 }));
    clear_screen();
    edge_fill(2, 0x02);
    EXPECT_EQ(capture_triple(), (Triple { 0xCD8F, 0x4739, 0x4739 }));
}

TEST_F(AccelPicture, colour_bars_with_a_line_count_one_over_the_bar_height)
{
    AccelOp op;
    op.x_count = 799;
    op.y_count = 25; // 26 lines: each bar's last line is overdrawn by the next
    op.pattern = k_pattern;
    op.pattern_wrap = 0x03;
    wait_idle();
    load(op);
    for (uint32_t i = 0; i < 16; ++i) {
        while (status() & 0x02) { }
        for (uint32_t b = 0; b < 8; ++b)
            machine->write8(0xBA000 + b, uint8_t(0x20 + i)); // aperture 1 over the pattern
        start(i * 25 * 800);
    }
    wait_idle();
    blk16(0x9A, 200);
    while (status() & 0x02) { }
    for (uint32_t b = 0; b < 8; ++b)
        machine->write8(0xBA000 + b, 0x07);
    start(400 * 800);
    wait_idle();
    EXPECT_EQ(capture_triple(), (Triple { 0x4406, 0x10C2, 0xA780 }));
}

} // namespace
} // namespace ox3200::test
