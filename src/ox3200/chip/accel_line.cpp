// The accelerator's line engine: Bresenham over the major axis, on the
// stored bytes where nothing on the way shows, byte by byte through the
// memory's fault hooks where something does.
#include "ox3200/chip/accel_engine_parts.h"

namespace ox3200::accel_parts {

namespace {

class LineDrawer final : public EngineBase {
public:
    using EngineBase::EngineBase;
    AccelWork run()
    {
        line();
        return m_work;
    }

private:
    // Bresenham over the major axis: delta major + 1 pixels, the first at the
    // destination address, the last on the end point.
    void line()
    {
        bool x_major = m_dir & accel_direction::x_major;
        int32_t major = m_op.delta_major;
        int32_t minor = m_op.delta_minor;
        // The count of the major axis bounds the line as well.
        uint32_t count = x_major ? uint32_t(m_op.x_count) / m_bpp : m_op.y_count;
        uint32_t pixels = std::min<uint32_t>(uint32_t(major), count) + 1;
        if (m_faults.line_drops_last_pixel)
            --pixels;
        int32_t error;
        if (m_op.load_disable & 0x01) {
            // The error term register as written (13 bits, two's complement).
            error = int32_t(m_op.error_term & 0x1FFF);
            if (error & 0x1000)
                error -= 0x2000;
        } else {
            error = 2 * minor - major;
        }
        uint32_t pitch = uint32_t(m_op.destination_y_offset) + 1;
        Stream pattern(m_op.pattern_address, m_op.pattern_y_offset, m_op.pattern_wrap, m_x_dec, m_y_dec,
            m_faults.pattern_y_wrap_ignored);
        Stream source(m_op.source_address, m_op.source_y_offset, m_op.source_wrap, m_x_dec, m_y_dec, false);
        LineWalk walk { m_op.destination_address, error, 2 * minor, 2 * (minor - major), pitch, x_major };
        if (pixels > 0) {
            // At most pixels - 1 steps on either axis; a pixel's bytes run on in x.
            int64_t const steps = int64_t(pixels) - 1;
            int64_t const x_span = steps * m_bpp + m_bpp - 1;
            Extent destination = box(x_span, steps * pitch);
            // The streams move along x only, on their first line.
            Extent pattern_extent = pattern.extent(1, uint32_t(x_span) + 1);
            Extent source_extent = source.extent(1, uint32_t(x_span) + 1);
            if (RopTable const* direct = direct_rop(destination, pattern_extent, source_extent, pattern, source)) {
                if (line_in_block(walk, pixels, destination, pattern, source, *direct)) {
                    count_bytes(uint64_t(pixels) * m_bpp);
                    return;
                }
                switch (direct->inputs()) {
                case 0: line_direct<false, false, false>(walk, pixels, pattern, source, *direct); break;
                case RopTable::Pattern:
                    line_direct<true, false, false>(walk, pixels, pattern, source, *direct);
                    break;
                case RopTable::Source:
                    line_direct<false, true, false>(walk, pixels, pattern, source, *direct);
                    break;
                case RopTable::Destination:
                    line_direct<false, false, true>(walk, pixels, pattern, source, *direct);
                    break;
                default: line_direct<true, true, true>(walk, pixels, pattern, source, *direct); break;
                }
                count_bytes(uint64_t(pixels) * m_bpp);
                return;
            }
        }
        Mix mix(m_op, m_vram, m_x_dec, m_y_dec);
        uint32_t column = 0; // pixels stepped in x, for the mix map
        uint32_t row = 0;
        for (uint32_t i = 0; i < pixels; ++i) {
            if (i > 0) {
                auto [step_x, step_y] = walk.step(m_x_dec, m_y_dec, m_bpp);
                if (step_x) {
                    // Streams the operations do not read need no position.
                    if (m_need_p)
                        pattern.advance(m_bpp);
                    if (m_need_s)
                        source.advance(m_bpp);
                    ++column;
                }
                row += step_y;
            }
            bool fg = mix.all_foreground() || (!mix.all_background() && mix.foreground(row, column, m_work));
            for (uint32_t b = 0; b < m_bpp; ++b)
                put(m_x_dec ? walk.dst - b : walk.dst + b, m_need_p ? pattern.at(b) : 0,
                    m_need_s ? source.at(b) : 0, fg);
        }
        count_bytes(uint64_t(pixels) * m_bpp);
    }

