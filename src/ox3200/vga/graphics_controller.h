// The graphics controller (3CEh index, 3CFh data) and the planar data path
// between the CPU windows and video memory: map mask, write modes 0-3 with the
// rotator, function select, set/reset, bit mask, the four latches, read modes
// 0 and 1, odd/even and chain-4 addressing.
#pragma once

#include "ox3200/faults/fault_types.h"
#include "ox3200/regs/indexed_registers.h"

#include <array>
#include <cstdint>

namespace ox3200 {

class Card;

// Data-path faults the graphics controller acts on (-1 = none).
struct DataPathFaults {
    int rotator_stuck_bit = -1; // bit of the rotator's output stuck
    bool rotator_stuck_level = false;
    int write_mode_wrong_source = -1;  // this write mode stores the CPU byte unprocessed
    int bit_mask_broken_plane = -1;    // the bit mask has no effect on this plane (write modes 0 and 2)
    bool latches_dont_load = false;    // reads do not load the latches
    bool odd_even_ignores_odd = false; // odd/even writes of odd bytes land on the even plane
    int plane_stuck_plane = -1;        // one bit of one plane stuck
    int plane_stuck_bit = -1;
    bool plane_stuck_level = false;
    int compare_ignores_plane = -1; // the colour comparator treats this plane as "don't care" (read mode 1)
};

class GraphicsController : public IndexedRegisters<16> {
public:
    explicit GraphicsController(Card& card);
    void reset();
    // 3CFh: the register the index selects, then the data path follows it.
    void write_data(uint8_t value);

    // Graphics controller 6 bits 2-3: 0 A000h 128K, 1 A000h 64K, 2 B000h 32K, 3 B800h 32K.
    unsigned memory_map() const { return m_memory_map; }
    bool graphics_mode() const { return value(6) & 0x01; }

    // CPU accesses at `offset` into the window (before the bank is added).
    uint8_t cpu_read(uint32_t offset);
    void cpu_write(uint32_t offset, uint8_t value);
    // `count` writes of `value` from `offset` on (within one 64 KB window).
    void cpu_fill(uint32_t offset, uint32_t count, uint8_t value);

    uint8_t latch(unsigned plane) const { return m_latch[plane & 3]; }
    // The four latches, for the window's plan to load as a read does.
    uint8_t* latch_storage() { return m_latch.data(); }

    // One element of the data path broken; an element holds one fault.
    ErrorOr<void> add_fault(DataPathFault const& fault);
    DataPathFaults const& data_path() const { return m_path_faults; }
    // For a change: the CPU window's plan is built again after it.
    DataPathFaults& data_path();

    // Decoded state the window's plan rests on.
    bool plain_write() const { return m_plain_write; }
    bool read_mode_1() const { return m_read_mode_1; }
    bool odd_even_read() const { return m_odd_even_read; }
    unsigned read_map() const { return m_read_map; }

private:
    void decode();
    uint8_t rotated(uint8_t value) const;

    Card& m_card;
    std::array<uint8_t, 4> m_latch {};
    DataPathFaults m_path_faults;

    // Decoded registers.
    uint8_t m_set_reset = 0;
    uint8_t m_enable_set_reset = 0;
    uint8_t m_colour_compare = 0;
    uint8_t m_rotate = 0;
    uint8_t m_function = 0;
    uint8_t m_read_map = 0;
    uint8_t m_write_mode = 0;
    bool m_read_mode_1 = false;
    bool m_odd_even_read = false;
    unsigned m_memory_map = 0;
    uint8_t m_dont_care = 0;
    uint8_t m_bit_mask = 0xFF;
    bool m_plain_write = false; // write mode 0, no rotate, replace, no set/reset, all bits
};

} // namespace ox3200
