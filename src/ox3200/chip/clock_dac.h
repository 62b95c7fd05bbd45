// The clock/DAC: PLL words, sprite colours, command, CRC control and value,
// behind the configuration window's index ports 67h/68h and data port 69h.
// A 16-bit register goes through the data port as two bytes, low byte first;
// writing either index port starts the next data access at the low byte.
#pragma once

#include "ox3200/faults/fault_types.h"
#include "ox3200/regs/regdef.h"

#include <cstdint>

namespace ox3200 {

class Card;

class ClockDac {
public:
    explicit ClockDac(Card& card);
    void reset();
    RegFile& regs();
    RegFile const& regs() const { return m_regs; }
    uint8_t read_index_port() const;
    void write_read_index(uint8_t value);
    uint8_t write_index_port() const;
    void write_write_index(uint8_t value);
    uint8_t read_data();
    void write_data(uint8_t value);
    // Dot clock for clock index 0..15 (see docs/board.md), in Hz.
    double pixel_clock_hz(unsigned clock_index) const;

    // Held values other units act on.
    uint16_t pll_word(unsigned n) const;     // CLK0_PLL0..7 as the synthesiser takes them
    uint8_t sprite_colour(unsigned n) const; // CLKDAC_SPRITE_CLR byte 0 or 1
    uint8_t crc_control() const;             // CLKDAC_CRC_CTRL

    // Bit B of PLL word N stuck on its way to the synthesiser.
    void add_fault(ClockFault const& fault);

private:
    Card& m_card;
    uint16_t m_pll_and[8] = { 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF };
    uint16_t m_pll_or[8] = {};
    RegFile m_regs;
    int m_slot[16];
    int m_crc_ctrl_slot;
    int m_crc_value_slot;
    unsigned m_read_lane = 0;  // byte of a 16-bit register the next data read gives
    unsigned m_write_lane = 0; // byte the next data write goes to
    uint16_t m_read_latch = 0; // a 16-bit value is taken whole when its low byte is read
};

} // namespace ox3200
