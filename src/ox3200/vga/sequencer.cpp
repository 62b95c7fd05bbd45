#include "ox3200/vga/sequencer.h"

#include "ox3200/card.h"
#include "ox3200/vga/cpu_window.h"
#include "ox3200/vga/display_timing.h"
#include "ox3200/chip/extensions.h"

namespace ox3200 {

namespace {

constexpr uint16_t k_index_register = 0x10;

// Reset values are those of the 80x25 colour text mode.
constexpr RegDef k_defs[] = {
    { "TS_0", 0x00, 8, 0x03, 0x03 },
    { "TS_1", 0x01, 8, 0x3F, 0x00 },
    { "TS_2", 0x02, 8, 0x0F, 0x03 },
    { "TS_3", 0x03, 8, 0x3F, 0x00 },
    { "TS_4", 0x04, 8, 0x0E, 0x02 },
    { "TS_6", 0x06, 8, 0x06, 0x00, Key::ReadsAndWrites },
    { "TS_INDEX", k_index_register, 8, 0x07, 0x00 },
};

} // namespace

Sequencer::Sequencer(Card& card)
    : m_card(card)
    , m_regs(k_defs)
    , m_slots(m_regs)
    , m_index_slot(m_regs.slot_of(k_index_register))
{
    decode();
}

void Sequencer::reset()
{
    m_regs.reset();
    decode();
}

uint8_t Sequencer::read_index() const { return uint8_t(m_regs.read(m_index_slot)); }

void Sequencer::write_index(uint8_t value) { m_regs.write(m_index_slot, value); }

uint8_t Sequencer::read_data() const
{
    unsigned index = m_regs.value(m_index_slot);
    int slot = m_slots[index];
    if (slot < 0)
        return 0x00;
    if (m_regs.read_keyed(slot) && !m_card.extensions().unlocked())
        return 0x00;
    return uint8_t(m_regs.read(slot));
}

void Sequencer::write_data(uint8_t value)
{
    unsigned index = m_regs.value(m_index_slot);
    int slot = m_slots[index];
    if (slot < 0)
        return;
    if (m_regs.write_keyed(slot) && !m_card.extensions().unlocked())
        return;
    uint8_t old = uint8_t(m_regs.value(slot));
    m_regs.write(slot, value);
    decode();
    // The clocking mode sets the character width and the dot clock divider.
    if (index == 1 && ((old ^ m_regs.value(slot)) & 0x09))
        m_card.timing().invalidate();
}

uint8_t Sequencer::value(unsigned index) const
{
    int slot = m_slots[index];
    return slot < 0 ? 0 : uint8_t(m_regs.value(slot));
}

void Sequencer::decode()
{
    m_card.window().changed();
    m_map_mask = value(2) & 0x0F;
    m_memory_mode = value(4);
}

} // namespace ox3200
