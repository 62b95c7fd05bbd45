// Faults injected into the accelerator, each shown by what it does to an
// operation a program starts.
#include "accel_fixture.h"
#include "param_names.h"

#include "ox3200/faults/faults.h"

namespace ox3200::test {
namespace {

class AccelFaultTest : public AccelTest {
protected:
    void inject(std::string const& fault) { ASSERT_EQ(card->faults().add(fault), "") << fault; }
};

TEST_F(AccelFaultTest, stuck_raster_operation_bit_shows_in_every_byte_written)
{
    struct Case {
        char const* fault;
        uint8_t rop;
        uint8_t expected;
    };
    for (Case c : { Case { "accel:rop.bit3=1", 0x00, 0x08 }, Case { "accel:rop.bit0=0", 0xFF, 0xFE },
             Case { "accel:rop.bit7=1", 0x00, 0x80 } }) {
        boot(CardConfig {});
        mode800x600(1);
        AccelOp op;
        op.rop = c.rop;
        op.x_count = 15;
        op.y_count = 3;
        run(op); // healthy first: nothing stuck yet
        ASSERT_TRUE(wait_idle());
        EXPECT_EQ(vram().read(800 * 3 + 15), c.rop) << c.fault;
        inject(c.fault);
        run(op);
        ASSERT_TRUE(wait_idle());
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                ASSERT_EQ(vram().read(y * 800 + x), c.expected) << c.fault;
    }
}

TEST_F(AccelFaultTest, ignored_pattern_y_wrap_runs_on_into_the_bytes_after_the_pattern)
{
    constexpr uint32_t pat = 0x9'0000;
    scramble(pat, 0x400, 3);
    AccelOp op;
    op.pattern = pat;
    op.pattern_wrap = 0x13; // 8 bytes by 2 lines
    op.pattern_y_offset = 7;
    op.x_count = 7;
    op.y_count = 3;
    auto draw_line = [&](uint32_t y) {
        std::vector<uint8_t> bytes;
        for (uint32_t x = 0; x < 8; ++x)
            bytes.push_back(vram().read(y * 800 + x));
        return bytes;
    };
    auto pattern_line = [&](uint32_t n) {
        std::vector<uint8_t> bytes;
        for (uint32_t x = 0; x < 8; ++x)
            bytes.push_back(vram().read(pat + n * 8 + x));
        return bytes;
    };
    run(op);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(draw_line(2), pattern_line(0));
    EXPECT_EQ(draw_line(3), pattern_line(1));
    inject("accel:pattern_y_wrap");
    run(op);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(draw_line(1), pattern_line(1));
    EXPECT_EQ(draw_line(2), pattern_line(2));
    EXPECT_EQ(draw_line(3), pattern_line(3));
}

// With a direction bit ignored the engine walks the other way from the
// destination address.
TEST_F(AccelFaultTest, ignored_x_or_y_direction_draws_on_the_other_side_of_the_address)
{
    struct Case {
        char const* fault;
        uint8_t direction;
        uint32_t lands, misses; // one byte the faulty blit writes, one it leaves
    };
    constexpr uint32_t d = 800 * 50 + 400;
    for (Case c : { Case { "accel:direction.bit0", 0x01, d + 5, d - 5 },
             Case { "accel:direction.bit1", 0x02, d + 800 * 5, d - 800 * 5 } }) {
        boot(CardConfig {});
        mode800x600(1);
        inject(c.fault);
        AccelOp op;
        op.rop = 0xFF;
        op.direction = c.direction;
        op.x_count = 9;
        op.y_count = 9;
        op.destination = d;
        run(op);
        ASSERT_TRUE(wait_idle());
        EXPECT_EQ(vram().read(c.lands), 0xFF) << c.fault;
        EXPECT_EQ(vram().read(c.misses), 0x00) << c.fault;
    }
}

// A line from (400, 300) to (440, 310), 1 byte per pixel, with ROP FFh.
AccelOp line_op()
{
    AccelOp op;
    op.rop = 0xFF;
    op.direction = 0x84;
    op.x_count = 40;
    op.y_count = 0xFFF;
    op.delta_major = 40;
    op.delta_minor = 10;
    op.destination = 300 * 800 + 400;
    return op;
}

TEST_F(AccelFaultTest, line_without_its_last_pixel_stops_one_short_of_the_end)
{
    run(line_op());
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(vram().read(310 * 800 + 440), 0xFF);
    boot(CardConfig {});
    mode800x600(1);
    inject("accel:line_last_pixel");
    run(line_op());
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(vram().read(300 * 800 + 400), 0xFF);
    EXPECT_EQ(vram().read(310 * 800 + 440), 0x00);
    EXPECT_EQ(vram().read(310 * 800 + 439), 0xFF); // the one before is drawn
}

// Line mode ignored: the registers make a blit of 41 bytes by 4096 lines from
// the start pixel down. X-major ignored: a y-major line that misses the end.
TEST_F(AccelFaultTest, line_mode_or_x_major_bit_ignored_draws_something_else)
{
    struct Case {
        char const* fault;
        uint32_t at;
        uint8_t expected; // healthy: the opposite
    };
    for (Case c : { Case { "accel:direction.bit7", 301 * 800 + 400, 0xFF },
             Case { "accel:direction.bit2", 310 * 800 + 440, 0x00 } }) {
        boot(CardConfig {});
        mode800x600(1);
        run(line_op());
        ASSERT_TRUE(wait_idle());
        EXPECT_EQ(vram().read(c.at), uint8_t(~c.expected)) << c.fault;
        std::fill(vram().raw(), vram().raw() + vram().size(), 0);
        inject(c.fault);
        run(line_op());
        ASSERT_TRUE(wait_idle());
        EXPECT_EQ(vram().read(c.at), c.expected) << c.fault;
    }
}

TEST_F(AccelFaultTest, hung_engine_stays_busy_and_terminate_does_not_free_it)
{
    inject("accel:hang");
    EXPECT_EQ(status(), 0x00); // idle until it is first started
    AccelOp op;
    op.x_count = 7;
    run(op);
    EXPECT_FALSE(wait_idle(1'000'000'000));
    blk8(0x30, 0x10);
    blk8(0x30, 0x00);
    EXPECT_EQ(status() & 0x01, 0x01);
    // A start with the queue full lets the bus go after the hold limit.
    start(100);
    pc::Nanos t = card->now();
    start(200);
    EXPECT_LE(card->now() - t, Accelerator::k_bus_hold_limit + 10'000);
    EXPECT_EQ(status(), 0x03);
}

// The engine reaches memory through the same cells as the CPU: a stuck bit
// reads stuck to it, a lost bank loses its writes.
TEST_F(AccelFaultTest, video_memory_faults_act_on_the_engine_too)
{
    inject("vram:20.bit6=1");
    inject("vram:bank=3");
    AccelOp op;
    op.rop = 0xCC;
    op.source = 0x20;
    op.x_count = 0;
    op.destination = 0x1000;
    run(op);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(vram().read(0x1000), 0x40);
    op.rop = 0xFF;
    op.x_count = 15;
    op.destination = 0x3'0000 - 8; // the last 8 bytes of bank 2, the first 8 of bank 3
    run(op);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(vram().raw()[0x3'0000 - 1], 0xFF);
    EXPECT_EQ(vram().raw()[0x3'0000], 0x00);
}

struct BadFault {
    char const* fault;
    char const* says;
};
class BadAccelFault : public AccelFaultTest, public ::testing::WithParamInterface<BadFault> { };

TEST_P(BadAccelFault, is_refused_with_a_reason)
{
    auto error = card->faults().add(GetParam().fault);
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
    EXPECT_TRUE(card->faults().active().empty());
}

INSTANTIATE_TEST_SUITE_P(Forms, BadAccelFault,
    ::testing::Values(BadFault { "accel:rop.bit8=1", "bits 0-7" }, BadFault { "accel:rop.bit3", "expected" },
        BadFault { "accel:rop.bit3=2", "0 or 1" }, BadFault { "accel:direction.bit5", "bits 0, 1, 2 and 7" },
        BadFault { "accel:direction.bitx", "bits 0, 1, 2 and 7" }, BadFault { "accel:stall", "unknown" }),
    [](auto const& info) { return test_names::identifier(info.param.fault); });

} // namespace
} // namespace ox3200::test
