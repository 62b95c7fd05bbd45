// The frame-signature unit in the clock/DAC: a 16-bit CRC of one colour
// component of every pixel displayed while it is enabled.
//
// One clock per displayed pixel (blanking does not clock it); the data byte is
// the inverted 8-bit DAC output of the selected component; polynomial 1021h,
// most significant bit first, each byte entering at the low end.
#pragma once

#include "ox3200/chip/crc_kernel.h"
#include "ox3200/faults/fault_types.h"
#include "pc/clock.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace ox3200 {

class Card;

class CrcUnit {
public:
    explicit CrcUnit(Card& card);
    void reset();
    // The control register changed (clear, enable, selector).
    void control_written(uint8_t old_value, uint8_t new_value);
    // The accumulated value as the value register reads it.
    uint16_t value();

    // One data byte through the register (d already inverted).
    static uint16_t step(uint16_t crc, uint8_t d);
    // The same one bit at a time, as the hardware shifts.
    static uint16_t step_bitwise(uint16_t crc, uint8_t d);

    // A result bit stuck as the value register gives it, or two colour
    // inputs of the component selector swapped.
    void add_fault(CrcFault const& fault);

    // Displayed pixels from virtual time 0 to `t` in the current geometry.
    uint64_t pixels_before(pc::Nanos t) const;

    // An observer outside the board (a report keeping the frames signed):
    // told when the unit stops, with the value it then holds. It only looks.
    std::function<void(uint16_t value)> on_signed;

private:
    static bool running(uint8_t control) { return (control & 0x04) && !(control & 0x08); }
    // Feeds the pixels displayed from m_from to `t` with component `selector`.
    void accumulate(pc::Nanos t, unsigned selector);

    Card& m_card;
    CrcKernel m_kernel; // for the three components at once
    uint16_t m_value = 0;
    uint16_t m_value_and = 0xFFFF; // stuck result bits
    uint16_t m_value_or = 0;
    int m_input[3] = { 2, 1, 0 }; // RGB byte the selector's blue, green and red inputs take
    pc::Nanos m_from = 0;
    // The three components' CRC from zero of the stretch fed last.
    bool m_stretch_valid = false;
    uint64_t m_stretch_frame = 0;
    uint64_t m_stretch_index = 0;
    uint64_t m_stretch_count = 0;
    std::array<uint16_t, 3> m_stretch {};
};

} // namespace ox3200
