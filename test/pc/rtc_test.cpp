/*
 * Reads the emulated CMOS clock through ports 70h and 71h and through INT 1Ah, and checks that its
 * registers follow virtual time. Expected values count from the start time these tests rely on,
 * Tuesday 9 July 1996, 13:58:10, plus whatever a test adds by advancing the clock.
 */
#include "fixture.h"

namespace pc::test {
namespace {

using RtcTest = MachineTest;

uint8_t cmos(uint8_t index)
{
    // The index must be written first, because port 71h answers for the register last selected.
    dos::outp(0x70, index);
    return dos::inp(0x71);
}

TEST_F(RtcTest, time_and_date_registers_read_in_bcd)
{
    EXPECT_EQ(cmos(0x00), 0x10);
    EXPECT_EQ(cmos(0x02), 0x58);
    EXPECT_EQ(cmos(0x04), 0x13);
    EXPECT_EQ(cmos(0x06), 0x03); // Tuesday, counted from Sunday = 1
    EXPECT_EQ(cmos(0x07), 0x09);
    EXPECT_EQ(cmos(0x08), 0x07);
    EXPECT_EQ(cmos(0x09), 0x96);
    EXPECT_EQ(cmos(0x32), 0x19);
    EXPECT_EQ(cmos(0x0B) & 0x06, 0x02); // BCD, 24 hours
    EXPECT_EQ(cmos(0x0D), 0x80);
}

TEST_F(RtcTest, registers_follow_virtual_time_across_minute_hour_and_day)
{
    machine->clock().advance(50_s);
    EXPECT_EQ(cmos(0x00), 0x00);
    EXPECT_EQ(cmos(0x02), 0x59);
    // 13:59:00 plus 110 s is 14:00:50, which carries from seconds through minutes into the hour.
    machine->clock().advance(110_s);
    EXPECT_EQ(cmos(0x00), 0x50);
    EXPECT_EQ(cmos(0x02), 0x00);
    EXPECT_EQ(cmos(0x04), 0x14);
    // Ten hours on from 14:00:50 is 00:00:50 of the next day.
    machine->clock().advance(10 * 3600_s);
    EXPECT_EQ(cmos(0x04), 0x00);
    EXPECT_EQ(cmos(0x07), 0x10);
}

TEST_F(RtcTest, masking_interrupts_does_not_stop_the_clock)
{
    // Masks the IRQ lines, and _disable() then clears the interrupt flag, so the seconds must
    // advance without any interrupt being delivered.
    dos::outp(0x21, 0xFF);
    dos::_disable();
    machine->clock().advance(5_s);
    EXPECT_EQ(cmos(0x00), 0x15);
    dos::_enable();
}

TEST_F(RtcTest, update_in_progress_rises_just_before_each_second)
{
    EXPECT_EQ(cmos(0x0A) & 0x80, 0);
    // The update bit goes up 244 us before the second changes, so 100 us before it lies inside
    // that span.
    machine->clock().advance_to(1_s - 100_us);
    EXPECT_EQ(cmos(0x0A) & 0x80, 0x80);
}

TEST_F(RtcTest, writing_a_time_register_sets_the_clock)
{
    dos::outp(0x70, 0x04);
    dos::outp(0x71, 0x08);
    EXPECT_EQ(cmos(0x04), 0x08);
    EXPECT_EQ(cmos(0x02), 0x58);
    machine->clock().advance(60_s);
    EXPECT_EQ(cmos(0x02), 0x59);
}

TEST_F(RtcTest, int1a_reads_the_cmos_clock)
{
    // 13:58:10 plus 75 s is 13:59:25, returned in BCD in CH, CL and DH.
    machine->clock().advance(75_s);
    dos::REGS r {};
    r.h.ah = 0x02;
    dos::int86(0x1A, &r, &r);
    EXPECT_EQ(r.h.ch, 0x13);
    EXPECT_EQ(r.h.cl, 0x59);
    EXPECT_EQ(r.h.dh, 0x25);
    r = {};
    r.h.ah = 0x04;
    dos::int86(0x1A, &r, &r);
    EXPECT_EQ(r.x.cx, 0x1996);
    EXPECT_EQ(r.x.dx, 0x0709);
}

} // namespace
} // namespace pc::test
