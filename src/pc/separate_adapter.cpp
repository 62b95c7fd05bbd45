#include "pc/separate_adapter.h"

namespace pc {

SeparateAdapter6845::SeparateAdapter6845(SeparateAdapter kind)
    : m_kind(kind)
{
}

uint8_t SeparateAdapter6845::io_read8(uint16_t port)
{
    if (port == index_port())
        return 0xFF; // the 6845's address register is write-only
    // Only the cursor address (0Eh, 0Fh) and the light pen (10h, 11h) read back.
    if (m_index >= 0x0E && m_index <= 0x11)
        return m_regs[m_index];
    return 0x00;
}

void SeparateAdapter6845::io_write8(uint16_t port, uint8_t value)
{
    if (port == index_port()) {
        m_index = value & 0x1F;
        return;
    }
    if (m_index < 0x10) // light pen registers are read-only
        m_regs[m_index] = m_index == 0x0E ? uint8_t(value & 0x3F) : value;
}

} // namespace pc
