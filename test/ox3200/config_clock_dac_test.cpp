// The clock/DAC behind configuration ports 67h (read index), 68h (write
// index) and 69h (data): the catalogue's registers, the byte order of the
// 16-bit ones, and the dot clocks the PLL words give.
#include "config_fixture.h"

#include "ox3200/chip/clock_dac.h"

#include <algorithm>
#include <cmath>

namespace ox3200::test {
namespace {

struct ClockRow {
    char const* name;
    uint8_t index;
    uint8_t width;
    uint16_t write_mask;
    uint16_t reset;
};

// Catalogue rows 43-53 and 165.
constexpr ClockRow k_clock_rows[] = {
    { "CLK0_PLL0", 0x00, 16, 0x7F7F, 0x477D },
    { "CLK0_PLL2", 0x02, 16, 0x7F7F, 0x4356 },
    { "CLK0_PLL3", 0x03, 16, 0x7F7F, 0x2A77 },
    { "CLK0_PLL4", 0x04, 16, 0x7F7F, 0x2979 },
    { "CLK0_PLL5", 0x05, 16, 0x7F7F, 0x2230 },
    { "CLK0_PLL6", 0x06, 16, 0x7F7F, 0x2B74 },
    { "CLK0_PLL7", 0x07, 16, 0x7F7F, 0x2971 },
    { "CLKDAC_SPRITE_CLR", 0x09, 16, 0x3F3F, 0x0000 },
    { "CLKDAC_COMMAND", 0x0D, 8, 0x10, 0x00 },
    { "CLKDAC_CRC_CTRL", 0x0E, 8, 0x0F, 0x00 },
    { "CLKDAC_ID", 0x0F, 8, 0x00, 0x84 },
    { "CLK0_PLL1", 0x01, 16, 0x7F7F, 0x445D },
};

class ClockRows : public ChipTest, public ::testing::WithParamInterface<ClockRow> { };

TEST_P(ClockRows, reset_value_and_write_mask)
{
    auto const& r = GetParam();
    mode03();
    auto [file, slot] = card->find_register(r.name);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->defs()[size_t(slot)].index, r.index);
    auto rd = [&] { return r.width == 8 ? clk8(r.index) : clk16(r.index); };
    auto wr = [&](uint16_t v) { r.width == 8 ? clk8(r.index, uint8_t(v)) : clk16(r.index, v); };
    EXPECT_EQ(rd(), r.reset);
    uint16_t all = uint16_t((1u << r.width) - 1u);
    std::vector<uint16_t> patterns { 0, all };
    for (unsigned b = 0; b < r.width; ++b)
        patterns.push_back(uint16_t(1u << b));
    for (uint16_t p : patterns) {
        wr(p);
        ASSERT_EQ(rd(), (p & r.write_mask) | (r.reset & ~r.write_mask)) << r.name << " wrote " << std::hex << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ClockRows, ::testing::ValuesIn(k_clock_rows),
    [](auto const& info) { return std::string(info.param.name); });

class ClockDacTest : public ChipTest {
protected:
    void SetUp() override
    {
        ChipTest::SetUp();
        mode03();
    }
};

TEST_F(ClockDacTest, every_register_of_the_clock_dac_is_one_of_the_table)
{
    auto const& regs = card->clock_dac().regs();
    EXPECT_EQ(regs.size(), std::size(k_clock_rows) + 1); // and the CRC value
    for (auto const& d : regs.defs()) {
        if (d.name == std::string("CLKDAC_CRC_VALUE")) {
            EXPECT_EQ(d.index, 0x08);
            EXPECT_EQ(d.write_mask, 0u);
            continue;
        }
        auto row = std::find_if(std::begin(k_clock_rows), std::end(k_clock_rows),
            [&](auto const& r) { return d.name == std::string(r.name); });
        ASSERT_NE(row, std::end(k_clock_rows)) << d.name;
        EXPECT_EQ(d.index, row->index) << d.name;
        EXPECT_EQ(d.width, row->width) << d.name;
        EXPECT_EQ(d.write_mask, row->write_mask) << d.name;
        EXPECT_EQ(d.reset, row->reset) << d.name;
    }
}

TEST_F(ClockDacTest, rewriting_an_index_restarts_at_the_low_byte)
{
    // Write side: low byte, index rewritten, low byte again, high byte.
    cfg8(0x68, 0x03);
    cfg8(0x69, 0x11);
    cfg8(0x68, 0x03);
    cfg8(0x69, 0x22);
    cfg8(0x69, 0x33);
    EXPECT_EQ(clk16(0x03), 0x3322);
    // A lone low byte changes only the low byte.
    cfg8(0x68, 0x03);
    cfg8(0x69, 0x44);
    cfg8(0x68, 0x0D);
    EXPECT_EQ(clk16(0x03), 0x3344);
    // Read side: the index rewritten after the low byte gives the low byte again.
    cfg8(0x67, 0x03);
    EXPECT_EQ(cfg8(0x69), 0x44);
    cfg8(0x67, 0x03);
    EXPECT_EQ(cfg8(0x69), 0x44);
    EXPECT_EQ(cfg8(0x69), 0x33);
    EXPECT_EQ(cfg8(0x69), 0x44); // and on around
    // 8-bit registers take every byte whole.
    cfg8(0x68, 0x0D);
    cfg8(0x69, 0x10);
    cfg8(0x69, 0x00);
    EXPECT_EQ(clk8(0x0D), 0x00);
}

TEST_F(ClockDacTest, index_ports_read_back_and_select_independently)
{
    cfg8(0x68, 0x02); // write PLL2 ...
    cfg8(0x67, 0x0F); // ... while the read index is on the identifier
    EXPECT_EQ(cfg8(0x69), 0x84);
    cfg8(0x68, 0x02);
    cfg8(0x69, 0x01);
    cfg8(0x69, 0x02);
    EXPECT_EQ(clk16(0x02), 0x0201);
    EXPECT_EQ(cfg8(0x67), 0x02);
    EXPECT_EQ(cfg8(0x68), 0x02);
}

TEST_F(ClockDacTest, crc_value_is_read_only_and_unnamed_indexes_are_empty)
{
    clk16(0x08, 0xFFFF);
    EXPECT_EQ(clk16(0x08), 0x0000);
    for (uint8_t i : { uint8_t(0x0A), uint8_t(0x0B), uint8_t(0x0C) }) {
        clk8(i, 0xFF);
        EXPECT_EQ(clk8(i), 0x00);
    }
}

TEST_F(ClockDacTest, pll_words_give_the_dot_clocks)
{
    auto& dac = card->clock_dac();
    EXPECT_DOUBLE_EQ(dac.pixel_clock_hz(0), 25'175'000.0);
    EXPECT_DOUBLE_EQ(dac.pixel_clock_hz(1), 28'322'000.0);
    auto f = [](uint16_t w) {
        return 14'318'180.0 * ((w & 0x7F) + 2) / (((w >> 8 & 0x1F) + 2) * double(1 << (w >> 13 & 3)));
    };
    EXPECT_NEAR(dac.pixel_clock_hz(2), f(0x477D), 1.0);
    EXPECT_NEAR(dac.pixel_clock_hz(2), 50.51e6, 0.01e6);
    clk16(0x05, 0x2A30);
    EXPECT_NEAR(dac.pixel_clock_hz(7), f(0x2A30), 1.0);
    for (unsigned i = 9; i < 16; ++i)
        EXPECT_DOUBLE_EQ(dac.pixel_clock_hz(i), f(0x2971)) << i;
}

TEST_F(ClockDacTest, a_pll_write_moves_the_frame_rate)
{
    // Misc clock select 2 runs the display from PLL0; the frame period
    // follows the word written.
    out(0x3C2, uint8_t((in(0x3CC) & ~0x0C) | 0x08));
    auto period = [&] {
        wait_retrace_start();
        pc::Nanos t0 = machine->clock().now();
        wait_retrace_start();
        return double(machine->clock().now() - t0);
    };
    double before = period();
    clk16(0x00, 0x4736); // M 54 instead of 125: the clock falls to 56/127 of its value
    double after = period();
    EXPECT_NEAR(after / before, 127.0 / 56.0, 0.01);
}

} // namespace
} // namespace ox3200::test
