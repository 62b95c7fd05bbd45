/*
 * Builds the base picture from a register snapshot and video memory, and extracts the character
 * cells of a text screen. scan_geometry() decodes the registers into a format and sizes; Renderer
 * then builds colour lookups, handles the blanked cases and walks the displayed lines. Indexed
 * formats first fill a line of palette indexes, which is shifted for panning and then turned into
 * RGB, while direct colour writes RGB straight from the fetched bytes. The memory counter and row
 * scan carried in Lines decide what each line fetches, and scan_plane_offset() maps them to plane
 * offsets for the text and planar formats.
 */
#include "ox3200/display/scanout_render.h"

#include "ox3200/vga/crtc_fields.h"
#include "ox3200/vga/video_memory.h"

#include <algorithm>
#include <cstring>

namespace ox3200 {

namespace {

// Each byte spread to eight bytes of 0/1, bit 7 first (pixel 0 = lowest byte).
struct Spread {
    // Entry 0x81 is 0x0100000000000001: the first and the last pixel set. Because each byte holds
    // just 0 or 1, callers can shift or multiply whole words without one pixel spilling into the
    // next.
    std::array<uint64_t, 256> table {};
    constexpr Spread()
    {
        for (unsigned v = 0; v < 256; ++v) {
            uint64_t out = 0;
            for (unsigned j = 0; j < 8; ++j)
                out |= uint64_t((v >> (7 - j)) & 1u) << (8 * j);
            table[v] = out;
        }
    }
};
constexpr Spread spread {};

// Extra pixels fetched beyond the line so that panning can shift the line.
constexpr int pan_margin = 16;

struct Lines {
    // Per displayed line: memory counter at the row start, row scan, and
    // whether the line belongs to the lower (split) screen.
    uint32_t ma;
    int row_scan;
    bool lower;
};

// Reads `count` bytes of video memory from linear `at` (wrapping at the
// installed size) into `out`.
void fetch_linear(VideoMemory const& vram, uint32_t at, uint8_t* out, size_t count, ScanPath path)
{
    // Both paths must wrap alike at the end of memory; the slow one does it by masking each
    // address.
    if (path == ScanPath::Fast) {
        vram.read_block(at, out, count);
        return;
    }
    uint32_t mask = vram.mask();
    for (size_t i = 0; i < count; ++i)
        out[i] = vram.read(uint32_t(at + i) & mask);
}

// The four plane bytes at plane offset `offset`.
inline void fetch_planes(VideoMemory const& vram, uint32_t offset, uint8_t out[4], ScanPath path)
{
    // The planes are interleaved in linear memory: plane p of offset n is byte 4n + p, so offset
    // 0x10 covers bytes 0x40 to 0x43.
    uint32_t at = (offset * 4u) & vram.mask();
    if (path == ScanPath::Fast) {
        if (!vram.has_read_faults())
            std::memcpy(out, vram.raw() + at, 4);
        else
            vram.read_block(at, out, 4);
        return;
    }
    for (unsigned p = 0; p < 4; ++p)
        out[p] = vram.read(at + p);
}

// The colours of `width` indexes through a lookup of one word a colour (R,
// G, B in its low three bytes): four bytes stored a pixel, the fourth
// overwritten by the next pixel, eight pixels a step.
void expand_indexes(uint8_t* rgb, uint8_t const* index, int width, std::array<uint32_t, 256> const& lookup)
{
    int x = 0;
    // The eighth pixel's four-byte store spills one byte into a ninth, so a step needs nine pixels
    // left. With width 17 two steps run and the last pixel is left over; with width 16 one step
    // runs and the loops below do the other eight.
    for (; x + 9 <= width; x += 8, rgb += 24, index += 8) {
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i)
            std::memcpy(rgb + 3 * i, &lookup[index[i]], 4);
    }
    for (; x + 1 < width; ++x, rgb += 3, ++index)
        std::memcpy(rgb, &lookup[*index], 4);
    // The last pixel is stored as exactly three bytes; a fourth would land in the next line or
    // past the end of the frame.
    for (; x < width; ++x, rgb += 3, ++index)
        std::memcpy(rgb, &lookup[*index], 3);
}

inline uint8_t font_byte(VideoMemory const& vram, uint32_t plane_offset)
{
    // Glyphs are stored in plane 2, hence the + 2 within the group of four plane bytes.
    uint32_t at = (plane_offset * 4u + 2u) & vram.mask();
    return vram.has_read_faults() ? vram.read(at) : vram.raw()[at];
}

// Plane-2 offset of character map n (0-7): maps 0-3 at 16 KB steps, 4-7 in the
// second 8 KB of each.
constexpr uint32_t char_map_base(unsigned n) { return (n & 3u) * 0x4000u + ((n >> 2) & 1u) * 0x2000u; }

// The 8-bit DAC index that a 4-bit attribute value becomes.
uint8_t attribute_colour(ScanRegs const& regs, unsigned value)
{
    auto const& atc = regs.atc;
    // The colour plane enable register (12h) clears bits of the value before it picks a palette
    // register.
    unsigned v = value & atc[0x12] & 0x0Fu;
    unsigned p = atc[v] & 0x3Fu;
    // With this bit set, register 14h replaces palette bits 4-5; its bits 2-3 supply index bits
    // 6-7 either way. For example palette value 0x3F with 14h = 0x05 becomes 0x1F here, then 0x5F.
    if (atc[0x10] & 0x80)
        p = (p & 0x0Fu) | ((atc[0x14] & 0x03u) << 4);
    p |= (atc[0x14] & 0x0Cu) << 4;
    return uint8_t(p);
}

void fill(Frame& out, uint8_t r, uint8_t g, uint8_t b)
{
    for (size_t i = 0; i < out.rgb.size(); i += 3) {
        out.rgb[i] = r;
        out.rgb[i + 1] = g;
        out.rgb[i + 2] = b;
    }
}

// Renders one frame. It holds references to the snapshot, memory, frame and context, so these must
// outlive it; render_base() uses it as a temporary.
class Renderer {
public:
    Renderer(ScanRegs const& regs, VideoMemory const& vram, Frame& out, ScanContext& context, ScanPath path)
        : m_regs(regs)
        , m_vram(vram)
        , m_out(out)
        , m_context(context)
        , m_geo(scan_geometry(regs))
        , m_path(path)
    {
    }

