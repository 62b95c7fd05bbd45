// The attribute controller: one port (3C0h) for index and data behind a
// flip-flop that reading input status 1 resets to the index state; data read
// at 3C1h. Index bit 5 (palette address source) set lets the display run.
#pragma once

#include "ox3200/regs/indexed_registers.h"

#include <cstdint>

namespace ox3200 {

class Card;

class AttributeController : public IndexedRegisters<32> {
public:
    explicit AttributeController(Card& card);
    void reset();

    // Reading input status 1 puts the flip-flop into the index state.
    void reset_flip_flop() { m_data_state = false; }
    bool flip_flop_data_state() const { return m_data_state; }

    // 3C0h reads the index (read_index), a write goes to the index or the
    // data by the flip-flop; 3C1h reads the data (read_data).
    void write(uint8_t value);
    // Palette address source (index bit 5): 0 blanks the display.
    bool palette_source() const { return held_index() & 0x20; }

private:
    Card& m_card;
    bool m_data_state = false;
};

} // namespace ox3200
