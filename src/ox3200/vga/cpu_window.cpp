#include "ox3200/vga/cpu_window.h"

#include "ox3200/card.h"
#include "ox3200/chip/extensions.h"
#include "ox3200/vga/misc_status.h"
#include "ox3200/vga/graphics_controller.h"
#include "ox3200/chip/mmio_block.h"
#include "ox3200/vga/sequencer.h"
#include "ox3200/vga/video_memory.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ox3200 {

namespace {

constexpr uint32_t k_bank = 0x10000;

// One byte of a four-plane group for each plane of `planes`.
constexpr uint32_t plane_lanes(unsigned planes)
{
    uint32_t lanes = 0;
    for (unsigned p = 0; p < 4; ++p)
        if ((planes >> p) & 1)
            lanes |= 0xFFu << (8 * p);
    return lanes;
}

// The planes of `lanes` of one four-plane group set to those of `word`.
inline void merge_group(uint8_t* group, uint32_t lanes, uint32_t word)
{
    uint32_t v;
    std::memcpy(&v, group, 4);
    v = (v & ~lanes) | (word & lanes);
    std::memcpy(group, &v, 4);
}

// The CPU byte into the planes of `lanes` of one four-plane group.
inline void store_lanes(uint8_t* group, uint32_t lanes, uint8_t value)
{
    merge_group(group, lanes, uint32_t(value) * 0x01010101u);
}

// `groups` four-plane groups from `group` on, the planes of `lanes` of each
// set to `value`'s bytes: two groups a step.
void fill_groups(uint8_t* group, size_t groups, uint32_t lanes, uint32_t value)
{
    uint64_t const wide = uint64_t(lanes) << 32 | lanes;
    uint64_t const set = (uint64_t(value) << 32 | value) & wide;
    for (; groups >= 2; groups -= 2, group += 8) {
        uint64_t v;
        std::memcpy(&v, group, 8);
        v = (v & ~wide) | set;
        std::memcpy(group, &v, 8);
    }
    if (groups)
        merge_group(group, lanes, value);
}

} // namespace

CpuWindow::CpuWindow(Card& card)
    : m_card(card)
{
}

void CpuWindow::build()
{
    m_stale = false;
    m_plan.write_size = 0;
    m_plan.read_size = 0;
    if (!m_card.attached() || !m_card.machine().fast_paths() || !m_card.misc_status().ram_enabled())
        return;
    // The window that graphics controller 6 selects, less what the chip's
    // apertures and register block decode at B8000h.
    bool const chip_at_b8000 = m_card.mmio().decodes(MmioBlock::k_aperture0);
    uint32_t first = 0xA0000, size = 0;
    switch (m_card.gc().memory_map()) {
    case 0: size = chip_at_b8000 ? 0x18000 : 0x20000; break;
    case 1: size = 0x10000; break;
    case 2: first = 0xB0000, size = 0x8000; break;
    default: first = 0xB8000, size = chip_at_b8000 ? 0 : 0x8000; break;
    }
    if (size == 0)
        return;
    VideoMemory& vram = m_card.vram();
    auto storage = vram.direct();
    m_plan.bytes = storage.bytes;
    m_plan.version = storage.version;
    m_plan.latches = m_card.gc().latch_storage();
    build_write(first, size);
    build_read(first, size);
}

// A bank's window offsets: a chain-4 offset reaches one byte, a planar one a
// group of four; the offsets past the installed memory find none.
CpuWindow::Reach CpuWindow::reach(uint32_t bank, uint32_t size, bool chain4) const
{
    uint32_t const scale = chain4 ? 1 : 4;
    uint32_t const limit = m_card.vram().size() / scale;
    uint32_t const offsets = bank < limit ? std::min(size, limit - bank) : 0;
    return { offsets, bank * scale, uint64_t(offsets) * scale };
}

// Plain writes (write mode 0, no rotate, no function, no set/reset, every
// bit) store the CPU byte into the planes the map mask and the layout choose.
void CpuWindow::build_write(uint32_t first, uint32_t size)
{
    auto const& gc = m_card.gc();
    auto const& seq = m_card.sequencer();
    auto const& f = std::as_const(m_card.gc()).data_path();
    VideoMemory const& vram = m_card.vram();
    if (!gc.plain_write() || f.rotator_stuck_bit >= 0 || f.write_mode_wrong_source == 0)
        return;
    uint32_t const bank = m_card.extensions().write_bank() * k_bank;
    unsigned const planes = seq.map_mask();
    if (seq.chain4()) {
        // Byte a lands on plane a & 3 only where the map mask takes it.
        if (planes != 0x0F)
            return;
        m_plan.write = write_linear;
        m_plan.write_base = bank;
    } else if (seq.odd_even()) {
        if (f.odd_even_ignores_odd)
            return;
        m_plan.write = write_odd_even;
        m_plan.lanes[0] = plane_lanes(planes & 0x05);
        m_plan.lanes[1] = plane_lanes(planes & 0x0A);
        m_plan.write_base = bank * 4;
    } else {
        m_plan.write = write_planes;
        m_plan.lanes[0] = plane_lanes(planes);
        m_plan.write_base = bank * 4;
    }
    Reach const r = reach(bank, size, seq.chain4());
    if (r.offsets == 0 || !vram.takes_writes(r.first_byte, r.bytes))
        return;
    m_plan.write_first = first;
    m_plan.write_size = r.offsets;
}

