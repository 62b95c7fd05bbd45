#include "ox3200/chip/accelerator.h"

#include "ox3200/card.h"
#include "ox3200/chip/mmio_block.h"
#include "ox3200/vga/video_memory.h"

#include <algorithm>
#include <array>

namespace ox3200 {

namespace {

// Block offsets of the control registers the engine watches.
constexpr uint8_t k_sus_term = 0x30;
constexpr uint8_t k_sus_term_suspend = 0x01;
constexpr uint8_t k_sus_term_terminate = 0x10;
// MMU_CONTROL bits 4 and 5: the CPU's accesses to aperture 0 / 1 wait for the engine.
constexpr uint8_t k_mmu_sync_aperture0 = 0x10;

} // namespace

// ---- The engine on the bus -------------------------------------------------

// The registers the engine takes, in the order of k_input_names.
namespace {
constexpr char const* k_input_names[] = { "ACL_PAT_ADDRESS", "ACL_SOURCE_ADDRESS", "ACL_DEST_ADDRESS",
    "ACL_PAT_Y_OFF", "ACL_SOURCE_Y_OFF", "ACL_DEST_Y_OFF", "ACL_PIX_DEPTH", "ACL_DIRECTION", "ACL_PATTERN_WRAP",
    "ACL_SOURCE_WRAP", "ACL_LOAD_DISABLE", "ACL_X_COUNT", "ACL_Y_COUNT", "ACL_MIX_CONTROL", "ACL_BG_RASTER_OP",
    "ACL_FG_RASTER_OP", "ACL_MIX_ADDRESS", "ACL_MIX_Y_OFFSET", "ACL_ERROR_TERM", "ACL_DELTA_MINOR",
    "ACL_DELTA_MAJOR", "MMU_CONTROL", "ACL_SUS_TERM" };
static_assert(std::size(k_input_names) == Accelerator::k_inputs);
} // namespace

Accelerator::Accelerator(Card& card)
    : m_card(card)
{
    for (size_t i = 0; i < k_inputs; ++i)
        m_slots[i] = m_card.mmio().regs().slot_named(k_input_names[i]);
}

void Accelerator::reset()
{
    cancel_end();
    m_running = false;
    m_suspended = false;
    m_queued.reset();
    m_end = 0;
    m_remaining = 0;
    m_sus_term = 0;
    update_status();
}

pc::Nanos Accelerator::now() const { return m_card.now(); }
bool Accelerator::timed() const { return m_card.attached(); }

AccelParams Accelerator::snapshot() const
{
    auto const& regs = m_card.mmio().regs();
    size_t i = 0;
    auto v = [&] { return regs.value(m_slots[i++]); };
    AccelParams p;
    p.pattern_address = v();
    p.source_address = v();
    p.destination_address = v();
    p.pattern_y_offset = uint16_t(v());
    p.source_y_offset = uint16_t(v());
    p.destination_y_offset = uint16_t(v());
    p.pixel_depth = uint8_t(v());
    p.direction = uint8_t(v());
    p.pattern_wrap = uint8_t(v());
    p.source_wrap = uint8_t(v());
    p.load_disable = uint8_t(v());
    p.x_count = uint16_t(v());
    p.y_count = uint16_t(v());
    p.mix_control = uint8_t(v());
    p.background_rop = uint8_t(v());
    p.foreground_rop = uint8_t(v());
    p.mix_address = v();
    p.mix_y_offset = uint16_t(v());
    p.error_term = uint16_t(v());
    p.delta_minor = uint16_t(v());
    p.delta_major = uint16_t(v());
    return p;
}

void Accelerator::start()
{
    // Held in terminate, the engine drops every start.
    if (m_sus_term & k_sus_term_terminate)
        return;
    AccelParams op = snapshot();
    if (!m_running) {
        begin(op, now());
        return;
    }
    if (m_queued) {
        // Queue full: the bus cycle waits for room.
        hold_bus_until_idle();
        if (m_queued)
            return; // held past the limit: the start is lost
        if (!m_running) {
            begin(op, now());
            return;
        }
    }
    m_queued = op;
    update_status();
}

void Accelerator::begin(AccelParams const& op, pc::Nanos at)
{
    bool const fast = !timed() || m_card.machine().fast_paths();
    AccelWork work = m_engine.run(op, m_card.vram(), m_faults, fast ? AccelPath::Fast : AccelPath::ByteByByte);
    ++m_started;
    if (!timed()) {
        update_status();
        return;
    }
    m_running = true;
    m_end = at + k_setup_time + (work.bytes_read + work.bytes_written) * k_byte_time;
    if (!m_suspended)
        schedule_end();
    else
        m_remaining = m_end - at;
    update_status();
}

// The running operation's time is up: the queued one enters, or the engine idles.
void Accelerator::finish()
{
    m_event = 0;
    if (m_faults.hang)
        return;
    m_running = false;
    if (m_queued) {
        AccelParams op = *m_queued;
        m_queued.reset();
        m_card.mmio().raise_interrupt(accel_interrupt::queue_free);
        begin(op, now());
        return;
    }
    m_card.mmio().raise_interrupt(accel_interrupt::operation_done);
    update_status();
}

void Accelerator::schedule_end()
{
    cancel_end();
    if (m_faults.hang)
        return; // the engine never reaches its end
    m_event = m_card.machine().clock().schedule(m_end, [this] { finish(); });
}

void Accelerator::cancel_end()
{
    if (m_event != 0 && timed())
        m_card.machine().clock().cancel(m_event);
    m_event = 0;
}

void Accelerator::update_status()
{
    uint8_t status = 0;
    if (m_running)
        status |= 0x01;
    if (m_queued)
        status |= 0x02;
    m_card.mmio().set_accelerator_status(status);
}

// Holds the CPU's bus cycle until the running operation has ended (bounded:
// a hung engine lets the cycle go after k_bus_hold_limit).
void Accelerator::hold_bus_until_idle()
{
    if (!m_running || !timed())
        return;
    auto& clock = m_card.machine().clock();
    pc::Nanos limit = now() + k_bus_hold_limit;
    if (!m_suspended && !m_faults.hang && m_end <= limit) {
        clock.advance_to(m_end);
        clock.advance(0); // an end due at this very time runs now
    } else
        clock.advance_to(limit);
}

void Accelerator::control_written(uint8_t offset)
{
    if (offset != k_sus_term)
        return;
    uint8_t value = uint8_t(m_card.mmio().regs().value(m_slots[k_sus_term_slot]));
    bool was_suspended = m_suspended;
    m_sus_term = value;
    if (value & k_sus_term_terminate) {
        // Terminate: the running operation stops where it is, the queued one is dropped.
        cancel_end();
        m_queued.reset();
        if (!m_faults.hang)
            m_running = false;
        m_suspended = false;
        m_end = now();
        update_status();
        return;
    }
    m_suspended = value & k_sus_term_suspend;
    if (!timed() || !m_running || m_suspended == was_suspended)
        return;
    if (m_suspended) {
        cancel_end();
        m_remaining = m_end > now() ? m_end - now() : 0;
    } else {
        m_end = now() + m_remaining;
        schedule_end();
    }
}

void Accelerator::aperture_access(unsigned aperture)
{
    uint32_t control = m_card.mmio().regs().value(m_slots[k_mmu_control_slot]);
    if (control & (k_mmu_sync_aperture0 << aperture))
        hold_bus_until_idle();
}

void Accelerator::add_fault(AccelFault const& fault)
{
    using Kind = AccelFault::Kind;
    switch (fault.kind) {
    case Kind::RopBit:
        m_faults.rop_stuck_bit = int(fault.bit);
        m_faults.rop_stuck_level = fault.level;
        break;
    case Kind::DirectionBit: m_faults.direction_ignored_bit = int(fault.bit); break;
    case Kind::PatternYWrap: m_faults.pattern_y_wrap_ignored = true; break;
    case Kind::LineLastPixel: m_faults.line_drops_last_pixel = true; break;
    case Kind::Hang:
        m_faults.hang = true;
        cancel_end();
        break;
    }
}

} // namespace ox3200
