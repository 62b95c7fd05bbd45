#include "pc/clock.h"

#include <algorithm>

namespace pc {

uint64_t Clock::schedule(Nanos when, std::function<void()> action)
{
    uint64_t id = m_next_id++;
    m_events.push_back(Event { std::max(when, m_now), id, std::move(action) });
    recompute_next();
    return id;
}

void Clock::cancel(uint64_t id)
{
    std::erase_if(m_events, [id](Event const& e) { return e.id == id; });
    recompute_next();
}

// Runs the due events in time order, each seeing the clock at its own time, so
// that an event scheduling the next one (the timer tick) keeps exact spacing
// across a long jump. The clock ends at the time the caller advanced to.
void Clock::run_due()
{
    Nanos target = m_now;
    Nanos seen = 0; // the latest time an event has run at
    for (;;) {
        auto due = m_events.end();
        for (auto it = m_events.begin(); it != m_events.end(); ++it)
            if (it->when <= target && (due == m_events.end() || it->when < due->when))
                due = it;
        if (due == m_events.end())
            break;
        Event event = std::move(*due);
        m_events.erase(due);
        m_now = std::max(event.when, seen);
        recompute_next();
        event.action();
        seen = m_now; // an action may have moved time on itself
        target = std::max(target, m_now);
    }
    m_now = target;
    recompute_next();
    if (on_advance)
        on_advance(m_now);
}

void Clock::recompute_next()
{
    m_next_due = UINT64_MAX;
    for (auto const& e : m_events)
        m_next_due = std::min(m_next_due, e.when);
}

} // namespace pc
