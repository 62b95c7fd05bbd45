// Sits in front of the clock/DAC's index and data ports of the configuration
// window and records every CRC control write that enables the unit (with the
// virtual time and the display's timing then) and the first one after it that
// disables it.
#pragma once

#include "ox3200/card.h"
#include "ox3200/chip/config_space.h"
#include "ox3200/vga/display_timing.h"
#include "pc/machine.h"

#include <cstdint>
#include <vector>

namespace quelta::test {

class CrcControlWatch final : public pc::PortDevice {
public:
    struct Enable {
        pc::Nanos time;
        double refresh_hz; // of the display at that moment
        int width;         // its displayed pixels a line
    };

    CrcControlWatch(pc::Machine& machine, ox3200::Card& card)
        : m_machine(machine)
        , m_card(card)
        , m_base(uint16_t(card.config().config_base << 8))
    {
        machine.map_ports(uint16_t(m_base + 0x68), 2, this);
    }
    ~CrcControlWatch() override { m_machine.map_ports(uint16_t(m_base + 0x68), 2, &m_card.config_window()); }
    CrcControlWatch(CrcControlWatch const&) = delete;
    CrcControlWatch& operator=(CrcControlWatch const&) = delete;

    uint8_t io_read8(uint16_t port) override { return m_card.config_window().io_read8(port); }
    void io_write8(uint16_t port, uint8_t value) override
    {
        m_card.config_window().io_write8(port, value);
        if (port == m_base + 0x68)
            m_index = value;
        else if (m_index == 0x0E && (value & 0x04) != 0)
            enables.push_back(
                { m_machine.clock().now(), m_card.timing().refresh_hz(), m_card.timing().active_width() });
        else if (m_index == 0x0E && enables.size() > disables.size())
            disables.push_back(m_machine.clock().now());
    }

    std::vector<Enable> enables;
    std::vector<pc::Nanos> disables;

private:
    pc::Machine& m_machine;
    ox3200::Card& m_card;
    uint16_t m_base;
    uint8_t m_index = 0;
};

} // namespace quelta::test
