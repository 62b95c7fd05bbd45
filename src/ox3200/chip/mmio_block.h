// The memory-mapped register block at B800:7F00 (memory management and
// accelerator registers) and the two CPU apertures at B800:0000 and B800:2000.
#pragma once

#include "ox3200/regs/regdef.h"

#include <array>
#include <cstdint>
#include <functional>

namespace ox3200 {

class Card;

class MmioBlock {
public:
    static constexpr uint32_t k_aperture0 = 0xB8000;
    static constexpr uint32_t k_aperture1 = 0xBA000;
    static constexpr uint32_t k_aperture_size = 0x2000;
    static constexpr uint32_t k_block = 0xBFF00;
    static constexpr uint32_t k_block_size = 184;

    explicit MmioBlock(Card& card);
    void reset();
    RegFile& regs();
    RegFile const& regs() const { return m_regs; }
    // True when the chip, not the VGA, answers at this linear address (B8000h-BFFFFh).
    bool decodes(uint32_t linear) const;
    uint8_t read8(uint32_t linear);
    void write8(uint32_t linear, uint8_t value);

    // The register block byte `offset` belongs to, nullptr where it is reserved.
    char const* name_at(uint8_t offset) const;

    // Block byte `offset` (0..B7h) as the CPU reads and writes it.
    uint8_t read_register(uint8_t offset);
    void write_register(uint8_t offset, uint8_t value);

    // Video-memory base of aperture 0 or 1.
    uint32_t aperture_base(unsigned n) const;

    // The queued accelerator registers: values written since the engine last
    // took them are pending; ACL_OP_STATE writes and operation starts take them.
    void take_queued();
    bool queue_pending() const { return m_pending_any; }

    // The engine side: status bits (bit 0 busy, bit 1 queue full) and
    // interrupt status bits it raises.
    void set_accelerator_status(uint8_t value);
    void raise_interrupt(uint8_t bits);
    // Called after the queued registers are taken on a write of the
    // destination address's top byte: the engine runs an operation.
    std::function<void()> on_operation_start;
    // Called after a write to a register below the queued ones (its block offset).
    std::function<void(uint8_t)> on_control_write;
    // Called before a CPU access to aperture 0 or 1 goes to video memory.
    std::function<void(unsigned)> on_aperture_access;

private:
    bool queued(int slot) const { return m_queued[size_t(slot)]; }

    Card& m_card;
    RegFile m_regs;
    std::array<bool, 64> m_queued {};
    std::array<uint32_t, 64> m_pending {};
    std::array<bool, 64> m_pending_set {};
    bool m_pending_any = false;
    int m_bp0_slot;
    int m_bp1_slot;
    int m_int_status_slot;
    int m_status_slot;
};

} // namespace ox3200
