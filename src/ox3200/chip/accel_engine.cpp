#include "ox3200/chip/accel_engine.h"

#include "ox3200/chip/accel_engine_parts.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ox3200 {

namespace accel_parts {

namespace {

// ---- BitBLT ----------------------------------------------------------------

class Blitter final : public EngineBase {
public:
    using EngineBase::EngineBase;
    AccelWork run()
    {
        blit();
        return m_work;
    }

private:
    void blit()
    {
        uint32_t width = uint32_t(m_op.x_count) + 1;
        uint32_t lines = uint32_t(m_op.y_count) + 1;
        uint32_t pitch = uint32_t(m_op.destination_y_offset) + 1;
        Stream pattern(m_op.pattern_address, m_op.pattern_y_offset, m_op.pattern_wrap, m_x_dec, m_y_dec,
            m_faults.pattern_y_wrap_ignored);
        Stream source(m_op.source_address, m_op.source_y_offset, m_op.source_wrap, m_x_dec, m_y_dec, false);
        pattern.set_line_width(width);
        source.set_line_width(width);
        Extent destination = box(int64_t(width) - 1, int64_t(lines - 1) * pitch);
        Extent const pattern_extent = pattern.extent(lines, width);
        Extent const source_extent = source.extent(lines, width);
        RopTable const* direct = direct_rop(destination, pattern_extent, source_extent, pattern, source);
        if (direct && direct->inputs() == RopTable::Pattern
            && stream_blit(destination, pattern, pattern_extent, width, lines, pitch, *direct))
            return;
        if (direct && direct->inputs() == RopTable::Source
            && stream_blit(destination, source, source_extent, width, lines, pitch, *direct))
            return;
        Mix mix(m_op, m_vram, m_x_dec, m_y_dec);
        for (uint32_t y = 0; y < lines; ++y) {
            if (y > 0) {
                pattern.next_line();
                source.next_line();
            }
            uint32_t row = m_y_dec ? m_op.destination_address - y * pitch : m_op.destination_address + y * pitch;
            if (direct) {
                blit_line_direct(row, width, pattern, source, *direct);
                continue;
            }
            for (uint32_t x = 0; x < width; ++x) {
                uint32_t dst = m_x_dec ? row - x : row + x;
                bool fg = mix.all_foreground() || (!mix.all_background() && mix.foreground(y, x / m_bpp, m_work));
                put(dst, pattern.current(), source.current(), fg);
                pattern.step();
                source.step();
            }
        }
        count_bytes(uint64_t(width) * lines);
    }

    // A blit whose bytes are the results of one stream's, when the whole
    // destination and the whole stream lie apart and each in one block of
    // memory: no byte the blit reads is one it writes, so every line is a
    // block copy, and the lines of a wrapped stream are made once (through
    // the raster operation) and copied as often as the destination repeats
    // them. False, and nothing done, otherwise.
    bool stream_blit(Extent destination, Stream& stream, Extent extent, uint32_t width, uint32_t lines,
        uint32_t pitch, RopTable const& rop)
    {
        auto whole = [&](uint32_t base, Extent e, uint32_t& first) -> uint8_t* {
            uint64_t const count = uint64_t(e.high - e.low) + 1;
            if (count > m_vram.size())
                return nullptr;
            first = (base + uint32_t(e.low)) & m_vram.mask();
            return first + count <= m_vram.size() ? m_vram.raw() + first : nullptr;
        };
        uint32_t d_first = 0, s_first = 0;
        uint8_t* const d = whole(m_op.destination_address, destination, d_first);
        uint8_t* const from = whole(stream.base(), extent, s_first);
        if (!d || !from
            || !disjoint(
                d, uint32_t(destination.high - destination.low) + 1, from, uint32_t(extent.high - extent.low) + 1))
            return false;
        uint8_t* const mem = m_vram.raw();
        uint32_t const mask = m_vram.mask();
        uint32_t const w = stream.width();
        // The lines of a wrapped stream the blit reaches, made once.
        uint32_t const height = stream.lines_reached(lines);
        bool const images = w != 0 && stream.height() != 0 && uint64_t(height) * width <= k_image_bytes;
        if (images) {
            m_images.resize(size_t(height) * width);
            for (uint32_t l = 0; l < height; ++l) {
                uint8_t* image = m_images.data() + size_t(l) * width;
                periodic(
                    image, width, mem + ((stream.base() + l * stream.pitch()) & mask), w, stream.lowest_phase());
                through(image, width, rop);
            }
        }
        for (uint32_t y = 0; y < lines; ++y) {
            if (y > 0)
                stream.next_line();
            uint32_t const row = m_y_dec ? m_op.destination_address - y * pitch
                                         : m_op.destination_address + y * pitch;
            uint8_t* const line = mem + ((m_x_dec ? row - (width - 1) : row) & mask);
            if (images) {
                std::memcpy(line, m_images.data() + size_t(stream.line()) * width, width);
                continue;
            }
            if (w != 0)
                periodic(line, width, mem + (stream.row() & mask), w, stream.lowest_phase());
            else
                std::memcpy(line, mem + ((m_x_dec ? stream.row() - (width - 1) : stream.row()) & mask), width);
            through(line, width, rop);
        }
        count_bytes(uint64_t(width) * lines);
        return true;
    }
    static constexpr uint64_t k_image_bytes = 64 * 1024;

