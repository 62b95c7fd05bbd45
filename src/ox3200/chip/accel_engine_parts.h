// The accelerator engine's parts, shared by its BitBLT (accel_engine.cpp)
// and its line drawing (accel_line.cpp): the pattern and source streams, the
// mix map, and what an operation of either kind starts from.
#pragma once

#include "ox3200/chip/accel_engine.h"
#include "ox3200/vga/video_memory.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace ox3200::accel_parts {

// One operation as the engine starts it.
struct Operation {
    AccelParams const& op;
    VideoMemory& vram;
    AccelFaults const& faults;
    RopTable const& foreground;
    RopTable const& background;
    AccelPath path;
    std::vector<uint8_t>& images; // the lines of a wrapped stream, made once an operation
};

// Each kind in the file of its own.
AccelWork run_blit(Operation const& operation);
AccelWork run_line(Operation const& operation);

// The parts themselves, in each file as its own (inlined there as when the
// engine was one file).
namespace {

// Wrap codes: bits 0-3 the width in bytes, bits 4-6 the height in lines
// (0 = no wrap: the pattern or source is a whole rectangle).
constexpr std::array<uint32_t, 16> k_wrap_width { 1, 2, 4, 8, 16, 32, 64, 0, 3, 3, 3, 6, 12, 24, 48, 0 };
constexpr std::array<uint32_t, 8> k_wrap_height { 1, 2, 4, 8, 16, 32, 64, 0 };

// The power of two a wrapped pattern is aligned to (its smallest container).
uint32_t container(uint32_t width)
{
    uint32_t c = 1;
    while (c < width)
        c <<= 1;
    return c;
}

// Addresses relative to a stream's or the destination's first byte, lowest
// and highest, that an operation may touch.
struct Extent {
    int64_t low = 0;
    int64_t high = 0;
};

// A pattern or source stream: a pointer that moves with the destination and
// wraps within its width and height, or runs free without wrap.
class Stream {
public:
    Stream(uint32_t address, uint16_t y_offset, uint8_t wrap, bool x_dec, bool y_dec, bool ignore_y_wrap)
        : m_pitch(uint32_t(y_offset) + 1)
        , m_width(k_wrap_width[wrap & 0x0F])
        , m_height(ignore_y_wrap ? 0 : k_wrap_height[(wrap >> 4) & 0x07])
        , m_x_dec(x_dec)
        , m_y_dec(y_dec)
    {
        if (m_width != 0) {
            uint32_t c = container(m_width);
            m_base = address & ~(c - 1);
            m_origin = (address & (c - 1)) % m_width;
        } else {
            m_base = address;
            m_origin = 0;
        }
        m_row = m_base;
        m_pos = m_origin;
    }

    // The next line of the operation: the line counter moves with the
    // destination (backwards for y decreasing), wrapping within the height,
    // and the pointer restarts.
    void next_line()
    {
        if (m_height != 0) {
            if (m_y_dec)
                m_line = m_line == 0 ? m_height - 1 : m_line - 1;
            else
                m_line = m_line + 1 == m_height ? 0 : m_line + 1;
            m_row = m_base + m_line * m_pitch;
        } else {
            m_row = m_y_dec ? m_row - m_pitch : m_row + m_pitch;
        }
        m_pos = m_origin;
    }
    // The address of the byte `k` bytes on from the current position along x
    // (backwards for x decreasing).
    uint32_t at(uint32_t k) const
    {
        if (m_width != 0)
            return m_row + wrapped(k);
        return m_x_dec ? m_row + m_pos - k : m_row + m_pos + k;
    }
    // The byte at the current position, and one byte on along x.
    uint32_t current() const { return m_row + m_pos; }
    void step()
    {
        if (m_width == 0)
            m_pos = m_x_dec ? m_pos - 1 : m_pos + 1;
        else if (m_x_dec)
            m_pos = m_pos == 0 ? m_width - 1 : m_pos - 1;
        else
            m_pos = m_pos + 1 == m_width ? 0 : m_pos + 1;
    }
    // Moves the position `k` bytes along x.
    void advance(uint32_t k)
    {
        if (m_width != 0)
            m_pos = wrapped(k);
        else
            m_pos = m_x_dec ? m_pos - k : m_pos + k;
    }

