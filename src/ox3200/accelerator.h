// The accelerator engine behind the register block at B800:7F00: BitBLT with
// ternary raster operations over pattern, source and destination, and the
// line engine. It takes its registers from the block when an operation starts
// (the write of ACL_DEST_ADDRESS's top byte), writes video memory, and keeps
// the engine busy for a stretch of virtual time that grows with the bytes the
// operation touched. One operation may wait in the queue behind a running one.
#pragma once

#include "pc/clock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ox3200 {

class Card;
class VideoMemory;

// The engine's inputs as it takes them at the start of an operation (held
// register values, write masks applied).
struct AccelParams {
    uint32_t pattern_address = 0;
    uint32_t source_address = 0;
    uint32_t destination_address = 0;
    uint16_t pattern_y_offset = 0;
    uint16_t source_y_offset = 0;
    uint16_t destination_y_offset = 0;
    uint8_t pixel_depth = 0;
    uint8_t direction = 0;
    uint8_t pattern_wrap = 0;
    uint8_t source_wrap = 0;
    uint8_t load_disable = 0;
    uint16_t x_count = 0;
    uint16_t y_count = 0;
    uint8_t mix_control = 0;
    uint8_t background_rop = 0;
    uint8_t foreground_rop = 0;
    uint32_t mix_address = 0; // a bit address
    uint16_t mix_y_offset = 0;
    uint16_t error_term = 0;
    uint16_t delta_minor = 0;
    uint16_t delta_major = 0;
};

// Faults of the engine (-1 / false = none).
struct AccelFaults {
    int rop_stuck_bit = -1; // a bit of the raster-operation result stuck
    bool rop_stuck_level = false;
    bool pattern_y_wrap_ignored = false; // pattern lines run on past the wrap height
    int direction_ignored_bit = -1;      // this ACL_DIRECTION bit reads as 0 to the engine
    bool line_drops_last_pixel = false;
    bool hang = false; // once started, the engine never goes idle
};

// Bit masks of ACL_DIRECTION.
namespace accel_direction {
constexpr uint8_t x_decreasing = 0x01;
constexpr uint8_t y_decreasing = 0x02;
constexpr uint8_t x_major = 0x04;
constexpr uint8_t line_mode = 0x80;
} // namespace accel_direction

// ACL_INT_STATUS bits the engine sets.
namespace accel_interrupt {
constexpr uint8_t operation_done = 0x01; // the engine went idle
constexpr uint8_t queue_free = 0x02;     // the queued operation entered the engine
} // namespace accel_interrupt

// What one operation did to memory.
struct AccelWork {
    uint64_t bytes_read = 0;
    uint64_t bytes_written = 0;
};

// Performs one operation on `vram` at once. Every address wraps at the
// installed size; counts are the registers' (at most 8192 bytes by 4096 lines).
AccelWork run_accel_operation(AccelParams const& op, VideoMemory& vram, AccelFaults const& faults);

// The raster operation `rop` of pattern, source and destination bytes: bit i
// of the result is bit (4 p_i + 2 s_i + d_i) of the code, as a tree of
// selects on d, then s, then p.
inline uint8_t apply_rop(uint8_t rop, uint8_t p, uint8_t s, uint8_t d)
{
    auto m = [rop](unsigned i) { return uint8_t(0u - ((rop >> i) & 1u)); };
    auto sel = [](uint8_t c, uint8_t one, uint8_t zero) { return uint8_t((c & one) | (~c & zero)); };
    uint8_t s1 = sel(s, sel(d, m(7), m(6)), sel(d, m(5), m(4)));
    uint8_t s0 = sel(s, sel(d, m(3), m(2)), sel(d, m(1), m(0)));
    return sel(p, s1, s0);
}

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

    // Fault injection: `rest` is what follows "accel:".
    std::string add_fault(std::string const& fault, std::string_view rest);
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
