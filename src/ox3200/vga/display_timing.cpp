/*
 * Turns the CRTC registers and the dot clock into a frame geometry and answers where the beam is
 * at a given time, or when it next reaches a given place. Everything is worked out from one
 * origin, the time at which a known frame began, by dividing the elapsed picoseconds into frames,
 * lines and dots. follow() must run after a geometry change: it moves the origin and drops the
 * held answers. The status bits and the next retrace are kept between calls to spare polling
 * programs that division.
 */
#include "ox3200/vga/display_timing.h"

#include <algorithm>
#include <limits>

#include "ox3200/vga/attribute_controller.h"
#include "ox3200/card.h"
#include "ox3200/chip/clock_dac.h"
#include "ox3200/vga/crtc.h"
#include "ox3200/vga/crtc_fields.h"
#include "ox3200/vga/misc_status.h"
#include "ox3200/vga/sequencer.h"

#include <algorithm>
#include <cmath>

namespace ox3200 {

namespace {

constexpr uint64_t k_ps_per_ns = 1000;

// Lines in [start, start + length) modulo total.
bool in_span(uint32_t v, uint32_t start, uint32_t length, uint32_t total)
{
    if (total == 0)
        return false;
    uint32_t end = start + length;
    if (end <= total)
        return v >= start && v < end;
    // The span runs past the end and goes on at 0: with start 520, length 10 and total 525 it
    // covers 520-524 and 0-4.
    return v >= start || v < end - total;
}

} // namespace

DisplayTiming::DisplayTiming(Card& card)
    : m_card(card)
{
}

DisplayTiming::Geometry DisplayTiming::compute() const
{
    auto const& crtc = m_card.crtc();
    auto const& seq = m_card.sequencer();
    auto reg = [&](unsigned i) -> uint32_t { return crtc.value(i); };
    auto wide = [&](auto const& pieces) { return assemble(pieces, reg); };
    Geometry g;

    // Horizontal, in character clocks, then dots.
    uint32_t htotal = wide(crtc_fields::horizontal_total) + 5;
    uint32_t hdisp = reg(0x01) + 1;
    uint32_t hbs = wide(crtc_fields::horizontal_blank_start);
    uint32_t hbe6 = wide(crtc_fields::horizontal_blank_end);
    // Only the low six bits of the end are programmed, so the length is the distance modulo 64. A
    // start of 0x50 with end bits 0x02 gives 0x32, so blanking ends at character 0x82. Equal bits
    // mean a full 64 characters, not none.
    uint32_t hblank_len = (hbe6 - hbs) & 0x3F;
    if (hblank_len == 0)
        hblank_len = 0x40;
    uint32_t char_dots = seq.eight_dot_chars() ? 8 : 9;
    g.htotal = htotal * char_dots;
    g.hdisp = std::min(hdisp, htotal) * char_dots;
    g.hblank_start = hbs * char_dots;
    g.hblank_end = (hbs + hblank_len) * char_dots;

    // Vertical, in scan lines.
    uint32_t vtotal = wide(crtc_fields::vertical_total);
    uint32_t vde = wide(crtc_fields::vertical_display_end);
    uint32_t vrs = wide(crtc_fields::vertical_retrace_start);
    uint32_t vbs = wide(crtc_fields::vertical_blank_start);
    // The same modulo rule with four bits, the mask also dropping the other bits of 11h: a start
    // of 490 (0x1EA) and a low nibble of 0xC give 2 lines, so retrace ends at 492.
    uint32_t vrlen = (reg(0x11) - vrs) & 0x0F;
    if (vrlen == 0)
        vrlen = 0x10;
    uint32_t vblen = (reg(0x16) - vbs) & 0xFF;
    if (vblen == 0)
        vblen = 0x100;
    uint32_t vscale = bits(reg(0x17), 2, 2) ? 2 : 1; // count by two
    // The register holds two less than the number of lines: 523 stands for 525. The scale applies
    // to each vertical value alike, so their proportions stay the same.
    g.vtotal = (vtotal + 2) * vscale;
    g.vdisp = std::min(vde + 1, vtotal + 2) * vscale;
    g.vretrace_start = vrs * vscale;
    g.vretrace_end = (vrs + vrlen) * vscale;
    g.vblank_start = vbs * vscale;
    g.vblank_end = (vbs + vblen) * vscale;
    g.interlace = bits(reg(0x35), 7, 7);
    g.pixel_dots = (m_card.atc().value(0x10) & 0x40) ? 2 : 1;

    // Dot clock: misc output bits 2-3 plus four times CRTC 34h bits 0-1.
    unsigned index = m_card.misc_status().clock_select() + 4 * bits(reg(0x34), 1, 0);
    double hz = m_card.clock_dac().pixel_clock_hz(index);
    // Written as a negated range so that a NaN is caught too. The fallback keeps the divisions by
    // hz below meaningful.
    if (!(hz >= 1'000'000.0 && hz <= 1'000'000'000.0))
        hz = 25'175'000.0;
    if (seq.half_dot_clock())
        hz /= 2;
    g.clock_hz = hz;
    // 800 dots at 25.175 MHz give 31,777,557 ps. The minimum of 1 keeps position() from dividing
    // by zero.
    g.line_ps = std::max<uint64_t>(1, uint64_t(std::llround(double(g.htotal) * 1e12 / hz)));
    // Built from the rounded line time, so a frame is a whole number of lines and rounding never
    // yields an extra line at its end.
    g.frame_ps = g.line_ps * g.vtotal;
    // The display bit falls at the display end of a displayed line.
    g.hdisp_ps = (uint64_t(g.hdisp) * g.line_ps + g.htotal - 1) / g.htotal;
    return g;
}

// Computed on first use and then kept until rebase() replaces or invalidates it.
DisplayTiming::Geometry const& DisplayTiming::geometry() const
{
    if (!m_valid) {
        m_geometry = compute();
        m_valid = true;
    }
    return m_geometry;
}

void DisplayTiming::follow()
{
    if (m_card.geometry_epoch() != m_geometry_epoch)
        rebase();
}

void DisplayTiming::rebase()
{
    // Noted before anything else, so follow() does nothing more until the count moves again. The
    // held status and retrace time belong to the old geometry and go with it.
    m_geometry_epoch = m_card.geometry_epoch();
    m_held.valid = false;
    m_retrace_valid = false;
    if (!m_valid || !m_card.attached()) {
        m_valid = false; // computed when first asked for
        return;
    }
    pc::Nanos t = m_card.now();
    // Has to come before m_geometry is replaced: position() reads the beam's place through the old
    // geometry and origin.
    BeamPosition old = position(t);
    Geometry g = compute();
    uint64_t t_ps = t * k_ps_per_ns;
    if (old.line < g.vtotal && old.dot < g.htotal) {
        // The time into the new frame of the same line and dot, rounded up because position()
        // rounds down. With 1000 ps and 3 dots per line, dot 1 lies 334 ps in; 333 would read back
        // as dot 0.
        uint64_t into = old.line * g.line_ps + (uint64_t(old.dot) * g.line_ps + g.htotal - 1) / g.htotal;
        // Puts the origin that far back from now, but not before time 0, where the unsigned
        // subtraction would wrap.
        m_origin_ps = t_ps - std::min(into, t_ps);
        m_origin_frame = old.frame;
    } else {
        // The old place does not exist in the new geometry, so a new frame starts now. Its number
        // is one higher so that the frame count does not run backwards.
        m_origin_ps = t_ps;
        m_origin_frame = old.frame + 1;
    }
    m_geometry = g;
}

BeamPosition DisplayTiming::position(pc::Nanos t) const
{
    Geometry const& g = geometry();
    // After a stop, later times read as the moment of the stop.
    if (m_stopped)
        t = std::min(t, m_stopped_at);
    uint64_t t_ps = t * k_ps_per_ns;
    // A time before the origin counts as the start of the origin's frame.
    uint64_t elapsed = t_ps > m_origin_ps ? t_ps - m_origin_ps : 0;
    BeamPosition p;
    p.frame = m_origin_frame + elapsed / g.frame_ps;
    uint64_t in_frame = elapsed % g.frame_ps;
    p.line = uint32_t(in_frame / g.line_ps);
    // The dot comes from the share of the line that has passed, not from a dot period, whose
    // rounding error would grow across the line. The result stays below htotal.
    p.dot = uint32_t((in_frame % g.line_ps) * g.htotal / g.line_ps);
    p.active_line = p.line < g.vdisp;
    p.display = p.active_line && p.dot < g.hdisp;
    p.hblank = in_span(p.dot, g.hblank_start, g.hblank_end - g.hblank_start, g.htotal);
    p.vblank = in_span(p.line, g.vblank_start, g.vblank_end - g.vblank_start, g.vtotal);
    p.second_field = g.interlace && (p.frame & 1);
    p.vretrace = in_span(p.line, g.vretrace_start, g.vretrace_end - g.vretrace_start, g.vtotal);
    return p;
}

// Retrace and the displayed line change only at line starts and the display bit also at the
// display end, so it is enough to look at these points.
pc::Nanos DisplayTiming::status_change_after(pc::Nanos t) const
{
    Geometry const& g = geometry();
    if (m_stopped || g.vtotal == 0 || g.htotal == 0)
        return 0;
    uint64_t t_ps = t * k_ps_per_ns;
    if (t_ps < m_origin_ps)
        return 0;
    uint64_t elapsed = t_ps - m_origin_ps;
    uint64_t frame_at = elapsed - elapsed % g.frame_ps; // since the origin
    uint64_t in_frame = elapsed % g.frame_ps;
    uint32_t line = uint32_t(in_frame / g.line_ps);
    uint64_t in_line = in_frame % g.line_ps;
    auto status = [&](uint32_t l, bool display) {
        // The display bit counts only on displayed lines; elsewhere the passing of the display end
        // changes nothing.
        bool active = l < g.vdisp;
        bool retrace = in_span(l, g.vretrace_start, g.vretrace_end - g.vretrace_start, g.vtotal);
        return unsigned(active) | unsigned(retrace) << 1 | unsigned(active && display) << 2;
    };
    uint64_t const hdisp_ps = g.hdisp_ps;
    bool display_now = in_line < hdisp_ps;
    unsigned now_bits = status(line, display_now);
    uint64_t change_ps = 0;
    if (line < g.vdisp && display_now) {
        // The display end on this line comes before the next line start, so nothing can change
        // sooner.
        change_ps = uint64_t(line) * g.line_ps + hdisp_ps;
    } else {
        // Line starts from the next on: the first whose bits differ.
        for (uint32_t l = line + 1;; ++l) {
            if (l >= g.vtotal) {
                change_ps = g.frame_ps; // line 0 of the next frame
                if (status(0, hdisp_ps > 0) == now_bits)
                    return 0;
                break;
            }
            if (status(l, hdisp_ps > 0) != now_bits) {
                change_ps = uint64_t(l) * g.line_ps;
                break;
            }
        }
    }
    uint64_t at = m_origin_ps + frame_at + change_ps;
    // Rounded up, so that the bits have already changed at the time returned.
    pc::Nanos when = pc::Nanos((at + k_ps_per_ns - 1) / k_ps_per_ns);
    return when > t ? when : 0;
}

int DisplayTiming::active_width() const
{
    auto const& g = geometry();
    return int(g.hdisp / g.pixel_dots);
}

int DisplayTiming::active_height() const
{
    auto const& g = geometry();
    return int(g.vdisp);
}

double DisplayTiming::refresh_hz() const { return 1e12 / double(geometry().frame_ps); }

double DisplayTiming::dot_clock_hz() const { return geometry().clock_hz; }

int DisplayTiming::total_dots() const { return int(geometry().htotal); }

int DisplayTiming::total_lines() const { return int(geometry().vtotal); }

bool DisplayTiming::interlaced() const { return geometry().interlace; }

pc::Nanos DisplayTiming::time_of(uint64_t frame, uint64_t offset_ps) const
{
    auto const& g = geometry();
    // Signed, because the frame asked for may lie before the origin's frame. A result before time
    // 0 is given as 0.
    int64_t frames = int64_t(frame) - int64_t(m_origin_frame);
    int64_t ps = int64_t(m_origin_ps) + frames * int64_t(g.frame_ps) + int64_t(offset_ps);
    if (ps <= 0)
        return 0;
    return pc::Nanos((uint64_t(ps) + k_ps_per_ns - 1) / k_ps_per_ns);
}

pc::Nanos DisplayTiming::frame_start_time(uint64_t frame) const { return time_of(frame, 0); }

pc::Nanos DisplayTiming::retrace_start_time(uint64_t frame) const
{
    auto const& g = geometry();
    return time_of(frame, uint64_t(g.vretrace_start % std::max<uint32_t>(g.vtotal, 1)) * g.line_ps);
}

pc::Nanos DisplayTiming::display_end_time(uint64_t frame) const
{
    auto const& g = geometry();
    return time_of(frame, uint64_t(g.vdisp) * g.line_ps);
}

void DisplayTiming::hold_status(pc::Nanos t)
{
    // Tried first: a polling program usually moves on to the neighbouring part of the same or the
    // next line, which needs no division.
    if (m_held.valid && m_held.in_line && hold_next_part(t))
        return;
    BeamPosition p = position(t);
    m_held.bits = uint8_t((p.display ? 0 : 0x01) | (p.vretrace ? 0x08 : 0) | (p.active_line ? 0x80 : 0));
    m_held.change = status_change_after(t);
    m_held.from = t;
    // Without a known change the bits hold for good once the beam has stopped, and otherwise for
    // this one nanosecond.
    if (m_held.change != 0)
        m_held.until = m_held.change;
    else if (m_stopped && t >= m_stopped_at)
        m_held.until = std::numeric_limits<pc::Nanos>::max(); // the beam stands still
    else
        m_held.until = t + 1;
    // When this is false the fields still serve the call that filled them, but the next read works
    // them out again.
    m_held.valid = m_card.attached() && m_card.machine().fast_paths();
    // Inside a displayed line whose display and blanking both last: note
    // the line, so that the parts that follow are stepped to.
    Geometry const& g = geometry();
    uint64_t const t_ps = t * k_ps_per_ns;
    uint64_t const hdisp_ps = g.hdisp_ps;
    m_held.in_line = !m_stopped && p.active_line && t_ps >= m_origin_ps && hdisp_ps > 0 && hdisp_ps < g.line_ps;
    if (m_held.in_line) {
        uint64_t const in_frame = (t_ps - m_origin_ps) % g.frame_ps;
        m_held.line = p.line;
        // Taking in_frame off the time gives the frame's start, and the lines before this one are
        // added to it.
        m_held.line_start_ps = t_ps - in_frame + uint64_t(p.line) * g.line_ps;
        m_held.display_part = t_ps - m_held.line_start_ps < hdisp_ps;
    }
}

// The part of a displayed line after the held one, if `t` falls in it: the
// blanking of the same line, which ends where the next line starts, or the
// display of the next displayed line, which ends at its display end.
bool DisplayTiming::hold_next_part(pc::Nanos t)
{
    Geometry const& g = geometry();
    uint64_t const hdisp_ps = g.hdisp_ps;
    uint32_t line = m_held.line;
    uint64_t line_start = m_held.line_start_ps;
    bool const display = !m_held.display_part;
    // A held blanking is followed by the next line's display. Past the last displayed line this
    // gives up, and hold_status() goes through position() instead.
    if (display) {
        ++line;
        line_start += g.line_ps;
        if (line >= g.vdisp)
            return false;
    }
    uint64_t const start = display ? line_start : line_start + hdisp_ps;
    uint64_t const end = display ? line_start + hdisp_ps : line_start + g.line_ps;
    uint64_t const t_ps = t * k_ps_per_ns;
    if (t_ps < start || t_ps >= end)
        return false;
    bool const retrace = in_span(line, g.vretrace_start, g.vretrace_end - g.vretrace_start, g.vtotal);
    // Both parts lie on a displayed line, so bit 7 is set either way; bit 0 is set in the blanking
    // only.
    m_held.bits = uint8_t((display ? 0 : 0x01) | (retrace ? 0x08 : 0) | 0x80);
    m_held.change = pc::Nanos((end + k_ps_per_ns - 1) / k_ps_per_ns);
    m_held.from = t;
    m_held.until = m_held.change;
    m_held.line = line;
    m_held.line_start_ps = line_start;
    m_held.display_part = display;
    return true;
}

pc::Nanos DisplayTiming::next_retrace_start(pc::Nanos t) const
{
    // One remembered answer, good only for exactly the same time.
    if (m_retrace_valid && m_retrace_of == t)
        return m_retrace_at;
    pc::Nanos r = first_retrace_start(t);
    m_retrace_valid = m_card.attached() && m_card.machine().fast_paths();
    m_retrace_of = t;
    m_retrace_at = r;
    return r;
}

pc::Nanos DisplayTiming::first_retrace_start(pc::Nanos t) const
{
    if (m_stopped && t >= m_stopped_at)
        return std::numeric_limits<pc::Nanos>::max();
    uint64_t frame = position(t).frame;
    pc::Nanos r = retrace_start_time(frame);
    // The retrace of the frame that holds t may already have begun; then the next frame's is the
    // one.
    while (r < t)
        r = retrace_start_time(++frame);
    // A retrace due after the stop never begins.
    if (m_stopped && r > m_stopped_at)
        return std::numeric_limits<pc::Nanos>::max();
    return r;
}

uint64_t DisplayTiming::retrace_count(pc::Nanos t) const
{
    if (m_stopped)
        t = std::min(t, m_stopped_at);
    uint64_t frame = position(t).frame;
    // Frame n's retrace is number n + 1: in frame 3 the count is 3 before its retrace starts and 4
    // from then on.
    return t >= retrace_start_time(frame) ? frame + 1 : frame;
}

void DisplayTiming::stop(pc::Nanos t)
{
    // What is held may reach past the stop, so it is dropped and worked out again with the stop in
    // view.
    m_held.valid = false;
    m_retrace_valid = false;
    m_stopped = true;
    m_stopped_at = t;
}

pc::Nanos DisplayTiming::frame_nanos() const { return (geometry().frame_ps + k_ps_per_ns / 2) / k_ps_per_ns; }

} // namespace ox3200