    void run();

private:
    void build_lookups();
    void walk_lines();
    void text_line(Lines const& line, uint8_t* index);
    void planar_line(Lines const& line, uint8_t* index);
    void interleave_line(Lines const& line, uint8_t* index);
    void planar8_line(Lines const& line, uint8_t* index);
    uint8_t const* linear8_line(Lines const& line, uint8_t* index);
    void direct_line(Lines const& line, uint8_t* rgb);
    int pan_shift(bool lower) const;

    ScanRegs const& m_regs;
    VideoMemory const& m_vram;
    Frame& m_out;
    ScanContext& m_context;
    ScanGeometry m_geo;
    ScanPath m_path;
    // Final colour of each index the line buffer holds (4-bit attribute values
    // or 8-bit DAC indexes), R G B.
    std::array<uint8_t, 256 * 3> m_lookup {};
    std::array<uint32_t, 256> m_lookup4 {}; // the same, one entry a word
    // One line of indexes with room for panning and for the whole characters fetched past the
    // right edge.
    std::vector<uint8_t> m_index;
    // Raw bytes of one line, sized only for the direct colour formats.
    std::vector<uint8_t> m_bytes;
};

// Returns how many pixels at the left of the fetched line are skipped. The result is at most 8,
// which stays inside pan_margin.
int Renderer::pan_shift(bool lower) const
{
    auto const& atc = m_regs.atc;
    // With attribute 10h bit 5 set, panning applies to the upper screen alone and the split part
    // stays put.
    if (lower && (atc[0x10] & 0x20))
        return 0;
    unsigned v = atc[0x13] & 0x0Fu;
    switch (m_geo.format) {
    case ScanFormat::Text:
        // Nine-dot text counts from one: 0 skips one pixel, 7 skips eight, and values from 8 up
        // skip none.
        if (m_geo.char_width == 9)
            return v >= 8 ? 0 : int(v) + 1;
        return int(v & 7u);
    case ScanFormat::Planar4:
    case ScanFormat::Interleave2: return int(v & 7u);
    case ScanFormat::Planar8:
    case ScanFormat::Linear8:
        // Counted in half pixels of the two-clock 8-bit pixel.
        return int((v >> 1) & 3u);
    default: return 0;
    }
}

void Renderer::build_lookups()
{
    uint8_t mask = m_regs.pixel_mask;
    for (unsigned i = 0; i < 256; ++i) {
        // The pixel mask is applied to the index here, once, so the line code can look colours up
        // without masking. The 6-bit components become 0 to 0xFC.
        unsigned e = (i & mask) * 3u;
        for (unsigned c = 0; c < 3; ++c)
            m_context.palette_rgb[i * 3 + c] = uint8_t((m_regs.dac[e + c] & 0x3Fu) << 2);
    }
    bool attribute_path = m_geo.format == ScanFormat::Text || m_geo.format == ScanFormat::Planar4
        || m_geo.format == ScanFormat::Interleave2;
    for (unsigned i = 0; i < 256; ++i) {
        // Attribute formats hold 4-bit values, which pass through the attribute palette first; the
        // other formats index the DAC directly.
        unsigned dac_index = attribute_path ? attribute_colour(m_regs, i & 0x0Fu) : i;
        std::memcpy(&m_lookup[i * 3], &m_context.palette_rgb[dac_index * 3], 3);
        // Copying three bytes into the zeroed word keeps R, G, B in memory order, as
        // expand_indexes() needs.
        std::memcpy(&m_lookup4[i], &m_lookup[i * 3], 3);
    }
}

void Renderer::run()
{
    int width = m_regs.width > 0 ? m_regs.width : m_geo.width;
    int height = m_regs.height > 0 ? m_regs.height : m_geo.height;
    m_out.width = std::max(width, 0);
    m_out.height = std::max(height, 0);
    // Every path below writes every pixel (the blank ones fill).
    m_out.rgb.resize(size_t(m_out.width) * m_out.height * 3);
    m_context = ScanContext {};
    // This test and the Direct15 one in walk_lines() rely on the order of the ScanFormat values.
    m_context.linear = m_geo.format >= ScanFormat::Linear8;
    m_context.bytes_per_pixel = m_geo.format == ScanFormat::Direct15 ? 2
        : m_geo.format == ScanFormat::Direct24                       ? 3
        : m_geo.format == ScanFormat::Direct32                       ? 4
                                                                     : 1;
    m_context.line_start = m_geo.start * 4u;
    // A row advances 2 x offset counter units of four bytes each, so an offset of 80 gives a pitch
    // of 640 bytes.
    m_context.pitch = m_geo.offset * 8u;
    // Must follow the context reset, which clears palette_rgb, and precede the early returns,
    // since the overscan fill and the later stages read those colours.
    build_lookups();
    if (m_out.rgb.empty())
        return;

    // Screen off (sequencer 1 bit 5) or syncs stopped (CRTC 17h bit 7): no picture.
    if ((m_regs.seq[1] & 0x20) || !(m_regs.crtc[0x17] & 0x80)) {
        m_context.blank = true;
        std::fill(m_out.rgb.begin(), m_out.rgb.end(), uint8_t(0));
        return;
    }
    // Palette address source clear: the attribute controller shows the overscan colour.
    if (!m_regs.palette_source) {
        m_context.blank = true;
        uint8_t const* c = &m_context.palette_rgb[m_regs.atc[0x11] * 3u];
        fill(m_out, c[0], c[1], c[2]);
        return;
    }
    walk_lines();
}

void Renderer::walk_lines()
{
    int const width = m_out.width;
    m_index.assign(size_t(width) + 2 * pan_margin + 64, 0);
    uint32_t const row_step = m_geo.offset * 2u;
    // CRTC 08h supplies two starting shifts: bits 5-6 move the start by 0 to 3 counter units, and
    // the low five bits choose the first row scan.
    Lines line { m_geo.start + ((m_regs.crtc[0x08] >> 5) & 3u), m_geo.preset_row_scan, false };
    bool second_half = false;
    bool const direct = m_geo.format >= ScanFormat::Direct15;
    if (direct)
        m_bytes.assign(size_t(width) * 4 + 64, 0);

    for (int y = 0; y < m_out.height; ++y) {
        uint8_t* rgb = m_out.line(y);
        if (direct) {
            direct_line(line, rgb);
        } else {
            uint8_t* index = m_index.data();
            uint8_t const* indexes = index;
            switch (m_geo.format) {
            case ScanFormat::Text: text_line(line, index); break;
            case ScanFormat::Planar4: planar_line(line, index); break;
            case ScanFormat::Interleave2: interleave_line(line, index); break;
            case ScanFormat::Planar8: planar8_line(line, index); break;
            default: indexes = linear8_line(line, index); break;
            }
            uint8_t const* src = indexes + pan_shift(line.lower);
            if (m_path == ScanPath::Fast) {
                expand_indexes(rgb, src, width, m_lookup4);
            } else {
                for (int x = 0; x < width; ++x, rgb += 3)
                    std::memcpy(rgb, &m_lookup[src[x] * 3u], 3);
            }
        }

        // The line counter reaching the line compare value starts the lower
        // screen on the next line at address 0.
        if (y == m_geo.line_compare) {
            line = Lines { 0, 0, true };
            second_half = false;
            continue;
        }
        // The first pass over a line leaves the counters alone, so the next line fetches the same
        // data; the second pass falls through and advances.
        if (m_geo.double_scan) {
            second_half = !second_half;
            if (second_half)
                continue;
        }
        // The test is >= because the preset row scan may start above max_scan; such a row ends
        // after its first line. With max_scan 15, a normal row lasts 16 lines before the counter
        // moves on.
        if (line.row_scan >= m_geo.max_scan) {
            line.row_scan = 0;
            line.ma += row_step;
        } else {
            ++line.row_scan;
        }
    }
}

void Renderer::text_line(Lines const& line, uint8_t* index)
{
    auto const& regs = m_regs;
    auto const& crtc = regs.crtc;
    uint8_t const mode = regs.atc[0x10];
    bool const blink_enabled = mode & 0x08;
    bool const mono = mode & 0x02;
    bool const line_graphics = mode & 0x04;
    // Bit 4 of the frame count blinks characters 16 frames on and 16 off; bit 3 blinks the cursor
    // at twice that rate.
    bool const blink_on = (regs.frame_count & 16u) == 0;
    bool const cursor_phase = (regs.frame_count & 8u) == 0;
    int const cw = m_geo.char_width;
    int const row = line.row_scan;

    // Each map number has its high bit stored apart from the low two. Sequencer 3 = 0x24 gives
    // map_a = 5, which starts at plane offset 0x6000.
    unsigned map_a = bits(regs.seq[3], 5, 5) << 2 | bits(regs.seq[3], 3, 2);
    unsigned map_b = bits(regs.seq[3], 4, 4) << 2 | bits(regs.seq[3], 1, 0);
    uint32_t const font_a = char_map_base(map_a) + uint32_t(row & 31);
    uint32_t const font_b = char_map_base(map_b) + uint32_t(row & 31);

    int const cursor_start = crtc[0x0A] & 0x1F;
    int const cursor_end = crtc[0x0B] & 0x1F;
    // A start row above the end row gives no cursor. With the sprite on, the location registers
    // hold its image address, so they must not be read as a cursor.
    bool const cursor_row = !regs.sprite_on && !(crtc[0x0A] & 0x20) && cursor_phase && row >= cursor_start
        && row <= cursor_end;
    uint32_t const cursor_at = assemble(crtc_fields::cursor_location, [&](unsigned i) { return crtc[i]; })
        + ((crtc[0x0B] >> 5) & 3u);
    bool const underline_row = mono && row == (crtc[0x14] & 0x1F);

    // The extra cells cover the panning shift: 720 pixels of nine dots fetch 82 cells, or 738
    // pixels, where at most 728 are needed.
    int const chars = (m_out.width + pan_margin) / cw + 1;
    for (int k = 0; k < chars; ++k) {
        uint32_t ma = line.ma + uint32_t(k);
        uint8_t planes[4];
        fetch_planes(m_vram, scan_plane_offset(regs, ma, row), planes, m_path);
        uint8_t const ch = planes[0];
        uint8_t const attr = planes[1];
        uint8_t fg = attr & 0x0F;
        uint8_t bg = attr >> 4;
        bool hide = false;
        if (blink_enabled) {
            // With blinking on, attribute bit 7 stops being a colour bit, so it is removed from
            // the background after the test.
            hide = (bg & 8) && !blink_on;
            bg &= 7;
        }
        // Attribute bit 3 picks the font as well as being part of the foreground colour; the two
        // maps look the same when both selectors are equal.
        uint32_t glyph = (attr & 0x08) ? font_a : font_b;
        unsigned bits = font_byte(m_vram, glyph + uint32_t(ch) * 32u);
        // The ninth dot is normally background. For codes C0h to DFh it repeats the eighth, so
        // horizontal lines join across cells.
        unsigned ninth = (line_graphics && ch >= 0xC0 && ch <= 0xDF) ? (bits & 1u) : 0u;
        // Foreground 1 on background 0 means underline; the mask ignores the intensity and blink
        // bits. The order of these three steps matters: hiding also removes the underline, and the
        // cursor, coming last, shows even over a hidden character.
        if (underline_row && (attr & 0x77) == 0x01)
            bits = 0xFF, ninth = 1;
        if (hide)
            bits = 0, ninth = 0;
        if (cursor_row && ma == cursor_at)
            bits = 0xFF, ninth = 1;
        uint64_t on = spread.table[bits];
        // Set dots take fg and the rest bg, eight at once. Both are at most 15 and the dot bytes
        // are 0 or 1, so nothing carries or borrows between bytes.
        uint64_t pixels = on * fg + (0x0101010101010101ull - on) * bg;
        std::memcpy(index, &pixels, 8);
        if (cw == 9)
            index[8] = ninth ? fg : bg;
        index += cw;
    }
}

void Renderer::planar_line(Lines const& line, uint8_t* index)
{
    int const chars = (m_out.width + pan_margin) / 8 + 1;
    for (int k = 0; k < chars; ++k) {
        uint8_t p[4];
        fetch_planes(m_vram, scan_plane_offset(m_regs, line.ma + uint32_t(k), line.row_scan), p, m_path);
        // Plane n gives bit n of the pixel value: if just planes 0 and 2 have bit 7 set, the first
        // pixel is 5.
        uint64_t pixels = spread.table[p[0]] | spread.table[p[1]] << 1 | spread.table[p[2]] << 2
            | spread.table[p[3]] << 3;
        std::memcpy(index, &pixels, 8);
        index += 8;
    }
}

void Renderer::interleave_line(Lines const& line, uint8_t* index)
{
    int const chars = (m_out.width + pan_margin) / 8 + 1;
    for (int k = 0; k < chars; ++k) {
        uint8_t p[4];
        fetch_planes(m_vram, scan_plane_offset(m_regs, line.ma + uint32_t(k), line.row_scan), p, m_path);
        for (int j = 0; j < 8; ++j) {
            // Planes 0 and 2 give the first four pixels, planes 1 and 3 the last four, two bits
            // from each. With p[0] = 0xC0 and p[2] = 0x40 the first pixel is 3 | 1 << 2 = 7.
            unsigned shift = 6u - 2u * unsigned(j & 3);
            uint8_t lo = j < 4 ? p[0] : p[1];
            uint8_t hi = j < 4 ? p[2] : p[3];
            index[j] = uint8_t(((lo >> shift) & 3u) | (((hi >> shift) & 3u) << 2));
        }
        index += 8;
    }
}

void Renderer::planar8_line(Lines const& line, uint8_t* index)
{
    // Each character clock shows planes 0-3 as four 8-bit pixels.
    int const chars = (m_out.width + pan_margin) / 4 + 1;
    for (int k = 0; k < chars; ++k) {
        fetch_planes(m_vram, scan_plane_offset(m_regs, line.ma + uint32_t(k), line.row_scan), index, m_path);
        index += 4;
    }
}

uint8_t const* Renderer::linear8_line(Lines const& line, uint8_t* index)
{
    // The stored bytes themselves where they hold no stuck bit.
    uint32_t const at = (line.ma * 4u) & m_vram.mask();
    size_t const count = size_t(m_out.width + pan_margin);
    // Pointing straight into video memory is possible only if the line, pan margin included, does
    // not run past the end; otherwise the bytes are copied into the line buffer so that they can
    // wrap. The caller must use the returned pointer, not its own buffer.
    if (m_path == ScanPath::Fast && at + count <= m_vram.size() && m_vram.reads_as_stored(at, count))
        return m_vram.raw() + at;
    fetch_linear(m_vram, at, index, count, m_path);
    return index;
}

void Renderer::direct_line(Lines const& line, uint8_t* rgb)
{
    int const width = m_out.width;
    int const bpp = m_context.bytes_per_pixel;
    uint8_t* bytes = m_bytes.data();
    fetch_linear(m_vram, line.ma * 4u, bytes, size_t(width) * size_t(bpp), m_path);
    switch (m_geo.format) {
    case ScanFormat::Direct15:
        for (int x = 0; x < width; ++x, rgb += 3) {
            // Low byte first, five bits a colour with red on top: 0x7C00 becomes 248, 0, 0.
            unsigned v = unsigned(bytes[2 * x]) | unsigned(bytes[2 * x + 1]) << 8;
            rgb[0] = uint8_t(((v >> 10) & 0x1Fu) << 3);
            rgb[1] = uint8_t(((v >> 5) & 0x1Fu) << 3);
            rgb[2] = uint8_t((v & 0x1Fu) << 3);
        }
        break;
    default:
        // Stepping by bpp lets 24-bit and 32-bit pixels share the loop; the fourth byte of a
        // 32-bit pixel is skipped.
        for (int x = 0; x < width; ++x, rgb += 3, bytes += bpp) {
            rgb[0] = bytes[2];
            rgb[1] = bytes[1];
            rgb[2] = bytes[0];
        }
        break;
    }
}

} // namespace

