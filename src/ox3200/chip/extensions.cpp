#include "ox3200/chip/extensions.h"

#include "ox3200/card.h"
#include "ox3200/regs/fields.h"
#include "ox3200/vga/cpu_window.h"

namespace ox3200 {

namespace {

constexpr RegDef k_ext_defs[] = {
    { "KEY_CTRL", 0x00, 8, 0xA0, 0x00 },    // mode port 3D8h/3B8h: reads back bits 7 and 5
    { "GDC_SEGSEL1", 0x01, 8, 0xFF, 0x00 }, // 3CDh: read bank low (7-4), write bank low (3-0)
    { "GDC_SEGSEL2", 0x02, 8, 0xFF, 0x00 }, // 3CBh: read bank high (5-4), write bank high (1-0)
    { "ATT_MODE", 0x03, 8, 0xFF, 0x00 },    // 3DEh: AT&T compatibility mode
};

} // namespace

Extensions::Extensions(Card& card)
    : m_card(card)
    , m_regs(k_ext_defs)
    , m_key_slot(m_regs.slot_named("KEY_CTRL"))
    , m_segsel1_slot(m_regs.slot_named("GDC_SEGSEL1"))
    , m_segsel2_slot(m_regs.slot_named("GDC_SEGSEL2"))
    , m_att_slot(m_regs.slot_named("ATT_MODE"))
{
}

void Extensions::reset()
{
    m_regs.reset();
    m_compatibility = 0;
    m_unlocked = false;
    decode_banks();
}

// Any write to the compatibility register drops the key; its bit 0 arms the
// mode port, where A0h then opens the key and any other value closes it.
void Extensions::write_compatibility(uint8_t value)
{
    m_compatibility = value;
    m_unlocked = false;
}

uint8_t Extensions::read_mode_port() const { return uint8_t(m_regs.read(m_key_slot)); }

void Extensions::write_mode_port(uint8_t value)
{
    m_regs.write(m_key_slot, value);
    m_unlocked = (value & 0xA0) == 0xA0 && (m_compatibility & 0x01);
}

uint8_t Extensions::read_segsel1() const { return uint8_t(m_regs.read(m_segsel1_slot)); }

void Extensions::write_segsel1(uint8_t value)
{
    m_regs.write(m_segsel1_slot, value);
    decode_banks();
}

uint8_t Extensions::read_segsel2() const { return uint8_t(m_regs.read(m_segsel2_slot)); }

void Extensions::write_segsel2(uint8_t value)
{
    m_regs.write(m_segsel2_slot, value);
    decode_banks();
}

uint8_t Extensions::read_att_mode() const { return uint8_t(m_regs.read(m_att_slot)); }

void Extensions::write_att_mode(uint8_t value) { m_regs.write(m_att_slot, value); }

void Extensions::decode_banks()
{
    m_card.window().changed();
    uint32_t low = m_regs.value(m_segsel1_slot);
    uint32_t high = m_regs.value(m_segsel2_slot);
    m_write_bank = bits(high, 1, 0) << 4 | bits(low, 3, 0);
    m_read_bank = bits(high, 5, 4) << 4 | bits(low, 7, 4);
}

} // namespace ox3200