    // Lines of `width` bytes: with x decreasing a line's lowest byte lies
    // width - 1 bytes before its first, so its position as many before the
    // origin (one division an operation).
    void set_line_width(uint32_t width)
    {
        if (m_width != 0)
            m_lowest_phase = m_x_dec ? (m_origin + m_width - (width - 1) % m_width) % m_width : m_origin;
    }
    // The `n` bytes from the current position on in x lie in the line,
    // without a wrap.
    bool pixel_in_line(uint32_t n) const
    {
        if (m_width == 0)
            return true;
        return m_x_dec ? m_pos + 1 >= n : m_pos + n <= m_width;
    }
    // The wrap width (0: none), the current line's first byte, and the
    // position of the line's lowest byte (wrapped streams).
    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }
    uint32_t pitch() const { return m_pitch; }
    uint32_t line() const { return m_line; }
    uint32_t position() const { return m_pos; }
    uint32_t row() const { return m_row; }
    uint32_t lowest_phase() const { return m_lowest_phase; }

    // The bytes `lines` lines of `width` bytes may read, from the stream's base.
    Extent extent(uint32_t lines, uint32_t width) const
    {
        Extent e;
        if (m_width != 0)
            e.high = m_width - 1;
        else if (m_x_dec)
            e.low = -int64_t(width - 1);
        else
            e.high = width - 1;
        int64_t rows = int64_t(lines_reached(lines)) - 1;
        if (m_height != 0 || !m_y_dec)
            e.high += rows * m_pitch;
        else
            e.low -= rows * m_pitch;
        return e;
    }
    uint32_t base() const { return m_base; }
    // The lines of the stream `lines` lines of the destination reach: with
    // y decreasing a wrapped stream goes from its first line to its last.
    uint32_t lines_reached(uint32_t lines) const
    {
        if (m_height == 0)
            return lines;
        return m_y_dec && lines > 1 ? m_height : std::min(m_height, lines);
    }

private:
    // The position `k` bytes on within the wrap width (the position is below it).
    uint32_t wrapped(uint32_t k) const
    {
        uint32_t step = k < m_width ? k : k % m_width;
        if (m_x_dec)
            return m_pos >= step ? m_pos - step : m_pos + m_width - step;
        return m_pos + step >= m_width ? m_pos + step - m_width : m_pos + step;
    }

    uint32_t m_pitch;
    uint32_t m_width;
    uint32_t m_height;
    bool m_x_dec;
    bool m_y_dec;
    uint32_t m_base = 0;
    uint32_t m_origin = 0;
    uint32_t m_lowest_phase = 0;
    uint32_t m_line = 0;
    uint32_t m_row = 0;
    uint32_t m_pos = 0;
};

// Which operands a raster operation uses.
bool rop_uses_pattern(uint8_t rop) { return ((rop >> 4) ^ rop) & 0x0F; }
bool rop_uses_source(uint8_t rop) { return ((rop >> 2) ^ rop) & 0x33; }
bool rop_uses_destination(uint8_t rop) { return ((rop >> 1) ^ rop) & 0x55; }

// The per-pixel choice of foreground or background operation (ACL_MIX_CONTROL bits 0-1).
class Mix {
public:
    Mix(AccelParams const& op, VideoMemory& vram, bool x_dec, bool y_dec)
        : m_vram(vram)
        , m_mode(op.mix_control & 0x03)
        , m_address(op.mix_address)
        , m_pitch(uint32_t(op.mix_y_offset) + 1)
        , m_x_dec(x_dec)
        , m_y_dec(y_dec)
    {
    }
    bool all_foreground() const { return m_mode == 3; }
    bool all_background() const { return m_mode == 1; }
    // Foreground for pixel `pixel` of line `y`?
    bool foreground(uint32_t y, uint32_t pixel, AccelWork& work) const
    {
        if (m_mode == 3)
            return true;
        if (m_mode == 1)
            return false;
        uint32_t line = m_y_dec ? m_address - y * m_pitch : m_address + y * m_pitch;
        uint32_t bit = m_x_dec ? line - pixel : line + pixel;
        ++work.bytes_read;
        bool set = (m_vram.read(bit >> 3) >> (7 - (bit & 7))) & 1;
        return m_mode == 0 ? set : !set;
    }

private:
    VideoMemory& m_vram;
    unsigned m_mode;
    uint32_t m_address;
    uint32_t m_pitch;
    bool m_x_dec;
    bool m_y_dec;
};

unsigned bytes_per_pixel(uint8_t depth) { return ((depth >> 4) & 0x03) + 1u; }

