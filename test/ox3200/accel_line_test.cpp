// The line engine at 1, 2 and 3 bytes per pixel, driven as a program draws a
// line from (x1, y1) to (x2, y2) on an 800-pixel-wide screen.
#include "accel_fixture.h"

#include <cstdlib>
#include <map>
#include <set>

namespace ox3200::test {
namespace {

class LineTest : public AccelTest {
protected:
    static constexpr uint32_t k_width = 800, k_height = 600;
    uint32_t screen_bytes() const { return k_width * k_height * m_bpp; }
    uint32_t pattern_buf() const { return screen_bytes() + 1024; }

    void setup(unsigned bpp, uint8_t rop = 0xF0)
    {
        m_bpp = bpp;
        m_rop = rop;
        std::fill(vram().raw(), vram().raw() + vram().size(), 0);
        // Sixteen pattern pixels, every byte non-zero and different.
        for (uint32_t k = 0; k < 16; ++k)
            for (uint32_t b = 0; b < bpp; ++b)
                vram().write(pattern_buf() + k * bpp + b, uint8_t(0x10 * (b + 1) + k + 1));
    }
    uint8_t pattern_byte(uint32_t pixel, uint32_t b) const { return uint8_t(0x10 * (b + 1) + pixel % 16 + 1); }

    // The register writes of one line, as the program makes them.
    void line(int x1, int y1, int x2, int y2, uint16_t error_term = 0, uint8_t load_disable = 0)
    {
        wait_idle();
        int dx = x2 - x1, dy = y2 - y1;
        bool x_dec = dx < 0, y_dec = dy < 0;
        dx = std::abs(dx), dy = std::abs(dy);
        bool x_major = dx >= dy;
        AccelOp op;
        op.rop = m_rop;
        op.depth = uint8_t((m_bpp - 1) << 4);
        op.pattern_wrap = m_bpp == 1 ? 0x04 : m_bpp == 2 ? 0x05 : 0x0E;
        op.pattern = pattern_buf() + (x_dec ? m_bpp - 1 : 0);
        op.destination_y_offset = uint16_t(k_width * m_bpp - 1);
        op.x_count = x_major ? uint16_t(m_bpp * dx) : 0xFFF;
        op.y_count = x_major ? 0xFFF : uint16_t(dy);
        op.delta_minor = uint16_t(x_major ? dy : dx);
        op.delta_major = uint16_t(x_major ? dx : dy);
        op.direction = uint8_t(0x80 | y_dec << 4 | x_major << 2 | y_dec << 1 | x_dec);
        op.error_term = error_term;
        op.load_disable = load_disable;
        op.destination = (uint32_t(y1) * k_width + uint32_t(x1)) * m_bpp + (x_dec ? m_bpp - 1 : 0);
        run(op);
        ASSERT_TRUE(wait_idle());
    }

    // Every pixel of the screen with a non-zero byte, and its bytes.
    std::map<std::pair<int, int>, std::vector<uint8_t>> drawn()
    {
        std::map<std::pair<int, int>, std::vector<uint8_t>> pixels;
        uint8_t const* mem = vram().raw();
        for (uint32_t y = 0; y < k_height; ++y)
            for (uint32_t x = 0; x < k_width; ++x) {
                uint8_t const* p = mem + (y * k_width + x) * m_bpp;
                bool any = false;
                for (unsigned b = 0; b < m_bpp; ++b)
                    any |= p[b] != 0;
                if (any)
                    pixels[{ int(x), int(y) }] = std::vector<uint8_t>(p, p + m_bpp);
            }
        return pixels;
    }
    // Nothing past the screen changed but the pattern.
    void expect_rest_untouched()
    {
        uint8_t const* mem = vram().raw();
        for (uint32_t a = screen_bytes(); a < vram().size(); ++a) {
            if (a >= pattern_buf() && a < pattern_buf() + 16 * m_bpp)
                continue;
            ASSERT_EQ(mem[a], 0) << "byte " << std::hex << a;
        }
    }

