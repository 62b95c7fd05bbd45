// The engine in virtual time: busy while an operation runs, a second start
// waiting in the queue, suspend and terminate, the interrupt status.
#include "accel_fixture.h"

namespace ox3200::test {
namespace {

// A fill of `bytes` bytes (ROP F0h: one pattern read and one write per byte).
AccelOp fill_of(uint32_t width, uint32_t lines, uint32_t destination)
{
    AccelOp op;
    op.x_count = uint16_t(width - 1);
    op.y_count = uint16_t(lines - 1);
    op.destination = destination;
    op.pattern = 0x9'0000;
    return op;
}

// Pattern fill: a pattern read and a destination write per byte.
pc::Nanos fill_time(uint32_t bytes) { return Accelerator::k_setup_time + 2 * bytes * Accelerator::k_byte_time; }

TEST_F(AccelTest, status_shows_busy_for_the_operations_time_then_idle)
{
    struct Case {
        uint32_t width, lines;
    };
    for (Case c : { Case { 1, 1 }, Case { 800, 1 }, Case { 800, 100 }, Case { 8192, 4 } }) {
        load(fill_of(c.width, c.lines, 0));
        pc::Nanos t0 = card->now();
        start(0);
        pc::Nanos started = card->now();
        EXPECT_EQ(status() & 0x01, 0x01) << c.width << "x" << c.lines;
        EXPECT_EQ(status() & 0x02, 0x00);
        ASSERT_TRUE(wait_idle());
        pc::Nanos took = card->now() - t0;
        pc::Nanos expected = fill_time(c.width * c.lines);
        // Within a few polls of the engine's time.
        EXPECT_GE(took + (started - t0), expected) << c.width << "x" << c.lines;
        EXPECT_LE(took, expected + 3'000) << c.width << "x" << c.lines;
        EXPECT_EQ(status(), 0x00);
    }
}

TEST_F(AccelTest, a_second_start_waits_in_the_queue_until_the_first_ends)
{
    scramble(0, 0x8000, 2);
    scramble(0x9'0000, 8, 4);
    ASSERT_NE(vram().read(800 * 20), vram().read(0x9'0000));
    load(fill_of(800, 10, 0));
    start(0);
    start(800 * 20); // queued behind the first
    pc::Nanos first_end = card->accelerator().end_time();
    EXPECT_EQ(status(), 0x03);
    // The queued operation has not written anything yet.
    uint8_t before = vram().read(800 * 20);
    EXPECT_NE(before, vram().read(0x9'0000));
    while (status() & 0x02) { }
    pc::Nanos seen = card->now();
    EXPECT_GE(seen, first_end);
    EXPECT_LE(seen, first_end + 1'000);
    EXPECT_EQ(status(), 0x01); // the second runs now
    EXPECT_EQ(vram().read(800 * 20), vram().read(0x9'0000));
    ASSERT_TRUE(wait_idle());
    EXPECT_GE(card->now(), first_end + fill_time(8000));
}

// A start written while an operation already waits holds the bus until the
// queue has room again, then queues: nothing is lost.
TEST_F(AccelTest, a_start_with_the_queue_full_holds_the_bus_until_there_is_room)
{
    load(fill_of(800, 50, 0));
    start(0);
    pc::Nanos first_end = card->accelerator().end_time();
    start(800 * 60);
    start(800 * 120);
    EXPECT_GE(card->now(), first_end);
    EXPECT_EQ(status(), 0x03);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(card->accelerator().operations_started(), 3u);
    EXPECT_EQ(vram().read(800 * 120 + 800 * 49 + 799), vram().read(0x9'0000 + 799 % 8));
}

TEST_F(AccelTest, suspend_holds_the_engine_busy_and_resume_continues_its_time)
{
    load(fill_of(800, 100, 0));
    start(0);
    pc::Nanos end = card->accelerator().end_time();
    pc::Nanos left = end - card->now();
    blk8(0x30, 0x01); // suspend
    pc::Nanos suspended_at = card->now();
    card->machine().clock().advance(left * 3);
    EXPECT_EQ(status() & 0x01, 0x01);
    pc::Nanos resumed_at = card->now();
    blk8(0x30, 0x00);
    ASSERT_TRUE(wait_idle());
    pc::Nanos remaining = end - suspended_at;
    EXPECT_GE(card->now(), resumed_at + remaining - 1'000);
    EXPECT_LE(card->now(), resumed_at + remaining + 2'000);
}

TEST_F(AccelTest, terminate_stops_the_engine_and_drops_the_queued_operation)
{
    scramble(0, 800 * 40, 9);
    load(fill_of(800, 10, 0));
    start(0);
    start(800 * 20);
    uint8_t queued_target = vram().read(800 * 25);
    EXPECT_EQ(status(), 0x03);
    blk8(0x30, 0x10);
    EXPECT_EQ(status(), 0x00);
    // Held in terminate, starts are dropped.
    start(800 * 30);
    EXPECT_EQ(status(), 0x00);
    blk8(0x30, 0x00);
    card->machine().clock().advance(1'000'000);
    EXPECT_EQ(vram().read(800 * 25), queued_target);
    EXPECT_EQ(card->accelerator().operations_started(), 1u);
    // Released, the engine runs again.
    start(800 * 30);
    EXPECT_EQ(status() & 0x01, 0x01);
    ASSERT_TRUE(wait_idle());
}

TEST_F(AccelTest, interrupt_status_records_done_and_queue_room_until_cleared)
{
    EXPECT_EQ(blk8(0x35), 0x00);
    load(fill_of(100, 1, 0));
    start(0);
    start(200);
    EXPECT_EQ(blk8(0x35), 0x00);
    while (status() & 0x02) { }
    EXPECT_EQ(blk8(0x35), 0x02);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(blk8(0x35), 0x03);
    blk8(0x35, 0x01);
    EXPECT_EQ(blk8(0x35), 0x02);
    blk8(0x35, 0x02);
    EXPECT_EQ(blk8(0x35), 0x00);
}

// MMU_CONTROL bit 5: the CPU's accesses to aperture 1 wait for the engine, so
// a pattern written through it never overtakes an operation still running.
TEST_F(AccelTest, synchronised_aperture_waits_for_the_engine)
{
    blk32(0x04, 0x9'0000);
    for (uint8_t control : { uint8_t(0x00), uint8_t(0x20) }) {
        blk8(0x13, control);
        load(fill_of(800, 100, 0));
        start(0);
        pc::Nanos end = card->accelerator().end_time();
        machine->write8(0xBA000, 0x11);
        if (control & 0x20)
            EXPECT_GE(card->now(), end);
        else
            EXPECT_LT(card->now(), end);
        ASSERT_TRUE(wait_idle());
    }
    // Aperture 0 is not held by bit 5.
    load(fill_of(800, 100, 0));
    start(0);
    machine->write8(0xB8000, 0x11);
    EXPECT_LT(card->now(), card->accelerator().end_time());
    ASSERT_TRUE(wait_idle());
}

} // namespace
} // namespace ox3200::test
