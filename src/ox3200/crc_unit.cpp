/*
 * Keeps a 16-bit CRC of one colour component of the displayed pixels, worked out on demand instead
 * of pixel by pixel. m_value covers the picture up to time m_from; when the control is written or
 * the value read while running, pixels_before() turns both times into pixel counts and
 * accumulate() feeds the pixels between them. Components are fed inverted, two at a time through
 * tables built at compile time.
 */
#include "ox3200/crc_unit.h"

#include "ox3200/attribute_controller.h"
#include "ox3200/card.h"
#include "ox3200/clock_dac.h"
#include "ox3200/display_timing.h"
#include "ox3200/scanout.h"

#include <array>

namespace ox3200 {

namespace {

constexpr uint16_t k_poly = 0x1021;

// Entry i is what eight shifts with zero data make of i in the high byte; entry 1 is 1021h.
constexpr std::array<uint16_t, 256> make_table()
{
    std::array<uint16_t, 256> t {};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t c = uint16_t(i << 8);
        for (int b = 0; b < 8; ++b)
            c = uint16_t((c & 0x8000) ? (c << 1) ^ k_poly : c << 1);
        t[i] = c;
    }
    return t;
}

constexpr auto k_table = make_table();

// Two data bytes at once: the register is linear, so two steps are what two
// steps of zeros make of the old value, with the two bytes in its low end.
struct PairTables {
    std::array<uint16_t, 256> high {};
    std::array<uint16_t, 256> low {};
};

constexpr uint16_t zero_steps(uint16_t crc, int n)
{
    for (int i = 0; i < n; ++i)
        crc = uint16_t((crc << 8) ^ k_table[crc >> 8]);
    return crc;
}

constexpr PairTables make_pair_tables()
{
    PairTables t;
    for (unsigned i = 0; i < 256; ++i) {
        t.high[i] = zero_steps(uint16_t(i << 8), 2);
        t.low[i] = zero_steps(uint16_t(i), 2);
    }
    return t;
}

constexpr auto k_pair = make_pair_tables();

// Same result as step() with d1 and then d2: d1 enters the low byte and the second step moves it
// to the high byte. From zero, 12h and 34h give 1234h.
inline uint16_t step2(uint16_t crc, uint8_t d1, uint8_t d2)
{
    return uint16_t(k_pair.high[crc >> 8] ^ k_pair.low[crc & 0xFF] ^ (uint16_t(d1) << 8) ^ d2);
}

// `count` bytes, every third byte of `p` inverted.
uint16_t feed_component(uint16_t crc, uint8_t const* p, uint64_t count)
{
    uint64_t i = 0;
    // Six bytes are two RGB pixels, so p[0] and p[3] are the same component of neighbours. An odd
    // last pixel takes the single step below.
    for (; i + 2 <= count; i += 2, p += 6)
        crc = step2(crc, uint8_t(~p[0]), uint8_t(~p[3]));
    if (i < count)
        crc = CrcUnit::step(crc, uint8_t(~p[0]));
    return crc;
}

// FFh is an inverted 00h, so this equals feeding `count` black pixels.
uint16_t feed_ones(uint16_t crc, uint64_t count)
{
    uint64_t i = 0;
    for (; i + 2 <= count; i += 2)
        crc = step2(crc, 0xFF, 0xFF);
    if (i < count)
        crc = CrcUnit::step(crc, 0xFF);
    return crc;
}

} // namespace

CrcUnit::CrcUnit(Card& card)
    : m_card(card)
{
}

void CrcUnit::reset()
{
    m_value = 0;
    m_from = 0;
}

// Data enters at the low end instead of being XORed into the high byte, so results differ from the
// common table form of this CRC.
uint16_t CrcUnit::step(uint16_t crc, uint8_t d) { return uint16_t(((crc << 8) | d) ^ k_table[crc >> 8]); }