    unsigned m_bpp = 1;
    uint8_t m_rop = 0xF0;
};

struct Endpoint {
    int x, y;
};
// From the centre: every octant, the axes, the diagonals, the screen corners,
// one-pixel and zero-length lines.
constexpr Endpoint k_ends[] = { { 360, 270 }, { 439, 270 }, { 360, 329 }, { 439, 329 }, { 400, 599 }, { 400, 0 },
    { 0, 300 }, { 799, 300 }, { 0, 0 }, { 799, 599 }, { 799, 0 }, { 0, 599 }, { 420, 200 }, { 380, 200 },
    { 420, 420 }, { 370, 410 }, { 401, 300 }, { 399, 301 }, { 500, 400 }, { 300, 200 }, { 400, 300 } };

class LinePixels : public LineTest, public ::testing::WithParamInterface<unsigned> { };

TEST_P(LinePixels, draw_major_plus_one_pixels_from_start_to_end_and_nothing_else)
{
    unsigned bpp = GetParam();
    constexpr int x1 = 400, y1 = 300;
    for (auto [x2, y2] : k_ends) {
        setup(bpp);
        line(x1, y1, x2, y2);
        auto pixels = drawn();
        int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
        int major = std::max(dx, dy), minor = std::min(dx, dy);
        bool x_major = dx >= dy;
        SCOPED_TRACE(testing::Message() << "to " << x2 << "," << y2 << " at " << bpp << " bytes per pixel");
        ASSERT_EQ(pixels.size(), size_t(major + 1));
        EXPECT_TRUE(pixels.count({ x1, y1 }));
        EXPECT_TRUE(pixels.count({ x2, y2 }));
        std::set<int> majors;
        for (auto const& [at, bytes] : pixels) {
            auto [x, y] = at;
            int a = x_major ? std::abs(x - x1) : std::abs(y - y1);
            int b = x_major ? std::abs(y - y1) : std::abs(x - x1);
            // On the segment's side of the start, within half a pixel of the ideal line.
            EXPECT_TRUE((x - x1) * (x2 - x1) >= 0 && (y - y1) * (y2 - y1) >= 0) << x << "," << y;
            EXPECT_LE(std::abs(2 * (b * major - a * minor)), major) << x << "," << y;
            majors.insert(a);
            // Whole pixels of the pattern, in step with x from the start.
            uint32_t k = uint32_t(((x - x1) % 16 + 16) % 16);
            for (unsigned i = 0; i < bpp; ++i)
                ASSERT_EQ(bytes[i], pattern_byte(k, i)) << x << "," << y << " byte " << i;
        }
        EXPECT_EQ(majors.size(), size_t(major + 1)); // one pixel per major step
        expect_rest_untouched();
    }
}

INSTANTIATE_TEST_SUITE_P(BytesPerPixel, LinePixels, ::testing::Values(1u, 2u, 3u),
    [](auto const& info) { return std::to_string(info.param) + "bpp"; });

// The engine sets its error term up from the deltas for every line: what the
// error-term register holds does not matter, unless load-disable bit 0 makes
// the engine use it as written.
TEST_F(LineTest, error_term_comes_from_the_deltas_unless_load_is_disabled)
{
    setup(1);
    line(400, 300, 430, 311);
    auto reference = drawn();
    for (uint16_t junk : { uint16_t(0x0000), uint16_t(0x0FFF), uint16_t(0x1000), uint16_t(0x1FFF) }) {
        setup(1);
        line(400, 300, 430, 311, junk);
        EXPECT_EQ(drawn(), reference) << junk;
    }
    // Held error term -31 (far below zero): the first minor steps come late.
    setup(1);
    line(400, 300, 430, 311, uint16_t(0x2000 - 31), 0x01);
    auto held = drawn();
    EXPECT_NE(held, reference);
    EXPECT_TRUE(held.count({ 401, 300 }) && held.count({ 402, 300 }));
}

// The sweep's first rectangle: from the centre to every pixel of the border of
// 360..439 x 270..329 in white fills the rectangle; its signatures are the CRC
// unit's vectors at each depth.
TEST_F(LineTest, first_sweep_rectangle_in_white_at_each_depth)
{
    struct Case {
        unsigned bpp;
        Triple expected;
    };
    for (Case c : { Case { 1, { 0x8FEA, 0x8FEA, 0x8FEA } }, Case { 2, { 0x494C, 0x494C, 0x494C } },
             Case { 3, { 0x5500, 0x5500, 0x5500 } } }) {
        mode800x600(c.bpp);
        default_palette();
        set_dac(0xFF, 0x3F, 0x3F, 0x3F);
        setup(c.bpp, 0xFF);
        for (int x = 360; x <= 439; ++x)
            line(400, 300, x, 270);
        for (int y = 270; y <= 329; ++y)
            line(400, 300, 439, y);
        for (int x = 439; x >= 360; --x)
            line(400, 300, x, 329);
        for (int y = 329; y >= 270; --y)
            line(400, 300, 360, y);
        EXPECT_EQ(capture_triple(), c.expected) << c.bpp << " bytes per pixel";
    }
}

} // namespace
} // namespace ox3200::test
