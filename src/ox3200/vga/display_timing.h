// Display timing: the frame geometry the CRTC programs (totals, display end,
// blanking, retrace) at the dot clock the clock select picks, placed on virtual
// time. When a write changes the geometry the beam keeps its frame, line and
// dot where the new geometry allows, so positions only move forward.
//
// Line 0 is the first displayed line, dot 0 the first displayed dot. With
// interlace each field is one vertical period ("frame" counts fields).
#pragma once

#include "pc/clock.h"

#include <cstdint>

namespace ox3200 {

class Card;

struct BeamPosition {
    uint64_t frame = 0;
    uint32_t line = 0;
    uint32_t dot = 0;
    bool display = false;     // inside the displayed area
    bool active_line = false; // a displayed line (line < display end)
    bool hblank = false;
    bool vblank = false;
    bool vretrace = false;
    bool second_field = false; // interlaced: the odd-numbered vertical period
};

class DisplayTiming {
public:
    explicit DisplayTiming(Card& card);

    // Takes the geometry and the dot clock anew if the card's geometry count
    // moved since it last looked (a register write now): the beam keeps its
    // place where the new geometry allows. The card calls it as it bumps the
    // count; no unit calls into the timing.
    void follow();

    BeamPosition position(pc::Nanos t) const;
    // The first time after `t` at which the input status bits (display,
    // vertical retrace, displayed line) differ from those at `t`; 0 when the
    // generator has stopped and they never will.
    pc::Nanos status_change_after(pc::Nanos t) const;
    // Input status 1's beam bits at `t` (bit 0 outside the displayed area,
    // bit 3 vertical retrace, bit 7 a displayed line) and status_change_after(t):
    // worked out once and held until the beam's next change, so that the
    // reads of a program polling the status find them at once.
    uint8_t status_bits(pc::Nanos t)
    {
        if (!held(t))
            hold_status(t);
        return m_held.bits;
    }
    pc::Nanos status_change(pc::Nanos t)
    {
        if (!held(t))
            hold_status(t);
        return m_held.change;
    }

    // Displayed area: pixels per line (a pixel is two dots with attribute
    // 10h bit 6) and the displayed lines of one vertical period.
    int active_width() const;
    int active_height() const;
    // Vertical periods per second.
    double refresh_hz() const;
    double dot_clock_hz() const;
    int total_dots() const;
    int total_lines() const;
    bool interlaced() const;

    // Time of line 0 dot 0 of `frame`, the start of its vertical retrace and of
    // its first line past the display (rounded up to whole nanoseconds).
    pc::Nanos frame_start_time(uint64_t frame) const;
    pc::Nanos retrace_start_time(uint64_t frame) const;
    pc::Nanos display_end_time(uint64_t frame) const;
    // The first vertical retrace that starts at or after `t`.
    pc::Nanos next_retrace_start(pc::Nanos t) const;
    // Vertical retraces begun at or before `t` (counts up by one per field).
    uint64_t retrace_count(pc::Nanos t) const;
    // Length of one vertical period, rounded to whole nanoseconds.
    pc::Nanos frame_nanos() const;

    // The timing generator stops at `t` (a fault): the beam stays where it is,
    // no further retrace begins and no further line is displayed.
    void stop(pc::Nanos t);
    bool stopped() const { return m_stopped; }

private:
    struct Geometry {
        uint32_t htotal = 800, hdisp = 640, hblank_start = 640, hblank_end = 800;
        uint32_t vtotal = 525, vdisp = 480, vblank_start = 480, vblank_end = 525;
        uint32_t vretrace_start = 490, vretrace_end = 492;
        uint32_t pixel_dots = 1;
        bool interlace = false;
        double clock_hz = 25'175'000.0;
        uint64_t line_ps = 1;
        uint64_t frame_ps = 1;
        uint64_t hdisp_ps = 0; // from a line's start to its display end
    };
    void rebase();
    Geometry compute() const;
    Geometry const& geometry() const;
    pc::Nanos time_of(uint64_t frame, uint64_t offset_ps) const;
    pc::Nanos first_retrace_start(pc::Nanos t) const;
    // The status bits of [from, until) (a change may come at `until`).
    struct HeldStatus {
        bool valid = false;
        pc::Nanos from = 0;
        pc::Nanos until = 0;
        pc::Nanos change = 0; // as status_change_after gives it
        uint8_t bits = 0;
        // A stretch that is one part of a displayed line (its display or its
        // blanking): the next part follows from it without the division.
        bool in_line = false;
        bool display_part = false;
        uint32_t line = 0;
        uint64_t line_start_ps = 0;
    };
    bool held(pc::Nanos t) const { return m_held.valid && t >= m_held.from && t < m_held.until; }
    void hold_status(pc::Nanos t);
    bool hold_next_part(pc::Nanos t);

    Card& m_card;
    uint64_t m_geometry_epoch = 0; // the card's count the geometry follows
    mutable Geometry m_geometry;
    mutable bool m_valid = false;
    uint64_t m_origin_ps = 0; // virtual time of frame m_origin_frame's start, picoseconds
    uint64_t m_origin_frame = 0;
    bool m_stopped = false;
    pc::Nanos m_stopped_at = 0;
    HeldStatus m_held;
    // next_retrace_start() of the time last asked for (a program polling
    // input status 0 asks for the same one).
    mutable bool m_retrace_valid = false;
    mutable pc::Nanos m_retrace_of = 0;
    mutable pc::Nanos m_retrace_at = 0;
};

} // namespace ox3200
