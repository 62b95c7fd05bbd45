/*
 * CPU accesses in B8000h-BFFFFh go either to video memory, through two 8 KB apertures with
 * programmable bases, or to the register block at BFF00h. Block registers from 80h up are
 * double-buffered: bytes written there collect in m_pending and reach m_regs only through
 * take_queued(), which a write to byte 31h or A3h triggers. Lower registers change at once, and
 * callbacks report these events. read8() and write8() do no range check, so ask decodes() first.
 */
#include "ox3200/chip/mmio_block.h"

#include "ox3200/card.h"
#include "ox3200/chip/config_space.h"
#include "ox3200/vga/graphics_controller.h"
#include "ox3200/vga/video_memory.h"

namespace ox3200 {

namespace {

// The two status rows have a zero mask, so code here changes them with set() instead of write().
constexpr RegDef k_mmio_defs[] = {
    { "MMU_MEM_BP_0", 0x00, 32, 0x003F'FFFC, 0 },
    { "MMU_MEM_BP_1", 0x04, 32, 0x003F'FFFC, 0 },
    { "MMU_CONTROL", 0x13, 8, 0x70, 0 },
    { "ACL_SUS_TERM", 0x30, 8, 0x11, 0 },
    { "ACL_OP_STATE", 0x31, 8, 0x10, 0 },
    { "ACL_CONFIGURATION", 0x32, 8, 0x66, 0 },
    { "ACL_INT_MASK", 0x34, 8, 0x83, 0 },
    { "ACL_INT_STATUS", 0x35, 8, 0x00, 0 },
    { "ACL_ACCEL_STATUS", 0x36, 8, 0x00, 0 },
    { "ACL_POWER_CONTROL", 0x37, 8, 0x01, 0 },
    // Queued: the engine's input registers.
    { "ACL_PAT_ADDRESS", 0x80, 32, 0x003F'FFFF, 0 },
    { "ACL_SOURCE_ADDRESS", 0x84, 32, 0x003F'FFFF, 0 },
    { "ACL_PAT_Y_OFF", 0x88, 16, 0x0FFF, 0 },
    { "ACL_SOURCE_Y_OFF", 0x8A, 16, 0x0FFF, 0 },
    { "ACL_DEST_Y_OFF", 0x8C, 16, 0x0FFF, 0 },
    { "ACL_PIX_DEPTH", 0x8E, 8, 0x30, 0 },
    { "ACL_DIRECTION", 0x8F, 8, 0xF7, 0 },
    { "ACL_PATTERN_WRAP", 0x90, 8, 0x7F, 0 },
    { "ACL_LOAD_DISABLE", 0x91, 8, 0x7F, 0 },
    { "ACL_SOURCE_WRAP", 0x92, 8, 0x7F, 0 },
    { "ACL_SECONDARY_EDGE", 0x93, 8, 0xE5, 0 },
    { "ACL_X_COUNT", 0x98, 16, 0x1FFF, 0 },
    { "ACL_Y_COUNT", 0x9A, 16, 0x0FFF, 0 },
    { "ACL_MIX_CONTROL", 0x9C, 8, 0xB3, 0 },
    { "ACL_STEP_INHIBIT", 0x9D, 8, 0xFF, 0 },
    { "ACL_BG_RASTER_OP", 0x9E, 8, 0xFF, 0 },
    { "ACL_FG_RASTER_OP", 0x9F, 8, 0xFF, 0 },
    { "ACL_DEST_ADDRESS", 0xA0, 32, 0x003F'FFFF, 0 },
    { "ACL_MIX_ADDRESS", 0xA4, 32, 0x01FF'FFFF, 0 },
    { "ACL_MIX_Y_OFFSET", 0xA8, 16, 0x0FFF, 0 },
    { "ACL_ERROR_TERM", 0xAA, 16, 0x1FFF, 0 },
    { "ACL_DELTA_MINOR", 0xAC, 16, 0x0FFF, 0 },
    { "ACL_DELTA_MAJOR", 0xAE, 16, 0x0FFF, 0 },
    { "ACL_ERR_TERM_SEC", 0xB2, 16, 0x1FFF, 0 },
    { "ACL_DEL_MINOR_SEC", 0xB4, 16, 0x0FFF, 0 },
    { "ACL_DEL_MAJOR_SEC", 0xB6, 16, 0x0FFF, 0 },
};

constexpr uint16_t k_first_queued = 0x80;
constexpr uint8_t k_op_state = 0x31;
constexpr uint8_t k_int_status = 0x35;
// Top byte of the 32-bit ACL_DEST_ADDRESS at A0h (A0h + 3). Bytes A0h-A2h only collect, so an
// address written low byte first starts the operation once it is complete.
constexpr uint8_t k_dest_top = 0xA3;

} // namespace

MmioBlock::MmioBlock(Card& card)
    : m_card(card)
    , m_regs(k_mmio_defs)
    , m_bp0_slot(m_regs.slot_named("MMU_MEM_BP_0"))
    , m_bp1_slot(m_regs.slot_named("MMU_MEM_BP_1"))
    , m_int_status_slot(m_regs.slot_named("ACL_INT_STATUS"))
    , m_status_slot(m_regs.slot_named("ACL_ACCEL_STATUS"))
{
    // The queue arrays have 64 elements and are indexed by slot, so a longer table would run past
    // their ends.
    static_assert(std::size(k_mmio_defs) <= 64);
    for (size_t s = 0; s < m_regs.size(); ++s)
        m_queued[s] = m_regs.defs()[s].index >= k_first_queued;
}

void MmioBlock::reset()
{
    m_regs.reset();
    // Values left in m_pending do no harm: they are used only where the flag is set.
    m_pending_set.fill(false);
    m_pending_any = false;
}

RegFile& MmioBlock::regs() { return m_regs; }

// The apertures and the block answer while the VGA memory map leaves B8000h
// free (A000h 64K or B000h 32K), or always with MMU_MAP_CONTROL bits 1-2 set.
bool MmioBlock::decodes(uint32_t linear) const
{
    if (linear < k_aperture0 || linear >= 0xC0000)
        return false;
    uint32_t off = linear - k_aperture0;
    // The hole between the apertures and the block: BBFFFh decodes, BC000h to BFEFFh do not.
    if (off >= 2 * k_aperture_size && linear < k_block)
        return false;
    unsigned map = m_card.gc().memory_map();
    return map == 1 || map == 2 || m_card.config_space().apertures_forced();
}

char const* MmioBlock::name_at(uint8_t offset) const
{
    int slot = m_regs.slot_covering(offset);
    return slot < 0 ? nullptr : m_regs.defs()[size_t(slot)].name;
}

uint32_t MmioBlock::aperture_base(unsigned n) const { return m_regs.value(n == 0 ? m_bp0_slot : m_bp1_slot); }

uint8_t MmioBlock::read8(uint32_t linear)
{
    if (linear >= k_block)
        return read_register(uint8_t(linear - k_block));
    uint32_t off = linear - k_aperture0;
    unsigned n = off >= k_aperture_size ? 1 : 0;
    // The callback runs before the access, so a change it makes to video memory or to the aperture
    // base shows in this very read.
    if (on_aperture_access)
        on_aperture_access(n);
    // Example: BA010h gives off 2010h, so aperture 1 and byte 10h above its base.
    return m_card.vram().read(aperture_base(n) + (off & (k_aperture_size - 1)));
}

void MmioBlock::write8(uint32_t linear, uint8_t value)
{
    if (linear >= k_block) {
        write_register(uint8_t(linear - k_block), value);
        return;
    }
    uint32_t off = linear - k_aperture0;
    unsigned n = off >= k_aperture_size ? 1 : 0;
    if (on_aperture_access)
        on_aperture_access(n);
    m_card.vram().write(aperture_base(n) + (off & (k_aperture_size - 1)), value);
}

// Reads come from m_regs, so a queued value that is still pending is not visible here.
uint8_t MmioBlock::read_register(uint8_t offset)
{
    uint8_t v = 0;
    if (!m_regs.read_byte(offset, v))
        return 0x00; // reserved bytes read as zero
    return v;
}

void MmioBlock::write_register(uint8_t offset, uint8_t value)
{
    if (offset == k_int_status) {
        // Write one to clear.
        uint32_t held = m_regs.value(m_int_status_slot);
        // Held 83h with 81h written leaves 02h. This path returns early, so on_control_write is
        // not called for the status byte.
        m_regs.set(m_int_status_slot, held & ~uint32_t(value));
        return;
    }
    // The register covering this byte, found without touching its held value.
    int slot = m_regs.slot_covering(offset);
    if (slot < 0)
        return; // reserved
    if (!queued(slot)) {
        m_regs.write_byte(offset, value);
        // Any value written to this byte takes the queue, and does so before the callback, which
        // therefore finds the queued registers up to date.
        if (offset == k_op_state)
            take_queued();
        if (on_control_write)
            on_control_write(offset);
        return;
    }
    auto s = size_t(slot);
    auto const& d = m_regs.defs()[s];
    // Build on the pending value if there is one, so that successive byte writes to one register
    // add up; otherwise start from the held value. Held 00123456h with 99h written to 85h (lane 1)
    // becomes 00129956h.
    uint32_t base = m_pending_set[s] ? m_pending[s] : m_regs.value(slot);
    unsigned lane = offset - d.index;
    uint32_t lane_mask = 0xFFu << (8 * lane);
    m_pending[s] = (base & ~lane_mask) | (uint32_t(value) << (8 * lane));
    m_pending_set[s] = true;
    m_pending_any = true;
    if (offset == k_dest_top) {
        // Take the queue before announcing the start, or the engine would run with the previous
        // operation's registers.
        take_queued();
        if (on_operation_start)
            on_operation_start();
    }
}

void MmioBlock::take_queued()
{
    if (!m_pending_any)
        return;
    // Registers are written in table order, not in the order the CPU wrote them, and several
    // writes to one register arrive as a single final value.
    for (size_t s = 0; s < m_regs.size(); ++s) {
        if (m_pending_set[s]) {
            m_regs.write(int(s), m_pending[s]);
            m_pending_set[s] = false;
        }
    }
    m_pending_any = false;
}

void MmioBlock::set_accelerator_status(uint8_t value) { m_regs.set(m_status_slot, value & 0x03); }

// Bits are added to those already held and stay until the CPU writes ones to them or the block is
// reset.
void MmioBlock::raise_interrupt(uint8_t bits)
{
    m_regs.set(m_int_status_slot, m_regs.value(m_int_status_slot) | bits);
}

} // namespace ox3200
