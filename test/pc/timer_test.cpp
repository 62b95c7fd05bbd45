#include "fixture.h"

#include "pc/dos.h"
#include "pc/pic.h"
#include "pc/system_bios.h"

namespace pc::test {
namespace {

using TimerTest = MachineTest;

TEST_F(TimerTest, counter_starts_at_the_ticks_since_midnight_of_the_start_time)
{
    // 13:58:10 = 50290 s = 915605.5 ticks, rounded up as DOS sets a time
    EXPECT_EQ(ticks(), 915606u);
}

TEST_F(TimerTest, ticks_at_1193182_over_65536_hz_of_virtual_time)
{
    uint32_t start = ticks();
    machine->clock().advance(10_s);
    // 10 s = 182.06 ticks; the first tick comes within one period.
    uint32_t after = ticks() - start;
    EXPECT_GE(after, 182u);
    EXPECT_LE(after, 183u);
    machine->clock().advance(3600_s - 10_s);
    EXPECT_NEAR(double(ticks() - start), 3600.0 * 1193182 / 65536, 1.0);
}

TEST_F(TimerTest, bus_accesses_move_the_counter)
{
    uint32_t start = ticks();
    // 200000 port reads at 300 ns are 60 ms: at least one tick.
    for (int i = 0; i < 200000; ++i)
        dos::inp(0x3DA);
    EXPECT_GE(ticks() - start, 1u);
    EXPECT_EQ(machine->clock().now(), 200000 * 300ull);
}

TEST_F(TimerTest, midnight_rolls_the_counter_over_sets_the_flag_and_moves_the_dos_date)
{
    boot(fixed_clock("1996-12-31T23:59:58"));
    EXPECT_GT(ticks(), ticks_per_day - 40);
    EXPECT_EQ(machine->peek8(0x470), 0);
    machine->clock().advance(4_s);
    EXPECT_LT(ticks(), 80u);
    EXPECT_EQ(machine->peek8(0x470), 1);
    dos::dosdate_t d;
    dos::_dos_getdate(&d);
    EXPECT_EQ(d.year, 1997);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 1);
    EXPECT_EQ(d.dayofweek, 3); // a Wednesday
    // INT 1Ah AH=00h reports the rollover once.
    dos::REGS r {};
    dos::int86(0x1A, &r, &r);
    EXPECT_EQ(r.h.al, 1);
    EXPECT_EQ((uint32_t(r.x.cx) << 16 | r.x.dx), ticks());
    r = {};
    dos::int86(0x1A, &r, &r);
    EXPECT_EQ(r.h.al, 0);
}

TEST_F(TimerTest, rollover_happens_at_1800B0h)
{
    machine->bios().set_ticks(ticks_per_day - 1);
    machine->clock().advance(60_ms); // at least one tick, at most two
    EXPECT_LE(ticks(), 1u);
    EXPECT_EQ(machine->peek8(0x470), 1);
}

TEST_F(TimerTest, masked_timer_stops_the_counter_and_delivers_one_pending_tick_on_unmask)
{
    uint8_t saved = dos::inp(0x21);
    EXPECT_EQ(saved & 1, 0);
    dos::outp(0x21, uint8_t(saved | 1));
    EXPECT_EQ(dos::inp(0x21), saved | 1); // a real register
    uint32_t start = ticks();
    machine->clock().advance(1_s);
    EXPECT_EQ(ticks(), start);
    EXPECT_EQ(dos::inp(0x20) & 1, 1); // IRQ0 requested
    dos::outp(0x21, saved);
    EXPECT_EQ(ticks(), start + 1);
    machine->clock().advance(1_s);
    EXPECT_GE(ticks(), start + 1 + 18);
    EXPECT_LE(ticks(), start + 1 + 19);
}

TEST_F(TimerTest, masked_without_a_tick_due_delivers_nothing_on_unmask)
{
    machine->clock().advance_to(machine->clock().next_due()); // just after a tick
    uint32_t start = ticks();
    dos::outp(0x21, 0xFF);
    machine->clock().advance(10_ms);
    dos::outp(0x21, 0xFE);
    EXPECT_EQ(ticks(), start);
}

TEST_F(TimerTest, cleared_interrupt_flag_holds_ticks_like_the_mask)
{
    uint32_t start = ticks();
    dos::_disable();
    machine->clock().advance(500_ms);
    EXPECT_EQ(ticks(), start);
    dos::_enable();
    EXPECT_EQ(ticks(), start + 1);
}

TEST_F(TimerTest, eoi_and_pic_initialisation_are_accepted)
{
    dos::outp(0x20, 0x20); // EOI
    EXPECT_EQ(dos::inp(0x21), 0xB8);
    // ICW1..ICW4 do not land in the mask; afterwards the mask is clear.
    dos::outp(0x20, 0x11);
    dos::outp(0x21, 0x08);
    dos::outp(0x21, 0x04);
    dos::outp(0x21, 0x01);
    EXPECT_EQ(dos::inp(0x21), 0x00);
    dos::outp(0x21, 0xB8);
    EXPECT_EQ(dos::inp(0x21), 0xB8);
}

TEST_F(TimerTest, int15_86_waits_cx_dx_microseconds)
{
    struct Case {
        uint16_t cx, dx;
        Nanos expect;
    };
    for (Case c :
        { Case { 0x0001, 0x86A0, 100_ms }, Case { 0x0000, 0x03E8, 1_ms }, Case { 0x000F, 0x4240, 1_s } }) {
        dos::REGS r {};
        r.h.ah = 0x86;
        r.x.cx = c.cx;
        r.x.dx = c.dx;
        Nanos before = machine->clock().now();
        dos::int86(0x15, &r, &r);
        EXPECT_EQ(machine->clock().now() - before, c.expect + machine->config().timing.int_call);
        EXPECT_EQ(r.x.cflag, 0);
    }
}

TEST_F(TimerTest, int15_wait_of_one_second_moves_the_counter_by_18_ticks)
{
    uint32_t start = ticks();
    dos::REGS r {};
    r.h.ah = 0x86;
    r.x.cx = 0x000F;
    r.x.dx = 0x4240;
    dos::int86(0x15, &r, &r);
    EXPECT_GE(ticks() - start, 18u);
    EXPECT_LE(ticks() - start, 19u);
}

} // namespace
} // namespace pc::test

