#include "ox3200/accelerator.h"

#include <cstring>

#include "ox3200/card.h"
#include "ox3200/mmio_block.h"
#include "ox3200/video_memory.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace ox3200 {

namespace {

// Block offsets of the control registers the engine watches.
constexpr uint8_t k_sus_term = 0x30;
constexpr uint8_t k_sus_term_suspend = 0x01;
constexpr uint8_t k_sus_term_terminate = 0x10;
// MMU_CONTROL bits 4 and 5: the CPU's accesses to aperture 0 / 1 wait for the engine.
constexpr uint8_t k_mmu_sync_aperture0 = 0x10;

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
        set_line(0);
    }

    // Line `y` of the operation (0 = its first line).
    void set_line(uint32_t y)
    {
        uint32_t line;
        if (m_height != 0) {
            uint32_t r = y % m_height;
            line = m_y_dec ? (m_height - r) % m_height : r;
            m_row = m_base + line * m_pitch;
        } else {
            m_row = m_y_dec ? m_base - y * m_pitch : m_base + y * m_pitch;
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
    // Bytes from the current position on (along increasing x) before the wrap.
    uint32_t run_left() const { return m_width != 0 ? m_width - m_pos : UINT32_MAX; }
    // Moves the position `k` bytes along x.
    void advance(uint32_t k)
    {
        if (m_width != 0)
            m_pos = wrapped(k);
        else
            m_pos = m_x_dec ? m_pos - k : m_pos + k;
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
    bool uses_map() const { return m_mode == 0 || m_mode == 2; }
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
    Engine(AccelParams const& op, VideoMemory& vram, AccelFaults const& faults)
        : m_op(op)
        , m_vram(vram)
        , m_faults(faults)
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
        if (faults.rop_stuck_bit >= 0) {
            m_stuck_mask = uint8_t(1u << faults.rop_stuck_bit);
            m_stuck_value = faults.rop_stuck_level ? m_stuck_mask : 0;
        }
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
    // One destination byte through the raster operation.
    void put(uint32_t dst, uint32_t pat, uint32_t src, bool foreground)
    {
        uint8_t rop = foreground ? m_op.foreground_rop : m_op.background_rop;
        uint8_t p = m_need_p ? m_vram.read(pat) : 0;
        uint8_t s = m_need_s ? m_vram.read(src) : 0;
        uint8_t d = m_need_d ? m_vram.read(dst) : 0;
        uint8_t r = apply_rop(rop, p, s, d);
        m_vram.write(dst, uint8_t((r & ~m_stuck_mask) | m_stuck_value));
    }
    // One line of a blit with one raster operation, on the stored bytes.
    template <bool P, bool S, bool D>
    void blit_line_direct(uint32_t row, uint32_t width, Stream& pattern, Stream& source, uint8_t rop)
    {
        uint8_t* mem = m_vram.raw();
        uint32_t mask = m_vram.mask();
        if constexpr (!P && !S && !D) {
            // A raster operation of none of its inputs: one value over the line.
            uint32_t first = (m_x_dec ? row - (width - 1) : row) & mask;
            if (uint64_t(first) + width <= uint64_t(mask) + 1) {
                std::memset(mem + first, (apply_rop(rop, 0, 0, 0) & ~m_stuck_mask) | m_stuck_value, width);
                return;
            }
        }
        if constexpr (P && !S && !D) {
            // The pattern alone: the result of each pattern byte, looked up.
            if (m_pattern_lut_rop != rop) {
                for (unsigned v = 0; v < 256; ++v)
                    m_pattern_lut[v] = uint8_t((apply_rop(rop, uint8_t(v), 0, 0) & ~m_stuck_mask) | m_stuck_value);
                m_pattern_lut_rop = rop;
                m_pattern_lut_identity = true;
                for (unsigned v = 0; v < 256; ++v)
                    m_pattern_lut_identity = m_pattern_lut_identity && m_pattern_lut[v] == v;
            }
            uint32_t x = 0;
            if (m_pattern_lut_identity && !m_x_dec && uint64_t(row & mask) + width <= uint64_t(mask) + 1) {
                // A pattern copy: runs of the pattern line as they are, while
                // no run reads bytes it writes.
                uint32_t const d0 = row & mask;
                while (x < width) {
                    uint32_t src = pattern.current() & mask;
                    uint32_t n = std::min(width - x, pattern.run_left());
                    uint32_t dst = d0 + x;
                    if (uint64_t(src) + n > uint64_t(mask) + 1 || (src < dst + n && dst < src + n))
                        break;
                    std::memcpy(mem + dst, mem + src, n);
                    pattern.advance(n);
                    x += n;
                }
            }
            for (; x < width; ++x) {
                mem[(m_x_dec ? row - x : row + x) & mask] = m_pattern_lut[mem[pattern.current() & mask]];
                pattern.step();
            }
            return;
        }
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t dst = (m_x_dec ? row - x : row + x) & mask;
            uint8_t p = P ? mem[pattern.current() & mask] : 0;
            uint8_t s = S ? mem[source.current() & mask] : 0;
            uint8_t d = D ? mem[dst] : 0;
            mem[dst] = uint8_t((apply_rop(rop, p, s, d) & ~m_stuck_mask) | m_stuck_value);
            pattern.step();
            source.step();
        }
    }
    using LineFn = void (Engine::*)(uint32_t, uint32_t, Stream&, Stream&, uint8_t);
    static constexpr LineFn k_direct[8] = { &Engine::blit_line_direct<false, false, false>,
        &Engine::blit_line_direct<false, false, true>, &Engine::blit_line_direct<false, true, false>,
        &Engine::blit_line_direct<false, true, true>, &Engine::blit_line_direct<true, false, false>,
        &Engine::blit_line_direct<true, false, true>, &Engine::blit_line_direct<true, true, false>,
        &Engine::blit_line_direct<true, true, true> };

    // What `bytes` destination bytes cost in reads and writes.
    void count_bytes(uint64_t bytes)
    {
        m_work.bytes_written += bytes;
        m_work.bytes_read += bytes * (unsigned(m_need_p) + unsigned(m_need_s) + unsigned(m_need_d));
    }

    void blit()
    {
        uint32_t width = uint32_t(m_op.x_count) + 1;
        uint32_t lines = uint32_t(m_op.y_count) + 1;
        uint32_t pitch = uint32_t(m_op.destination_y_offset) + 1;
        Stream pattern(m_op.pattern_address, m_op.pattern_y_offset, m_op.pattern_wrap, m_x_dec, m_y_dec,
            m_faults.pattern_y_wrap_ignored);
        Stream source(m_op.source_address, m_op.source_y_offset, m_op.source_wrap, m_x_dec, m_y_dec, false);
        Mix mix(m_op, m_vram, m_x_dec, m_y_dec);
        // One raster operation for every byte and no memory faults: straight on the stored bytes.
        LineFn direct = nullptr;
        uint8_t rop = mix.all_background() ? m_op.background_rop : m_op.foreground_rop;
        if ((mix.all_foreground() || mix.all_background()) && !m_vram.has_read_faults() && !m_vram.has_write_faults())
            direct = k_direct[unsigned(rop_uses_pattern(rop)) << 2 | unsigned(rop_uses_source(rop)) << 1
                | unsigned(rop_uses_destination(rop))];
        for (uint32_t y = 0; y < lines; ++y) {
            uint32_t row = m_y_dec ? m_op.destination_address - y * pitch : m_op.destination_address + y * pitch;
            pattern.set_line(y);
            source.set_line(y);
            if (direct) {
                (this->*direct)(row, width, pattern, source, rop);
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
        uint32_t x_step = m_bpp;
        Stream pattern(m_op.pattern_address, m_op.pattern_y_offset, m_op.pattern_wrap, m_x_dec, m_y_dec,
            m_faults.pattern_y_wrap_ignored);
        Stream source(m_op.source_address, m_op.source_y_offset, m_op.source_wrap, m_x_dec, m_y_dec, false);
        Mix mix(m_op, m_vram, m_x_dec, m_y_dec);
        uint32_t dst = m_op.destination_address;
        uint32_t column = 0; // pixels stepped in x, for the mix map
        uint32_t row = 0;
        for (uint32_t i = 0; i < pixels; ++i) {
            if (i > 0) {
                bool minor_step = error >= 0;
                error += minor_step ? 2 * (minor - major) : 2 * minor;
                bool step_x = x_major || minor_step;
                bool step_y = !x_major || minor_step;
                if (step_x) {
                    dst = m_x_dec ? dst - x_step : dst + x_step;
                    // Streams the operations do not read need no position.
                    if (m_need_p)
                        pattern.advance(x_step);
                    if (m_need_s)
                        source.advance(x_step);
                    ++column;
                }
                if (step_y) {
                    dst = m_y_dec ? dst - pitch : dst + pitch;
                    ++row;
                }
            }
            bool fg = mix.all_foreground() || (!mix.all_background() && mix.foreground(row, column, m_work));
            for (uint32_t b = 0; b < m_bpp; ++b)
                put(m_x_dec ? dst - b : dst + b, m_need_p ? pattern.at(b) : 0, m_need_s ? source.at(b) : 0, fg);
        }
        count_bytes(uint64_t(pixels) * m_bpp);
    }

    AccelParams const& m_op;
    VideoMemory& m_vram;
    AccelFaults const& m_faults;
    AccelWork m_work;
    uint8_t m_dir = 0;
    bool m_x_dec = false;
    bool m_y_dec = false;
    unsigned m_bpp = 1;
    bool m_need_p = false;
    bool m_need_s = false;
    bool m_need_d = false;
    uint8_t m_stuck_mask = 0;
    std::array<uint8_t, 256> m_pattern_lut {}; // the result of each pattern byte
    int m_pattern_lut_rop = -1;
    bool m_pattern_lut_identity = false;
    uint8_t m_stuck_value = 0;
};

std::optional<unsigned> parse_decimal(std::string_view text)
{
    unsigned v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    if (text.empty() || ec != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

} // namespace

AccelWork run_accel_operation(AccelParams const& op, VideoMemory& vram, AccelFaults const& faults)
{
    return Engine(op, vram, faults).run();
}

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
    AccelWork work = run_accel_operation(op, m_card.vram(), m_faults);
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

std::string Accelerator::add_fault(std::string const& fault, std::string_view rest)
{
    auto bad = [&](std::string const& why) { return "fault '" + fault + "': " + why; };
    if (rest.starts_with("rop.bit")) {
        auto text = rest.substr(7);
        auto eq = text.find('=');
        if (eq == std::string_view::npos)
            return bad("expected accel:rop.bitN=0|1");
        auto bit = parse_decimal(text.substr(0, eq));
        auto level = text.substr(eq + 1);
        if (!bit || *bit > 7)
            return bad("the raster-operation result has bits 0-7, got '" + std::string(text.substr(0, eq)) + "'");
        if (level != "0" && level != "1")
            return bad("stuck level must be 0 or 1, got '" + std::string(level) + "'");
        m_faults.rop_stuck_bit = int(*bit);
        m_faults.rop_stuck_level = level == "1";
        return {};
    }
    if (rest.starts_with("direction.bit")) {
        auto bit = parse_decimal(rest.substr(13));
        if (!bit || !(*bit <= 2 || *bit == 7))
            return bad("the engine uses direction bits 0, 1, 2 and 7, got '" + std::string(rest.substr(13)) + "'");
        m_faults.direction_ignored_bit = int(*bit);
        return {};
    }
    if (rest == "pattern_y_wrap") {
        m_faults.pattern_y_wrap_ignored = true;
        return {};
    }
    if (rest == "line_last_pixel") {
        m_faults.line_drops_last_pixel = true;
        return {};
    }
    if (rest == "hang") {
        m_faults.hang = true;
        cancel_end();
        return {};
    }
    return bad("unknown accelerator fault '" + std::string(rest)
        + "' (rop.bitN=0|1, pattern_y_wrap, direction.bitN, line_last_pixel, hang)");
}

} // namespace ox3200