ScanGeometry scan_geometry(ScanRegs const& regs)
{
    auto const& crtc = regs.crtc;
    ScanGeometry g;
    g.char_width = (regs.seq[1] & 0x01) ? 8 : 9;
    g.chars = crtc[0x01] + 1;
    uint8_t const mode = regs.atc[0x10];
    bool const graphics = mode & 0x01;
    unsigned const bpp_code = (regs.atc[0x16] >> 4) & 3u;
    bool const chain4 = regs.seq[4] & 0x08;
    // The order of the tests is the priority: text beats everything, and a direct colour code
    // beats chain-4, which beats the remaining formats.
    if (!graphics)
        g.format = ScanFormat::Text;
    else if (bpp_code == 1)
        g.format = ScanFormat::Direct15;
    else if (bpp_code == 2)
        g.format = ScanFormat::Direct24;
    else if (bpp_code == 3)
        g.format = ScanFormat::Direct32;
    else if (chain4)
        g.format = ScanFormat::Linear8;
    else if (mode & 0x40)
        g.format = ScanFormat::Planar8;
    else if (regs.gc[5] & 0x20)
        g.format = ScanFormat::Interleave2;
    else
        g.format = ScanFormat::Planar4;
    if (g.format != ScanFormat::Text)
        g.char_width = 8;
    g.width = g.chars * g.char_width;
    // With 8-bit pixels (attribute 10h bit 6) a pixel lasts two clocks.
    g.pixel_double = g.format <= ScanFormat::Linear8 && (mode & 0x40);
    // 80 character clocks are 640 dots, which makes 320 pixels of two clocks each.
    if (g.pixel_double)
        g.width /= 2;
    auto crtc_reg = [&](unsigned i) { return crtc[i]; };
    g.height = int(assemble(crtc_fields::vertical_display_end, crtc_reg)) + 1;
    g.start = assemble(crtc_fields::start_address, crtc_reg);
    g.offset = assemble(crtc_fields::offset, crtc_reg);
    g.max_scan = crtc[0x09] & 0x1F;
    g.double_scan = crtc[0x09] & 0x80;
    g.preset_row_scan = crtc[0x08] & 0x1F;
    g.line_compare = int(assemble(crtc_fields::line_compare, crtc_reg));
    return g;
}