    // `width` bytes of the `w`-byte line `from` repeated, from its byte `phase` on.
    static void periodic(uint8_t* line, uint32_t width, uint8_t const* from, uint32_t w, uint32_t phase)
    {
        uint32_t n = std::min(w - phase, width);
        std::memcpy(line, from + phase, n);
        if (n < width) {
            uint32_t wrap = std::min(phase, width - n);
            std::memcpy(line + n, from, wrap);
            n += wrap;
        }
        // Whole periods from here on double what is there.
        while (n < width) {
            uint32_t k = std::min(n, width - n);
            std::memcpy(line + n, line, k);
            n += k;
        }
    }
    // The raster operation of one input over bytes in place.
    static void through(uint8_t* bytes, uint32_t count, RopTable const& rop)
    {
        if (rop.identity())
            return;
        auto const& table = rop.of_input();
        for (uint32_t i = 0; i < count; ++i)
            bytes[i] = table[bytes[i]];
    }

    // The stored bytes of `count` bytes from `first` as one block, if they
    // do not run past the end of memory.
    uint8_t* block(uint32_t first, uint32_t count) const
    {
        uint32_t a = first & m_vram.mask();
        if (uint64_t(a) + count > m_vram.size())
            return nullptr;
        return m_vram.raw() + a;
    }
    static bool disjoint(uint8_t const* a, uint32_t a_count, uint8_t const* b, uint32_t b_count)
    {
        return a + a_count <= b || b + b_count <= a;
    }

    // One line of a blit with one raster operation, on the stored bytes.
    void blit_line_direct(uint32_t row, uint32_t width, Stream& pattern, Stream& source, RopTable const& rop)
    {
        // The line's lowest byte: its bytes in address order are those of
        // decreasing x when x decreases.
        uint32_t const first = m_x_dec ? row - (width - 1) : row;
        uint8_t* const line = block(first, width);
        switch (rop.inputs()) {
        case 0:
            if (line) {
                std::memset(line, rop.of_input()[0], width);
                return;
            }
            break;
        case RopTable::Pattern:
            if (line && one_input_line(line, width, pattern, rop))
                return;
            break;
        case RopTable::Source:
            if (line && one_input_line(line, width, source, rop))
                return;
            break;
        case RopTable::Destination:
            if (line) {
                if (!rop.identity()) {
                    auto const& table = rop.of_input();
                    for (uint32_t i = 0; i < width; ++i)
                        line[i] = table[line[i]];
                }
                return;
            }
            break;
        default: break;
        }
        blit_line_bytes(row, width, pattern, source, rop);
    }

