// The sequencer (3C4h index, 3C5h data): resets, clocking mode, map mask,
// character map select, memory mode, and the chip's keyed index 6.
#pragma once

#include "ox3200/regs/indexed_registers.h"

#include <cstdint>

namespace ox3200 {

class Card;

class Sequencer : public IndexedRegisters<8> {
public:
    explicit Sequencer(Card& card);
    void reset();
    // 3C5h: the register the index selects, then the decoded state follows it.
    void write_data(uint8_t value);

    // Decoded state the data path and the timing use.
    uint8_t map_mask() const { return m_map_mask; }
    bool chain4() const { return m_memory_mode & 0x08; }
    // Writes in odd/even addressing (memory mode bit 2 clear).
    bool odd_even() const { return !(m_memory_mode & 0x04); }
    bool screen_off() const { return value(1) & 0x20; }
    bool eight_dot_chars() const { return value(1) & 0x01; }
    bool half_dot_clock() const { return value(1) & 0x08; }

private:
    void decode();

    Card& m_card;
    uint8_t m_map_mask = 0x0F;
    uint8_t m_memory_mode = 0;
};

} // namespace ox3200
