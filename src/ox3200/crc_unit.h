// The frame-signature unit in the clock/DAC: a 16-bit CRC of one colour
// component of every pixel displayed while it is enabled.
#pragma once

#include <cstdint>

namespace ox3200 {

class Card;

class CrcUnit {
public:
    explicit CrcUnit(Card& card);
    // The control register changed (clear, enable, selector).
    void control_written(uint8_t old_value, uint8_t new_value);
    // The accumulated value as the value register reads it.
    uint16_t value();

private:
    Card& m_card;
};

} // namespace ox3200