    // The destination address and error term of a line from pixel to pixel.
    struct LineWalk {
        uint32_t dst;
        int32_t error;
        int32_t add_major; // to the error term on a major step alone
        int32_t add_both;  // on a step of both axes
        uint32_t pitch;
        bool x_major;

        // To the next pixel: whether x and y stepped.
        std::pair<bool, bool> step(bool x_dec, bool y_dec, uint32_t x_step)
        {
            bool minor_step = error >= 0;
            error += minor_step ? add_both : add_major;
            bool step_x = x_major || minor_step;
            bool step_y = !x_major || minor_step;
            if (step_x)
                dst = x_dec ? dst - x_step : dst + x_step;
            if (step_y)
                dst = y_dec ? dst - pitch : dst + pitch;
            return { step_x, step_y };
        }
    };

    // A line of one value, or of one wrapped stream's bytes whose pixels never
    // straddle its wrap, in one block of memory: pixel by pixel with no
    // bound to check. False, and nothing done, otherwise.
    bool line_in_block(LineWalk const& walk, uint32_t pixels, Extent destination, Stream const& pattern,
        Stream const& source, RopTable const& rop)
    {
        unsigned const inputs = rop.inputs();
        if (inputs != 0 && inputs != RopTable::Pattern && inputs != RopTable::Source)
            return false;
        uint64_t const span = uint64_t(destination.high - destination.low) + 1;
        uint32_t const first = (walk.dst + uint32_t(destination.low)) & m_vram.mask();
        if (span > m_vram.size() || first + span > m_vram.size())
            return false;
        uint8_t const* row = nullptr;
        uint32_t w = 0, pos = 0;
        if (inputs != 0) {
            Stream const& in = inputs == RopTable::Pattern ? pattern : source;
            w = in.width();
            pos = in.position();
            // One division an operation: the pixels keep clear of the wrap.
            if (w == 0 || w % m_bpp != 0 || (m_x_dec ? pos + 1 : pos) % m_bpp != 0)
                return false;
            uint32_t const at = in.row() & m_vram.mask();
            if (at + w > m_vram.size())
                return false;
            row = m_vram.raw() + at;
        }
        uint8_t* const start = m_vram.raw() + (walk.dst & m_vram.mask());
        switch (m_bpp) {
        case 1: line_blocks<1>(start, walk, pixels, row, w, pos, rop); break;
        case 2: line_blocks<2>(start, walk, pixels, row, w, pos, rop); break;
        case 3: line_blocks<3>(start, walk, pixels, row, w, pos, rop); break;
        default: line_blocks<4>(start, walk, pixels, row, w, pos, rop); break;
        }
        return true;
    }

    template <unsigned Bpp>
    void line_blocks(uint8_t* at, LineWalk const& walk, uint32_t pixels, uint8_t const* row, uint32_t w,
        uint32_t pos, RopTable const& rop) const
    {
        if (row && walk.x_major)
            line_block<Bpp, true, true>(at, walk, pixels, row, w, pos, rop);
        else if (row)
            line_block<Bpp, true, false>(at, walk, pixels, row, w, pos, rop);
        else if (walk.x_major)
            line_block<Bpp, false, true>(at, walk, pixels, row, w, pos, rop);
        else
            line_block<Bpp, false, false>(at, walk, pixels, row, w, pos, rop);
    }

