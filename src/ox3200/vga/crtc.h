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

// The CRTC's register table with this board's configuration window base,
// held ahead of the registers made from it.
struct CrtcDefs {
    std::array<RegDef, 32> defs;
};

class Crtc : private CrtcDefs, public IndexedRegisters<0x40> {
public:
    Crtc(Card& card, uint8_t config_base);
    void reset();
    // 3x5h: the register the index selects (keys and protection as declared).
    void write_data(uint8_t value);

    // Start address (0Ch/0Dh plus 33h bits 0-3) and offset (13h plus 3Fh bit 7).
    uint32_t start_address() const;
    uint32_t offset() const;

    // Vertical interrupt: index 11h bit 4 set arms it; the time it was armed.
    bool interrupt_armed() const { return value(0x11) & 0x10; }
    pc::Nanos interrupt_armed_since() const { return m_armed_since; }

private:
    Card& m_card;
    pc::Nanos m_armed_since = 0;
};

} // namespace ox3200
