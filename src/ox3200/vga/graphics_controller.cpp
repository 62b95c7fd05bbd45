/*
 * Carries CPU accesses to display memory through the VGA data path: reads fill the latches and
 * return a plane or a colour compare, writes combine the CPU byte, set/reset, the latches and the
 * bit mask. decode() splits the registers into fields that the access methods use, so it has to
 * follow every register change. The card's window is told whenever the registers or the faults
 * change. Injected faults act at the step of the path they belong to, and the shortcuts are taken
 * only where no such fault could alter the result.
 */
#include "ox3200/vga/graphics_controller.h"

#include <cstring>

#include "ox3200/card.h"
#include "ox3200/vga/cpu_window.h"
#include "ox3200/chip/extensions.h"
#include "ox3200/vga/sequencer.h"
#include "ox3200/vga/video_memory.h"

namespace ox3200 {

namespace {

constexpr uint16_t k_gdc_index = 0x10;

// Reset values are those of the 80x25 colour text mode.
constexpr RegDef k_gdc_defs[] = {
    { "GDC_0", 0x00, 8, 0x0F, 0x00 },
    { "GDC_1", 0x01, 8, 0x0F, 0x00 },
    { "GDC_2", 0x02, 8, 0x0F, 0x00 },
    { "GDC_3", 0x03, 8, 0x1F, 0x00 },
    { "GDC_4", 0x04, 8, 0x03, 0x00 },
    { "GDC_5", 0x05, 8, 0x7B, 0x10 },
    { "GDC_6", 0x06, 8, 0x0F, 0x0E },
    { "GDC_7", 0x07, 8, 0x0F, 0x00 },
    { "GDC_8", 0x08, 8, 0xFF, 0xFF },
    { "GDC_INDEX", k_gdc_index, 8, 0x0F, 0x00 },
};

// No register of the graphics controller is keyed.
constexpr bool k_no_key = false;

// Spreads one plane's bit over eight pixels: 0x05 gives 0xFF for planes 0 and 2 and 0x00 for
// planes 1 and 3.
constexpr uint8_t expand(uint8_t bits, unsigned plane) { return (bits >> plane) & 1 ? 0xFF : 0x00; }

} // namespace

GraphicsController::GraphicsController(Card& card)
    : IndexedRegisters(k_gdc_defs, k_gdc_index, k_no_key)
    , m_card(card)
{
    // Already reports to the card's window, so that has to exist before this controller is built.
    decode();
}

void GraphicsController::reset()
{
    IndexedRegisters::reset();
    m_latch = {};
    // Comes after the register reset, since it reads the registers.
    decode();
}

void GraphicsController::write_data(uint8_t value)
{
    if (write_selected(value))
        decode();
}

DataPathFaults& GraphicsController::data_path()
{
    // The caller may change the faults through the reference, so the window is told beforehand.
    // Take the reference anew for each change.
    m_card.window().changed();
    return m_path_faults;
}

ErrorOr<void> GraphicsController::add_fault(DataPathFault const& fault)
{
    using Element = DataPathFault::Element;
    auto& f = m_path_faults;
    auto taken = [](char const* element) {
        return Error { std::string("the ") + element + " already has a fault (one per element)" };
    };
    // Where a number names what is broken: the element's one slot.
    auto take = [&](int& slot, char const* element) -> ErrorOr<void> {
        // -1 marks a free slot. A second fault on the same element is refused and the first one
        // stays as it was.
        if (slot != -1)
            return taken(element);
        slot = int(fault.index);
        return {};
    };
    ErrorOr<void> done;
    switch (fault.element) {
    case Element::Rotator:
        if (f.rotator_stuck_bit != -1)
            return taken("rotator");
        f.rotator_stuck_bit = int(fault.bit);
        f.rotator_stuck_level = fault.level;
        break;
    case Element::WriteMode: done = take(f.write_mode_wrong_source, "write_mode"); break;
    case Element::BitMaskPlane: done = take(f.bit_mask_broken_plane, "bit_mask_plane"); break;
    case Element::ComparePlane: done = take(f.compare_ignores_plane, "compare_plane"); break;
    case Element::Latches: f.latches_dont_load = true; break;
    case Element::OddEven: f.odd_even_ignores_odd = true; break;
    case Element::Plane:
        if (f.plane_stuck_plane != -1)
            return taken("plane data path");
        f.plane_stuck_plane = int(fault.index);
        f.plane_stuck_bit = int(fault.bit);
        f.plane_stuck_level = fault.level;
        break;
    }
    m_card.window().changed();
    return done;
}

// The fields are copies of register bits; a register changed without this call leaves the accesses
// working with old settings.
void GraphicsController::decode()
{
    m_card.window().changed();
    m_set_reset = value(0) & 0x0F;
    m_enable_set_reset = value(1) & 0x0F;
    m_colour_compare = value(2) & 0x0F;
    m_rotate = value(3) & 0x07;
    m_function = (value(3) >> 3) & 0x03;
    m_read_map = value(4) & 0x03;
    m_write_mode = value(5) & 0x03;
    m_read_mode_1 = value(5) & 0x08;
    m_odd_even_read = value(5) & 0x10;
    m_memory_map = (value(6) >> 2) & 0x03;
    m_dont_care = value(7) & 0x0F;
    // In this setting the CPU byte reaches the planes unchanged and the latches play no part,
    // which is what allows the shortcuts in cpu_write() and cpu_fill().
    m_bit_mask = value(8);
    m_plain_write = m_write_mode == 0 && m_rotate == 0 && m_function == 0 && m_enable_set_reset == 0
        && m_bit_mask == 0xFF;
}

uint8_t GraphicsController::rotated(uint8_t value) const
{
    // Rotates right: 0x81 by 1 gives 0xC0. The & 7 turns the left shift for a rotation of 0 into
    // 0, so the value is simply combined with itself.
    uint8_t r = uint8_t((value >> m_rotate) | (value << ((8 - m_rotate) & 7)));
    auto const& f = m_path_faults;
    if (f.rotator_stuck_bit >= 0) [[unlikely]] {
        uint8_t bit = uint8_t(1u << (f.rotator_stuck_bit & 7));
        r = f.rotator_stuck_level ? uint8_t(r | bit) : uint8_t(r & ~bit);
    }
    return r;
}

uint8_t GraphicsController::cpu_read(uint32_t offset)
{
    auto const& seq = m_card.sequencer();
    auto& vram = m_card.vram();
    uint32_t addr = m_card.extensions().read_bank() * 0x10000u + offset;
    uint32_t plane_offset;
    unsigned plane;
    if (seq.chain4()) {
        // Address 0x12345 gives plane offset 0x48D1 and plane 1; with four plane bytes to an
        // offset that is byte 0x12345 of video memory again.
        plane_offset = addr >> 2;
        plane = addr & 3;
    } else if (m_odd_even_read) {
        plane_offset = addr & ~1u;
        // Address bit 0 picks the even or odd plane, and bit 1 of the read map picks the pair 0/1
        // or 2/3.
        plane = (addr & 1) | (m_read_map & 2);
    } else {
        plane_offset = addr;
        plane = m_read_map;
    }
    uint32_t base = plane_offset * 4u;
    // A bank beyond the installed memory: no memory answers.
    if (base >= vram.size())
        return 0xFF;
    std::array<uint8_t, 4> data { vram.read(base), vram.read(base + 1), vram.read(base + 2), vram.read(base + 3) };

    auto const& f = m_path_faults;
    // Applied before the latches load, so a later write that uses them carries the stuck bit as
    // well.
    if (f.plane_stuck_plane >= 0) [[unlikely]] {
        auto& d = data[unsigned(f.plane_stuck_plane) & 3];
        uint8_t bit = uint8_t(1u << (f.plane_stuck_bit & 7));
        d = f.plane_stuck_level ? uint8_t(d | bit) : uint8_t(d & ~bit);
    }
    // All four planes are latched whichever one is returned; write mode 1 and the masked writes
    // depend on a read having done this.
    if (!f.latches_dont_load)
        m_latch = data;

    if (!m_read_mode_1)
        return data[plane];
    // Colour compare: a bit reads 1 where every plane that counts matches its compare bit.
    unsigned counted = m_dont_care;
    if (f.compare_ignores_plane >= 0) [[unlikely]]
        counted &= ~(1u << (f.compare_ignores_plane & 3));
    // Collects mismatches over the planes and is inverted at the end. With no plane counted
    // nothing can differ, so the read gives 0xFF.
    uint8_t differs = 0;
    for (unsigned p = 0; p < 4; ++p)
        if ((counted >> p) & 1)
            differs |= uint8_t(data[p] ^ expand(m_colour_compare, p));
    return uint8_t(~differs);
}

// With a plain write to all four planes and no faults on the way, the writes
// store `value` over one contiguous stretch of video memory.
void GraphicsController::cpu_fill(uint32_t offset, uint32_t count, uint8_t value)
{
    auto const& seq = m_card.sequencer();
    auto& vram = m_card.vram();
    auto const& f = m_path_faults;
    // Each condition rules out something that would make single writes store another value, skip a
    // plane or leave the 64 KB bank. Write faults matter because memset goes around vram.write().
    bool const plain = m_plain_write && f.write_mode_wrong_source < 0 && f.bit_mask_broken_plane < 0
        && f.rotator_stuck_bit < 0 && !vram.has_write_faults() && seq.map_mask() == 0x0F
        && (seq.chain4() || !seq.odd_even()) && offset + count <= 0x10000;
    if (plain && count != 0) {
        uint32_t first = m_card.extensions().write_bank() * 0x10000u + offset;
        // Chain-4: byte a lands at a; planar: a's four plane bytes at 4a.
        uint32_t scale = seq.chain4() ? 1u : 4u;
        // Worked out in 64 bits so that it cannot wrap. In planar mode, 0x10 writes at 0x100 in
        // bank 0 fill 0x40 bytes from 0x400.
        uint64_t end = (uint64_t(first) + count) * scale;
        if (end <= uint64_t(vram.mask()) + 1) {
            std::memset(vram.raw() + first * scale, value, size_t(count) * scale);
            return;
        }
    }
    // Everything else goes byte by byte, and cpu_write() drops the bytes that fall beyond the
    // memory.
    for (uint32_t i = 0; i < count; ++i)
        cpu_write(offset + i, value);
}

void GraphicsController::cpu_write(uint32_t offset, uint8_t value)
{
    auto const& seq = m_card.sequencer();
    auto& vram = m_card.vram();
    auto const& f = m_path_faults;
    uint32_t addr = m_card.extensions().write_bank() * 0x10000u + offset;
    unsigned planes = seq.map_mask();
    uint32_t plane_offset;
    if (seq.chain4()) {
        plane_offset = addr >> 2;
        // The address narrows the map mask to one plane; if the mask has that plane off, nothing
        // is written.
        planes &= 1u << (addr & 3);
    } else if (seq.odd_even()) {
        plane_offset = addr & ~1u;
        // Fault: address bit 0 no longer steers to the odd planes, so the odd
        // byte lands on the even plane instead.
        bool odd = (addr & 1) && !f.odd_even_ignores_odd;
        // Odd addresses reach planes 1 and 3, even ones planes 0 and 2, as far as the map mask
        // allows.
        planes &= odd ? 0x0Au : 0x05u;
    } else {
        plane_offset = addr;
    }
    if (planes == 0)
        return;
    uint32_t base = plane_offset * 4u;
    // A bank beyond the installed memory: the write is lost.
    if (base >= vram.size())
        return;

    // Gives what the full path below would give. The faults are tested because they act only in
    // that path.
    if (m_plain_write && f.write_mode_wrong_source < 0 && f.bit_mask_broken_plane < 0 && f.rotator_stuck_bit < 0) {
        for (unsigned p = 0; p < 4; ++p)
            if ((planes >> p) & 1)
                vram.write(base + p, value);
        return;
    }

    // Modes 1 and 2 do not use the rotator, so its stuck bit does not touch them.
    uint8_t rot = (m_write_mode == 0 || m_write_mode == 3) ? rotated(value) : value;
    for (unsigned p = 0; p < 4; ++p) {
        if (!((planes >> p) & 1))
            continue;
        uint8_t latch = m_latch[p];
        uint8_t out;
        // The faulty mode stores the CPU byte as it came, past set/reset, function and bit mask.
        if (int(m_write_mode) == f.write_mode_wrong_source) [[unlikely]] {
            out = value;
        } else if (m_write_mode == 1) {
            // Copies the latches as they are: neither the function nor the bit mask applies.
            out = latch;
        } else {
            uint8_t source;
            uint8_t mask = m_bit_mask;
            bool mask_broken = int(p) == f.bit_mask_broken_plane;
            switch (m_write_mode) {
            case 0: source = ((m_enable_set_reset >> p) & 1) ? expand(m_set_reset, p) : rot; break;
            case 2: source = expand(value, p); break;
            default: // 3: set/reset is the source, the rotated CPU byte masks it
                // The broken bit-mask gate is the one of write modes 0 and 2;
                // write mode 3 forms its own mask from the rotated byte.
                source = expand(m_set_reset, p);
                mask = uint8_t(rot & m_bit_mask);
                mask_broken = false;
                break;
            }
            // A broken gate lets all eight bits of this plane through.
            if (mask_broken) [[unlikely]]
                mask = 0xFF;
            uint8_t alu;
            switch (m_function) {
            case 0: alu = source; break;
            case 1: alu = source & latch; break;
            case 2: alu = source | latch; break;
            default: alu = source ^ latch; break;
            }
            // Bits set in the mask come from the function's result, the others from the latch:
            // mask 0x0F, result 0xAA and latch 0x55 give 0x5A.
            out = uint8_t((alu & mask) | (latch & ~mask));
        }
        vram.write(base + p, out);
    }
}

} // namespace ox3200
