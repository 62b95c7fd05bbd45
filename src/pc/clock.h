// Virtual time. Every bus access advances it; waits jump it forward. Events
// (the timer tick, key-script releases) fire as time passes them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace pc {

using Nanos = uint64_t;

constexpr Nanos operator""_us(unsigned long long v) { return v * 1'000; }
constexpr Nanos operator""_ms(unsigned long long v) { return v * 1'000'000; }
constexpr Nanos operator""_s(unsigned long long v) { return v * 1'000'000'000; }

class Clock {
public:
    Nanos now() const { return m_now; }

    // Moves time forward by `delta` and fires every event that falls due.
    void advance(Nanos delta)
    {
        m_now += delta;
        if (m_now >= m_next_due)
            run_due();
    }
    void advance_to(Nanos when)
    {
        if (when > m_now)
            advance(when - m_now);
    }

    // Schedules `action` at virtual time `when`; returns an id for cancel().
    uint64_t schedule(Nanos when, std::function<void()> action);
    void cancel(uint64_t id);
    // Time of the earliest pending event, or UINT64_MAX.
    Nanos next_due() const { return m_next_due; }

    // Called after events are run with the new time (the host paces to the wall
    // clock here in real-speed runs, and enforces its virtual time budget).
    std::function<void(Nanos)> on_advance;

private:
    struct Event {
        Nanos when;
        uint64_t id;
        std::function<void()> action;
    };
    void run_due();
    void recompute_next();

    Nanos m_now = 0;
    Nanos m_next_due = UINT64_MAX;
    uint64_t m_next_id = 1;
    std::vector<Event> m_events;
};

} // namespace pc