uint16_t CrcUnit::step_bitwise(uint16_t crc, uint8_t d)
{
    for (int b = 7; b >= 0; --b) {
        // Sample the top bit before the shift discards it.
        bool feedback = crc & 0x8000;
        crc = uint16_t((crc << 1) | ((d >> b) & 1));
        if (feedback)
            crc ^= k_poly;
    }
    return crc;
}

void CrcUnit::control_written(uint8_t old_value, uint8_t new_value)
{
    pc::Nanos now = m_card.now();
    // Settle the elapsed pixels under the old selector first; the clear below then wipes them too
    // if asked for.
    if (running(old_value))
        accumulate(now, old_value & 0x03);
    if (new_value & 0x08)
        m_value = 0;
    // Moved even while stopped, so the time before a start is not counted.
    m_from = now;
}

uint16_t CrcUnit::value()
{
    uint8_t control = m_card.clock_dac().crc_control();
    if (running(control)) {
        pc::Nanos now = m_card.now();
        accumulate(now, control & 0x03);
        // Without this the next read would feed the same pixels again.
        m_from = now;
    }
    return m_value;
}

uint64_t CrcUnit::pixels_before(pc::Nanos t) const
{
    auto& timing = m_card.timing();
    uint64_t width = uint64_t(std::max(0, timing.active_width()));
    uint64_t height = uint64_t(std::max(0, timing.active_height()));
    BeamPosition p = timing.position(t);
    uint64_t in_frame;
    if (!p.active_line) {
        in_frame = width * height;
    } else {
        unsigned pixel_dots = (m_card.atc().value(0x10) & 0x40) ? 2 : 1;
        uint64_t x = p.display ? std::min<uint64_t>(p.dot / pixel_dots, width) : width;
        in_frame = std::min<uint64_t>(p.line, height) * width + x;
    }
    return p.frame * width * height + in_frame;
}

void CrcUnit::accumulate(pc::Nanos t, unsigned selector)
{
    uint64_t first = pixels_before(m_from);
    uint64_t last = pixels_before(t);
    // Also keeps the unsigned difference below from wrapping if the count went down.
    if (last <= first)
        return;
    auto& timing = m_card.timing();
    uint64_t width = uint64_t(timing.active_width());
    uint64_t frame_pixels = width * uint64_t(timing.active_height());
    if (frame_pixels == 0)
        return;

    // The picture as displayed over the interval: rendered once.
    Frame const& frame = m_card.scanout().current_frame();
    // Selector 0 blue, 1 green, 2 red; 3 feeds no component (black).
    int component = selector == 0 ? 2 : selector == 1 ? 1 : selector == 2 ? 0 : -1;

    uint16_t crc = m_value;
    uint64_t count = last - first;
    // Intervals longer than a frame wrap round and feed the same rendered picture again.
    uint64_t index = first % frame_pixels;
    uint64_t x = index % width;
    uint64_t y = index / width;
    uint64_t const fw = uint64_t(frame.width);
    uint64_t const fh = uint64_t(frame.height);
    uint8_t const* rgb = frame.rgb.data();
    while (count > 0) {
        // The rest of line y from x, or as much of it as remains.
        uint64_t run = std::min(width - x, count);
        if (component >= 0 && y < fh) {
            uint8_t const* row = rgb + (y * fw) * 3 + size_t(component);
            // The timing may be wider than the rendered frame; the excess counts as black. With
            // width 640, fw 620, x 600 and count 100, run is 40 and inside 20.
            uint64_t inside = x < fw ? std::min(run, fw - x) : 0;
            crc = feed_component(crc, row + x * 3, inside);
            crc = feed_ones(crc, run - inside);
        } else {
            crc = feed_ones(crc, run);
        }
        count -= run;
        x += run;
        if (x == width) {
            x = 0;
            if (++y * width >= frame_pixels)
                y = 0;
        }
    }
    // m_from is left alone here; both callers must move it to `t`.
    m_value = crc;
}

} // namespace ox3200