// Reads in read mode 0 load the four latches and return one plane's byte.
void CpuWindow::build_read(uint32_t first, uint32_t size)
{
    auto const& gc = m_card.gc();
    auto const& seq = m_card.sequencer();
    auto const& f = std::as_const(m_card.gc()).data_path();
    VideoMemory const& vram = m_card.vram();
    if (gc.read_mode_1() || f.plane_stuck_plane >= 0 || f.latches_dont_load)
        return;
    uint32_t const bank = m_card.extensions().read_bank() * k_bank;
    if (seq.chain4()) {
        m_plan.read = read_linear;
        m_plan.read_base = bank;
    } else if (gc.odd_even_read()) {
        m_plan.read = read_odd_even;
        m_plan.read_base = bank * 4;
        m_plan.read_plane = gc.read_map() & 2;
    } else {
        m_plan.read = read_planes;
        m_plan.read_base = bank * 4;
        m_plan.read_plane = gc.read_map();
    }
    Reach const r = reach(bank, size, seq.chain4());
    if (r.offsets == 0 || !vram.reads_as_stored(r.first_byte, r.bytes))
        return;
    m_plan.read_first = first;
    m_plan.read_size = r.offsets;
}

bool CpuWindow::covers_writes(uint32_t linear, uint32_t count)
{
    pc::DirectAccess const& p = plan();
    return count != 0 && p.writes(linear) && p.writes(linear + count - 1);
}

bool CpuWindow::fill(uint32_t linear, uint32_t count, uint8_t even, uint8_t odd)
{
    if (!covers_writes(linear, count))
        return false;
    uint32_t const o = linear - m_plan.write_first;
    uint8_t* const bytes = m_plan.bytes;
    if (even == odd && m_plan.write == write_linear) {
        std::memset(bytes + m_plan.write_base + o, even, count);
    } else if (even == odd && m_plan.write == write_planes && m_plan.lanes[0] == 0xFFFF'FFFFu) {
        std::memset(bytes + m_plan.write_base + size_t(o) * 4, even, size_t(count) * 4);
    } else if (even == odd && m_plan.write == write_planes) {
        // A font load clears plane 2 alone.
        uint32_t const lanes = m_plan.lanes[0];
        fill_groups(bytes + m_plan.write_base + size_t(o) * 4, count, lanes, even * 0x01010101u & lanes);
    } else if (m_plan.write == write_odd_even && o % 2 == 0 && count % 2 == 0) {
        // A text mode's clearing: a pair of offsets shares the group of the
        // even one, which takes the even byte in its planes, then the odd.
        uint32_t const l0 = m_plan.lanes[0], l1 = m_plan.lanes[1];
        uint32_t const value = (even * 0x01010101u & l0 & ~l1) | (odd * 0x01010101u & l1);
        uint8_t* group = bytes + m_plan.write_base + size_t(o) * 4;
        for (uint32_t k = 0; k < count / 2; ++k, group += 8)
            merge_group(group, l0 | l1, value);
    } else {
        for (uint32_t i = 0; i < count; ++i)
            m_plan.write(m_plan, o + i, i & 1 ? odd : even);
    }
    ++*m_plan.version;
    return true;
}

bool CpuWindow::write_block(uint32_t linear, uint8_t const* bytes, uint32_t count)
{
    if (!covers_writes(linear, count))
        return false;
    uint32_t const o = linear - m_plan.write_first;
    if (m_plan.write == write_linear) {
        std::memcpy(m_plan.bytes + m_plan.write_base + o, bytes, count);
        ++*m_plan.version;
    } else if (m_plan.write == write_planes) {
        uint8_t* group = m_plan.bytes + m_plan.write_base + size_t(o) * 4;
        for (uint32_t i = 0; i < count; ++i, group += 4)
            store_lanes(group, m_plan.lanes[0], bytes[i]);
        ++*m_plan.version;
    } else {
        for (uint32_t i = 0; i < count; ++i)
            m_plan.write(m_plan, o + i, bytes[i]);
    }
    return true;
}

void CpuWindow::write_linear(pc::DirectAccess const& access, uint32_t offset, uint8_t value)
{
    auto const& plan = static_cast<Plan const&>(access);
    plan.bytes[plan.write_base + offset] = value;
    ++*plan.version;
}

void CpuWindow::write_planes(pc::DirectAccess const& access, uint32_t offset, uint8_t value)
{
    auto const& plan = static_cast<Plan const&>(access);
    store_lanes(plan.bytes + plan.write_base + offset * 4, plan.lanes[0], value);
    ++*plan.version;
}

// Even offsets reach planes 0 and 2, odd ones 1 and 3, of the even plane offset.
void CpuWindow::write_odd_even(pc::DirectAccess const& access, uint32_t offset, uint8_t value)
{
    auto const& plan = static_cast<Plan const&>(access);
    store_lanes(plan.bytes + plan.write_base + (offset & ~1u) * 4, plan.lanes[offset & 1], value);
    ++*plan.version;
}

uint8_t CpuWindow::read_linear(pc::DirectAccess const& access, uint32_t offset)
{
    auto const& plan = static_cast<Plan const&>(access);
    uint32_t const at = plan.read_base + offset;
    std::memcpy(plan.latches, plan.bytes + (at & ~3u), 4);
    return plan.bytes[at];
}

uint8_t CpuWindow::read_planes(pc::DirectAccess const& access, uint32_t offset)
{
    auto const& plan = static_cast<Plan const&>(access);
    uint8_t const* group = plan.bytes + plan.read_base + offset * 4;
    std::memcpy(plan.latches, group, 4);
    return group[plan.read_plane];
}

uint8_t CpuWindow::read_odd_even(pc::DirectAccess const& access, uint32_t offset)
{
    auto const& plan = static_cast<Plan const&>(access);
    uint8_t const* group = plan.bytes + plan.read_base + (offset & ~1u) * 4;
    std::memcpy(plan.latches, group, 4);
    return group[(offset & 1) | plan.read_plane];
}

} // namespace ox3200
