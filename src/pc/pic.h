// The primary 8259 interrupt controller at ports 20h/21h. Only IRQ0 (the timer)
// is wired to anything; its mask bit and the processor's interrupt flag decide
// whether a tick reaches the BIOS. A tick that arrives while held stays
// requested and is delivered once when it is let through.
#pragma once

#include "pc/machine.h"

#include <cstdint>

namespace pc {

class Pic final : public PortDevice {
public:
    explicit Pic(Machine& machine);

    uint8_t mask() const { return m_mask; }
    // Interrupt request lines: raises IRQ `line`.
    void request(int line);
    // Re-examines held requests (after an unmask or an enable).
    void update();

    uint8_t io_read8(uint16_t port) override;
    void io_write8(uint16_t port, uint8_t value) override;

private:
    Machine& m_machine;
    uint8_t m_mask = 0xB8; // as the BIOS leaves it: timer, keyboard, cascade, floppy enabled
    uint8_t m_irr = 0;
    bool m_read_isr = false;
    int m_init_step = 0; // initialisation words still expected at port 21h
};

// The 8253 timer's channel 0: IRQ0 at 1193182/65536 Hz of virtual time.
class Pit {
public:
    static constexpr uint64_t input_hz = 1'193'182;
    static constexpr uint64_t divisor = 65'536;

    // `start_of_day` = virtual time 0's offset from midnight.
    Pit(Machine& machine, Nanos start_of_day);
    ~Pit();
    // What the BIOS counter starts at: the start time of day in ticks, rounded up
    // as DOS rounds when it sets the time, so that the time read back at once
    // is the start time itself.
    uint32_t initial_ticks() const { return m_initial_ticks; }

private:
    void schedule_next();

    Machine& m_machine;
    Nanos m_start_of_day;
    uint64_t m_next_index; // tick number (since the start day's midnight) of the next tick
    uint32_t m_initial_ticks;
    uint64_t m_event = 0;
};

} // namespace pc
