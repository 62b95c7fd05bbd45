// The attribute controller: one port (3C0h) for index and data behind a
// flip-flop that reading input status 1 resets to the index state; data read
// at 3C1h. Index bit 5 (palette address source) set lets the display run.
#pragma once

#include "ox3200/regs/indexed_registers.h"

#include <cstdint>

namespace ox3200 {

class Card;

class AttributeController {
public:
    explicit AttributeController(Card& card);
    RegFile& regs() { return m_regs.regs(); }
    RegFile const& regs() const { return m_regs.regs(); }
    void reset();

    // Reading input status 1 puts the flip-flop into the index state.
    void reset_flip_flop() { m_data_state = false; }
    bool flip_flop_data_state() const { return m_data_state; }

    uint8_t read_index() const { return m_regs.read_index(); } // 3C0h read
    void write(uint8_t value);                                 // 3C0h write: index or data by the flip-flop
    uint8_t read_data() const { return m_regs.read_data(); }   // 3C1h

    // The value register `index` holds (0 where there is none).
    uint8_t value(unsigned index) const { return m_regs.value(index); }
    // Palette address source (index bit 5): 0 blanks the display.
    bool palette_source() const { return m_regs.held_index() & 0x20; }

private:
    Card& m_card;
    IndexedRegisters<32> m_regs;
    bool m_data_state = false;
};

} // namespace ox3200
