// A live display's beat: calls back once a frame of the card's display, in
// virtual time, whatever the program is doing (a timer loop, a retrace wait,
// a long accelerator run), and tells whether the wall clock says it is time
// to draw. Paced to the wall clock (--speed real) that is every frame the
// board scans out; running as fast as it can, at most `max_rate` times a
// wall-clock second. It only looks: the pictures and the run do not change.
#pragma once

#include "pc/clock.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace ox3200 {
class Card;
}
namespace pc {
class Machine;
}

namespace host {

class FrameTicker {
public:
    // `on_frame(draw)`: `draw` when the wall clock says to redraw.
    using Callback = std::function<void(bool draw)>;
    FrameTicker(pc::Machine& machine, ox3200::Card& card, Callback on_frame, int max_rate = 30);
    ~FrameTicker();
    FrameTicker(FrameTicker const&) = delete;
    FrameTicker& operator=(FrameTicker const&) = delete;
    // Stops the beat (before the machine goes).
    void stop();
    // Tells the ticker a picture was drawn now (by a key wait, say).
    void drawn() { m_last_draw = std::chrono::steady_clock::now(); }

private:
    void schedule();
    void tick();

    pc::Machine& m_machine;
    ox3200::Card& m_card;
    Callback m_on_frame;
    std::chrono::steady_clock::duration m_min_interval;
    std::chrono::steady_clock::time_point m_last_draw {};
    uint64_t m_event = 0;
};

} // namespace host
