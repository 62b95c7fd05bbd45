#include "host/frame_ticker.h"

#include "ox3200/card.h"
#include "ox3200/vga/display_timing.h"
#include "pc/machine.h"

#include <algorithm>

namespace host {

namespace {

// Displays run 50-90 Hz; a geometry outside that (the BIOS between modes)
// still gets a beat a human sees as smooth and a close that takes effect.
constexpr pc::Nanos shortest_frame = 5'000'000;
constexpr pc::Nanos longest_frame = 50'000'000;

} // namespace

FrameTicker::FrameTicker(pc::Machine& machine, ox3200::Card& card, Callback on_frame, int max_rate)
    : m_machine(machine)
    , m_card(card)
    , m_on_frame(std::move(on_frame))
{
    // Paced to the wall clock, each frame is drawn (up to a 200 Hz display).
    auto rate = machine.config().real_speed ? 200 : std::max(1, max_rate);
    m_min_interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::seconds(1))
        / rate;
    schedule();
}

FrameTicker::~FrameTicker() { stop(); }

void FrameTicker::stop()
{
    if (m_event)
        m_machine.clock().cancel(m_event);
    m_event = 0;
}

void FrameTicker::schedule()
{
    pc::Nanos frame = std::clamp(m_card.timing().frame_nanos(), shortest_frame, longest_frame);
    m_event = m_machine.clock().schedule(m_machine.clock().now() + frame, [this] { tick(); });
}

void FrameTicker::tick()
{
    m_event = 0;
    // The next beat first: the callback may end the run (a closed window).
    schedule();
    auto now = std::chrono::steady_clock::now();
    bool draw = now - m_last_draw >= m_min_interval;
    if (draw)
        m_last_draw = now;
    m_on_frame(draw);
}

} // namespace host
