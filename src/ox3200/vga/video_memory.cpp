/*
 * Sets up the byte store and does the work the inline accessors leave to it: block reads, the
 * search for faults over a stretch, and fault injection. Stuck bits are patched into values as
 * they are read and never into the store, so clearing the faults brings the true bytes back. Lost
 * banks are flags, one per 64 KB, that write() tests. Fault calls raise the version and run the
 * hook.
 */
#include "ox3200/vga/video_memory.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace ox3200 {

// The size is rounded up to a power of two of at least 64 KB so that an address wraps with a mask.
// 1,000,000 bytes become 1,048,576, with mask FFFFFh and 16 bank flags.
VideoMemory::VideoMemory(uint32_t size_bytes)
    : m_size(std::bit_ceil(std::max<uint32_t>(size_bytes, 64 * 1024)))
    , m_mask(m_size - 1)
    , m_bytes(m_size)
    , m_lost_bank(m_size >> 16, false)
{
}

uint8_t VideoMemory::apply_stuck(uint32_t linear, uint8_t v) const
{
    for (auto const& s : m_stuck)
        if (s.linear == linear)
            v = uint8_t((v & ~s.mask) | (s.value & s.mask));
    return v;
}

void VideoMemory::read_block(uint32_t linear, uint8_t* out, size_t count) const
{
    uint32_t const a = linear & m_mask;
    if (a + count <= m_size) {
        std::memcpy(out, m_bytes.data() + a, count);
    } else {
        for (size_t i = 0; i < count; ++i)
            out[i] = m_bytes[(a + i) & m_mask];
    }
    // The stuck bits among them, each where it lies from `a` modulo the size.
    for (auto const& s : m_stuck) {
        // The distance is taken modulo the size and then stepped by it, as a block longer than the
        // memory shows the same byte again.
        for (uint64_t i = (s.linear - a) & m_mask; i < count; i += m_size)
            out[i] = uint8_t((out[i] & ~s.mask) | (s.value & s.mask));
    }
}

bool VideoMemory::no_stuck_bit(uint32_t linear, uint64_t count) const
{
    // A stretch as long as the memory is not searched; false merely sends the caller the slower
    // way.
    if (count >= m_size)
        return false;
    // Offsets from `linear` modulo the size, so a stretch past the end goes on at 0.
    for (auto const& s : m_stuck)
        if (((s.linear - linear) & m_mask) < count)
            return false;
    return true;
}

bool VideoMemory::no_lost_bank(uint32_t linear, uint64_t count) const
{
    if (count >= m_size)
        return false;
    uint64_t last = linear + count - 1;
    for (uint64_t bank = linear >> 16; bank <= last >> 16; ++bank)
        if (m_lost_bank[size_t(bank % m_lost_bank.size())])
            return false;
    return true;
}

void VideoMemory::faults_changed()
{
    ++m_version;
    if (on_faults_changed)
        on_faults_changed();
}

void VideoMemory::stick_bit(uint32_t linear, unsigned bit, bool level)
{
    faults_changed();
    linear &= m_mask;
    bit &= 7;
    // One entry per byte: further bits join its mask, and sticking the same bit again replaces its
    // level.
    for (auto& s : m_stuck) {
        if (s.linear == linear) {
            s.mask |= uint8_t(1u << bit);
            s.value = level ? uint8_t(s.value | (1u << bit)) : uint8_t(s.value & ~(1u << bit));
            return;
        }
    }
    m_stuck.push_back({ linear, uint8_t(1u << bit), level ? uint8_t(1u << bit) : uint8_t(0) });
    m_stuck_count = m_stuck.size();
}

void VideoMemory::lose_bank(unsigned bank)
{
    faults_changed();
    if (bank < m_lost_bank.size()) {
        m_lost_bank[bank] = true;
        m_lost_any = true;
    }
}

void VideoMemory::clear_faults()
{
    faults_changed();
    m_stuck.clear();
    m_stuck_count = 0;
    m_lost_bank.assign(m_lost_bank.size(), false);
    m_lost_any = false;
}

} // namespace ox3200
