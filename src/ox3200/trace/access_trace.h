// A trace of the odd and the chosen accesses of a run, on request: accesses
// that no unit of the card claims, and by class the card's ports, its
// memory-mapped registers and the calls of its video BIOS, one line each,
// stamped with virtual time. The trace stands between the machine and the
// card only while it is attached; a run without one takes the card's own
// paths and costs nothing.
//
// It sees what crosses the bus: the program's accesses and its INT 10h
// calls. The BIOS reaches the card from inside (a ROM's own cycles), and its
// work shows as the call that asked for it.
#pragma once

#include "pc/error_or.h"
#include "pc/machine.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace ox3200 {

class Card;

// The classes of access a trace logs.
enum TraceClass : unsigned {
    trace_unclaimed = 0x01, // what no unit claims: a port or window address nothing answers, a reserved register
    trace_ports = 0x02,     // every access to the card's ports
    trace_mmio = 0x04,      // every access to the register block at B800:7F00
    trace_int10 = 0x08,     // every INT 10h call, its registers on the way in and out
};

// "unclaimed,ports,mmio,int10" (any of them, or "all") into classes.
pc::ErrorOr<unsigned> parse_trace_classes(std::string_view list);
// The class names, for help texts.
std::string trace_class_names();

class AccessTrace final : public pc::PortDevice, public pc::MemoryDevice, public pc::InterruptHandler {
public:
    AccessTrace(Card& card, unsigned classes, std::ostream& out);
    ~AccessTrace() override;
    AccessTrace(AccessTrace const&) = delete;
    AccessTrace& operator=(AccessTrace const&) = delete;

    // Stands between the machine and the attached card (its ports, its
    // memory window, INT 10h), and back out of the way.
    void attach();
    void detach();

    uint8_t io_read8(uint16_t port) override;
    void io_write8(uint16_t port, uint8_t value) override;
    pc::Nanos io_stable_until(uint16_t port) override;
    uint8_t mem_read8(uint32_t linear) override;
    void mem_write8(uint32_t linear, uint8_t value) override;
    pc::Nanos mem_stable_until(uint32_t linear) override;
    void interrupt(uint8_t vector, dos::REGS& regs) override;

private:
    pc::PortDevice* port_device(uint16_t port) const;
    void port_access(char const* direction, uint16_t port, uint8_t value);
    void memory_access(char const* direction, uint32_t linear, uint8_t value);
    void line(char const* cls, std::string const& text);

    Card& m_card;
    unsigned m_classes;
    std::ostream& m_out;
    pc::Machine* m_machine = nullptr;
    uint16_t m_config_base = 0;
    pc::InterruptHandler* m_bios = nullptr;
};

} // namespace ox3200
