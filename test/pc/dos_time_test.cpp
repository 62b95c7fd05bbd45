/*
 * Checks the DOS date and time calls against the fixture's fixed start time. The time of day is
 * kept as the BIOS tick count, about 18.2 a second, so setting the time writes that counter and
 * reading it converts back, exact to a tick at best.
 */
#include "fixture.h"

#include "pc/system_bios.h"

namespace pc::test {
namespace {

using DosTimeTest = MachineTest;

TEST_F(DosTimeTest, date_and_time_come_from_the_start_time)
{
    dos::dosdate_t d;
    dos::_dos_getdate(&d);
    EXPECT_EQ(d.year, 1996);
    EXPECT_EQ(d.month, 7);
    EXPECT_EQ(d.day, 9);
    EXPECT_EQ(d.dayofweek, 2);
    dos::dostime_t t;
    dos::_dos_gettime(&t);
    EXPECT_EQ(t.hour, 13);
    EXPECT_EQ(t.minute, 58);
    EXPECT_EQ(t.second, 10);
    // A tick lasts 5.49 hundredths of a second, so a time read within the first tick of a second
    // shows 0 to 5.
    EXPECT_LT(t.hsecond, 6);
}

TEST_F(DosTimeTest, time_of_day_follows_the_tick_counter)
{
    machine->clock().advance(65_s);
    dos::dostime_t t;
    dos::_dos_gettime(&t);
    EXPECT_EQ(t.minute, 59);
    EXPECT_EQ(t.second, 15);
}

TEST_F(DosTimeTest, set_time_changes_what_get_time_reads)
{
    struct Case {
        uint8_t h, m, s;
    };
    // The count has to be rounded up: 10:20:30 is 677828.46 ticks, and tick 677828 still falls in
    // second 29.
    for (Case c : { Case { 0, 0, 0 }, Case { 10, 20, 30 }, Case { 23, 59, 59 }, Case { 13, 58, 11 } }) {
        dos::dostime_t set { c.h, c.m, c.s, 0 };
        EXPECT_EQ(dos::_dos_settime(&set), 0u);
        dos::dostime_t got;
        dos::_dos_gettime(&got);
        EXPECT_EQ(got.hour, c.h);
        EXPECT_EQ(got.minute, c.m);
        EXPECT_EQ(got.second, c.s);
        EXPECT_LT(got.hsecond, 6);
    }
}

TEST_F(DosTimeTest, set_time_sets_the_tick_counter_and_time_runs_on_from_it)
{
    dos::dostime_t set { 1, 0, 0, 0 };
    dos::_dos_settime(&set);
    // About 65543 ticks, just past 16 bits, so the counter's high word matters here.
    EXPECT_NEAR(double(ticks()), 3600.0 * 1193182 / 65536, 1.0);
    machine->clock().advance(2_s);
    dos::dostime_t got;
    dos::_dos_gettime(&got);
    EXPECT_EQ(got.second, 2);
}

TEST_F(DosTimeTest, set_time_rejects_an_impossible_time)
{
    uint32_t before = ticks();
    for (dos::dostime_t bad : { dos::dostime_t { 24, 0, 0, 0 }, dos::dostime_t { 0, 60, 0, 0 },
             dos::dostime_t { 0, 0, 60, 0 }, dos::dostime_t { 0, 0, 0, 100 } })
        EXPECT_EQ(dos::_dos_settime(&bad), 0xFFu);
    EXPECT_EQ(ticks(), before);
}

TEST_F(DosTimeTest, set_date_checks_the_calendar)
{
    dos::REGS r {};
    r.h.ah = 0x2B;
    r.x.cx = 1996;
    r.h.dh = 2;
    r.h.dl = 29;
    dos::int86(0x21, &r, &r);
    EXPECT_EQ(r.h.al, 0);
    // int86 wrote its results into the same registers, so they are filled again. 1997 has no 29
    // February, and the refused call leaves the earlier date standing.
    r.h.ah = 0x2B;
    r.x.cx = 1997;
    r.h.dh = 2;
    r.h.dl = 29;
    dos::int86(0x21, &r, &r);
    EXPECT_EQ(r.h.al, 0xFF);
    dos::dosdate_t d;
    dos::_dos_getdate(&d);
    EXPECT_EQ(d.year, 1996);
    EXPECT_EQ(d.month, 2);
    EXPECT_EQ(d.day, 29);
}

} // namespace
} // namespace pc::test