uint32_t scan_plane_offset(ScanRegs const& regs, uint32_t ma, int row_scan)
{
    auto const& crtc = regs.crtc;
    uint32_t a;
    // Doubleword mode is tested first and so overrides the word and byte choice below.
    if (crtc[0x14] & 0x40)
        a = ma << 2;
    else if (!(crtc[0x17] & 0x40))
        a = (ma << 1) | ((ma >> ((crtc[0x17] & 0x20) ? 15 : 13)) & 1u);
    else
        a = ma;
    // Row scan bits replace address bits 13 and 14, which sends successive scans to separate
    // banks: with both substitutions active, row scan 3 sets 0x6000.
    if (!(crtc[0x17] & 0x01))
        a = (a & ~0x2000u) | (uint32_t(row_scan & 1) << 13);
    if (!(crtc[0x17] & 0x02))
        a = (a & ~0x4000u) | (uint32_t((row_scan >> 1) & 1) << 14);
    return a;
}

void render_base(ScanRegs const& regs, VideoMemory const& vram, Frame& out, ScanContext& context, ScanPath path)
{
    Renderer(regs, vram, out, context, path).run();
}

TextScreen scan_text_screen(ScanRegs const& regs, VideoMemory const& vram)
{
    TextScreen screen;
    ScanGeometry g = scan_geometry(regs);
    if (g.format != ScanFormat::Text)
        return screen;
    screen.text_mode = true;
    int height = regs.height > 0 ? regs.height : g.height;
    int row_lines = (g.max_scan + 1) * (g.double_scan ? 2 : 1);
    screen.columns = g.chars;
    // Rounds up so that a partly visible last row counts: 350 lines of 16-line rows give 22 rows.
    screen.rows = (height + row_lines - 1) / row_lines;
    screen.cells.resize(size_t(screen.columns) * size_t(screen.rows));
    uint32_t const first = g.start + ((regs.crtc[0x08] >> 5) & 3u);
    for (int r = 0; r < screen.rows; ++r) {
        for (int c = 0; c < screen.columns; ++c) {
            uint8_t planes[4];
            // Row scan 0 is used for the whole cell, as each cell is read once, not once per line.
            fetch_planes(vram, scan_plane_offset(regs, first + uint32_t(r) * g.offset * 2u + uint32_t(c), 0),
                planes, ScanPath::Fast);
            screen.cells[size_t(r) * screen.columns + c] = uint16_t(planes[0] | planes[1] << 8);
        }
    }
    screen.blink = regs.atc[0x10] & 0x08;
    for (unsigned i = 0; i < 16; ++i) {
        unsigned e = (attribute_colour(regs, i) & regs.pixel_mask) * 3u;
        for (unsigned c = 0; c < 3; ++c)
            screen.colours[i][c] = uint8_t((regs.dac[e + c] & 0x3Fu) << 2);
    }
    auto const& crtc = regs.crtc;
    // The blink phase is left out, so the position is reported steadily while the cursor flashes.
    bool shown = !regs.sprite_on && !(crtc[0x0A] & 0x20) && (crtc[0x0A] & 0x1F) <= (crtc[0x0B] & 0x1F);
    uint32_t cursor = assemble(crtc_fields::cursor_location, [&](unsigned i) { return crtc[i]; });
    uint32_t pitch = g.offset * 2u;
    // A cursor before the first cell would wrap the unsigned subtraction, and a zero pitch would
    // divide by zero. With pitch 80, a distance of 165 is row 2, column 5; a column beyond the
    // visible ones leaves both at -1.
    if (shown && cursor >= first && pitch != 0) {
        uint32_t d = cursor - first;
        if (d / pitch < uint32_t(screen.rows) && d % pitch < uint32_t(screen.columns)) {
            screen.cursor_row = int(d / pitch);
            screen.cursor_column = int(d % pitch);
        }
    }
    return screen;
}

} // namespace ox3200
