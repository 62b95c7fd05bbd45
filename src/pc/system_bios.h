// The system BIOS: the BIOS data area as POST leaves it, the timer interrupt
// (the tick counter at 0040:006C), and the services INT 11h, 12h, 15h
// (AH=86h wait), 16h (keyboard) and 1Ah (tick count and CMOS clock).
#pragma once

#include "pc/machine.h"

#include <cstdint>

namespace pc {

// BIOS data area, segment 0040h.
namespace bda {
constexpr uint32_t base = 0x400;
constexpr uint32_t equipment = base + 0x10;      // word
constexpr uint32_t memory_kb = base + 0x13;      // word
constexpr uint32_t keyboard_flags = base + 0x17; // two bytes
constexpr uint32_t keyboard_head = base + 0x1A;
constexpr uint32_t keyboard_tail = base + 0x1C;
constexpr uint32_t timer_ticks = base + 0x6C; // dword
constexpr uint32_t timer_rollover = base + 0x70;
constexpr uint32_t keyboard_start = base + 0x80;
constexpr uint32_t keyboard_end = base + 0x82;
constexpr uint32_t keyboard_mode = base + 0x96;
}

constexpr uint32_t ticks_per_day = 0x1800B0;

class SystemBios final : public InterruptHandler {
public:
    explicit SystemBios(Machine& machine);

    // Fills the BIOS data area, the vector table and the BIOS ROM, hooks the services.
    void power_on(uint32_t initial_ticks);
    // IRQ0: counts a tick; at midnight the counter restarts, the rollover flag is set
    // and DOS moves its date on.
    void timer_interrupt();
    uint32_t ticks() const;
    void set_ticks(uint32_t ticks);

    void interrupt(uint8_t vector, dos::REGS& regs) override;

private:
    void keyboard_service(dos::REGS& regs);
    void time_service(dos::REGS& regs);

    Machine& m_machine;
};

} // namespace pc
