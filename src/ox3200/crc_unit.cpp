#include "ox3200/crc_unit.h"

#include "ox3200/attribute_controller.h"
#include "ox3200/card.h"
#include "ox3200/clock_dac.h"
#include "ox3200/display_timing.h"
#include "ox3200/faults.h"
#include "ox3200/scanout.h"

#include <array>

namespace ox3200 {

namespace {

constexpr uint16_t k_poly = 0x1021;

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

uint16_t CrcUnit::step(uint16_t crc, uint8_t d) { return uint16_t(((crc << 8) | d) ^ k_table[crc >> 8]); }

uint16_t CrcUnit::step_bitwise(uint16_t crc, uint8_t d)
{
    for (int b = 7; b >= 0; --b) {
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
    if (running(old_value))
        accumulate(now, old_value & 0x03);
    if (new_value & 0x08)
        m_value = 0;
    m_from = now;
}

uint16_t CrcUnit::value()
{
    uint8_t control = m_card.clock_dac().crc_control();
    if (running(control)) {
        pc::Nanos now = m_card.now();
        accumulate(now, control & 0x03);
        m_from = now;
    }
    return uint16_t((m_value & m_value_and) | m_value_or);
}

std::string CrcUnit::add_fault(std::string const& fault, std::string_view rest)
{
    if (rest.starts_with("value.")) {
        unsigned bit = 0;
        bool level = false;
        auto error = parse_stuck_bit(rest.substr(6), 16, "the CRC value", fault, bit, level);
        if (!error.empty())
            return error;
        uint16_t m = uint16_t(1u << bit);
        m_value_and = level ? uint16_t(m_value_and | m) : uint16_t(m_value_and & ~m);
        m_value_or = level ? uint16_t(m_value_or | m) : uint16_t(m_value_or & ~m);
        return {};
    }
    if (rest.starts_with("swap=") && rest.size() == 7) {
        // Selector input 0 blue, 1 green, 2 red.
        auto input = [](char c) { return c == 'B' ? 0 : c == 'G' ? 1 : c == 'R' ? 2 : -1; };
        int a = input(rest[5]);
        int b = input(rest[6]);
        if (a >= 0 && b >= 0 && a != b) {
            std::swap(m_input[a], m_input[b]);
            return {};
        }
    }
    return "fault '" + fault + "': expected crc:value.bitN=0|1 or crc:swap=RG|RB|GB";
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
    if (last <= first)
        return;
    auto& timing = m_card.timing();
    uint64_t width = uint64_t(timing.active_width());
    uint64_t frame_pixels = width * uint64_t(timing.active_height());
    if (frame_pixels == 0)
        return;

    // The picture as displayed over the interval: rendered once.
    Frame frame = m_card.scanout().render();
    // Selector 0 blue, 1 green, 2 red; 3 feeds no component (black).
    int component = selector <= 2 ? m_input[selector] : -1;

    uint16_t crc = m_value;
    uint64_t count = last - first;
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
            uint64_t inside = x < fw ? std::min(run, fw - x) : 0;
            for (uint64_t i = 0; i < inside; ++i)
                crc = step(crc, uint8_t(~row[(x + i) * 3]));
            for (uint64_t i = inside; i < run; ++i)
                crc = step(crc, 0xFF);
        } else {
            for (uint64_t i = 0; i < run; ++i)
                crc = step(crc, 0xFF);
        }
        count -= run;
        x += run;
        if (x == width) {
            x = 0;
            if (++y * width >= frame_pixels)
                y = 0;
        }
    }
    m_value = crc;
}

} // namespace ox3200
