// The clock/DAC: PLL words, sprite colours, command, CRC control and value,
// behind the configuration window's index ports 67h/68h and data port 69h.
#pragma once

#include "ox3200/regdef.h"

#include <cstdint>

namespace ox3200 {

class Card;

class ClockDac {
public:
    explicit ClockDac(Card& card);
    RegFile& regs();
    uint8_t read_index_port() const;
    void write_read_index(uint8_t value);
    uint8_t write_index_port() const;
    void write_write_index(uint8_t value);
    uint8_t read_data();
    void write_data(uint8_t value);
    // Dot clock for clock index 0..15 (see docs/board.md), in Hz.
    double pixel_clock_hz(unsigned clock_index) const;

private:
    Card& m_card;
};

} // namespace ox3200