    // Pixel by pixel from `at` with pointer steps: the major axis every
    // pixel, the minor one where the error term says.
    template <unsigned Bpp, bool FromStream, bool XMajor>
    void line_block(uint8_t* at, LineWalk const& walk, uint32_t pixels, uint8_t const* row, uint32_t w,
        uint32_t pos, RopTable const& rop) const
    {
        ptrdiff_t const x_step = m_x_dec ? -ptrdiff_t(Bpp) : ptrdiff_t(Bpp);
        ptrdiff_t const y_step = m_y_dec ? -ptrdiff_t(walk.pitch) : ptrdiff_t(walk.pitch);
        int const dir = m_x_dec ? -1 : 1;
        auto const& table = rop.of_input();
        uint8_t const value = table[0];
        int32_t error = walk.error;
        auto advance = [&] {
            if constexpr (FromStream) {
                if (m_x_dec)
                    pos = pos >= Bpp ? pos - Bpp : pos + w - Bpp;
                else if ((pos += Bpp) >= w)
                    pos -= w;
            }
        };
        for (uint32_t i = 0;;) {
            for (int b = 0; b < int(Bpp); ++b) {
                if constexpr (FromStream)
                    at[dir * b] = table[row[int(pos) + dir * b]];
                else
                    at[dir * b] = value;
            }
            if (++i == pixels)
                break;
            bool const minor = error >= 0;
            error += minor ? walk.add_both : walk.add_major;
            if constexpr (XMajor) {
                at += x_step;
                advance();
                if (minor)
                    at += y_step;
            } else {
                at += y_step;
                if (minor) {
                    at += x_step;
                    advance();
                }
            }
        }
    }

    // A line on the stored bytes with one raster operation.
    template <bool P, bool S, bool D>
    void line_direct(LineWalk walk, uint32_t pixels, Stream& pattern, Stream& source, RopTable const& rop)
    {
        uint8_t* mem = m_vram.raw();
        uint32_t const mask = m_vram.mask();
        uint32_t const size = m_vram.size();
        uint32_t const bpp = m_bpp;
        int const dir = m_x_dec ? -1 : 1;
        // A pixel's bytes from its first on in x lie in one block of memory.
        auto in_block = [&](uint32_t first) { return m_x_dec ? first + 1 >= bpp : first + bpp <= size; };
        auto const& table = rop.of_input();
        for (uint32_t i = 0; i < pixels; ++i) {
            if (i > 0 && walk.step(m_x_dec, m_y_dec, bpp).first) {
                if constexpr (P)
                    pattern.advance(bpp);
                if constexpr (S)
                    source.advance(bpp);
            }
            if constexpr (P != S) {
                // One stream: its pixel and the destination's as blocks, in x order.
                Stream const& in = P ? pattern : source;
                uint32_t const d = walk.dst & mask;
                uint32_t const from = in.current() & mask;
                if (in_block(d) && in_block(from) && in.pixel_in_line(bpp)) {
                    uint8_t* out = mem + d;
                    uint8_t const* at = mem + from;
                    for (int b = 0; b < int(bpp); ++b)
                        out[dir * b] = table[at[dir * b]];
                    continue;
                }
            }
            for (uint32_t b = 0; b < bpp; ++b) {
                uint32_t dst = (m_x_dec ? walk.dst - b : walk.dst + b) & mask;
                if constexpr (P && S) {
                    mem[dst] = rop.apply(mem[pattern.at(b) & mask], mem[source.at(b) & mask], mem[dst]);
                } else if constexpr (P) {
                    mem[dst] = table[mem[pattern.at(b) & mask]];
                } else if constexpr (S) {
                    mem[dst] = table[mem[source.at(b) & mask]];
                } else if constexpr (D) {
                    mem[dst] = table[mem[dst]];
                } else {
                    mem[dst] = table[0];
                }
            }
        }
    }
};

} // namespace

AccelWork run_line(Operation const& operation) { return LineDrawer(operation).run(); }

} // namespace ox3200::accel_parts
