#include "ox3200/chip/config_space.h"

#include "ox3200/card.h"
#include "ox3200/vga/cpu_window.h"
#include "ox3200/chip/clock_dac.h"
#include "ox3200/vga/display_timing.h"

namespace ox3200 {

namespace {

constexpr uint8_t k_ddc = 0x4E;
constexpr uint8_t k_ima_control = 0x57;
constexpr uint8_t k_read_index = 0x67;
constexpr uint8_t k_write_index = 0x68;
constexpr uint8_t k_data = 0x69;
constexpr uint8_t k_dl_high = 0x81;

} // namespace

uint8_t ConfigSpace::memory_type_bit(uint32_t memory_kb)
{
    // Boards of 2 MB and more carry the wide memory parts.
    return memory_kb >= 2048 ? 0x04 : 0x00;
}

ConfigSpace::ConfigSpace(Card& card)
    : m_card(card)
    , m_defs { {
          // Standard header. The identifiers, status, class code and interrupt
          // pin are fixed by the board; nothing writes them.
          { "VENDOR_ID", 0x00, 16, 0x0000, card.config().vendor_id },
          { "DEVICE_ID", 0x02, 16, 0x0000, card.config().device_id },
          { "DEVICE_COMMAND", 0x04, 16, 0x0023, 0x0000 },
          { "DEVICE_STATUS", 0x06, 16, 0x0000, 0x0400 },
          // The revision occupies the low byte: byte 08h reads it.
          { "DEVICE_CLASS_CODE", 0x08, 32, 0x0000'0000, 0x0300'0000u | card.config().revision },
          { "BASE_ADDR_0", 0x10, 32, 0xFF00'0000, 0x0000'0000 },
          { "EXP_ROM_ADDR", 0x30, 32, 0xFF00'0000, 0x0000'0000 },
          { "DEVICE_INTR_LINE", 0x3C, 8, 0x0F, 0x00 },
          { "DEVICE_INTR_PIN", 0x3D, 8, 0x00, 0x01 },
          // Chip configuration.
          { "MMU_MAP_CONTROL", 0x40, 8, 0x0F, 0x00 },
          { "SYS_PERF_CONTROL", 0x41, 8, 0xFF, 0x00 },
          { "MCLK_CONTROL", 0x42, 8, 0x83, 0x00 },
          { "RAS/CAS_CONFIG", 0x44, 8, 0x3F, 0x00 },
          // Bit 2 is the memory type strap: read-only.
          { "MEMORY_CONFIG", 0x45, 8, 0x83, memory_type_bit(card.config().memory_kb) },
          { "CRT_DISP_FEAT", 0x46, 8, 0xC3, 0x00 },
          { "TEST_SETUP", 0x47, 8, 0x3F, 0x00 },
          // Bits 0-1 drive the DDC clock and data lines, bits 2-3 read them back.
          { "VESA_DDC_BUS_CTL", 0x4E, 8, 0x33, 0x03 },
          { "CRT_GP_OUTPUT", 0x4F, 8, 0x3F, 0x00 },
          { "IMA_START_ADD_LOW", 0x50, 8, 0xFF, 0x00 },
          { "IMA_START_ADD_MID", 0x51, 8, 0xFF, 0x00 },
          { "IMA_START_ADD_HIGH", 0x52, 8, 0x0F, 0x00 },
          { "IMA_TRANS_LEN_LOW", 0x53, 8, 0xFF, 0x00 },
          { "IMA_TRANS_LEN_HIGH", 0x54, 8, 0x0F, 0x00 },
          { "IMA_ROW_OFF_LOW", 0x55, 8, 0xFF, 0x00 },
          { "IMA_ROW_OFF_HIGH", 0x56, 8, 0x0F, 0x00 },
          { "IMA_CONTROL_PORT", 0x57, 8, 0x3F, 0x00 },
          { "VIDEO_CONTROL_1", 0x58, 8, 0xFF, 0x00 },
          { "VIDEO_CONTROL_2", 0x59, 8, 0xFF, 0x00 },
          { "CHROMA_KEY_COMP_0", 0x5C, 8, 0xFF, 0x00 },
          { "CHROMA_KEY_COMP_1", 0x5D, 8, 0xFF, 0x00 },
          { "CHROMA_KEY_COMP_2", 0x5E, 8, 0xFF, 0x00 },
          { "CLKDAC_PWR_CTRL", 0x66, 8, 0x0F, 0x00 },
          { "CLKDAC_RD_INDEX", 0x67, 8, 0x0F, 0x00 },
          { "CLKDAC_WR_INDEX", 0x68, 8, 0x0F, 0x00 },
          { "DISP_LIST_ADD_MID", 0x80, 8, 0xFF, 0x00 },
          { "DISP_LIST_ADD_HIGH", 0x81, 8, 0x8F, 0x00 },
          { "SPRITE_HOR_PRESET", 0x82, 8, 0x3F, 0x00 },
          { "SPRITE_VERT_PRESET", 0x83, 8, 0x3F, 0x00 },
          { "SPRITE_HOR_POS_LOW", 0x84, 8, 0xFF, 0x00 },
          { "SPRITE_HOR_POS_HIGH", 0x85, 8, 0xFF, 0x00 },
          { "SPRITE_VER_POS_LOW", 0x86, 8, 0xFF, 0x00 },
          { "SPRITE_VER_POS_HIGH", 0x87, 8, 0x0F, 0x00 },
      } }
    , m_regs(m_defs)
    , m_ddc_slot(m_regs.slot_of(k_ddc))
    , m_ima_slot(m_regs.slot_of(k_ima_control))
    , m_dl_high_slot(m_regs.slot_of(k_dl_high))
{
}

void ConfigSpace::reset()
{
    m_regs.reset();
    m_dl_pending = false;
}

RegFile& ConfigSpace::regs() { return m_regs; }

uint8_t ConfigSpace::read(uint8_t offset)
{
    if (offset == k_data)
        return m_card.clock_dac().read_data();
    if (offset == k_dl_high)
        settle_display_list_high();
    uint8_t v = 0;
    if (!m_regs.read_byte(offset, v))
        return 0x00; // unimplemented configuration bytes read as zero
    if (offset == k_ddc) {
        // With no monitor pulling them, the DDC lines read as driven.
        uint8_t const lines = uint8_t((m_regs.read(m_ddc_slot) & 0x03) << 2);
        v = uint8_t((v & ~0x0C) | lines);
    }
    return v;
}

void ConfigSpace::write(uint8_t offset, uint8_t value)
{
    // The clock/DAC's index and data ports: its data writes tell for themselves.
    if (offset != k_data && offset != k_read_index && offset != k_write_index) {
        m_card.picture_changed();
        m_card.window().changed(); // the apertures may take B8000h
    }
    switch (offset) {
    case k_data: m_card.clock_dac().write_data(value); return;
    case k_read_index:
        m_regs.write_byte(offset, value);
        m_card.clock_dac().write_read_index(value);
        return;
    case k_write_index:
        m_regs.write_byte(offset, value);
        m_card.clock_dac().write_write_index(value);
        return;
    case k_ima_control:
        // The image port holds its set-up only while enabled (bit 2); the
        // transfer direction bit 4 needs the port-active bit 3.
        if (!(value & 0x04))
            value = 0x00;
        else if ((value & 0x10) && !(value & 0x08))
            value = uint8_t(value & ~0x10);
        m_regs.write_byte(offset, value);
        return;
    case k_dl_high: {
        // The display-list fetcher runs on the displayed lines and takes a
        // change of bit 7 only when they end (at once during vertical
        // blanking); the address bits take effect at once.
        settle_display_list_high();
        uint32_t held = m_regs.value(m_dl_high_slot);
        bool const level = value & 0x80;
        m_dl_pending = false;
        BeamPosition p = m_card.timing().position(m_card.now());
        if (level != bool(held & 0x80) && p.active_line) {
            m_dl_pending = true;
            m_dl_pending_level = level;
            m_dl_pending_time = m_card.timing().display_end_time(p.frame);
            m_regs.write(m_dl_high_slot, (value & 0x0F) | (held & 0x80));
        } else {
            m_regs.write(m_dl_high_slot, value);
        }
        return;
    }
    default: m_regs.write_byte(offset, value); return;
    }
}

char const* ConfigSpace::name_at(uint8_t offset) const
{
    if (offset == k_data)
        return "CLKDAC data";
    int slot = m_regs.slot_covering(offset);
    return slot < 0 ? nullptr : m_defs[size_t(slot)].name;
}

uint8_t ConfigSpace::value(uint8_t offset) const
{
    if (offset == k_dl_high)
        settle_display_list_high();
    int slot = m_regs.slot_of(offset);
    if (slot >= 0)
        return uint8_t(m_regs.value(slot));
    // A byte inside a wider register.
    uint8_t v = 0;
    for (size_t s = 0; s < m_defs.size(); ++s) {
        auto const& d = m_defs[s];
        if (offset >= d.index && offset < d.index + d.width / 8)
            v = uint8_t(m_regs.value(int(s)) >> (8 * (offset - d.index)));
    }
    return v;
}

uint32_t ConfigSpace::display_list_base() const
{
    uint32_t units = value(0x80) | (uint32_t(value(0x81) & 0x0F) << 8);
    return units << 10;
}

void ConfigSpace::settle_display_list_high() const
{
    if (!m_dl_pending)
        return;
    if (m_card.now() < m_dl_pending_time)
        return;
    m_dl_pending = false;
    auto& regs = const_cast<RegFile&>(m_regs);
    uint32_t held = regs.value(m_dl_high_slot);
    regs.set(m_dl_high_slot, (held & 0x0F) | (m_dl_pending_level ? 0x80 : 0x00));
}

} // namespace ox3200
