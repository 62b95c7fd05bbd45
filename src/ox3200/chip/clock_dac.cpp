/*
 * Serves an indexed data port whose read and write indexes are held in configuration space, and
 * turns the stored PLL words into a dot clock. Each data access looks up the current index in
 * m_slot to find the register, and 16-bit registers move one byte per access, tracked by separate
 * read and write lanes. Writes notify the card of picture or geometry changes, while
 * pixel_clock_hz reads the words through pll_word, where the fault masks apply.
 */
#include "ox3200/chip/clock_dac.h"

#include "ox3200/card.h"
#include "ox3200/regs/fields.h"
#include "ox3200/chip/config_space.h"
#include "ox3200/chip/crc_unit.h"

namespace ox3200 {

namespace {

constexpr uint8_t k_crc_value = 0x08;
constexpr uint8_t k_crc_control = 0x0E;

// Every index must stay below 16, since the constructor uses it to subscript m_slot. Indexes 0x0A
// to 0x0C have no entry, so their slot stays -1: reads give 0 and writes are dropped.
constexpr RegDef k_clock_defs[] = {
    { "CLK0_PLL0", 0x00, 16, 0x7F7F, 0x477D },
    { "CLK0_PLL1", 0x01, 16, 0x7F7F, 0x445D },
    { "CLK0_PLL2", 0x02, 16, 0x7F7F, 0x4356 },
    { "CLK0_PLL3", 0x03, 16, 0x7F7F, 0x2A77 },
    { "CLK0_PLL4", 0x04, 16, 0x7F7F, 0x2979 },
    { "CLK0_PLL5", 0x05, 16, 0x7F7F, 0x2230 },
    { "CLK0_PLL6", 0x06, 16, 0x7F7F, 0x2B74 },
    { "CLK0_PLL7", 0x07, 16, 0x7F7F, 0x2971 },
    { "CLKDAC_CRC_VALUE", 0x08, 16, 0x0000, 0x0000 },
    { "CLKDAC_SPRITE_CLR", 0x09, 16, 0x3F3F, 0x0000 },
    { "CLKDAC_COMMAND", 0x0D, 8, 0x10, 0x00 },
    { "CLKDAC_CRC_CTRL", 0x0E, 8, 0x0F, 0x00 },
    { "CLKDAC_ID", 0x0F, 8, 0x00, 0x84 },
};

constexpr double k_reference_hz = 14'318'180.0;

} // namespace

ClockDac::ClockDac(Card& card)
    : m_card(card)
    , m_regs(k_clock_defs)
{
    // Indexes, not byte addresses: a 16-bit register takes one index.
    for (int& s : m_slot)
        s = -1;
    for (size_t s = 0; s < m_regs.size(); ++s)
        m_slot[m_regs.defs()[s].index] = int(s);
    m_crc_ctrl_slot = m_slot[k_crc_control];
    m_crc_value_slot = m_slot[k_crc_value];
}

void ClockDac::reset()
{
    m_regs.reset();
    m_read_lane = 0;
    m_write_lane = 0;
    m_read_latch = 0;
}

RegFile& ClockDac::regs() { return m_regs; }

uint8_t ClockDac::read_index_port() const { return m_card.config_space().value(0x67); }

uint8_t ClockDac::write_index_port() const { return m_card.config_space().value(0x68); }

// The index registers themselves live in configuration space (CLKDAC_RD_INDEX,
// CLKDAC_WR_INDEX); writing one restarts the byte sequence of the data port.
void ClockDac::write_read_index(uint8_t)
{
    m_read_lane = 0;
    m_write_lane = 0;
}

void ClockDac::write_write_index(uint8_t)
{
    m_read_lane = 0;
    m_write_lane = 0;
}

uint8_t ClockDac::read_data()
{
    int slot = m_slot[read_index_port() & 0x0F];
    if (slot < 0)
        return 0x00;
    // The refresh also runs on the high-byte read, but that byte comes from the latch, so both
    // halves belong to one CRC value.
    if (slot == m_crc_value_slot)
        m_regs.set(slot, m_card.crc().value());
    if (m_regs.defs()[size_t(slot)].width == 8)
        return uint8_t(m_regs.read(slot));
    if (m_read_lane == 0) {
        m_read_latch = uint16_t(m_regs.read(slot));
        m_read_lane = 1;
        return uint8_t(m_read_latch);
    }
    m_read_lane = 0;
    return uint8_t(m_read_latch >> 8);
}

void ClockDac::write_data(uint8_t value)
{
    int slot = m_slot[write_index_port() & 0x0F];
    if (slot < 0)
        return;
    if (slot != m_crc_ctrl_slot) // the CRC unit's control does not reach the picture
        m_card.picture_changed();
    if (m_regs.defs()[size_t(slot)].width == 8) {
        uint8_t old = uint8_t(m_regs.value(slot));
        m_regs.write(slot, value);
        if (slot == m_crc_ctrl_slot)
            m_card.crc().control_written(old, uint8_t(m_regs.value(slot)));
        return;
    }
    // Each byte write keeps the other half: 0x477D becomes 0x4756 after writing 0x56, then 0x4356
    // after 0x43. The intermediate word is already live for pll_word.
    uint32_t held = m_regs.value(slot);
    if (m_write_lane == 0) {
        m_regs.write(slot, (held & 0xFF00) | value);
        m_write_lane = 1;
    } else {
        m_regs.write(slot, (held & 0x00FF) | (uint32_t(value) << 8));
        m_write_lane = 0;
    }
    if (m_regs.defs()[size_t(slot)].index <= 0x07)
        m_card.geometry_changed(); // a PLL word: the dot clock may have moved
}

uint16_t ClockDac::pll_word(unsigned n) const
{
    n &= 7;
    return uint16_t((m_regs.value(m_slot[n]) & m_pll_and[n]) | m_pll_or[n]);
}

void ClockDac::add_fault(ClockFault const& fault)
{
    unsigned const n = fault.pll;
    uint16_t const m = uint16_t(1u << fault.bit);
    // A bit stuck high is set in both masks, one stuck low is cleared in both, so the latest fault
    // on a bit wins. reset() leaves the masks alone, and data port reads still show the held word.
    m_pll_or[n] = fault.level ? uint16_t(m_pll_or[n] | m) : uint16_t(m_pll_or[n] & ~m);
    m_pll_and[n] = fault.level ? uint16_t(m_pll_and[n] | m) : uint16_t(m_pll_and[n] & ~m);
    m_card.geometry_changed();
}

uint8_t ClockDac::sprite_colour(unsigned n) const { return uint8_t(m_regs.value(m_slot[0x09]) >> (8 * (n & 1))); }

uint8_t ClockDac::crc_control() const { return uint8_t(m_regs.value(m_crc_ctrl_slot)); }

double ClockDac::pixel_clock_hz(unsigned clock_index) const
{
    clock_index &= 0x0F;
    if (clock_index == 0)
        return 25'175'000.0;
    if (clock_index == 1)
        return 28'322'000.0;
    // Indexes 2 to 9 select PLL words 0 to 7; 10 to 15 share word 7.
    unsigned pll = clock_index <= 9 ? clock_index - 2 : 7;
    uint16_t w = pll_word(pll);
    // For 0x477D, m is 125, n is 7 and p is 2, giving 14.31818 MHz * 127 / (9 * 4), about 50.5
    // MHz. The added 2 keeps the divisor above zero.
    unsigned m = bits(w, 6, 0);
    unsigned n = bits(w, 12, 8);
    unsigned p = bits(w, 14, 13);
    return k_reference_hz * double(m + 2) / (double(n + 2) * double(1u << p));
}

} // namespace ox3200