namespace pc::test {
namespace {

// The time at which a loop whose reads of the tick counter come at `first`,
// then every `step`, first sees the counter move: found by stepping a second
// machine's clock by hand.
Nanos first_change_by_steps(Nanos first, Nanos step)
{
    Machine reference(fixed_clock());
    uint32_t start = reference.peek8(0x46C);
    reference.clock().advance(first);
    while (reference.peek8(0x46C) == start)
        reference.clock().advance(step);
    return reference.clock().now();
}

TEST_F(TimerTest, a_loop_that_only_rereads_the_tick_counter_sees_the_tick_at_the_same_time)
{
    uint16_t start = dos::peekw(0x40, 0x6C);
    uint64_t reads = 0;
    while (dos::peekw(0x40, 0x6C) == start)
        ++reads;
    Nanos read = machine->config().timing.ram_access;
    EXPECT_EQ(machine->clock().now(), first_change_by_steps(2 * read, read));
    // The re-reads between were jumped over, not made one by one.
    EXPECT_LT(reads, 1000u);
}

TEST_F(TimerTest, a_loop_that_touches_anything_else_is_not_jumped_over)
{
    uint16_t start = dos::peekw(0x40, 0x6C);
    uint64_t rounds = 0;
    while (dos::peekw(0x40, 0x6C) == start) {
        dos::inp(0x61);
        ++rounds;
    }
    auto const& t = machine->config().timing;
    EXPECT_EQ(machine->clock().now(), first_change_by_steps(2 * t.ram_access, t.ram_access + t.io_access));
    // The first tick comes about 27 ms after the start: every round was made.
    EXPECT_EQ(rounds, (machine->clock().now() - 2 * t.ram_access) / (t.ram_access + t.io_access));
}

} // namespace
} // namespace pc::test
