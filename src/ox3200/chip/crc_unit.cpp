#include "ox3200/chip/crc_unit.h"

#include "ox3200/vga/attribute_controller.h"
#include "ox3200/card.h"
#include "ox3200/chip/clock_dac.h"
#include "ox3200/chip/crc_kernel.h"
#include "ox3200/vga/display_timing.h"
#include "ox3200/display/scanout.h"

#include <array>

namespace ox3200 {

namespace {

// What `n` bytes of zeros make of the register value `crc`: the register is
// linear, so this is the one-byte map raised to the n-th power.
uint16_t advance_zeros(uint16_t crc, uint64_t n)
{
    using Map = std::array<uint16_t, 16>; // the images of the 16 single bits
    auto apply = [](Map const& m, uint16_t v) {
        uint16_t out = 0;
        for (unsigned i = 0; i < 16; ++i)
            if ((v >> i) & 1)
                out ^= m[i];
        return out;
    };
    auto compose = [&](Map const& a, Map const& b) {
        Map out;
        for (unsigned i = 0; i < 16; ++i)
            out[i] = apply(a, b[i]);
        return out;
    };
    Map power;
    for (unsigned i = 0; i < 16; ++i)
        power[i] = CrcUnit::step(uint16_t(1u << i), 0);
    for (; n != 0; n >>= 1) {
        if (n & 1)
            crc = apply(power, crc);
        power = compose(power, power);
    }
    return crc;
}

} // namespace

CrcUnit::CrcUnit(Card& card)
    : m_card(card)
    , m_kernel(crc_best_kernel())
{
}

void CrcUnit::reset()
{
    m_value = 0;
    m_from = 0;
}

uint16_t CrcUnit::step(uint16_t crc, uint8_t d) { return crc_step(crc, d); }

uint16_t CrcUnit::step_bitwise(uint16_t crc, uint8_t d)
{
    for (int b = 7; b >= 0; --b) {
        bool feedback = crc & 0x8000;
        crc = uint16_t((crc << 1) | ((d >> b) & 1));
        if (feedback)
            crc ^= 0x1021;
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
    if (on_signed && running(old_value) && !running(new_value))
        on_signed(uint16_t((m_value & m_value_and) | m_value_or));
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

void CrcUnit::add_fault(CrcFault const& fault)
{
    if (fault.kind == CrcFault::Kind::Swap) {
        // Selector input 0 blue, 1 green, 2 red.
        auto input = [](char c) { return c == 'B' ? 0 : c == 'G' ? 1 : 2; };
        std::swap(m_input[input(fault.first)], m_input[input(fault.second)]);
        return;
    }
    uint16_t const m = uint16_t(1u << fault.bit);
    m_value_and = fault.level ? uint16_t(m_value_and | m) : uint16_t(m_value_and & ~m);
    m_value_or = fault.level ? uint16_t(m_value_or | m) : uint16_t(m_value_or & ~m);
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
    ScanOut& scanout = m_card.scanout();
    Frame const& frame = scanout.current_frame();
    // Selector 0 blue, 1 green, 2 red; 3 feeds no component (black).
    int component = selector <= 2 ? m_input[selector] : -1;
    uint64_t const count = last - first;
    uint64_t const index = first % frame_pixels;

    // Line by line from `index`: visit(row pixels or nullptr, pixels inside the frame, pixels past it).
    auto walk = [&](auto&& visit) {
        uint64_t left = count;
        uint64_t x = index % width;
        uint64_t y = index / width;
        uint64_t const fw = uint64_t(frame.width);
        uint64_t const fh = uint64_t(frame.height);
        while (left > 0) {
            // The rest of line y from x, or as much of it as remains.
            uint64_t run = std::min(width - x, left);
            if (y < fh) {
                uint64_t inside = x < fw ? std::min(run, fw - x) : 0;
                visit(frame.rgb.data() + (y * fw + x) * 3, inside, run - inside);
            } else {
                visit(nullptr, 0, run);
            }
            left -= run;
            x += run;
            if (x == width) {
                x = 0;
                if (++y * width >= frame_pixels)
                    y = 0;
            }
        }
    };

    if (component < 0 || !m_card.machine().fast_paths()) {
        uint16_t crc = m_value;
        walk([&](uint8_t const* p, uint64_t inside, uint64_t outside) {
            if (component >= 0 && inside)
                crc = crc_feed_component(crc, p + component, inside);
            crc = crc_feed_ones(crc, component >= 0 ? outside : inside + outside);
        });
        m_value = crc;
        return;
    }
    // All three components of the same stretch of the same picture at once,
    // each from zero; the captures of the other two colours find them here.
    if (!m_stretch_valid || m_stretch_frame != scanout.frame_generation() || m_stretch_index != index
        || m_stretch_count != count) {
        std::array<uint16_t, 3> crc {};
        // Lines that follow each other in the picture go to the kernel as one run.
        uint8_t const* run = nullptr;
        uint64_t run_pixels = 0;
        walk([&](uint8_t const* p, uint64_t inside, uint64_t outside) {
            if (run && p != run + run_pixels * 3) {
                crc_feed_pixels(m_kernel, crc, run, run_pixels);
                run = nullptr;
            }
            if (inside) {
                if (!run) {
                    run = p;
                    run_pixels = 0;
                }
                run_pixels += inside;
            }
            if (outside) {
                if (run)
                    crc_feed_pixels(m_kernel, crc, run, run_pixels);
                run = nullptr;
                for (auto& c : crc)
                    c = crc_feed_ones(c, outside);
            }
        });
        if (run)
            crc_feed_pixels(m_kernel, crc, run, run_pixels);
        m_stretch = crc;
        m_stretch_valid = true;
        m_stretch_frame = scanout.frame_generation();
        m_stretch_index = index;
        m_stretch_count = count;
    }
    m_value = uint16_t(advance_zeros(m_value, count) ^ m_stretch[size_t(component)]);
}

} // namespace ox3200
