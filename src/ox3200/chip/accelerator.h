// The accelerator engine behind the register block at B800:7F00: BitBLT with
// ternary raster operations over pattern, source and destination, and the
// line engine. It takes its registers from the block when an operation starts
// (the write of ACL_DEST_ADDRESS's top byte), writes video memory, and keeps
// the engine busy for a stretch of virtual time that grows with the bytes the
// operation touched. One operation may wait in the queue behind a running one.
#pragma once

#include "ox3200/chip/accel_engine.h"
#include "ox3200/faults/fault_types.h"
#include "pc/clock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ox3200 {

class Card;

// ACL_INT_STATUS bits the engine sets.
namespace accel_interrupt {
constexpr uint8_t operation_done = 0x01; // the engine went idle
constexpr uint8_t queue_free = 0x02;     // the queued operation entered the engine
} // namespace accel_interrupt

class Accelerator {
public:
    // Engine timing: every byte read or written costs k_byte_time, every
    // operation k_setup_time on top.
    static constexpr pc::Nanos k_byte_time = 10;
    static constexpr pc::Nanos k_setup_time = 200;
    // The longest the engine holds a CPU bus cycle (a start written while the
    // queue is full); after it the cycle ends and the start is lost.
    static constexpr pc::Nanos k_bus_hold_limit = 1'000'000'000;

    static constexpr size_t k_inputs = 23;

    explicit Accelerator(Card& card);
    void reset();

    // From the register block: an operation start (registers just taken), a
    // write to one of the control registers (block offset), a CPU access to
    // aperture 0 or 1.
    void start();
    void control_written(uint8_t offset);
    void aperture_access(unsigned aperture);

    // A fault of the engine.
    void add_fault(AccelFault const& fault);
    AccelFaults const& faults() const { return m_faults; }

    // The engine's state as the status register shows it.
    bool busy() const { return m_running; }
    bool queue_full() const { return m_queued.has_value(); }
    // Virtual time at which the running operation ends (suspension aside).
    pc::Nanos end_time() const { return m_end; }
    // When the status bits change next on their own: the end of the running
    // operation while it is due; 0 when idle, suspended or hung.
    pc::Nanos status_change_time() const { return m_event != 0 ? m_end : 0; }
    uint64_t operations_started() const { return m_started; }

private:
    AccelParams snapshot() const;
    void begin(AccelParams const& op, pc::Nanos at);
    void finish();
    void schedule_end();
    void cancel_end();
    void update_status();
    void hold_bus_until_idle();
    pc::Nanos now() const;
    bool timed() const;

    static constexpr size_t k_mmu_control_slot = 21;
    static constexpr size_t k_sus_term_slot = 22;

    Card& m_card;
    std::array<int, k_inputs> m_slots {};
    AccelEngine m_engine;
    AccelFaults m_faults;
    bool m_running = false;
    bool m_suspended = false;
    pc::Nanos m_end = 0;
    pc::Nanos m_remaining = 0; // while suspended
    std::optional<AccelParams> m_queued;
    uint64_t m_event = 0;
    uint64_t m_started = 0;
    uint8_t m_sus_term = 0;
};

} // namespace ox3200
