// The CRC unit as a program uses it: pictures drawn into video memory at
// 800x600, captured from one retrace start to the next for blue, green and
// red, against the chip's measured signatures.
#include "config_fixture.h"

#include "ox3200/chip/crc_kernel.h"
#include "ox3200/chip/crc_unit.h"
#include "ox3200/vga/display_timing.h"

#include <chrono>
#include <functional>
#include <random>

namespace ox3200::test {
namespace {

TEST(CrcStep, byte_table_matches_the_bit_serial_register)
{
    std::mt19937 rng(7);
    uint16_t a = 0, b = 0;
    for (int i = 0; i < 20000; ++i) {
        uint8_t d = uint8_t(rng());
        a = CrcUnit::step(a, d);
        b = CrcUnit::step_bitwise(b, d);
        ASSERT_EQ(a, b) << i;
    }
}

// The kernels for three components at once against the table run component
// by component, on random pictures, runs of every length around the kernels'
// block size and random old values.
TEST(CrcKernels, every_kernel_gives_the_table_values_on_random_frames)
{
    std::mt19937 rng(23);
    // Pictures of noise, of flat areas and of black.
    std::vector<std::vector<uint8_t>> frames(3, std::vector<uint8_t>(800 * 600 * 3));
    for (size_t i = 0; i < frames[0].size(); ++i) {
        frames[0][i] = uint8_t(rng());
        frames[1][i] = uint8_t(i / 4801 * 37);
        frames[2][i] = 0x00;
    }
    static constexpr uint64_t k_lengths[] = { 0, 1, 2, 15, 16, 17, 31, 32, 33, 47, 48, 49, 100, 799, 800, 801, 4095,
        12345 };
    for (int round = 0; round < 40; ++round) {
        auto const& frame = frames[size_t(round) % 3];
        uint64_t count = round < 2 ? 800 * 600 : round < 20 ? k_lengths[round - 2] : rng() % (800 * 600);
        uint64_t first = round < 2 ? 0 : rng() % (800 * 600 - count + 1);
        std::array<uint16_t, 3> old { uint16_t(rng()), uint16_t(rng()), uint16_t(rng()) };
        if (round == 1)
            old = {};
        std::array<uint16_t, 3> expected = old;
        for (unsigned c = 0; c < 3; ++c)
            expected[c] = crc_feed_component(expected[c], frame.data() + first * 3 + c, count);
        for (CrcKernel kernel : { CrcKernel::Table, CrcKernel::CarrylessMultiply }) {
            if (!crc_kernel_available(kernel))
                continue;
            std::array<uint16_t, 3> crc = old;
            crc_feed_pixels(kernel, crc, frame.data() + first * 3, count);
            ASSERT_EQ(crc, expected) << "kernel " << int(kernel) << ", round " << round << ", " << count
                                     << " pixels";
        }
    }
    if (!crc_kernel_available(CrcKernel::CarrylessMultiply))
        GTEST_SKIP() << "no carry-less multiply on this processor: the table alone was checked";
}

class CrcTest : public ChipTest {
protected:
    void picture(unsigned bytes_pp, std::function<uint32_t(int, int)> const& pixel)
    {
        mode800x600(bytes_pp);
        default_palette();
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                put_pixel(x, y, pixel(x, y));
    }
};

struct Vector {
    char const* name;
    unsigned bytes_pp;
    uint32_t (*pixel)(int x, int y);
    Triple expected;
    bool white_ff = false; // palette entry FFh set to 3Fh, 3Fh, 3Fh
};

bool in_centre(int x, int y) { return x >= 360 && x <= 439 && y >= 270 && y <= 329; }

// The test vectors of the chip's measured signatures.
const Vector k_vectors[] = {
    { "all_colour_0", 1, [](int, int) -> uint32_t { return 0; }, { 0x4739, 0x4739, 0x4739 } },
    { "columns_lines_0_500", 1, [](int x, int y) -> uint32_t { return x < 700 && x % 4 < 2 && y <= 500; },
        { 0x3DF8, 0x4739, 0x4739 } },
    { "columns_lines_99_599", 1, [](int x, int y) -> uint32_t { return x < 700 && x % 4 < 2 && y >= 99; },
        { 0xCD8F, 0x4739, 0x4739 } },
    { "bars", 1, [](int, int y) -> uint32_t { return y < 400 ? 0x20 + y / 25 : 0x07; },
        { 0x4406, 0x10C2, 0xA780 } },
    { "white_box_palette_ff", 1, [](int x, int y) -> uint32_t { return in_centre(x, y) ? 0xFF : 0x00; },
        { 0x8FEA, 0x8FEA, 0x8FEA }, true },
    { "white_box_15_bit", 2, [](int x, int y) -> uint32_t { return in_centre(x, y) ? 0x7FFF : 0; },
        { 0x494C, 0x494C, 0x494C } },
    { "white_box_24_bit", 3, [](int x, int y) -> uint32_t { return in_centre(x, y) ? 0xFFFFFF : 0; },
        { 0x5500, 0x5500, 0x5500 } },
};

class CrcVectors : public CrcTest, public ::testing::WithParamInterface<Vector> { };

TEST_P(CrcVectors, capture_gives_the_measured_signature)
{
    auto const& v = GetParam();
    picture(v.bytes_pp, v.pixel);
    if (v.white_ff)
        set_dac(0xFF, 0x3F, 0x3F, 0x3F);
    ASSERT_EQ(card->timing().active_width(), 800);
    ASSERT_EQ(card->timing().active_height(), 600);
    EXPECT_EQ(capture_triple(), v.expected);
    EXPECT_EQ(crc_control() & 0x04, 0); // left disabled with the last selector
    EXPECT_EQ(crc_control() & 0x03, 2);
}

INSTANTIATE_TEST_SUITE_P(Measured, CrcVectors, ::testing::ValuesIn(k_vectors),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(CrcTest, unchanged_picture_gives_the_same_triple_every_time)
{
    picture(1, [](int x, int y) -> uint32_t { return uint32_t((x * 7 + y * 13) & 0xFF); });
    Triple first = capture_triple();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(capture_triple(), first);
}

TEST_F(CrcTest, one_component_of_one_pixel_changes_that_component_only)
{
    picture(3, [](int x, int y) -> uint32_t { return uint32_t((x * 3) ^ (y << 8) ^ (x * y << 16)) & 0xFFFFFF; });
    Triple before = capture_triple();
    struct Change {
        unsigned byte; // 0 blue, 1 green, 2 red
        int x, y;
    };
    for (Change c : { Change { 0, 0, 0 }, Change { 1, 799, 599 }, Change { 2, 401, 300 } }) {
        SCOPED_TRACE(c.byte);
        uint32_t at = (uint32_t(c.y) * 800 + uint32_t(c.x)) * 3 + c.byte;
        segsel(at >> 16);
        m_bank = at >> 16;
        uint8_t old = machine->read8(0xA0000 + (at & 0xFFFF));
        poke_linear(at, uint8_t(old ^ 0x01));
        Triple after = capture_triple();
        EXPECT_EQ(after.blue != before.blue, c.byte == 0);
        EXPECT_EQ(after.green != before.green, c.byte == 1);
        EXPECT_EQ(after.red != before.red, c.byte == 2);
        poke_linear(at, old);
        EXPECT_EQ(capture_triple(), before);
    }
}

TEST_F(CrcTest, a_palette_change_shows_in_the_components_it_touches)
{
    picture(1, [](int x, int) -> uint32_t { return x == 5 ? 0x01 : 0x00; });
    Triple before = capture_triple();
    set_dac(0x01, 0x00, 0x01, 0x2A); // green 00h -> 01h
    Triple after = capture_triple();
    EXPECT_EQ(after.blue, before.blue);
    EXPECT_NE(after.green, before.green);
    EXPECT_EQ(after.red, before.red);
}

TEST_F(CrcTest, two_frames_feed_the_picture_twice_and_disabled_holds)
{
    picture(1, [](int x, int y) -> uint32_t { return uint32_t(x ^ y) & 0x0F; });
    uint16_t one = capture(0);
    // Software reference: the blue component of one frame, twice.
    std::vector<uint8_t> blue(800 * 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            static constexpr uint8_t b6[16] = { 0, 42, 0, 42, 0, 42, 0, 42, 21, 63, 21, 63, 21, 63, 21, 63 };
            blue[size_t(y) * 800 + x] = uint8_t(~(b6[(x ^ y) & 0x0F] << 2));
        }
    uint16_t ref = 0;
    for (uint8_t d : blue)
        ref = CrcUnit::step(ref, d);
    EXPECT_EQ(one, ref);
    for (uint8_t d : blue)
        ref = CrcUnit::step(ref, d);

    wait_retrace_start();
    crc_control(0x08);
    crc_control(0x04);
    wait_retrace_start();
    wait_retrace_start();
    crc_control(0x00);
    EXPECT_EQ(crc_value(), ref);
    // Disabled, the value holds over further frames; the clear bit sets 0000h.
    wait_retrace_start();
    EXPECT_EQ(crc_value(), ref);
    crc_control(0x08);
    EXPECT_EQ(crc_value(), 0x0000);
    crc_control(0x04 | 0x08); // held clear while the bit is set
    wait_retrace_start();
    EXPECT_EQ(crc_value(), 0x0000);
    crc_control(0x00);
}

TEST_F(CrcTest, reading_while_enabled_gives_the_pixels_displayed_so_far)
{
    picture(1, [](int, int) -> uint32_t { return 0; });
    wait_retrace_start();
    crc_control(0x08);
    crc_control(0x04);
    // Into the next frame's display, then on for a few milliseconds.
    while (!(in(0x3DA) & 0x80)) { }
    pc::Nanos from = machine->clock().now();
    while (machine->clock().now() - from < 5'000'000) {
        in(0x3DA);
    }
    uint16_t partial = crc_value();
    wait_retrace_start();
    uint16_t whole = crc_value();
    crc_control(0x00);
    // The partial value is that of the black pixels the beam had passed: 5 ms
    // of 20.9 us lines (1056 dots at 50.5 MHz) is some 239 lines of 800.
    uint16_t ref = 0;
    bool found = false;
    for (int i = 1; i <= 800 * 600; ++i) {
        ref = CrcUnit::step(ref, 0xFF);
        if (ref == partial && i > 800 * 230 && i < 800 * 250)
            found = true;
    }
    EXPECT_TRUE(found) << std::hex << partial;
    EXPECT_EQ(whole, ref); // the read did not disturb the count
}

TEST_F(CrcTest, host_time_per_capture)
{
    picture(1, [](int x, int y) -> uint32_t { return uint32_t(x + y) & 0xFF; });
    auto t0 = std::chrono::steady_clock::now();
    constexpr int n = 4;
    for (int i = 0; i < n; ++i)
        capture_triple();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / n;
    std::printf("host time per 800x600 CRC triple: %.1f ms\n", ms);
    RecordProperty("ms_per_triple", int(ms));
}

} // namespace
} // namespace ox3200::test
