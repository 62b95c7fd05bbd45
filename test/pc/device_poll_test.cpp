// Polls of a device byte that cannot change yet: the machine jumps over the
// re-reads, and the read that sees the change comes at the same virtual time
// as read by read; anything else the program does keeps every read.
#include "fixture.h"

#include <string>

namespace pc::test {
namespace {

// A status byte that flips at fixed times; it says when it flips next
// (or nothing, as `knows` says).
struct FlippingStatus final : PortDevice, MemoryDevice {
    Machine* machine = nullptr;
    Nanos period = 50'000;
    bool knows = true;
    uint64_t reads = 0;
    uint8_t value_at(Nanos t) const { return uint8_t((t / period) & 1); }
    uint8_t io_read8(uint16_t) override { return ++reads, value_at(machine->clock().now()); }
    void io_write8(uint16_t, uint8_t) override { }
    uint8_t mem_read8(uint32_t) override { return ++reads, value_at(machine->clock().now()); }
    void mem_write8(uint32_t, uint8_t) override { }
    Nanos next_flip() const { return knows ? (machine->clock().now() / period + 1) * period : 0; }
    Nanos io_stable_until(uint16_t) override { return next_flip(); }
    Nanos mem_stable_until(uint32_t) override { return next_flip(); }
};

enum class Poll { Port, Memory, PortWithOtherAccess };

struct PollCase {
    char const* name;
    Poll poll;
    Nanos period;
    bool knows;
    bool fast;
    int jumped; // 1 most re-reads jumped over, 2 some, 0 none, -1 either
};

class DevicePollTest : public MachineTest, public ::testing::WithParamInterface<PollCase> {
protected:
    static constexpr uint16_t k_port = 0x2F0;
    static constexpr uint32_t k_address = 0xD0000;

    void start(PollCase const& c)
    {
        MachineConfig config = fixed_clock();
        config.fast_paths = c.fast;
        boot(config);
        status.machine = machine.get();
        status.period = c.period;
        status.knows = c.knows;
        status.reads = 0;
        machine->map_ports(k_port, 1, &status);
        machine->map_memory(k_address, 0x1000, &status);
    }
    uint8_t read(Poll p)
    {
        if (p == Poll::Memory)
            return dos::peekb(uint16_t(k_address >> 4), 0);
        if (p == Poll::PortWithOtherAccess)
            dos::outp(0x80, 0);
        return dos::inp(k_port);
    }
    // Virtual times at which each of `changes` changes was seen.
    std::vector<Nanos> poll_changes(Poll p, int changes)
    {
        std::vector<Nanos> seen;
        uint8_t last = read(p);
        while (int(seen.size()) < changes) {
            uint8_t v = read(p);
            if (v != last)
                seen.push_back(machine->clock().now());
            last = v;
        }
        return seen;
    }
    FlippingStatus status;
};

TEST_P(DevicePollTest, the_read_that_sees_each_change_comes_when_it_would_read_by_read)
{
    PollCase const& c = GetParam();
    start(c);
    std::vector<Nanos> seen = poll_changes(c.poll, 5);
    uint64_t reads = status.reads;

    // The same loop with the shortcuts off, read by read.
    PollCase slow = c;
    slow.fast = false;
    start(slow);
    std::vector<Nanos> reference = poll_changes(c.poll, 5);
    EXPECT_EQ(seen, reference);
    if (c.jumped == 1) {
        EXPECT_LT(reads * 10, status.reads) << "the re-reads were made one by one";
    } else if (c.jumped == 2) {
        EXPECT_GT(reads * 10, status.reads);
        EXPECT_LT(reads, status.reads);
    } else if (c.jumped == 0) {
        EXPECT_EQ(reads, status.reads);
    }
}

INSTANTIATE_TEST_SUITE_P(Polls, DevicePollTest,
    ::testing::Values(PollCase { "port", Poll::Port, 1'000'000, true, true, 1 },
        PollCase { "memory", Poll::Memory, 1'000'000, true, true, 1 },
        // Changes due every 7 reads and a bit: little to jump, still exact.
        PollCase { "port_fast_flips", Poll::Port, 2'222, true, true, -1 },
        PollCase { "unknown_change", Poll::Port, 1'000'000, false, true, 0 },
        // Read by read until the change is near enough to jump to.
        PollCase { "change_beyond_the_horizon", Poll::Port, 30'000'000, true, true, 2 },
        PollCase { "other_access_between", Poll::PortWithOtherAccess, 1'000'000, true, true, 0 },
        PollCase { "shortcuts_off", Poll::Port, 1'000'000, true, false, 0 }),
    [](auto const& info) { return std::string(info.param.name); });

// A program that stops polling on the change it sees must find the time
// exactly where the change was, not at the next one.
TEST_F(DevicePollTest, a_loop_that_ends_on_a_change_goes_on_from_that_read)
{
    for (bool fast : { true, false }) {
        start(PollCase { "", Poll::Port, 1'000'000, true, fast, fast });
        Nanos const read = machine->config().timing.io_access;
        uint8_t first = dos::inp(k_port);
        while (dos::inp(k_port) == first) { }
        Nanos flip = (machine->clock().now() - read) / 1'000'000 * 1'000'000 + 1'000'000;
        EXPECT_GE(machine->clock().now(), flip) << "fast " << fast;
        EXPECT_LT(machine->clock().now() - read, flip) << "fast " << fast;
        // Other work, then three more reads: none of them is jumped.
        dos::outp(0x80, 0);
        Nanos before = machine->clock().now();
        for (int i = 0; i < 3; ++i)
            dos::inp(k_port);
        EXPECT_EQ(machine->clock().now() - before, 3 * machine->config().timing.io_access);
    }
}

// A program waiting for a tick or a key: the tick counter and the keyboard
// only. The round that sees the tick comes when it would round by round.
class KeyWaitLoopTest : public MachineTest, public ::testing::WithParamInterface<bool> {
protected:
    struct Seen {
        Nanos when;
        uint64_t rounds;
    };
    Seen wait_for_tick(bool fast, bool other_access)
    {
        MachineConfig config = fixed_clock();
        config.fast_paths = fast;
        boot(config);
        uint16_t start = dos::peekw(0x40, 0x6C);
        uint64_t rounds = 0;
        while (dos::peekw(0x40, 0x6C) == start) {
            if (dos::kbhit())
                break;
            if (other_access)
                dos::pokeb(0x50, 0, uint8_t(rounds));
            ++rounds;
        }
        return { machine->clock().now(), rounds };
    }
};

TEST_P(KeyWaitLoopTest, the_tick_is_seen_at_the_same_time_with_rounds_jumped_over_only_when_nothing_else_runs)
{
    bool other = GetParam();
    Seen fast = wait_for_tick(true, other);
    Seen slow = wait_for_tick(false, other);
    EXPECT_EQ(fast.when, slow.when);
    EXPECT_GT(slow.rounds, 1000u);
    if (other) {
        EXPECT_EQ(fast.rounds, slow.rounds);
    } else {
        EXPECT_LT(fast.rounds * 10, slow.rounds);
    }
}

INSTANTIATE_TEST_SUITE_P(Loops, KeyWaitLoopTest, ::testing::Values(false, true),
    [](auto const& info) { return std::string(info.param ? "with_a_memory_write" : "tick_and_keyboard_only"); });

} // namespace
} // namespace pc::test
