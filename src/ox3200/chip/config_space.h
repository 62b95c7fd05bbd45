// The chip's PCI configuration space, reached through an I/O window of 256
// ports whose high byte the CRTC's index 21h gives (the card maps the window
// and hands each access on by its offset).
#pragma once

#include "ox3200/regs/regdef.h"
#include "pc/clock.h"

#include <array>

namespace ox3200 {

class Card;

class ConfigSpace {
public:
    explicit ConfigSpace(Card& card);
    void reset();
    // A change of the display-list enable waits for the displayed lines to end.
    bool display_list_pending() const { return m_dl_pending; }
    RegFile& regs();
    RegFile const& regs() const { return m_regs; }

    // Byte `offset` of the space as a read through the window returns it.
    uint8_t read(uint8_t offset);
    void write(uint8_t offset, uint8_t value);

    // The register byte `offset` belongs to (the clock/DAC's data port for
    // 69h), nullptr where the space holds none.
    char const* name_at(uint8_t offset) const;

    // The held value of a configuration register (what the chip acts on).
    uint8_t value(uint8_t offset) const;

    // Decoded bits other units act on.
    bool sprite_enabled() const { return value(0x46) & 0x01; }       // CRT_DISP_FEAT bit 0
    bool display_list_enabled() const { return value(0x46) & 0x02; } // CRT_DISP_FEAT bit 1
    // MMU_MAP_CONTROL bits 1-2 both set: the B800h apertures and register block
    // decode whatever the VGA memory map is.
    bool apertures_forced() const { return (value(0x40) & 0x06) == 0x06; }
    // Display-list base in video memory (1 KB units: bits 10-21).
    uint32_t display_list_base() const;
    // Sprite position and presets as programmed.
    uint16_t sprite_x() const { return uint16_t(value(0x84) | (value(0x85) << 8)); }
    uint16_t sprite_y() const { return uint16_t(value(0x86) | ((value(0x87) & 0x0F) << 8)); }
    uint8_t sprite_h_preset() const { return value(0x82); }
    uint8_t sprite_v_preset() const { return value(0x83); }

    // MEMORY_CONFIG bit 2, fixed by the board's memory type.
    static uint8_t memory_type_bit(uint32_t memory_kb);

private:
    void settle_display_list_high() const;
    uint8_t read_ddc() const;

    static constexpr size_t k_count = 42;
    Card& m_card;
    std::array<RegDef, k_count> m_defs;
    RegFile m_regs;
    int m_ddc_slot;
    int m_ima_slot;
    int m_dl_high_slot;
    // DISP_LIST_ADD_HIGH bit 7 waits for the end of the displayed lines.
    mutable bool m_dl_pending = false;
    mutable bool m_dl_pending_level = false;
    pc::Nanos m_dl_pending_time = 0;
};

} // namespace ox3200
