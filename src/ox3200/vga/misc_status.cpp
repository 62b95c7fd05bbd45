#include "ox3200/vga/misc_status.h"

#include "ox3200/vga/attribute_controller.h"
#include "ox3200/card.h"
#include "ox3200/vga/cpu_window.h"
#include "ox3200/vga/display_timing.h"
#include "ox3200/vga/crtc.h"
#include "ox3200/chip/extensions.h"

namespace ox3200 {

namespace {

constexpr RegDef k_misc_defs[] = {
    { "MISC_OUT", 0x00, 8, 0xFF, 0x03 },
    { "FEATURE_CTRL", 0x01, 8, 0x0B, 0x00 }, // bits 0-1 FC0/FC1, bit 3 vertical sync select
};

// Board straps shown in the status registers while the mode port holds A0h.
constexpr uint8_t k_local_bus = 0x04;   // input status 1 bit 2: a local-bus board (PCI or VL)
constexpr uint8_t k_memory_dram = 0x00; // input status 0 bits 0-1
constexpr uint8_t k_memory_mdram = 0x03;
// 3CAh bit 5, at any time: 1 on a VL-bus board, 0 on PCI.
constexpr uint8_t k_vl_bus = 0x20;

} // namespace

MiscStatus::MiscStatus(Card& card)
    : m_card(card)
    , m_regs(k_misc_defs)
    , m_misc_slot(m_regs.slot_named("MISC_OUT"))
    , m_feature_slot(m_regs.slot_named("FEATURE_CTRL"))
    , m_misc(uint8_t(m_regs.value(m_misc_slot)))
{
}

void MiscStatus::reset()
{
    m_regs.reset();
    m_misc = uint8_t(m_regs.value(m_misc_slot));
    m_card.window().changed();
}

uint8_t MiscStatus::read_misc() const { return uint8_t(m_regs.read(m_misc_slot)); }

void MiscStatus::write_misc(uint8_t value)
{
    uint8_t old = m_misc;
    m_regs.write(m_misc_slot, value);
    m_misc = uint8_t(m_regs.value(m_misc_slot));
    if ((old ^ m_misc) & 0x02)
        m_card.window().changed();
    if ((old ^ m_misc) & 0x0C)
        m_card.geometry_changed();
}

uint8_t MiscStatus::read_feature() const
{
    uint8_t bus = m_card.config().bus == Bus::Vl ? k_vl_bus : 0x00;
    return uint8_t(m_regs.read(m_feature_slot) | bus);
}

void MiscStatus::write_feature(uint8_t value) { m_regs.write(m_feature_slot, value); }

uint8_t MiscStatus::read_input_status0() const
{
    auto const& config = m_card.config();
    uint8_t v = 0;
    // One configuration switch per clock select: clock select c reads switch 3 - c,
    // so a program stepping the selects 3, 2, 1, 0 collects the switches in order.
    if ((config.switch_sense >> (3 - clock_select())) & 1)
        v |= 0x10;
    v |= uint8_t((config.feature_bits & 0x03) << 5);
    auto const& crtc = m_card.crtc();
    if (crtc.interrupt_armed() && m_card.attached()) {
        pc::Nanos now = m_card.now();
        if (m_card.timing().next_retrace_start(crtc.interrupt_armed_since()) <= now)
            v |= 0x80;
    }
    if (m_card.extensions().sense_enabled())
        v |= config.memory_type == MemoryType::Mdram ? k_memory_mdram : k_memory_dram;
    return v;
}

uint8_t MiscStatus::read_input_status1()
{
    m_card.atc().reset_flip_flop();
    uint8_t v = m_card.timing().status_bits(m_card.now());
    if (m_card.extensions().sense_enabled())
        v |= k_local_bus;
    return v;
}

} // namespace ox3200
