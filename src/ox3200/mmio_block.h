// The memory-mapped register block at B800:7F00 (memory management and
// accelerator registers) and the two CPU apertures at B800:0000 and B800:2000.
#pragma once

#include "ox3200/regdef.h"

#include <cstdint>

namespace ox3200 {

class Card;

class MmioBlock {
public:
    explicit MmioBlock(Card& card);
    RegFile& regs();
    // True when the chip, not the VGA, answers at this linear address (B8000h-BFFFFh).
    bool decodes(uint32_t linear) const;
    uint8_t read8(uint32_t linear);
    void write8(uint32_t linear, uint8_t value);

private:
    Card& m_card;
};

} // namespace ox3200
