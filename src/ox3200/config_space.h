// The chip's PCI configuration space, reached through an I/O window of 256
// ports whose high byte the CRTC's index 21h gives.
#pragma once

#include "ox3200/regdef.h"
#include "pc/machine.h"

namespace ox3200 {

class Card;

class ConfigSpace final : public pc::PortDevice {
public:
    explicit ConfigSpace(Card& card);
    // Maps the window at (config_base << 8) .. +FFh.
    void attach();
    RegFile& regs();
    uint8_t io_read8(uint16_t port) override;
    void io_write8(uint16_t port, uint8_t value) override;

private:
    Card& m_card;
};

} // namespace ox3200
