// The chip's extensions in the VGA port range: the extension key (03h to the
// compatibility register 3BFh, then A0h to the mode port 3D8h/3B8h), the bank
// selects 3CDh/3CBh for the A000h window, and the AT&T mode register 3DEh.
#pragma once

#include "ox3200/regs/regdef.h"

#include <cstdint>

namespace ox3200 {

class Card;

class Extensions {
public:
    explicit Extensions(Card& card);
    RegFile& regs() { return m_regs; }
    RegFile const& regs() const { return m_regs; }
    void reset();

    // The keyed registers take writes and read back only while this is true.
    bool unlocked() const { return m_unlocked; }
    // The same, for the indexed registers to follow.
    bool const& key_open() const { return m_unlocked; }
    // The mode port holds bits 7 and 5 (A0h): the chip's sense bits show in the status registers.
    bool sense_enabled() const { return (m_regs.value(m_key_slot) & 0xA0) == 0xA0; }

    void write_compatibility(uint8_t value); // 3BFh
    uint8_t read_mode_port() const;          // KEY_CTRL
    void write_mode_port(uint8_t value);

    uint8_t read_segsel1() const;
    void write_segsel1(uint8_t value);
    uint8_t read_segsel2() const;
    void write_segsel2(uint8_t value);
    // 64 KB banks of the A000h window, 0..63.
    unsigned read_bank() const { return m_read_bank; }
    unsigned write_bank() const { return m_write_bank; }

    uint8_t read_att_mode() const;
    void write_att_mode(uint8_t value);

private:
    void decode_banks();

    Card& m_card;
    RegFile m_regs;
    int m_key_slot;
    int m_segsel1_slot;
    int m_segsel2_slot;
    int m_att_slot;
    uint8_t m_compatibility = 0;
    bool m_unlocked = false;
    unsigned m_read_bank = 0;
    unsigned m_write_bank = 0;
};

} // namespace ox3200
