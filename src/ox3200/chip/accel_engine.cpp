#include "ox3200/chip/accel_engine.h"

#include "ox3200/vga/video_memory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ox3200 {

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

class Engine {
public:
    Engine(AccelParams const& op, VideoMemory& vram, AccelFaults const& faults, RopTable const& foreground,
        RopTable const& background, AccelPath path, std::vector<uint8_t>& images)
        : m_op(op)
        , m_vram(vram)
        , m_faults(faults)
        , m_foreground(foreground)
        , m_background(background)
        , m_path(path)
        , m_images(images)
    {
        uint8_t dir = op.direction;
        if (faults.direction_ignored_bit >= 0)
            dir = uint8_t(dir & ~(1u << faults.direction_ignored_bit));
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

    AccelWork run()
    {
        if (m_dir & accel_direction::line_mode)
            line();
        else
            blit();
        return m_work;
    }

private:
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

    // ---- BitBLT ------------------------------------------------------------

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

    // ---- Lines -------------------------------------------------------------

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
    return Engine(op, vram, faults, m_foreground, m_background, path, m_images).run();
}

AccelWork run_accel_operation(AccelParams const& op, VideoMemory& vram, AccelFaults const& faults, AccelPath path)
{
    AccelEngine engine;
    return engine.run(op, vram, faults, path);
}

} // namespace ox3200
