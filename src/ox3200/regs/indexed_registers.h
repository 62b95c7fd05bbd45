// Registers behind an index port and a data port, as the sequencer, the
// graphics controller, the CRT controller and the attribute controller hold
// them. The index register is a register of the file like the others (its
// write mask gives the index bits it keeps, and a stuck-bit fault reaches it
// too); the data port reaches the register the index selects. A keyed
// register takes writes (and, keyed for reads, reads back) only while the
// extension key is open; a protected one keeps its bits while the file's
// protection bit is set, but for those it lists as still writable.
#pragma once

#include "ox3200/regs/regdef.h"

#include <array>
#include <cstdint>
#include <span>

namespace ox3200 {

// A register that a protection bit guards, and the bits it still takes then.
struct ProtectedRegister {
    uint8_t index;
    uint8_t writable;
};

// The protection bit (`bit` of register `control`) and the registers it guards.
struct WriteProtection {
    uint8_t control;
    uint8_t bit;
    std::span<ProtectedRegister const> registers;
};

// What a data-port write did to the register it reached.
struct IndexedWrite {
    int slot = -1; // -1: no register took the write (none at the index, keyed, protected)
    unsigned index = 0;
    uint8_t old = 0; // the held value before and after
    uint8_t now = 0;
    explicit operator bool() const { return slot >= 0; }
    bool changed(uint8_t bits = 0xFF) const { return slot >= 0 && ((old ^ now) & bits); }
};

// `Count` indexes (the data port selects index & `select_mask`, which stays
// below Count); `key_open` is the extension key's state, held by the unit
// that opens and closes it. A unit derives from it and adds what a data
// write does beyond storing (write_data, on write_selected).
template <unsigned Count>
class IndexedRegisters {
public:
    IndexedRegisters(std::span<RegDef const> defs, uint16_t index_register, bool const& key_open,
        uint8_t select_mask = 0xFF, WriteProtection const* protection = nullptr)
        : m_regs(defs)
        , m_key_open(key_open)
        , m_index_slot(m_regs.slot_of(index_register))
        , m_select_mask(select_mask)
    {
        for (unsigned i = 0; i < Count; ++i) {
            Entry& e = m_entries[i];
            e.slot = int16_t(m_regs.slot_of(uint16_t(i)));
            if (e.slot >= 0)
                e.rules = uint8_t((m_regs.write_keyed(e.slot) ? k_keyed_writes : 0)
                    | (m_regs.read_keyed(e.slot) ? k_keyed_reads : 0));
        }
        if (protection) {
            m_protect_slot = m_entries[protection->control].slot;
            m_protect_bit = protection->bit;
            for (auto const& r : protection->registers) {
                m_entries[r.index].rules |= k_protected;
                m_entries[r.index].writable = r.writable;
            }
        }
    }

    RegFile& regs() { return m_regs; }
    RegFile const& regs() const { return m_regs; }
    void reset() { m_regs.reset(); }

    uint8_t read_index() const { return uint8_t(m_regs.read(m_index_slot)); }
    void write_index(uint8_t value) { m_regs.write(m_index_slot, value); }
    // The index register's held value, and the index the data port reaches.
    uint8_t held_index() const { return uint8_t(m_regs.value(m_index_slot)); }
    unsigned index() const { return held_index() & m_select_mask; }

    // A register the index selects reads 00h where there is none, or while
    // it is keyed for reads and the key is closed.
    uint8_t read_data() const
    {
        Entry const e = entry(index());
        if (e.slot < 0 || ((e.rules & k_keyed_reads) && !m_key_open))
            return 0x00;
        return uint8_t(m_regs.read(e.slot));
    }

    IndexedWrite write_selected(uint8_t value)
    {
        unsigned const index = this->index();
        Entry const e = entry(index);
        if (e.slot < 0)
            return {};
        uint8_t const old = uint8_t(m_regs.value(e.slot));
        if (e.rules != 0) [[unlikely]] {
            if ((e.rules & k_keyed_writes) && !m_key_open)
                return {};
            if ((e.rules & k_protected) && (m_regs.value(m_protect_slot) & m_protect_bit)) {
                if (e.writable == 0)
                    return {};
                value = uint8_t((old & ~e.writable) | (value & e.writable));
            }
        }
        m_regs.write(e.slot, value);
        return { e.slot, index, old, uint8_t(m_regs.value(e.slot)) };
    }

    // The value register `index` holds (0 where there is none).
    uint8_t value(unsigned index) const
    {
        int slot = slot_at(index);
        return slot < 0 ? 0 : uint8_t(m_regs.value(slot));
    }
    // Slot of register `index`, or -1 when the index holds no register.
    int slot_at(unsigned index) const { return entry(index).slot; }

private:
    // What a data access at one index meets: the register and its rules.
    static constexpr uint8_t k_keyed_writes = 0x01;
    static constexpr uint8_t k_keyed_reads = 0x02;
    static constexpr uint8_t k_protected = 0x04;
    struct Entry {
        int16_t slot = -1;
        uint8_t rules = 0;
        uint8_t writable = 0; // protected: the bits it still takes
    };
    Entry entry(unsigned index) const { return index < Count ? m_entries[index] : Entry {}; }

    RegFile m_regs;
    bool const& m_key_open;
    int m_index_slot;
    uint8_t m_select_mask;
    int m_protect_slot = -1;
    uint8_t m_protect_bit = 0;
    std::array<Entry, Count> m_entries {};
};

} // namespace ox3200
