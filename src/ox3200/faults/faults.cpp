/*
 * Turns one fault text into broken hardware: the text is parsed against this card's registers and
 * memory, its site is compared with those already taken, and a visitor passes the typed fault to
 * the unit concerned. Text and site are stored together, and only once the unit has accepted the
 * fault, so a refusal leaves both lists unchanged and their entries paired.
 */
#include "ox3200/faults/faults.h"

#include "ox3200/card.h"
#include "ox3200/chip/accelerator.h"
#include "ox3200/chip/clock_dac.h"
#include "ox3200/chip/crc_unit.h"
#include "ox3200/chip/display_list.h"
#include "ox3200/chip/sprite.h"
#include "ox3200/vga/cpu_window.h"
#include "ox3200/vga/dac.h"
#include "ox3200/vga/display_timing.h"
#include "ox3200/vga/graphics_controller.h"
#include "ox3200/vga/video_memory.h"

namespace ox3200 {

Faults::Faults(Card& card)
    : m_card(card)
{
}

std::string Faults::add(std::string const& fault)
{
    // Both notices go out before parsing, so a rejected text raises them too.
    m_card.picture_changed();
    m_card.window().changed();
    auto parsed = parse_fault(fault, fault_board(m_card));
    if (!parsed)
        return parsed.error();
    auto installed = install(*parsed, fault);
    return installed ? std::string() : installed.error();
}

ErrorOr<void> Faults::install(Fault const& fault, std::string const& text)
{
    // One bit has one stuck level, one unit one instance of a fault: a
    // second fault on the same site would silently replace the first.
    std::string const site = fault_site(fault);
    // "reg:CRTC_13.bit2=0" and "reg:CRTC_13.bit2=1" share the site "reg:CRTC_13.bit2=", so
    // whichever comes second is refused and the message quotes the first from m_active. A site
    // ending in "=" had its level cut off, which selects the wording about a bit.
    for (size_t i = 0; i < m_sites.size(); ++i)
        if (m_sites[i] == site)
            return Error { "fault '" + text + "': '" + m_active[i] + "' is already given for the same "
                + (site.ends_with("=") ? "bit (two faults on the same bit)" : "hardware (a fault given twice)") };

    // Each class to the unit it breaks; a unit may refuse a second fault on
    // an element that holds one.
    struct Installer {
        Card& card;
        ErrorOr<void> operator()(RegisterBitFault const& f) const
        {
            // The lookup result is used unchecked; it relies on parse_fault having matched the
            // name against this card.
            auto [file, slot] = card.find_register(f.name);
            file->stick_bit(slot, f.bit, f.level);
            return {};
        }
        ErrorOr<void> operator()(MemoryBitFault const& f) const
        {
            card.vram().stick_bit(f.address, f.bit, f.level);
            return {};
        }
        ErrorOr<void> operator()(MemoryBankFault const& f) const
        {
            card.vram().lose_bank(f.bank);
            return {};
        }
        // The only branch that hands back the unit's own verdict; the others report success
        // whatever the unit does.
        ErrorOr<void> operator()(DataPathFault const& f) const { return card.gc().add_fault(f); }
        ErrorOr<void> operator()(DisplayFault const&) const
        {
            card.timing().stop(card.now());
            return {};
        }
        ErrorOr<void> operator()(SpriteFault const& f) const
        {
            card.sprite().add_fault(f);
            return {};
        }
        ErrorOr<void> operator()(AccelFault const& f) const
        {
            card.accelerator().add_fault(f);
            return {};
        }
        ErrorOr<void> operator()(DisplayListFault const& f) const
        {
            card.display_list().add_fault(f);
            return {};
        }
        ErrorOr<void> operator()(CrcFault const& f) const
        {
            card.crc().add_fault(f);
            return {};
        }
        ErrorOr<void> operator()(DacFault const& f) const
        {
            card.dac().add_fault(f);
            return {};
        }
        ErrorOr<void> operator()(ClockFault const& f) const
        {
            card.clock_dac().add_fault(f);
            return {};
        }
    };
    ErrorOr<void> done = std::visit(Installer { m_card }, fault);
    if (!done)
        return Error { "fault '" + text + "': " + done.error() };
    m_active.push_back(text);
    m_sites.push_back(site);
    return {};
}

} // namespace ox3200
