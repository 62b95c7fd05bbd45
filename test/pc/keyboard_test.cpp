/*
 * Feeds keys from a script or from host callbacks to a program that reads them through DOS and
 * BIOS calls, all on virtual time. A plain key is held back until the program blocks on a read or
 * has polled long enough without looking at the clock. A timed key is typed once its wait has
 * passed, counted from when the script reaches it. When the program waits and no timed key is due,
 * the host is told through on_key_wait; if there is still no key after that, HostStop ends the
 * run.
 */
#include "fixture.h"

#include "pc/keyboard.h"

#include <vector>

namespace pc::test {
namespace {

class KeyboardTest : public MachineTest {
protected:
    void script(std::vector<ScriptKey> keys)
    {
        KeySource s;
        for (auto k : keys)
            s.add(k);
        machine->keyboard().set_script(std::move(s));
    }
    static ScriptKey plain(char c) { return ScriptKey { key_for_char(c), 0 }; }
    // Character 0 marks an extended key. F1 to F10 have consecutive scan codes, so F7 is 0x3B + 6
    // = 0x41. With no wait given this is a plain key.
    static ScriptKey fkey(int n, Nanos wait = 0)
    {
        return ScriptKey { KeyStroke { 0, uint8_t(scan_f1 + n - 1) }, wait };
    }
};

TEST_F(KeyboardTest, plain_keys_are_typed_when_the_program_blocks)
{
    script({ plain('C'), plain('x') });
    EXPECT_FALSE(dos::kbhit());
    EXPECT_EQ(dos::getch(), 'C');
    EXPECT_EQ(dos::getch(), 'x');
    EXPECT_LT(machine->clock().now(), 1_ms); // no time passes for them
}

TEST_F(KeyboardTest, a_program_that_polls_while_watching_the_clock_gets_no_plain_key)
{
    // A row held for a tick count: the tick counter is read between the polls.
    script({ plain('X') });
    uint16_t start = dos::peekw(0x0040, 0x006C);
    // The cast keeps the difference right when the low word wraps, which happens here: at 13:58:10
    // it is near 63637, under 2000 ticks from the top. Reading the counter between polls is also
    // what keeps the key back.
    while (uint16_t(dos::peekw(0x0040, 0x006C) - start) < 2000) // about 110 s
        ASSERT_FALSE(dos::kbhit());
    EXPECT_EQ(dos::getch(), 'X');
}

TEST_F(KeyboardTest, a_program_that_only_polls_is_waiting_and_gets_the_plain_key)
{
    int waits = 0;
    machine->on_key_wait = [&] { ++waits; };
    script({ plain('X'), plain('Y') });
    Nanos start = machine->clock().now();
    while (!dos::kbhit()) {
        dos::REGS r {}; // other work between the polls does not matter: a 100 ms pause
        r.h.ah = 0x86;
        // CX:DX is the pause in microseconds: 0x000186A0 is 100000.
        r.x.cx = 0x0001;
        r.x.dx = 0x86A0;
        dos::int86(0x15, &r, &r);
    }
    Nanos waited = machine->clock().now() - start;
    EXPECT_GE(waited, machine->config().idle_key_wait);
    // The wait can end in the middle of a pause, so the poll that notices may come one pause late.
    EXPECT_LT(waited, machine->config().idle_key_wait + 200_ms);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(dos::getch(), 'X');
    // A look at the clock starts the wait afresh.
    EXPECT_FALSE(dos::kbhit());
    machine->clock().advance(9_s);
    dos::REGS r {};
    // AH is 0, the BIOS call that reads the tick count, so this is the look at the clock. The
    // polls 9 s and 18 s after it get nothing; the one at 19 s, 10 s after the first poll that
    // followed the look, gets the key.
    dos::int86(0x1A, &r, &r);
    machine->clock().advance(9_s);
    EXPECT_FALSE(dos::kbhit()); // 18 s since the first poll, 9 s since the look
    machine->clock().advance(9_s);
    EXPECT_FALSE(dos::kbhit());
    machine->clock().advance(1_s);
    EXPECT_TRUE(dos::kbhit());
    EXPECT_EQ(dos::getch(), 'Y');
}

TEST_F(KeyboardTest, extended_keys_read_as_zero_then_the_scan_code)
{
    struct Case {
        int n;
        uint8_t scan;
    };
    script({ fkey(1), fkey(7), fkey(10), ScriptKey { KeyStroke { 0x1B, scan_escape }, 0 } });
    for (Case c : { Case { 1, 0x3B }, Case { 7, 0x41 }, Case { 10, 0x44 } }) {
        EXPECT_EQ(dos::getch(), 0) << c.n;
        EXPECT_TRUE(dos::kbhit()); // the scan code is waiting
        EXPECT_EQ(dos::getch(), c.scan) << c.n;
    }
    // Escape has a character of its own, so it takes one read, not two.
    EXPECT_EQ(dos::getch(), 0x1B);
}

TEST_F(KeyboardTest, a_timed_key_becomes_visible_to_kbhit_only_after_its_wait)
{
    script({ plain('C'), ScriptKey { KeyStroke { 0x1B, scan_escape }, 2_s }, plain('X') });
    EXPECT_EQ(dos::getch(), 'C');
    Nanos typed_at = machine->clock().now();
    int polls = 0;
    while (!dos::kbhit())
        ++polls;
    Nanos seen_at = machine->clock().now();
    EXPECT_GE(seen_at - typed_at, 2_s);
    // The margin allows for the cost of the last poll, which may begin just before the key is due.
    EXPECT_LT(seen_at - typed_at, 2_s + 10_us);
    EXPECT_GT(polls, 1000); // each poll is a DOS call that costs time
    EXPECT_EQ(dos::getch(), 0x1B);
    // X is a plain key again, so it stays hidden until the next getch blocks.
    EXPECT_FALSE(dos::kbhit());
    EXPECT_EQ(dos::getch(), 'X');
}

TEST_F(KeyboardTest, a_timed_key_with_no_wait_is_typed_as_the_script_reaches_it)
{
    // The third field makes the key timed even though its wait is 0; without it, a wait of 0 means
    // a plain key.
    ScriptKey at_once { key_for_char('b'), 0, true };
    script({ plain('a'), at_once, at_once, plain('c') });
    EXPECT_FALSE(dos::kbhit()); // the plain key waits for a read
    EXPECT_EQ(dos::getch(), 'a');
    EXPECT_TRUE(dos::kbhit()); // both timed keys are typed then, before any time passes
    EXPECT_EQ(dos::getch(), 'b');
    EXPECT_EQ(dos::getch(), 'b');
    EXPECT_FALSE(dos::kbhit());
    EXPECT_EQ(dos::getch(), 'c');
}

TEST_F(KeyboardTest, blocking_on_a_timed_key_runs_time_on_to_it)
{
    uint32_t start = ticks();
    script({ fkey(8, 1_s) });
    EXPECT_EQ(dos::getch(), 0);
    EXPECT_EQ(dos::getch(), 0x42);
    EXPECT_GE(machine->clock().now(), 1_s);
    // One second is 18.2 ticks, so at least 18 are counted wherever in a tick it starts.
    EXPECT_GE(ticks() - start, 18u); // the timer ran meanwhile
}

TEST_F(KeyboardTest, the_wait_starts_when_the_script_reaches_the_key)
{
    script({ plain('a'), ScriptKey { key_for_char('b'), 1_s } });
    // These 5 s do not count towards b's wait, which begins when a is read; 900 ms and 100 ms
    // after that make up the full second.
    machine->clock().advance(5_s);
    EXPECT_FALSE(dos::kbhit()); // still behind the plain key
    EXPECT_EQ(dos::getch(), 'a');
    machine->clock().advance(900_ms);
    EXPECT_FALSE(dos::kbhit());
    machine->clock().advance(100_ms);
    EXPECT_TRUE(dos::kbhit());
}

TEST_F(KeyboardTest, a_dry_script_stops_the_machine_after_telling_the_host)
{
    int waits = 0;
    machine->on_key_wait = [&] { ++waits; };
    script({ plain('q') });
    EXPECT_EQ(dos::getch(), 'q');
    EXPECT_EQ(waits, 1);
    try {
        dos::getch();
        FAIL() << "getch returned on a dry script";
    } catch (HostStop const& stop) {
        EXPECT_EQ(stop.exit_code, 65);
        EXPECT_NE(stop.message.find("key script ran dry"), std::string::npos);
    }
    // One wait for q and one for the read that found nothing: the host is told before the stop is
    // thrown.
    EXPECT_EQ(waits, 2);
}

// No script is set at all. Polling for idle_key_wait counts as blocking, so the host is told once
// and the machine then stops.
TEST_F(KeyboardTest, a_dry_script_also_stops_a_program_that_waits_by_polling)
{
    int waits = 0;
    machine->on_key_wait = [&] { ++waits; };
    try {
        for (;;)
            dos::kbhit();
    } catch (HostStop const& stop) {
        EXPECT_EQ(stop.exit_code, 65);
    }
    EXPECT_EQ(waits, 1);
    EXPECT_GE(machine->clock().now(), machine->config().idle_key_wait);
}

TEST_F(KeyboardTest, a_front_end_can_type_the_key_the_program_waits_for)
{
    // The key is typed from inside the callback, and the waiting call picks it up when the
    // callback returns.
    machine->on_key_wait = [&] { machine->keyboard().type(key_for_char('k')); };
    EXPECT_EQ(dos::getch(), 'k'); // blocked, no script
    while (!dos::kbhit()) { }     // polling, no script
    EXPECT_EQ(dos::getch(), 'k');
}

TEST_F(KeyboardTest, the_host_hears_of_waits_only_when_the_program_would_block)
{
    int waits = 0;
    machine->on_key_wait = [&] { ++waits; };
    script({ fkey(9, 1_ms), plain('n') });
    // Lets the F9 key fall due before the program asks, so reading both its halves never blocks.
    machine->clock().advance(2_ms);
    ASSERT_TRUE(dos::kbhit());
    EXPECT_EQ(dos::getch(), 0);    // typed already: no wait
    EXPECT_EQ(dos::getch(), 0x43); // second half of the key: no wait
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(dos::getch(), 'n');
    EXPECT_EQ(waits, 1);
}

TEST_F(KeyboardTest, polls_reach_the_host_at_most_every_few_ms)
{
    int polls = 0;
    machine->on_key_poll = [&] { ++polls; };
    Nanos start = machine->clock().now();
    while (machine->clock().now() - start < 1_s)
        dos::kbhit();
    // 100 to 300 calls in a second put them about 3 to 10 ms apart, however often the program
    // polls.
    EXPECT_GE(polls, 100);
    EXPECT_LE(polls, 300);
}

TEST_F(KeyboardTest, int16_reads_scan_and_character_and_peeks_with_zero_flag)
{
    script({ ScriptKey { key_for_char('y'), 1_ms } });
    dos::REGS r {};
    r.h.ah = 0x01;
    dos::int86(0x16, &r, &r);
    // 0x40 is the zero flag, which the peek sets when no key is ready.
    EXPECT_TRUE(r.x.flags & 0x40); // nothing yet
    machine->clock().advance(1_ms);
    r = {};
    r.h.ah = 0x01;
    dos::int86(0x16, &r, &r);
    EXPECT_FALSE(r.x.flags & 0x40);
    // Scan code 0x15 in the high byte, 'y' (0x79) in the low. The peek leaves the key in place, so
    // the read below returns the same value.
    EXPECT_EQ(r.x.ax, 0x1579);
    r = {};
    r.h.ah = 0x00;
    dos::int86(0x16, &r, &r);
    EXPECT_EQ(r.x.ax, 0x1579);
}

} // namespace
} // namespace pc::test
