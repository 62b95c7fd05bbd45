// Registers declared once, as data. A unit lists its registers in one table of
// RegDef; its RegFile holds the values. The unit's port code, the fault injector
// (reg:NAME.bitN) and the tests all go through the same table.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ox3200 {

// Which accesses need the extension key open; locked, writes are ignored and
// keyed reads give 00h.
enum class Key : uint8_t {
    None,
    Writes, // reads stay open
    ReadsAndWrites,
};

struct RegDef {
    char const* name;    // the chip's own name (CRTC_13, ACL_X_COUNT, CLK0_PLL3 ...)
    uint16_t index;      // index, or byte offset within the unit's space
    uint8_t width;       // 8, 16 or 32 bits
    uint32_t write_mask; // bits a write changes; the others hold their reset value
    uint32_t reset;      // value after reset
    Key key = Key::None;
};

// A unit's register values. Bits outside write_mask always read their reset value.
// Stuck-at faults act on what reads return, nothing else.
class RegFile {
public:
    explicit RegFile(std::span<RegDef const> defs);

    std::span<RegDef const> defs() const { return m_defs; }
    size_t size() const { return m_defs.size(); }

    // Slot of the register at `index` (its first byte), or -1.
    int slot_of(uint16_t index) const;
    // Slot of the register named `name`, or -1.
    int slot_named(std::string_view name) const;

    // The value the hardware holds (what its function uses).
    uint32_t value(int slot) const { return m_values[size_t(slot)]; }
    // What a read returns: the held value with stuck bits applied.
    uint32_t read(int slot) const
    {
        auto s = size_t(slot);
        return (m_values[s] & ~m_stuck_mask[s]) | (m_stuck_value[s] & m_stuck_mask[s]);
    }
    // A write through the register's write mask.
    void write(int slot, uint32_t v)
    {
        auto s = size_t(slot);
        uint32_t mask = m_defs[s].write_mask;
        m_values[s] = (m_values[s] & ~mask) | (v & mask);
    }
    // Sets the held value outright (hardware-side updates: status bits, counters).
    void set(int slot, uint32_t v) { m_values[size_t(slot)] = v & width_mask(slot); }

    // Byte-lane access for byte-addressed spaces (configuration space, register
    // block): the register covering byte address `addr`. Returns false when no
    // register covers it.
    bool read_byte(uint16_t addr, uint8_t& out) const;
    // Slot of the register covering byte address `addr`, or -1.
    int slot_covering(uint16_t addr) const { return addr < m_byte_slot.size() ? m_byte_slot[addr] : -1; }
    // Returns the slot written, or -1.
    int write_byte(uint16_t addr, uint8_t v);

    void reset();

    // Fault injection: bit `bit` of register `slot` reads as `level`.
    void stick_bit(int slot, unsigned bit, bool level);
    void clear_faults();

    bool write_keyed(int slot) const { return m_defs[size_t(slot)].key != Key::None; }
    bool read_keyed(int slot) const { return m_defs[size_t(slot)].key == Key::ReadsAndWrites; }

    uint32_t width_mask(int slot) const
    {
        auto w = m_defs[size_t(slot)].width;
        return w >= 32 ? 0xFFFF'FFFFu : ((1u << w) - 1u);
    }

private:
    std::span<RegDef const> m_defs;
    std::vector<uint32_t> m_values;
    std::vector<uint32_t> m_stuck_mask;
    std::vector<uint32_t> m_stuck_value;
    std::vector<int16_t> m_byte_slot; // byte address -> slot, -1 where none
};

} // namespace ox3200
