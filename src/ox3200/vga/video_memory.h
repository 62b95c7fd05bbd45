// Linear video memory. Byte L belongs to plane L & 3 at plane offset L >> 2, so
// the CPU windows, the scan-out and the accelerator all address the same bytes.
// Fault hooks: bits stuck on read, and 64 KB banks whose writes are lost.
#pragma once

#include "pc/zeroed_array.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace ox3200 {

class VideoMemory {
public:
    explicit VideoMemory(uint32_t size_bytes);

    uint32_t size() const { return m_size; }
    // Installed size - 1 (the sizes are powers of two); addresses wrap with it.
    uint32_t mask() const { return m_mask; }

    uint8_t read(uint32_t linear) const
    {
        uint32_t a = linear & m_mask;
        uint8_t v = m_bytes[a];
        if (m_stuck_count != 0) [[unlikely]]
            v = apply_stuck(a, v);
        return v;
    }
    void write(uint32_t linear, uint8_t value)
    {
        uint32_t a = linear & m_mask;
        if (m_lost_any && m_lost_bank[a >> 16]) [[unlikely]]
            return;
        m_bytes[a] = value;
        ++m_version;
    }

    // `count` bytes from `linear` on (wrapping at the installed size) as
    // read() gives them, stuck bits included.
    void read_block(uint32_t linear, uint8_t* out, size_t count) const;

    // Planar view: plane p (0-3) at plane offset o is byte o*4 + p.
    uint8_t read_plane(unsigned plane, uint32_t offset) const { return read(offset * 4u + plane); }
    void write_plane(unsigned plane, uint32_t offset, uint8_t value) { write(offset * 4u + plane, value); }

    // The stored bytes as they are, without read faults (bulk fills, snapshots).
    uint8_t const* raw() const { return m_bytes.data(); }
    // Writable storage: counts as a change.
    uint8_t* raw()
    {
        ++m_version;
        return m_bytes.data();
    }
    // Counts writes and fault changes (a picture made before shows the same).
    uint64_t version() const { return m_version; }
    // The storage and its change count, for a unit that stores into it
    // directly and counts every store (the CPU window's plan).
    struct Direct {
        uint8_t* bytes;
        uint64_t* version;
    };
    Direct direct() { return { m_bytes.data(), &m_version }; }
    // Called when a fault is stuck, a bank lost or the faults cleared.
    std::function<void()> on_faults_changed;
    bool has_read_faults() const { return m_stuck_count != 0; }
    bool has_write_faults() const { return m_lost_any; }
    // No fault acts on the `count` bytes from `linear` on (wrapping at the
    // installed size): they read and take writes as stored.
    bool clean(uint32_t linear, uint64_t count) const
    {
        return reads_as_stored(linear, count) && takes_writes(linear, count);
    }
    // No stuck bit among those bytes / no lost bank under them.
    bool reads_as_stored(uint32_t linear, uint64_t count) const
    {
        return m_stuck_count == 0 || count == 0 || no_stuck_bit(linear & m_mask, count);
    }
    bool takes_writes(uint32_t linear, uint64_t count) const
    {
        return !m_lost_any || count == 0 || no_lost_bank(linear & m_mask, count);
    }

    // Fault injection.
    void stick_bit(uint32_t linear, unsigned bit, bool level);
    void lose_bank(unsigned bank);
    void clear_faults();

private:
    uint8_t apply_stuck(uint32_t linear, uint8_t v) const;
    bool no_stuck_bit(uint32_t linear, uint64_t count) const;
    bool no_lost_bank(uint32_t linear, uint64_t count) const;
    void faults_changed();

    struct Stuck {
        uint32_t linear;
        uint8_t mask;
        uint8_t value;
    };
    uint32_t m_size;
    uint32_t m_mask;
    pc::ZeroedArray<uint8_t> m_bytes;
    std::vector<Stuck> m_stuck;
    size_t m_stuck_count = 0;
    uint64_t m_version = 0;
    bool m_lost_any = false;
    std::vector<bool> m_lost_bank;
};

} // namespace ox3200
