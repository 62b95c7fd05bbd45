// The card's video BIOS: INT 10h services and the ROM image at C000h.
#pragma once

#include "pc/machine.h"

#include <cstdint>
#include <vector>

namespace ox3200 {

class Card;

class VideoBios final : public pc::InterruptHandler {
public:
    explicit VideoBios(Card& card);
    // The ROM at C000h: signature, version and date bytes, font tables.
    std::vector<uint8_t> rom_image() const;
    // Power-on: the BIOS data area's video fields and mode 03h (07h for mono start).
    void power_on();
    void interrupt(uint8_t vector, dos::REGS& regs) override;

private:
    Card& m_card;
};

} // namespace ox3200
