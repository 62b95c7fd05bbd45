/*
 * Holds the palette twice: as the program wrote it, which read-back uses, and as the display sees
 * it with the stuck bits forced. A write collects three components before its entry changes, and
 * update_output then rebuilds that entry's output. Reads and writes keep separate indexes and
 * steps, so an unfinished triple of one does not disturb the other.
 */
#include "ox3200/vga/dac.h"

namespace ox3200 {

namespace {

constexpr RegDef k_dac_defs[] = {
    { "LUT_PIX_MASK", 0x00, 8, 0xFF, 0xFF },
    { "LUT_WRITE_ADD", 0x01, 8, 0xFF, 0x00 },
};

} // namespace

Dac::Dac(Card& card)
    : m_card(card)
    , m_regs(k_dac_defs)
    , m_mask_slot(m_regs.slot_named("LUT_PIX_MASK"))
    , m_write_slot(m_regs.slot_named("LUT_WRITE_ADD"))
{
    (void)m_card;
}

void Dac::reset()
{
    m_regs.reset();
    m_entries = {};
    m_output = {};
    // The faults outlast a reset, so their bits are forced again on the cleared output.
    for (auto const& s : m_stuck)
        update_output(s.entry);
    m_pending = {};
    m_write_step = 0;
    m_read_index = 0;
    m_read_step = 0;
    m_reading = false;
}

uint8_t Dac::read_pixel_mask() const { return uint8_t(m_regs.read(m_mask_slot)); }

void Dac::write_pixel_mask(uint8_t value) { m_regs.write(m_mask_slot, value); }

void Dac::write_read_index(uint8_t value)
{
    m_read_index = value;
    m_read_step = 0;
    m_reading = true;
}

uint8_t Dac::read_write_index() const { return uint8_t(m_regs.read(m_write_slot)); }

void Dac::write_write_index(uint8_t value)
{
    m_regs.write(m_write_slot, value);
    m_write_step = 0;
    m_reading = false;
}

uint8_t Dac::read_data()
{
    uint8_t v = m_entries[unsigned(m_read_index) * 3 + m_read_step];
    if (++m_read_step == 3) {
        m_read_step = 0;
        // Eight bits wide, so it wraps from 255 to 0.
        ++m_read_index;
    }
    return v;
}

void Dac::write_data(uint8_t value)
{
    m_pending[m_write_step] = value & 0x3F;
    if (++m_write_step < 3)
        return;
    m_write_step = 0;
    unsigned index = m_regs.value(m_write_slot) & 0xFF;
    for (unsigned c = 0; c < 3; ++c)
        m_entries[index * 3 + c] = m_pending[c];
    update_output(index);
    // The next triple needs no new index; after entry 255 it goes to entry 0.
    m_regs.set(m_write_slot, (index + 1) & 0xFF);
}

void Dac::update_output(unsigned entry)
{
    // Starts again from the written value, so the faults below act on a fresh copy.
    for (unsigned c = 0; c < 3; ++c)
        m_output[entry * 3 + c] = m_entries[entry * 3 + c];
    for (auto const& s : m_stuck) {
        if (s.entry != entry)
            continue;
        // Bits 0-5 blue (component 2), 6-11 green (1), 12-17 red (0).
        unsigned c = 2 - s.bit / 6;
        // Bit 13, for instance, gives component 0 (red) and mask 0x02.
        uint8_t m = uint8_t(1u << (s.bit % 6));
        m_output[entry * 3 + c] = s.level ? uint8_t(m_output[entry * 3 + c] | m)
                                          : uint8_t(m_output[entry * 3 + c] & ~m);
    }
}

void Dac::add_fault(DacFault const& fault)
{
    m_stuck.push_back({ fault.entry, fault.bit, fault.level });
    update_output(fault.entry);
}

} // namespace ox3200
