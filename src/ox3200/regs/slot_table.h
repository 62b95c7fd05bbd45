// Index -> register slot lookup for an indexed register file, built once so
// that a port access never searches the table.
#pragma once

#include "ox3200/regs/regdef.h"

#include <array>
#include <cstdint>

namespace ox3200 {

template <unsigned Count>
class SlotTable {
public:
    explicit SlotTable(RegFile const& regs)
    {
        m_slot.fill(-1);
        for (unsigned i = 0; i < Count; ++i)
            m_slot[i] = int16_t(regs.slot_of(uint16_t(i)));
    }
    // Slot of register `index`, or -1 when the index holds no register.
    int operator[](unsigned index) const { return index < Count ? m_slot[index] : -1; }

private:
    std::array<int16_t, Count> m_slot;
};

} // namespace ox3200
