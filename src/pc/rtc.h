// The CMOS real-time clock at ports 70h (index, bit 7 NMI mask) and 71h (data).
// Its time is the start time plus the virtual time elapsed; masking interrupts
// does not stop it. Time registers read in BCD and 24-hour form unless status
// register B says otherwise.
#pragma once

#include "pc/civil_time.h"
#include "pc/machine.h"

#include <array>
#include <cstdint>

namespace pc {

class Rtc final : public PortDevice {
public:
    Rtc(Machine& machine, CivilTime start);

    CivilTime now() const;
    // A register as a read of port 71h returns it.
    uint8_t read_register(uint8_t index) const;
    void write_register(uint8_t index, uint8_t value);

    uint8_t io_read8(uint16_t port) override;
    void io_write8(uint16_t port, uint8_t value) override;

private:
    int64_t seconds_now() const;
    uint8_t encode(int value) const;
    int decode(uint8_t value) const;
    void update_checksum();

    Machine& m_machine;
    int64_t m_start_seconds; // seconds since 1970 at virtual time 0
    uint8_t m_index = 0;
    std::array<uint8_t, 128> m_cmos {};
};

} // namespace pc
