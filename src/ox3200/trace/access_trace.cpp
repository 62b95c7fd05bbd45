/*
 * Puts itself in the card's place in the machine's port, memory and INT 10h maps, passes each
 * access on to the card or BIOS, and writes a text line for those the chosen classes select.
 * attach() keeps what detach() needs to restore the maps, and m_machine is non-null only between
 * the two. Reads are forwarded before they are logged, since the line needs their value; writes
 * are logged first, so the line describes the card as the write found it.
 */
#include "ox3200/trace/access_trace.h"

#include "ox3200/card.h"

#include <cstdio>
#include <ostream>

namespace ox3200 {

namespace {

// The range runs from 3B0h up to and including 3DFh, covering the mono and the colour port
// addresses.
constexpr uint16_t k_ports_first = 0x3B0;
constexpr uint32_t k_ports_count = 0x30;

struct NamedClass {
    std::string_view name;
    unsigned bits;
};
constexpr NamedClass k_classes[] = {
    { "unclaimed", trace_unclaimed },
    { "ports", trace_ports },
    { "mmio", trace_mmio },
    { "int10", trace_int10 },
};

// digits is a minimum width: hex(0x4F, 4) gives "004F", while a larger value keeps its extra
// digits.
std::string hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

} // namespace

// Names combine by OR, so "ports,mmio" gives 02h | 04h = 06h and a repeated name changes nothing.
// An empty list or a trailing comma leaves an empty name, which is an error.
pc::ErrorOr<unsigned> parse_trace_classes(std::string_view list)
{
    unsigned classes = 0;
    while (true) {
        auto comma = list.find(',');
        auto name = list.substr(0, comma);
        unsigned bits = 0;
        if (name == "all")
            bits = trace_unclaimed | trace_ports | trace_mmio | trace_int10;
        for (auto const& c : k_classes)
            if (c.name == name)
                bits = c.bits;
        // Zero can stand for an unknown name because each class has a bit of its own.
        if (bits == 0)
            return pc::Error { "no trace class '" + std::string(name) + "' (" + trace_class_names() + " or all)" };
        classes |= bits;
        if (comma == std::string_view::npos)
            return classes;
        list.remove_prefix(comma + 1);
    }
}

std::string trace_class_names()
{
    std::string names;
    for (auto const& c : k_classes)
        names += (names.empty() ? "" : ", ") + std::string(c.name);
    return names;
}

AccessTrace::AccessTrace(Card& card, unsigned classes, std::ostream& out)
    : m_card(card)
    , m_classes(classes)
    , m_out(out)
{
}

AccessTrace::~AccessTrace() { detach(); }

void AccessTrace::attach()
{
    // A second attach would take the trace itself for the BIOS handler and make interrupt() call
    // itself without end.
    if (m_machine || !m_card.attached())
        return;
    m_machine = &m_card.machine();
    m_config_base = m_card.config_window_base();
    // The card's own shortcut for plain video memory stays the machine's:
    // those accesses are neither odd nor of a class the trace logs.
    direct_access = m_card.direct_access;
    m_machine->map_ports(k_ports_first, k_ports_count, this);
    m_machine->map_ports(m_config_base, 0x100, this);
    m_machine->map_memory(k_window_first, k_window_size, this);
    // The handler has to be fetched before the hook replaces it, as interrupt() forwards to it and
    // detach() puts it back.
    m_bios = m_machine->interrupt_handler(0x10);
    m_machine->hook_interrupt(0x10, this);
}

void AccessTrace::detach()
{
    // The destructor also comes through here, so detaching twice or without an attach must do
    // nothing.
    if (!m_machine)
        return;
    m_machine->map_ports(k_ports_first, k_ports_count, &m_card);
    m_machine->map_ports(m_config_base, 0x100, &m_card.config_window());
    m_machine->map_memory(k_window_first, k_window_size, &m_card);
    m_machine->hook_interrupt(0x10, m_bios);
    m_machine = nullptr;
    m_out.flush();
}

pc::PortDevice* AccessTrace::port_device(uint16_t port) const
{
    // The configuration window spans 256 ports, so the high byte of the port alone tells it from
    // the card's other ports.
    if ((port & 0xFF00) == m_config_base)
        return &m_card.config_window();
    return &m_card;
}

void AccessTrace::line(char const* cls, std::string const& text)
{
    m_out << m_card.now() << ' ' << cls << ' ' << text << '\n';
}

// "in 3D5 = 4F  CRTC data": a port, its value and what it is.
void AccessTrace::port_access(char const* direction, uint16_t port, uint8_t value)
{
    auto access = *direction == 'i' ? Card::Access::Read : Card::Access::Write;
    // An access nothing answers counts as unclaimed only if that class was chosen; with ports
    // alone chosen it is logged as a plain port access. With both chosen it still gives one line,
    // under "unclaimed".
    bool const unclaimed = (m_classes & trace_unclaimed) && !m_card.answers(port, access);
    if (!unclaimed && !(m_classes & trace_ports))
        return;
    std::string text = std::string(direction) + ' ' + hex(port, 4) + " = " + hex(value, 2);
    if (char const* name = m_card.port_name(port)) {
        text += std::string("  ") + name;
        // A port of the card that is not the card's for this access: why.
        auto other = access == Card::Access::Read ? Card::Access::Write : Card::Access::Read;
        // Tested before the address ranges, so a port that works in the other direction is
        // explained by direction and not by mono or colour addressing.
        if (unclaimed && m_card.decodes(port, other))
            text += access == Card::Access::Read ? " (write-only)" : " (read-only)";
        else if (unclaimed && (port & 0xFFF0) == 0x3B0)
            text += " (decoded with mono addressing)";
        else if (unclaimed && (port & 0xFFF0) == 0x3D0)
            text += " (decoded with colour addressing)";
    }
    line(unclaimed ? "unclaimed" : "ports", text);
}

// "rd BFF36 = 00  ACL_ACCEL_STATUS": the register block by name, and any
// window address that nothing answers.
void AccessTrace::memory_access(char const* direction, uint32_t linear, uint8_t value)
{
    Card::MemoryClaim const claim = m_card.memory_claim(linear);
    bool const unclaimed = (m_classes & trace_unclaimed) && !claim.answered;
    bool const mmio = (m_classes & trace_mmio) && claim.register_block;
    if (!unclaimed && !mmio)
        return;
    std::string text = std::string(direction) + ' ' + hex(linear, 5) + " = " + hex(value, 2);
    if (claim.register_name)
        text += std::string("  ") + claim.register_name;
    else if (claim.register_block)
        text += "  (reserved in the register block)";
    line(unclaimed ? "unclaimed" : "mmio", text);
}

uint8_t AccessTrace::io_read8(uint16_t port)
{
    uint8_t v = port_device(port)->io_read8(port);
    port_access("in", port, v);
    return v;
}

void AccessTrace::io_write8(uint16_t port, uint8_t value)
{
    // Logged before forwarding because a register write can change which ports the card answers.
    port_access("out", port, value);
    port_device(port)->io_write8(port, value);
}

pc::Nanos AccessTrace::io_stable_until(uint16_t port) { return port_device(port)->io_stable_until(port); }

uint8_t AccessTrace::mem_read8(uint32_t linear)
{
    uint8_t v = m_card.mem_read8(linear);
    memory_access("rd", linear, v);
    return v;
}

void AccessTrace::mem_write8(uint32_t linear, uint8_t value)
{
    memory_access("wr", linear, value);
    m_card.mem_write8(linear, value);
}

pc::Nanos AccessTrace::mem_stable_until(uint32_t linear) { return m_card.mem_stable_until(linear); }

void AccessTrace::interrupt(uint8_t vector, dos::REGS& regs)
{
    // Captures regs by reference, so the second use shows the values the BIOS left there.
    auto registers = [&regs] {
        return "AX=" + hex(regs.x.ax, 4) + " BX=" + hex(regs.x.bx, 4) + " CX=" + hex(regs.x.cx, 4)
            + " DX=" + hex(regs.x.dx, 4);
    };
    if (m_classes & trace_int10)
        line("int10", "call " + registers());
    m_bios->interrupt(vector, regs);
    if (m_classes & trace_int10)
        line("int10", "back " + registers());
}

} // namespace ox3200
