// The palette DAC: 256 entries of 6-bit red, green and blue, written and read
// as R, G, B triples through 3C9h after an index at 3C8h (write) or 3C7h (read);
// the pixel mask at 3C6h; the DAC state at 3C7h read.
#pragma once

#include "ox3200/faults/fault_types.h"
#include "ox3200/regs/regdef.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ox3200 {

class Card;

class Dac {
public:
    explicit Dac(Card& card);
    RegFile& regs() { return m_regs; }
    RegFile const& regs() const { return m_regs; }
    void reset();

    uint8_t read_pixel_mask() const;
    void write_pixel_mask(uint8_t value);
    uint8_t read_state() const { return m_reading ? 0x03 : 0x00; }
    void write_read_index(uint8_t value);
    uint8_t read_write_index() const;
    void write_write_index(uint8_t value);
    uint8_t read_data();
    void write_data(uint8_t value);

    // What the display uses: the mask and the 6-bit component c (0 R, 1 G, 2 B)
    // of entry i as the DAC outputs it (stuck output bits applied).
    uint8_t pixel_mask() const { return uint8_t(m_regs.value(m_mask_slot)); }
    uint8_t component(unsigned entry, unsigned c) const { return m_output[(entry & 0xFF) * 3 + c]; }
    std::array<uint8_t, 768> const& entries() const { return m_output; }

    // Bit N of the entry's 18-bit output (0-5 blue, 6-11 green, 12-17 red)
    // stuck; read-back is unaffected.
    void add_fault(DacFault const& fault);

private:
    Card& m_card;
    RegFile m_regs;
    int m_mask_slot;
    int m_write_slot;
    void update_output(unsigned entry);

    struct Stuck {
        unsigned entry;
        unsigned bit;
        bool level;
    };
    std::array<uint8_t, 768> m_entries {}; // as written and read back
    std::array<uint8_t, 768> m_output {};  // as the DAC drives the display
    std::vector<Stuck> m_stuck;
    std::array<uint8_t, 3> m_pending {};
    unsigned m_write_step = 0;
    uint8_t m_read_index = 0;
    unsigned m_read_step = 0;
    bool m_reading = false;
};

} // namespace ox3200
