// A separate mono or colour adapter on the same bus as the VGA: its 6845 CRT
// controller answers at 3B4h/3B5h (MDA) or 3D4h/3D5h (CGA). A VGA card
// mapped over those ports passes on the accesses it does not decode itself
// (with the other addressing), and this adapter takes them.
#pragma once

#include "pc/machine.h"

#include <array>
#include <cstdint>

namespace pc {

enum class SeparateAdapter {
    None,
    Mda, // a mono adapter whose CRT controller answers at 3B4h
    Cga, // a colour adapter whose CRT controller answers at 3D4h
};

class SeparateAdapter6845 final : public PortDevice {
public:
    explicit SeparateAdapter6845(SeparateAdapter kind);
    // The port of its CRT controller index register (data at +1).
    uint16_t index_port() const { return m_kind == SeparateAdapter::Mda ? 0x3B4 : 0x3D4; }
    // Maps its two ports.
    void plug_into(Machine& machine) { machine.map_ports(index_port(), 2, this); }

    uint8_t io_read8(uint16_t port) override;
    void io_write8(uint16_t port, uint8_t value) override;

private:
    SeparateAdapter m_kind;
    uint8_t m_index = 0;
    std::array<uint8_t, 18> m_regs {};
};

} // namespace pc