// ACL_DIRECTION as the engine takes it (a faulty bit reads 0).
uint8_t engine_direction(AccelParams const& op, AccelFaults const& faults)
{
    uint8_t dir = op.direction;
    if (faults.direction_ignored_bit >= 0)
        dir = uint8_t(dir & ~(1u << faults.direction_ignored_bit));
    return dir;
}

// What a BitBLT and a line share: the operation's registers as the engine
// reads them, the raster operations, the memory and the count of its work.
class EngineBase {
public:
    explicit EngineBase(Operation const& operation)
        : m_op(operation.op)
        , m_vram(operation.vram)
        , m_faults(operation.faults)
        , m_foreground(operation.foreground)
        , m_background(operation.background)
        , m_path(operation.path)
        , m_images(operation.images)
    {
        AccelParams const& op = operation.op;
        uint8_t const dir = engine_direction(op, operation.faults);
        m_dir = dir;
        m_x_dec = dir & accel_direction::x_decreasing;
        m_y_dec = dir & accel_direction::y_decreasing;
        m_bpp = bytes_per_pixel(op.pixel_depth);
        // The operands of the operations in use (mix control 3: foreground only, 1: background only).
        unsigned mix = op.mix_control & 0x03;
        uint8_t fg = mix == 1 ? op.background_rop : op.foreground_rop;
        uint8_t bg = mix == 3 ? op.foreground_rop : op.background_rop;
        m_need_p = rop_uses_pattern(fg) || rop_uses_pattern(bg);
        m_need_s = rop_uses_source(fg) || rop_uses_source(bg);
        m_need_d = rop_uses_destination(fg) || rop_uses_destination(bg);
    }

protected:
    // One destination byte through the raster operation, through the memory's fault hooks.
    void put(uint32_t dst, uint32_t pat, uint32_t src, bool foreground)
    {
        RopTable const& rop = foreground ? m_foreground : m_background;
        uint8_t p = m_need_p ? m_vram.read(pat) : 0;
        uint8_t s = m_need_s ? m_vram.read(src) : 0;
        uint8_t d = m_need_d ? m_vram.read(dst) : 0;
        m_vram.write(dst, rop.apply(p, s, d));
    }

    // What `bytes` destination bytes cost in reads and writes.
    void count_bytes(uint64_t bytes)
    {
        m_work.bytes_written += bytes;
        m_work.bytes_read += bytes * (unsigned(m_need_p) + unsigned(m_need_s) + unsigned(m_need_d));
    }

    // The bytes from the destination address that run `x` bytes on in x and
    // `y` bytes in y, each in its direction.
    Extent box(int64_t x, int64_t y) const
    {
        Extent e;
        (m_x_dec ? e.low : e.high) += m_x_dec ? -x : x;
        (m_y_dec ? e.low : e.high) += m_y_dec ? -y : y;
        return e;
    }

    // The one raster operation of every byte when the stored bytes may be
    // worked on directly: the mix chooses no map, and the bytes the operation
    // may touch hold no memory fault. Null otherwise.
    RopTable const* direct_rop(
        Extent destination, Extent pattern, Extent source, Stream const& p, Stream const& s) const
    {
        if (m_path != AccelPath::Fast)
            return nullptr;
        Mix mix(m_op, m_vram, m_x_dec, m_y_dec);
        if (!mix.all_foreground() && !mix.all_background())
            return nullptr;
        RopTable const& rop = mix.all_background() ? m_background : m_foreground;
        auto clean = [&](uint32_t base, Extent e) {
            return m_vram.clean(base + uint32_t(e.low), uint64_t(e.high - e.low) + 1);
        };
        if (!clean(m_op.destination_address, destination))
            return nullptr;
        if ((rop.inputs() & RopTable::Pattern) && !clean(p.base(), pattern))
            return nullptr;
        if ((rop.inputs() & RopTable::Source) && !clean(s.base(), source))
            return nullptr;
        return &rop;
    }

    AccelParams const& m_op;
    VideoMemory& m_vram;
    AccelFaults const& m_faults;
    RopTable const& m_foreground;
    RopTable const& m_background;
    AccelPath m_path;
    std::vector<uint8_t>& m_images; // the lines of a wrapped stream, made once an operation
    AccelWork m_work;
    uint8_t m_dir = 0;
    bool m_x_dec = false;
    bool m_y_dec = false;
    unsigned m_bpp = 1;
    bool m_need_p = false;
    bool m_need_s = false;
    bool m_need_d = false;
};

} // namespace

} // namespace ox3200::accel_parts
