// The CRT controller (3D4h/3D5h, or 3B4h/3B5h with mono addressing): the
// standard indexes 00h-18h with the write protection of 00h-07h by index 11h
// bit 7, and the chip's 21h (configuration window base, read-only), 33h, 34h
// (keyed), 35h (protected) and 3Fh (keyed).
#pragma once

#include "ox3200/regs/indexed_registers.h"
#include "pc/clock.h"

#include <array>
#include <cstdint>

namespace ox3200 {

class Card;

class Crtc {
public:
    Crtc(Card& card, uint8_t config_base);
    RegFile& regs() { return m_regs.regs(); }
    RegFile const& regs() const { return m_regs.regs(); }
    void reset();

    uint8_t read_index() const { return m_regs.read_index(); }
    void write_index(uint8_t value) { m_regs.write_index(value); }
    uint8_t read_data() const { return m_regs.read_data(); }
    void write_data(uint8_t value);

    // The value register `index` holds (0 where there is none).
    uint8_t value(unsigned index) const { return m_regs.value(index); }

    // Start address (0Ch/0Dh plus 33h bits 0-3) and offset (13h plus 3Fh bit 7).
    uint32_t start_address() const;
    uint32_t offset() const;

    // Vertical interrupt: index 11h bit 4 set arms it; the time it was armed.
    bool interrupt_armed() const { return value(0x11) & 0x10; }
    pc::Nanos interrupt_armed_since() const { return m_armed_since; }

private:
    static constexpr unsigned k_count = 0x40;
    Card& m_card;
    std::array<RegDef, 25 + 6 + 1> m_defs;
    IndexedRegisters<k_count> m_regs;
    pc::Nanos m_armed_since = 0;
};

} // namespace ox3200
