#include "ox3200/chip/display_list.h"

#include "ox3200/card.h"
#include "ox3200/chip/config_space.h"
#include "ox3200/vga/video_memory.h"

#include <algorithm>
#include <cstring>

namespace ox3200 {

namespace {

constexpr uint32_t k_address_mask = 0x03FF'FFFF; // 26 address bits

template <typename T>
void stick(T& and_mask, T& or_mask, unsigned bit, bool level)
{
    T const m = T(1) << bit;
    and_mask = T(and_mask & ~m);
    or_mask = level ? T(or_mask | m) : T(or_mask & ~m);
}

} // namespace

DlAttribute decode_attribute(uint32_t word)
{
    DlAttribute a;
    a.x_scale = word & 0x7FFu;
    a.y_scale = (word >> 12) & 0x7FFu;
    a.bytes_per_pixel = ((word >> 24) & 3u) + 1;
    a.data_type = (word >> 26) & 3u;
    return a;
}

DlEntry decode_entry(uint64_t entry)
{
    uint32_t const w0 = uint32_t(entry);
    uint32_t const w1 = uint32_t(entry >> 32);
    DlEntry e;
    e.start_addr = w0 & k_address_mask;
    e.eos = (w0 >> 26) & 1u;
    e.attr_id = (w0 >> 28) & 7u;
    e.span_length = w1 & 0xFFFFu;
    e.xscaler_end = (w1 >> 22) & 0xFu;
    e.linear_offset = (w1 >> 26) & 0x1Fu;
    e.use_vga = (w1 >> 31) & 1u;
    return e;
}

uint32_t span_destination_length(uint32_t source_pixels, unsigned x_scale, unsigned xscaler_end)
{
    if (source_pixels == 0 || x_scale == 0)
        return source_pixels;
    // Destination pixel i shows source pixel (i * step) >> 11. The span ends
    // at the first step after the last source pixel was shown whose
    // accumulator has xscaler_end in bits 7-10, at the latest when the
    // accumulator leaves the last source pixel.
    uint64_t const step = x_scale;
    uint64_t const last = uint64_t(source_pixels - 1) << 11;
    uint64_t const first_end = (last + step - 1) / step + 1;                          // last source pixel shown
    uint64_t const natural_end = ((uint64_t(source_pixels) << 11) + step - 1) / step; // source used up
    for (uint64_t lo : { uint64_t(xscaler_end) << 7, 2048 + (uint64_t(xscaler_end) << 7) }) {
        uint64_t d = std::max((last + lo + step - 1) / step, first_end);
        if (d > natural_end)
            break;
        uint64_t const w = d * step - last;
        if (w >= lo && w < lo + 128)
            return uint32_t(d);
    }
    return uint32_t(natural_end);
}

DisplayList::DisplayList(Card& card)
    : m_card(card)
{
}

uint32_t DisplayList::read_word(uint32_t address) const
{
    VideoMemory const& vram = m_card.vram();
    return uint32_t(vram.read(address)) | uint32_t(vram.read(address + 1)) << 8
        | uint32_t(vram.read(address + 2)) << 16 | uint32_t(vram.read(address + 3)) << 24;
}

uint64_t DisplayList::read_entry()
{
    uint64_t e = uint64_t(read_word(m_next)) | uint64_t(read_word(m_next + 4)) << 32;
    m_next += 8;
    ++m_entries;
    return (e & m_faults.entry_and) | m_faults.entry_or;
}

void DisplayList::fetch(uint32_t address, uint8_t* out, uint32_t count) const
{
    VideoMemory const& vram = m_card.vram();
    if (!m_faults.fetch_faulty() && !vram.has_read_faults()) {
        uint32_t const size = vram.size();
        uint32_t a = address & vram.mask();
        uint8_t const* raw = vram.raw();
        while (count > 0) {
            uint32_t const run = std::min(count, size - a);
            std::memcpy(out, raw + a, run);
            out += run;
            count -= run;
            a = 0;
        }
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t const a = (((address + i) & k_address_mask) & m_faults.fetch_and) | m_faults.fetch_or;
        out[i] = vram.read(a);
    }
}

bool DisplayList::begin_frame(ScanContext const& context, int width, int /*height*/)
{
    ConfigSpace const& cs = m_card.config_space();
    if (!cs.display_list_enabled() || context.blank || width <= 0 || m_faults.off)
        return false;
    for (unsigned i = 0; i < 256; ++i)
        std::memcpy(&m_palette4[i], &context.palette_rgb[i * 3], 3);
    m_display_bpp = context.linear ? context.bytes_per_pixel : 1;
    m_base = cs.display_list_base();
    for (unsigned i = 0; i < 8; ++i) {
        m_attr_words[i] = (read_word(m_base + 4 * i) & m_faults.attr_and[i]) | m_faults.attr_or[i];
        m_attrs[i] = decode_attribute(m_attr_words[i]);
    }
    m_next = m_base + k_entries_offset;
    m_entries = 0;
    m_vertical = {};
    m_vga_line.resize(size_t(width) * 3);
    m_fetch.resize(size_t(width) * 4 + 8);
    m_samples.resize(size_t(width) * 3 + 6);
    m_mixed.resize(size_t(width) * 3);
    m_mixed_below.resize(size_t(width) * 3);
    return true;
}

void DisplayList::process_line(int y, uint8_t* rgb, int width)
{
    std::memcpy(m_vga_line.data(), rgb, size_t(width) * 3);
    m_x = 0;
    bool end = false;
    for (int n = 0; !end && n < k_max_entries_per_line && m_entries < uint32_t(k_max_entries_per_frame); ++n) {
        DlEntry const e = decode_entry(read_entry());
        draw_span(e, y, rgb, width);
        end = e.eos;
    }
    // Columns no span reached are black.
    if (m_x < width)
        std::memset(rgb + std::max<int64_t>(m_x, 0) * 3, 0, size_t(width - std::max<int64_t>(m_x, 0)) * 3);
}

void DisplayList::draw_span(DlEntry const& e, int y, uint8_t* rgb, int width)
{
    DlAttribute const& a = m_attrs[e.attr_id];
    unsigned const bpp = e.use_vga ? unsigned(m_display_bpp) : a.bytes_per_pixel;
    uint32_t const source_pixels = (e.span_length + 1) / bpp;
    unsigned const x_scale = (e.use_vga || m_faults.ignore_x_scale) ? 0u : a.x_scale;
    uint32_t const length = span_destination_length(source_pixels, x_scale, e.xscaler_end);

    uint32_t address = e.start_addr;
    unsigned y_fraction = 0;
    if (!e.use_vga && a.y_scale != 0 && e.linear_offset != 0)
        address = scaled_line_address(e, a, y, y_fraction);

    int64_t const x0 = m_x;
    m_x += length;
    if (length == 0 || x0 >= width)
        return;
    int const visible = int(std::min<int64_t>(length, width - x0));
    uint8_t* out = rgb + x0 * 3;
    if (e.use_vga) {
        std::memcpy(out, m_vga_line.data() + x0 * 3, size_t(visible) * 3);
        return;
    }
    uint32_t const last = x_scale ? uint32_t((uint64_t(visible - 1) * x_scale) >> 11) : uint32_t(visible - 1);
    if (x_scale == 0 && y_fraction == 0) {
        fetch(address, m_fetch.data(), (last + 1) * bpp);
        convert(m_fetch.data(), bpp, out, visible);
        return;
    }
    // An expanded window interpolates: the pixels between source samples are
    // the truncated means of their neighbours, weighted by the accumulators'
    // fractions, across first and then between lines.
    uint32_t const pixels = x_scale ? std::min(last + 2, source_pixels) : last + 1;
    unsigned const channels = bpp == 1 ? 1 : 3;
    mix_across(address, bpp, pixels, x_scale, visible, m_mixed.data());
    if (y_fraction != 0) {
        // Pitch codes run to 31: a pitch of 2^26 bytes or more wraps to the same line.
        uint64_t const pitch = uint64_t(1) << (e.linear_offset + 5);
        mix_across(
            uint32_t((address + pitch) & k_address_mask), bpp, pixels, x_scale, visible, m_mixed_below.data());
        size_t const n = size_t(visible) * channels;
        for (size_t i = 0; i < n; ++i)
            m_mixed[i] = mix(m_mixed[i], m_mixed_below[i], y_fraction);
    }
    if (channels == 1)
        convert(m_mixed.data(), 1, out, visible); // the mixed indices through the DAC
    else
        std::memcpy(out, m_mixed.data(), size_t(visible) * 3);
}

uint8_t DisplayList::mix(uint8_t a, uint8_t b, unsigned fraction)
{
    return uint8_t((unsigned(a) * (2048 - fraction) + unsigned(b) * fraction) >> 11);
}

void DisplayList::mix_across(
    uint32_t address, unsigned bpp, uint32_t pixels, unsigned x_scale, int count, uint8_t* out)
{
    // What is mixed: palette indices for 1-byte pixels, else the 8-bit red,
    // green and blue the DAC would drive (5-bit fields shifted left by 3,
    // not re-quantised after mixing).
    fetch(address, m_fetch.data(), pixels * bpp);
    uint8_t* s = m_samples.data();
    if (bpp == 1)
        std::memcpy(s, m_fetch.data(), pixels);
    else
        convert(m_fetch.data(), bpp, s, int(pixels));
    unsigned const channels = bpp == 1 ? 1 : 3;
    if (x_scale == 0) {
        std::memcpy(out, s, size_t(count) * channels);
        return;
    }
    // The span's last source pixel pairs with itself: nothing past the
    // span's bytes is read.
    for (int i = 0; i < count; ++i) {
        uint64_t const acc = uint64_t(i) * x_scale;
        uint32_t const k = uint32_t(acc >> 11);
        unsigned const f = unsigned(acc & 0x7FFu);
        uint32_t const k1 = std::min(k + 1, pixels - 1);
        for (unsigned c = 0; c < channels; ++c)
            out[size_t(i) * channels + c] = mix(s[k * channels + c], s[k1 * channels + c], f);
    }
}

void DisplayList::convert(uint8_t const* src, unsigned bpp, uint8_t* out, int count) const
{
    switch (bpp) {
    case 1:
        // Four bytes stored per pixel, the fourth overwritten by the next.
        for (int i = 0; i + 1 < count; ++i, out += 3)
            std::memcpy(out, &m_palette4[src[i]], 4);
        std::memcpy(out, &m_palette4[src[count - 1]], 3);
        break;
    case 2:
        for (int i = 0; i < count; ++i, out += 3) {
            uint8_t const* p = src + size_t(i) * 2;
            unsigned const v = unsigned(p[0]) | unsigned(p[1]) << 8;
            out[0] = uint8_t(((v >> 10) & 0x1Fu) << 3);
            out[1] = uint8_t(((v >> 5) & 0x1Fu) << 3);
            out[2] = uint8_t((v & 0x1Fu) << 3);
        }
        break;
    default: // 3 and 4 bytes: blue, green, red (, unused)
        for (int i = 0; i < count; ++i, out += 3) {
            uint8_t const* p = src + size_t(i) * bpp;
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
        }
        break;
    }
}

uint32_t DisplayList::scaled_line_address(DlEntry const& e, DlAttribute const& a, int y, unsigned& fraction)
{
    // A vertically scaled window counts its source lines itself: its id's
    // accumulator steps y_scale on every line the id appears on after its
    // first. On the id's first line, and on its first line after a line
    // without it, the engine takes the list's address as it stands (and
    // notes it); on the lines that follow, each span keeps its column from
    // the list and its source line from the accumulator.
    Vertical& v = m_vertical[e.attr_id];
    if (v.line != y) {
        if (v.seen)
            v.acc += m_faults.ignore_y_scale ? 2048u : a.y_scale;
        if (!v.seen || v.line != y - 1) {
            v.latch_addr = e.start_addr;
            v.latch_lines = v.acc >> 11;
        }
        v.seen = true;
        v.line = y;
    }
    unsigned const shift = e.linear_offset + 5;
    int64_t const pitch = int64_t(1) << shift;
    // Whole lines between this span's address and the noted one (rounded,
    // so a span left or right of the noted one on the same line counts 0).
    int64_t const list_lines = (int64_t(e.start_addr) - int64_t(v.latch_addr) + pitch / 2) >> shift;
    int64_t const own_lines = int64_t(v.acc >> 11) - int64_t(v.latch_lines);
    fraction = v.acc & 0x7FFu;
    return uint32_t((int64_t(e.start_addr) + (own_lines - list_lines) * pitch) & k_address_mask);
}

void DisplayList::add_fault(DisplayListFault const& fault)
{
    using Kind = DisplayListFault::Kind;
    auto& f = m_faults;
    switch (fault.kind) {
    case Kind::IgnoreYScale: f.ignore_y_scale = true; break;
    case Kind::IgnoreXScale: f.ignore_x_scale = true; break;
    case Kind::Off: f.off = true; break;
    case Kind::AttributeBit:
        stick(f.attr_and[fault.word & 7], f.attr_or[fault.word & 7], fault.bit, fault.level);
        break;
    case Kind::EntryBit: stick(f.entry_and, f.entry_or, fault.bit, fault.level); break;
    case Kind::FetchBit: stick(f.fetch_and, f.fetch_or, fault.bit, fault.level); break;
    }
}

} // namespace ox3200
