// Miscellaneous output, feature control and the input status registers (the
// VGA's general registers): misc output (write 3C2h, read 3CCh), feature control
// (write 3BAh/3DAh, read 3CAh), input status 0 (3C2h read) and input status 1
// (3DAh, or 3BAh with mono addressing).
#pragma once

#include "ox3200/regs/regdef.h"

#include <cstdint>

namespace ox3200 {

class Card;

class MiscStatus {
public:
    explicit MiscStatus(Card& card);
    RegFile& regs() { return m_regs; }
    RegFile const& regs() const { return m_regs; }
    void reset();

    uint8_t read_misc() const;
    void write_misc(uint8_t value);
    uint8_t read_feature() const; // 3CAh
    void write_feature(uint8_t value);
    uint8_t read_input_status0() const;
    // Also puts the attribute flip-flop into the index state.
    uint8_t read_input_status1();

    uint8_t misc() const { return m_misc; }
    // Misc bit 0: CRTC and status 1 at 3Dxh.
    bool colour() const { return m_misc & 0x01; }
    // Misc bit 1: the CPU reaches video memory.
    bool ram_enabled() const { return m_misc & 0x02; }
    unsigned clock_select() const { return (m_misc >> 2) & 0x03; }

private:
    Card& m_card;
    RegFile m_regs;
    int m_misc_slot;
    int m_feature_slot;
    uint8_t m_misc = 0;
};

} // namespace ox3200
