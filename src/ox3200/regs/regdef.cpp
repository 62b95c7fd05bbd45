/*
 * Keeps a unit's registers as slots, one per table row, with a map from byte address to slot so
 * that single-byte accesses reach wider registers. Stuck bits live in masks apart from the held
 * values and come in on reads, so a reset leaves them in place.
 */
#include "ox3200/regs/regdef.h"

namespace ox3200 {

RegFile::RegFile(std::span<RegDef const> defs)
    : m_defs(defs)
    , m_values(defs.size())
    , m_stuck_mask(defs.size())
    , m_stuck_value(defs.size())
{
    uint32_t top = 0;
    // A 32-bit register at index 8 gives 12, one past its last byte.
    for (auto const& d : defs)
        top = std::max<uint32_t>(top, uint32_t(d.index) + d.width / 8u);
    m_byte_slot.assign(top + 1, int16_t(-1));
    for (size_t s = 0; s < defs.size(); ++s) {
        for (unsigned b = 0; b < std::max(1u, unsigned(defs[s].width) / 8u); ++b) {
            auto& cell = m_byte_slot[defs[s].index + b];
            // Where registers overlap, the earlier table row keeps the byte.
            if (cell < 0)
                cell = int16_t(s);
        }
    }
    reset();
}

int RegFile::slot_of(uint16_t index) const
{
    if (index >= m_byte_slot.size())
        return -1;
    int s = m_byte_slot[index];
    // An address inside a wide register but past its first byte gives -1.
    return (s >= 0 && m_defs[size_t(s)].index == index) ? s : -1;
}

int RegFile::slot_named(std::string_view name) const
{
    for (size_t s = 0; s < m_defs.size(); ++s)
        if (name == m_defs[s].name)
            return int(s);
    return -1;
}

bool RegFile::read_byte(uint16_t addr, uint8_t& out) const
{
    if (addr >= m_byte_slot.size() || m_byte_slot[addr] < 0)
        return false;
    int s = m_byte_slot[addr];
    unsigned lane = addr - m_defs[size_t(s)].index;
    out = uint8_t(read(s) >> (8 * lane));
    return true;
}

int RegFile::write_byte(uint16_t addr, uint8_t v)
{
    if (addr >= m_byte_slot.size() || m_byte_slot[addr] < 0)
        return -1;
    int s = m_byte_slot[addr];
    unsigned lane = addr - m_defs[size_t(s)].index;
    uint32_t lane_mask = 0xFFu << (8 * lane);
    // Merges into the held value, not read(), so stuck bits never get stored through the
    // neighbouring lanes. Byte address 10 of a register at 8 is lane 2, bits 23..16.
    uint32_t merged = (m_values[size_t(s)] & ~lane_mask) | (uint32_t(v) << (8 * lane));
    write(s, merged);
    return s;
}

void RegFile::reset()
{
    for (size_t s = 0; s < m_defs.size(); ++s)
        m_values[s] = m_defs[s].reset & width_mask(int(s));
}

void RegFile::stick_bit(int slot, unsigned bit, bool level)
{
    auto s = size_t(slot);
    m_stuck_mask[s] |= 1u << bit;
    if (level)
        m_stuck_value[s] |= 1u << bit;
    else
        m_stuck_value[s] &= ~(1u << bit);
}

void RegFile::clear_faults()
{
    std::fill(m_stuck_mask.begin(), m_stuck_mask.end(), 0u);
    std::fill(m_stuck_value.begin(), m_stuck_value.end(), 0u);
}

} // namespace ox3200
