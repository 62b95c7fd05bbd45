// A separate mono or colour adapter on the same bus: its 6845 CRT controller
// answers at 3B4h/3B5h (MDA) or 3D4h/3D5h (CGA) whenever the VGA does not decode
// that address itself.
#pragma once

#include "ox3200/board_config.h"

#include <array>
#include <cstdint>

namespace ox3200 {

class SeparateAdapter6845 {
public:
    explicit SeparateAdapter6845(SeparateAdapter kind);
    // The port of its CRT controller index register (data at +1).
    uint16_t index_port() const { return m_kind == SeparateAdapter::Mda ? 0x3B4 : 0x3D4; }
    bool claims(uint16_t port) const { return port == index_port() || port == index_port() + 1; }

    uint8_t read(uint16_t port) const;
    void write(uint16_t port, uint8_t value);

private:
    SeparateAdapter m_kind;
    uint8_t m_index = 0;
    std::array<uint8_t, 18> m_regs {};
};

} // namespace ox3200