    // A line whose bytes are the results of one stream's bytes, as block
    // copies: a wrapped stream repeats its line, a free one is a run of
    // consecutive bytes. False where the order of the byte-by-byte work
    // would show (the stream's bytes overlap the line's).
    bool one_input_line(uint8_t* line, uint32_t width, Stream const& stream, RopTable const& rop) const
    {
        uint32_t const w = stream.width();
        if (w != 0) {
            // Byte i of the line (in address order) takes stream byte (phase + i) mod w.
            uint8_t const* from = block(stream.row(), w);
            if (!from || !disjoint(line, width, from, w))
                return false;
            periodic(line, width, from, w, stream.lowest_phase());
        } else {
            uint32_t const first = m_x_dec ? stream.row() - (width - 1) : stream.row();
            uint8_t const* from = block(first, width);
            if (!from)
                return false;
            // Byte by byte each stream byte is read before the line's write
            // reaches it unless the line runs ahead of the stream.
            bool const ahead = m_x_dec ? line < from : line > from;
            if (!disjoint(line, width, from, width) && ahead)
                return false;
            std::memmove(line, from, width);
        }
        through(line, width, rop);
        return true;
    }

    // A line byte by byte on the stored bytes, in x order.
    void blit_line_bytes(uint32_t row, uint32_t width, Stream& pattern, Stream& source, RopTable const& rop)
    {
        uint8_t* mem = m_vram.raw();
        uint32_t const mask = m_vram.mask();
        bool const p = rop.inputs() & RopTable::Pattern;
        bool const s = rop.inputs() & RopTable::Source;
        bool const d = rop.inputs() & RopTable::Destination;
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t dst = (m_x_dec ? row - x : row + x) & mask;
            mem[dst] = rop.apply(
                p ? mem[pattern.current() & mask] : 0, s ? mem[source.current() & mask] : 0, d ? mem[dst] : 0);
            pattern.step();
            source.step();
        }
    }
};

} // namespace

AccelWork run_blit(Operation const& operation) { return Blitter(operation).run(); }

} // namespace accel_parts

using accel_parts::rop_uses_destination;
using accel_parts::rop_uses_pattern;
using accel_parts::rop_uses_source;

void RopTable::build(uint8_t code, uint8_t stuck_mask, uint8_t stuck_value)
{
    m_built = true;
    m_code = code;
    m_stuck_mask = stuck_mask;
    m_stuck_value = stuck_value;
    m_inputs = uint8_t((rop_uses_pattern(code) ? Pattern : 0) | (rop_uses_source(code) ? Source : 0)
        | (rop_uses_destination(code) ? Destination : 0));
    m_identity = true;
    for (unsigned v = 0; v < 256; ++v) {
        uint8_t b = uint8_t(v);
        m_of_input[v] = apply(
            m_inputs & Pattern ? b : 0, m_inputs & Source ? b : 0, m_inputs & Destination ? b : 0);
        m_identity = m_identity && m_of_input[v] == b;
    }
}

AccelWork AccelEngine::run(AccelParams const& op, VideoMemory& vram, AccelFaults const& faults, AccelPath path)
{
    uint8_t stuck_mask = 0, stuck_value = 0;
    if (faults.rop_stuck_bit >= 0) {
        stuck_mask = uint8_t(1u << faults.rop_stuck_bit);
        stuck_value = faults.rop_stuck_level ? stuck_mask : 0;
    }
    if (!m_foreground.built_for(op.foreground_rop, stuck_mask, stuck_value))
        m_foreground.build(op.foreground_rop, stuck_mask, stuck_value);
    if (!m_background.built_for(op.background_rop, stuck_mask, stuck_value))
        m_background.build(op.background_rop, stuck_mask, stuck_value);
    accel_parts::Operation const operation { op, vram, faults, m_foreground, m_background, path, m_images };
    if (accel_parts::engine_direction(op, faults) & accel_direction::line_mode)
        return accel_parts::run_line(operation);
    return accel_parts::run_blit(operation);
}

AccelWork run_accel_operation(AccelParams const& op, VideoMemory& vram, AccelFaults const& faults, AccelPath path)
{
    AccelEngine engine;
    return engine.run(op, vram, faults, path);
}

} // namespace ox3200
