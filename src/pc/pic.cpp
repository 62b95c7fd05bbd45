#include "pc/pic.h"

#include "pc/system_bios.h"

namespace pc {

Pic::Pic(Machine& machine)
    : m_machine(machine)
{
}

void Pic::request(int line)
{
    m_irr |= uint8_t(1u << line);
    update();
}

void Pic::update()
{
    if (!(m_irr & 1) || (m_mask & 1) || !m_machine.interrupt_flag())
        return;
    // Several ticks held back collapse into the one request line.
    m_irr &= uint8_t(~1u);
    m_machine.bios().timer_interrupt();
}

uint8_t Pic::io_read8(uint16_t port)
{
    if (port & 1)
        return m_mask;
    return m_read_isr ? 0 : m_irr; // the BIOS handler acknowledges at once: nothing in service
}

void Pic::io_write8(uint16_t port, uint8_t value)
{
    if (port & 1) {
        if (m_init_step > 0) {
            // ICW2 (vector base), ICW3 (cascade), ICW4: accepted; the wiring stays as the BIOS set it.
            if (--m_init_step == 0)
                m_mask = 0;
            return;
        }
        m_mask = value;
        update();
        return;
    }
    if (value & 0x10) { // ICW1: ICW2 follows, ICW3 unless single (bit 1), ICW4 if bit 0
        m_init_step = 1 + ((value & 0x02) ? 0 : 1) + (value & 0x01);
        m_irr = 0;
        return;
    }
    if ((value & 0x18) == 0x08) { // OCW3: register read select
        if (value & 0x02)
            m_read_isr = value & 0x01;
        return;
    }
    // OCW2: end of interrupt. Our handlers finish their interrupt at once, so
    // nothing is in service; the command is accepted.
}

Pit::Pit(Machine& machine, Nanos start_of_day)
    : m_machine(machine)
    , m_start_of_day(start_of_day)
{
    // The counter holds the ticks that have passed since midnight.
    using u128 = unsigned __int128;
    constexpr u128 ns_per_tick_numerator = u128(divisor) * 1'000'000'000ull;
    m_next_index = uint64_t(u128(start_of_day) * input_hz / ns_per_tick_numerator) + 1;
    m_initial_ticks = uint32_t((u128(start_of_day) * input_hz + ns_per_tick_numerator - 1) / ns_per_tick_numerator);
    schedule_next();
}

Pit::~Pit()
{
    if (m_event)
        m_machine.clock().cancel(m_event);
}

void Pit::schedule_next()
{
    using u128 = unsigned __int128;
    u128 scaled = u128(m_next_index) * divisor * 1'000'000'000ull;
    Nanos since_midnight = Nanos((scaled + input_hz - 1) / input_hz);
    m_event = m_machine.clock().schedule(since_midnight - m_start_of_day, [this] {
        m_event = 0;
        ++m_next_index;
        schedule_next();
        m_machine.pic().request(0);
    });
}

} // namespace pc
