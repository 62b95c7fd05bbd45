// The accelerator's data path: one BitBLT or line operation on video memory
// from the registers the engine took at its start. Every address wraps at the
// installed size; counts are the registers' (at most 8192 bytes by 4096 lines).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ox3200 {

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

// What one operation did to memory.
struct AccelWork {
    uint64_t bytes_read = 0;
    uint64_t bytes_written = 0;
};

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

// A raster-operation code as the engine applies it, stuck result bit
// included: the inputs it reads and, for a code of one input or none, the
// result of every value of that input.
struct RopTable {
    enum Input : uint8_t { Pattern = 4, Source = 2, Destination = 1 };

    void build(uint8_t code, uint8_t stuck_mask, uint8_t stuck_value);
    bool built_for(uint8_t code, uint8_t stuck_mask, uint8_t stuck_value) const
    {
        return m_built && m_code == code && m_stuck_mask == stuck_mask && m_stuck_value == stuck_value;
    }
    uint8_t apply(uint8_t p, uint8_t s, uint8_t d) const
    {
        return uint8_t((apply_rop(m_code, p, s, d) & ~m_stuck_mask) | m_stuck_value);
    }
    uint8_t code() const { return m_code; }
    // The Input bits of the operands the code reads.
    unsigned inputs() const { return m_inputs; }
    // The result of each value of the one input read (any value with none).
    std::array<uint8_t, 256> const& of_input() const { return m_of_input; }
    bool identity() const { return m_identity; }

private:
    bool m_built = false;
    uint8_t m_code = 0;
    uint8_t m_stuck_mask = 0;
    uint8_t m_stuck_value = 0;
    uint8_t m_inputs = 0;
    bool m_identity = false;
    std::array<uint8_t, 256> m_of_input {};
};

// How an operation reaches video memory: straight on the stored bytes, with
// block copies and fills, wherever the result is the same; or byte by byte
// through the memory's fault hooks, one raster operation per byte.
enum class AccelPath : uint8_t { Fast, ByteByByte };

// The engine: performs operations at once, keeping the tables of the
// foreground and background raster operations from one operation to the next.
class AccelEngine {
public:
    AccelWork run(AccelParams const& op, VideoMemory& vram, AccelFaults const& faults, AccelPath path);

private:
    RopTable m_foreground;
    RopTable m_background;
    std::vector<uint8_t> m_images;
};

// One operation with an engine of its own.
AccelWork run_accel_operation(
    AccelParams const& op, VideoMemory& vram, AccelFaults const& faults, AccelPath path = AccelPath::Fast);

} // namespace ox3200
