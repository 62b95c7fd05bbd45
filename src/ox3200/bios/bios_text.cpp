// INT 10h text services: cursor (AH=01h-03h), page (AH=05h), scroll (AH=06h,
// 07h), characters (AH=08h-0Ah, 0Eh), string (AH=13h), in text and graphics modes.
#include "ox3200/bios/video_bios_internal.h"

#include "ox3200/card.h"

#include <algorithm>
#include <cstring>

namespace ox3200 {

using namespace bios_detail;

// ---------------------------------------------------------------------------
// Cursor and pages

bool VideoBios::graphics() const
{
    // This is also false when no mode is set, so a false result alone does not allow m_mode to be
    // used.
    return m_mode && m_mode->kind != ModeKind::Text && m_mode->kind != ModeKind::MonoText;
}

void VideoBios::set_cursor_shape(dos::REGS& regs)
{
    // The shape is saved as the caller gave it, before any scaling, so get_cursor returns the same
    // CX.
    set_bda16(CURSOR_MODE, regs.x.cx);
    if (!graphics()) {
        uint8_t start = regs.h.ch;
        uint8_t end = regs.h.cl;
        unsigned points = bda16(POINTS);
        bool emulate = !(bda8(INFO) & INFO_NO_CURSOR_EMULATION);
        // Scaling needs emulation switched on, a cursor that is not hidden (bits 5-6 of 01b hide
        // it), characters taller than 8 lines, and both lines within an 8-line cell.
        if (emulate && (start & 0x60) != 0x20 && points > 8 && start < 8 && end < 8) {
            // A shape given for 8-line characters, moved to the same place in taller ones.
            auto scale = [&](uint8_t v) { return v >= 3 ? uint8_t(v + points - 9) : v; };
            start = scale(start);
            end = scale(end);
        }
        // The bits outside the line numbers are kept from the registers, apart from bit 5 of the
        // start, which comes from CH and turns the cursor off.
        write_crtc(0x0A, uint8_t((read_crtc(0x0A) & 0xC0) | (start & 0x3F)));
        write_crtc(0x0B, uint8_t((read_crtc(0x0B) & 0xE0) | (end & 0x1F)));
    }
    charge(service_time);
}

void VideoBios::update_cursor_crtc()
{
    if (graphics())
        return;
    uint8_t page = bda8(ACTIVE_PAGE) & 7;
    // The data area keeps one word for each of eight pages, row in the high byte and column in the
    // low byte.
    uint16_t pos = bda16(uint16_t(CURSOR_POSN + 2 * page));
    // The page start is kept in bytes but the CRTC counts character cells, hence the halving. With
    // a start of 1000h and 80 columns, row 2 column 5 gives 800h + 165 = 8A5h.
    unsigned address = bda16(CRT_START) / 2 + (pos >> 8) * columns() + (pos & 0xFF);
    write_crtc(0x0E, uint8_t(address >> 8));
    write_crtc(0x0F, uint8_t(address));
}

void VideoBios::set_cursor_to(uint8_t page, unsigned row, unsigned col)
{
    page &= 7;
    set_bda16(uint16_t(CURSOR_POSN + 2 * page), uint16_t((row & 0xFF) << 8 | (col & 0xFF)));
    // Moving the cursor of a hidden page changes its saved position alone; the CRTC follows when
    // select_page shows that page.
    if (page == bda8(ACTIVE_PAGE))
        update_cursor_crtc();
}

void VideoBios::set_cursor_position(dos::REGS& regs)
{
    set_cursor_to(regs.h.bh, regs.h.dh, regs.h.dl);
    charge(service_time);
}

void VideoBios::get_cursor(dos::REGS& regs)
{
    uint16_t pos = bda16(uint16_t(CURSOR_POSN + 2 * (regs.h.bh & 7)));
    regs.h.dh = uint8_t(pos >> 8);
    regs.h.dl = uint8_t(pos);
    regs.x.cx = bda16(CURSOR_MODE);
    charge(service_time);
}

void VideoBios::select_page(dos::REGS& regs)
{
    uint8_t page = regs.h.al;
    // A page the mode does not have is ignored, and the display stays where it was.
    if (m_mode && page < m_mode->pages) {
        uint16_t start = uint16_t(page * bda16(CRT_LEN));
        set_bda8(ACTIVE_PAGE, page);
        set_bda16(CRT_START, start);
        // The CRTC start address counts character cells in text modes, two bytes apiece, and bytes
        // in graphics modes.
        unsigned address = graphics() ? start : start / 2u;
        write_crtc(0x0C, uint8_t(address >> 8));
        write_crtc(0x0D, uint8_t(address));
        // Must come after ACTIVE_PAGE and CRT_START are stored, because the cursor address is
        // worked out from both.
        update_cursor_crtc();
    }
    charge(service_time);
}

// ---------------------------------------------------------------------------
// Character cells: text

uint32_t VideoBios::page_start(uint8_t page) { return uint32_t(page & 7) * bda16(CRT_LEN); }

uint32_t VideoBios::text_offset(uint8_t page, unsigned row, unsigned col)
{
    return page_start(page) + (row * columns() + col) * 2u;
}

// ---------------------------------------------------------------------------
// Character cells: graphics

unsigned VideoBios::bytes_per_cell() const
{
    // The width in bytes of a cell eight pixels wide. A planar cell is one byte in each plane, so
    // it counts as 1, the same as a two-colour cell.
    switch (m_mode->kind) {
    case ModeKind::Cga4: return 2;
    case ModeKind::Packed: return 8u * m_mode->bytes_per_pixel;
    default: return 1;
    }
}

uint32_t VideoBios::line_offset(uint8_t page, unsigned y)
{
    switch (m_mode->kind) {
    case ModeKind::Cga4:
    case ModeKind::Cga2: return (y & 1) * 0x2000u + (y >> 1) * 80u;
    case ModeKind::Packed: return y * m_mode->pitch;
    default: return (m_mode->pages > 1 ? page_start(page) : 0) + y * m_mode->pitch;
    }
}

unsigned VideoBios::char_height()
{
    // A height of 0 or above 32 in the data area is replaced by 8, so the loops and divisions
    // built on it have a usable value.
    unsigned h = bda16(POINTS);
    return h == 0 || h > 32 ? 8 : h;
}

uint32_t VideoBios::glyph_address(uint8_t ch)
{
    unsigned h = char_height();
    // An 8-row font is split in two: codes below 80h come through INT 43h and the rest through INT
    // 1Fh, so code 90h is 80h bytes into the second table. Taller fonts are one table of 256
    // glyphs.
    if (h == 8 && ch >= 0x80)
        return vector_linear(0x1F) + (ch - 0x80u) * 8u;
    return vector_linear(0x43) + ch * h;
}

// The bytes a packed pixel of palette colour `index` is stored as.
VideoBios::PixelBytes VideoBios::pixel_bytes(uint8_t index)
{
    PixelBytes p {};
    unsigned bpp = m_mode->bytes_per_pixel;
    if (bpp <= 1) {
        p.b[0] = index;
        return p;
    }
    // Direct-colour pixels do not go through the palette, so the index is turned into the colour
    // the DAC holds for it at this moment, with six bits per component.
    auto rgb = read_dac(index);
    if (bpp == 2) {
        // Each component drops its lowest bit to fit 5-5-5: full red, 3Fh, becomes 7C00h, stored
        // low byte first.
        uint16_t w = uint16_t((rgb[0] >> 1) << 10 | (rgb[1] >> 1) << 5 | (rgb[2] >> 1));
        p.b[0] = uint8_t(w);
        p.b[1] = uint8_t(w >> 8);
    } else {
        // Six bits are widened to eight by repeating the top two at the bottom, so 3Fh becomes FFh
        // and 20h becomes 82h. The bytes are stored blue, green, red.
        auto up = [](uint8_t v) { return uint8_t(v << 2 | v >> 4); };
        p.b[0] = up(rgb[2]);
        p.b[1] = up(rgb[1]);
        p.b[2] = up(rgb[0]);
    }
    return p;
}

void VideoBios::prepare_planar_write(uint8_t function)
{
    write_indexed(SEQ, 0x02, m_mode->regs.seq[1]);
    write_indexed(GC, 0x03, function);
    // Write mode 2 expands the low four bits of each written byte to the planes. Bits 4-6 of the
    // mode's own value are kept, since they control how the display shifts pixels out.
    write_indexed(GC, 0x05, uint8_t((m_mode->regs.gc[5] & 0x70) | 0x02));
}

// Needs a graphics mode to be set, and in planar modes leaves the write mode, function and bit
// mask changed. write_char and write_string save the state before they get here.
void VideoBios::draw_glyph(
    uint8_t page, unsigned row, unsigned col, uint8_t ch, uint8_t colour, uint8_t background, bool xor_mode)
{
    auto& machine = m_card.machine();
    unsigned h = char_height();
    uint32_t glyph = glyph_address(ch);
    ModeKind kind = m_mode->kind;
    if (kind == ModeKind::Planar || kind == ModeKind::MonoPlanar)
        prepare_planar_write(xor_mode ? 0x18 : 0x00);
    // Both colours are converted once before the loop, since a direct-colour conversion reads the
    // DAC.
    PixelBytes fg {}, bg {};
    if (kind == ModeKind::Packed) {
        fg = pixel_bytes(colour);
        bg = pixel_bytes(background);
    }
    unsigned bpp = std::max<unsigned>(1, m_mode->bytes_per_pixel);
    for (unsigned r = 0; r < h; ++r) {
        uint8_t bits = machine.peek8(glyph + r);
        unsigned y = row * h + r;
        uint32_t line = line_offset(page, y);
        if (kind == ModeKind::Packed && m_mode->chip_mode) {
            // The chip's packed modes reach all of video memory through the
            // banks: a text row below the displayed lines is still memory,
            // written as long as it is installed.
            if (line + (col + 1) * 8u * bpp > m_card.config().memory_kb * 1024u)
                break;
        } else if (y >= m_mode->height) {
            // In the other modes a cell that crosses the bottom of the picture is cut off at the
            // last line.
            break;
        }
        switch (kind) {
        case ModeKind::Planar:
        case ModeKind::MonoPlanar: {
            uint32_t off = line + col;
            // The glyph row is used as the bit mask, so one write colours its set dots; the read
            // before it loads the latches that keep the remaining dots.
            write_indexed(GC, 0x08, bits);
            vram_read(off);
            vram_write(off, colour);
            // The clear dots get the background in a second pass with the mask inverted. With XOR
            // they are left alone, so drawing the same glyph twice restores the picture.
            if (!xor_mode) {
                write_indexed(GC, 0x08, uint8_t(~bits));
                vram_read(off);
                vram_write(off, background);
            }
            break;
        }
        case ModeKind::Cga4: {
            // Spreads eight dots over sixteen bits, the leftmost in bits 14-15: glyph row C0h in
            // colour 2 becomes A000h.
            uint16_t w = 0;
            for (unsigned px = 0; px < 8; ++px)
                if (bits & (0x80 >> px))
                    w = uint16_t(w | (colour & 3) << (14 - 2 * px));
            uint32_t off = line + col * 2;
            // The leftmost four pixels are in the byte at the lower address, so the old contents
            // are combined high byte first to line up with w.
            if (xor_mode)
                w = uint16_t(w ^ (vram_read(off) << 8 | vram_read(off + 1)));
            vram_write(off, uint8_t(w >> 8));
            vram_write(off + 1, uint8_t(w));
            break;
        }
        case ModeKind::Cga2: {
            uint8_t v = (colour & 1) ? bits : 0;
            uint32_t off = line + col;
            if (xor_mode)
                v = uint8_t(v ^ vram_read(off));
            vram_write(off, v);
            break;
        }
        case ModeKind::Packed: {
            uint32_t off = line + col * 8u * bpp;
            for (unsigned px = 0; px < 8; ++px) {
                PixelBytes const& p = (bits & (0x80 >> px)) ? fg : bg;
                for (unsigned k = 0; k < bpp; ++k)
                    vram_write(off + px * bpp + k, p.b[k]);
            }
            break;
        }
        default: break;
        }
    }
}

// The dot pattern of one character cell: a bit set where the pixel is not 0
// (packed modes: not the `background` bytes).
std::vector<uint8_t> VideoBios::cell_pattern(uint8_t page, unsigned row, unsigned col, PixelBytes background)
{
    unsigned h = char_height();
    std::vector<uint8_t> rows(h, 0);
    ModeKind kind = m_mode->kind;
    unsigned bpp = std::max<unsigned>(1, m_mode->bytes_per_pixel);
    if (kind == ModeKind::Planar || kind == ModeKind::MonoPlanar) {
        // Read mode 1 compares eight pixels at once with colour 0, over the planes the mode
        // writes, and returns a 1 where they match. The result is inverted further down to mark
        // the pixels that are not 0.
        write_indexed(GC, 0x02, 0x00);
        write_indexed(GC, 0x07, m_mode->regs.seq[1]);
        write_indexed(GC, 0x05, uint8_t((m_mode->regs.gc[5] & 0x70) | 0x08));
    }
    for (unsigned r = 0; r < h; ++r) {
        unsigned y = row * h + r;
        // Lines below the picture are not read and stay 0 in the pattern.
        if (y >= m_mode->height)
            break;
        uint32_t line = line_offset(page, y);
        uint8_t bits = 0;
        switch (kind) {
        case ModeKind::Planar:
        case ModeKind::MonoPlanar: bits = uint8_t(~vram_read(line + col)); break;
        case ModeKind::Cga4: {
            uint16_t w = uint16_t(vram_read(line + col * 2) << 8 | vram_read(line + col * 2 + 1));
            for (unsigned px = 0; px < 8; ++px)
                if ((w >> (14 - 2 * px)) & 3)
                    bits = uint8_t(bits | 0x80 >> px);
            break;
        }
        case ModeKind::Cga2: bits = vram_read(line + col); break;
        case ModeKind::Packed: {
            uint32_t off = line + col * 8u * bpp;
            for (unsigned px = 0; px < 8; ++px) {
                // One differing byte is enough for the pixel to count as set, so direct colours
                // are compared in full.
                bool set = false;
                for (unsigned k = 0; k < bpp; ++k)
                    set = set || vram_read(off + px * bpp + k) != background.b[k];
                if (set)
                    bits = uint8_t(bits | 0x80 >> px);
            }
            break;
        }
        default: break;
        }
        rows[r] = bits;
    }
    return rows;
}

void VideoBios::fill_cells(uint8_t page, unsigned row, unsigned left, unsigned right, uint8_t fill)
{
    // In text modes `fill` is the attribute given to the blanks; in graphics modes it is the
    // colour. `left` and `right` are both included.
    if (!graphics()) {
        for (unsigned c = left; c <= right; ++c) {
            uint32_t off = text_offset(page, row, c);
            vram_write(off, 0x20);
            vram_write(off + 1, fill);
        }
        return;
    }
    unsigned h = char_height();
    unsigned bpc = bytes_per_cell();
    ModeKind kind = m_mode->kind;
    PixelBytes colour {};
    if (kind == ModeKind::Planar || kind == ModeKind::MonoPlanar) {
        write_indexed(SEQ, 0x02, m_mode->regs.seq[1]);
        // Set/reset is enabled for the four planes, so they take the fill colour whatever byte the
        // CPU writes, and one write fills eight pixels.
        write_indexed(GC, 0x00, fill);
        write_indexed(GC, 0x01, 0x0F);
        write_indexed(GC, 0x03, 0x00);
        write_indexed(GC, 0x05, uint8_t(m_mode->regs.gc[5] & 0x70));
        write_indexed(GC, 0x08, 0xFF);
    } else if (kind == ModeKind::Packed) {
        colour = pixel_bytes(fill);
    } else if (kind == ModeKind::Cga4) {
        // Multiplying by 55h repeats the two-bit colour in all four pixels of the byte: 2 becomes
        // AAh.
        colour.b[0] = uint8_t((fill & 3) * 0x55);
    } else {
        colour.b[0] = (fill & 1) ? 0xFF : 0x00;
    }
    unsigned bpp = std::max<unsigned>(1, m_mode->bytes_per_pixel);
    for (unsigned r = 0; r < h; ++r) {
        unsigned y = row * h + r;
        if (y >= m_mode->height)
            break;
        uint32_t line = line_offset(page, y);
        // A packed cell is a whole number of pixels wide, so b % bpp is the position inside the
        // pixel even when the run starts at a later column.
        for (uint32_t b = left * bpc; b < (right + 1) * bpc; ++b)
            vram_write(line + b, kind == ModeKind::Packed ? colour.b[b % bpp] : colour.b[0]);
    }
    // Set/reset has to be disabled again, or later writes in write mode 0 would go on storing the
    // fill colour instead of the CPU's data.
    if (kind == ModeKind::Planar || kind == ModeKind::MonoPlanar)
        write_indexed(GC, 0x01, 0x00);
}

void VideoBios::copy_cells(uint8_t page, unsigned from_row, unsigned to_row, unsigned left, unsigned right)
{
    if (!graphics()) {
        for (unsigned c = left; c <= right; ++c) {
            uint32_t src = text_offset(page, from_row, c);
            uint32_t dst = text_offset(page, to_row, c);
            vram_write(dst, vram_read(src));
            vram_write(dst + 1, vram_read(src + 1));
        }
        return;
    }
    unsigned h = char_height();
    unsigned bpc = bytes_per_cell();
    bool planar = m_mode->kind == ModeKind::Planar || m_mode->kind == ModeKind::MonoPlanar;
    if (planar) {
        // Write mode 1: each read loads the four latches, each write stores them.
        write_indexed(SEQ, 0x02, m_mode->regs.seq[1]);
        write_indexed(GC, 0x05, uint8_t((m_mode->regs.gc[5] & 0x70) | 0x01));
    }
    for (unsigned r = 0; r < h; ++r) {
        unsigned ys = from_row * h + r;
        unsigned yd = to_row * h + r;
        if (ys >= m_mode->height || yd >= m_mode->height)
            break;
        uint32_t src = line_offset(page, ys);
        uint32_t dst = line_offset(page, yd);
        for (uint32_t b = left * bpc; b < (right + 1) * bpc; ++b) {
            // In planar modes the value read is not used, but the read itself is needed: it loads
            // the latches the next write stores, so the 0 written there never reaches memory.
            uint8_t v = vram_read(src + b);
            vram_write(dst + b, planar ? 0 : v);
        }
    }
}

void VideoBios::scroll_window(uint8_t page, unsigned top, unsigned left, unsigned bottom, unsigned right,
    unsigned lines, uint8_t fill, ScrollDirection direction)
{
    unsigned last_col = columns() - 1;
    unsigned last_row = rows() - 1;
    // The right and bottom edges are clipped to the screen, so a caller may pass larger values to
    // mean the whole width or height. A window that is empty after that is ignored.
    right = std::min(right, last_col);
    bottom = std::min(bottom, last_row);
    if (top > bottom || left > right)
        return;
    unsigned height = bottom - top + 1;
    // Zero lines, or more than the window holds, blanks the whole window: no row then has a source
    // inside it.
    if (lines == 0 || lines > height)
        lines = height;
    if (direction == ScrollDirection::Up) {
        // Scrolling up works from the top down, so a row is copied before it is overwritten. For
        // rows 0-24 and one line, rows 0-23 take the row below and row 24 is filled.
        for (unsigned r = top; r <= bottom; ++r) {
            if (r + lines <= bottom)
                copy_cells(page, r + lines, r, left, right);
            else
                fill_cells(page, r, left, right, fill);
        }
    } else {
        // Scrolling down runs from the bottom up for the same reason. Testing before the decrement
        // lets the loop end at row 0 without the unsigned counter wrapping.
        for (unsigned r = bottom + 1; r-- > top;) {
            if (r >= top + lines)
                copy_cells(page, r - lines, r, left, right);
            else
                fill_cells(page, r, left, right, fill);
        }
    }
}

void VideoBios::scroll(dos::REGS& regs, bool up)
{
    if (m_mode) {
        auto saved = save_state();
        // CH, CL and DH, DL are the top left and bottom right corners, AL the line count and BH
        // the fill. Text scrolls on the active page, graphics on page 0.
        scroll_window(graphics() ? 0 : bda8(ACTIVE_PAGE), regs.h.ch, regs.h.cl, regs.h.dh, regs.h.dl, regs.h.al,
            regs.h.bh, up ? ScrollDirection::Up : ScrollDirection::Down);
        restore_state(saved);
    }
    charge(scroll_time);
}

// The page a graphics character service draws on: BH in the planar modes with
// several pages, else page 0 (BH is the background colour in the chip's
// 256-colour modes).
uint8_t VideoBios::graphics_page(uint8_t bh) const
{
    // Where BH does choose a page, it is reduced modulo the page count, so the result is always a
    // page the mode has.
    return (m_mode->kind == ModeKind::Planar || m_mode->kind == ModeKind::MonoPlanar) && m_mode->pages > 1
        ? uint8_t(bh % m_mode->pages)
        : 0;
}

void VideoBios::read_char_attr(dos::REGS& regs)
{
    if (!m_mode)
        return;
    auto saved = save_state();
    uint8_t page = regs.h.bh & 7;
    uint16_t pos = bda16(uint16_t(CURSOR_POSN + 2 * page));
    unsigned row = pos >> 8, col = pos & 0xFF;
    if (!graphics()) {
        uint32_t off = text_offset(page, row, col);
        regs.h.al = vram_read(off);
        regs.h.ah = vram_read(off + 1);
    } else {
        page = graphics_page(regs.h.bh);
        // AX stays 0 when no glyph matches the cell.
        regs.x.ax = 0;
        // Background 0 first; in the packed modes, where characters may have
        // been drawn on a background colour, also the colours of two cell corners.
        std::vector<PixelBytes> backgrounds { PixelBytes {} };
        if (m_mode->kind == ModeKind::Packed) {
            unsigned bpp = std::max<unsigned>(1, m_mode->bytes_per_pixel);
            unsigned h = char_height();
            for (unsigned corner : { 0u, 1u }) {
                // Corner 0 is the top left pixel of the cell and corner 1 the bottom right, 7
                // pixels across and h - 1 lines down. The line is held inside the picture for a
                // cell that crosses its bottom.
                unsigned y = row * h + corner * (h - 1);
                uint32_t off = line_offset(page, std::min<unsigned>(y, m_mode->height - 1u))
                    + (col * 8u + corner * 7u) * bpp;
                PixelBytes p {};
                for (unsigned k = 0; k < bpp; ++k)
                    p.b[k] = vram_read(off + k);
                backgrounds.push_back(p);
            }
        }
        // A cell all of one colour matches a blank or a full block for any
        // background; a glyph with set and clear dots settles it.
        auto& machine = m_card.machine();
        int uniform = -1; // a blank or solid cell's code, when no other matched
        for (auto const& background : backgrounds) {
            auto pattern = cell_pattern(page, row, col, background);
            bool blank = std::all_of(pattern.begin(), pattern.end(), [](uint8_t v) { return v == 0x00; });
            bool full = std::all_of(pattern.begin(), pattern.end(), [](uint8_t v) { return v == 0xFF; });
            std::optional<uint8_t> found;
            // The search goes upwards from code 0, so where several characters share a shape the
            // lowest code is returned.
            for (unsigned c = 0; c < 256 && !found; ++c) {
                uint32_t glyph = glyph_address(uint8_t(c));
                bool same = true;
                for (unsigned r = 0; r < pattern.size() && same; ++r)
                    same = machine.peek8(glyph + r) == pattern[r];
                if (same)
                    found = uint8_t(c);
            }
            // A match with both set and clear dots is final. `uniform` is reset so that the code
            // after the loop does not replace the answer with an earlier blank or solid match.
            if (found && !blank && !full) {
                uniform = -1;
                regs.h.al = *found;
                break;
            }
            // The first blank or solid match is kept, but the search goes on, since another
            // background may still show a real glyph.
            if (found && uniform < 0)
                uniform = *found;
        }
        if (uniform >= 0)
            regs.h.al = uint8_t(uniform);
    }
    restore_state(saved);
    charge(service_time + per_char_time);
}

void VideoBios::write_char(dos::REGS& regs, bool with_attr)
{
    if (!m_mode)
        return;
    auto saved = save_state();
    unsigned count = regs.x.cx;
    uint8_t ch = regs.h.al;
    if (!graphics()) {
        uint8_t page = regs.h.bh & 7;
        uint16_t pos = bda16(uint16_t(CURSOR_POSN + 2 * page));
        // Text cells are counted through the page, so a long run continues on the next row and
        // stops at the end of the page. The cursor does not move.
        unsigned cell = (pos >> 8) * columns() + (pos & 0xFF);
        unsigned page_cells = columns() * rows();
        for (unsigned i = 0; i < count && cell + i < page_cells; ++i) {
            uint32_t off = page_start(page) + (cell + i) * 2u;
            vram_write(off, ch);
            // Without an attribute the cell keeps its old one, so just the character byte is
            // written.
            if (with_attr)
                vram_write(off + 1, regs.h.bl);
        }
    } else {
        uint8_t page = graphics_page(regs.h.bh);
        // Modes with a single page use the cursor of the active page; modes with several use the
        // cursor of the page being drawn on.
        uint16_t pos = bda16(uint16_t(CURSOR_POSN + 2 * (bda8(ACTIVE_PAGE) & 7)));
        if (m_mode->pages > 1)
            pos = bda16(uint16_t(CURSOR_POSN + 2 * page));
        unsigned row = pos >> 8, col = pos & 0xFF;
        bool packed = m_mode->kind == ModeKind::Packed;
        bool xor_mode = !packed && (regs.h.bl & 0x80);
        // The chip's packed modes take the background colour from BH; elsewhere the clear dots
        // become colour 0.
        uint8_t background = packed && m_mode->chip_mode ? regs.h.bh : 0;
        // Unlike in text modes, a run in graphics ends at the right edge of its row.
        for (unsigned i = 0; i < count && col + i < columns(); ++i)
            draw_glyph(page, row, col + i, ch, regs.h.bl, background, xor_mode);
    }
    restore_state(saved);
    // The time charged stops growing at 4000 characters, however large CX is.
    charge(service_time + per_char_time * std::min(count, 4000u));
}

// Teletype output of one character on `page`; with `attr` the character is
// written with that attribute, else it keeps the cell's own (text) or is drawn in
// `colour` (graphics).
void VideoBios::teletype(uint8_t ch, uint8_t page, uint8_t colour, std::optional<uint8_t> attr)
{
    if (!m_mode)
        return;
    page &= 7;
    uint16_t pos = bda16(uint16_t(CURSOR_POSN + 2 * page));
    unsigned row = pos >> 8, col = pos & 0xFF;
    switch (ch) {
    // The bell leaves memory and the cursor untouched, so it returns before the cursor update.
    case 0x07:
        if (on_bell)
            on_bell();
        return;
    // Backspace moves the cursor without erasing, and stops at column 0 instead of going back to
    // the row above.
    case 0x08:
        if (col > 0)
            --col;
        break;
    case 0x0D: col = 0; break;
    case 0x0A: ++row; break;
    default:
        if (!graphics()) {
            uint32_t off = text_offset(page, row, col);
            vram_write(off, ch);
            if (attr)
                vram_write(off + 1, *attr);
        } else {
            uint8_t c = attr ? *attr : colour;
            bool packed = m_mode->kind == ModeKind::Packed;
            // As in write_char, bit 7 of the colour asks for XOR except in packed modes, where it
            // is part of the colour index.
            draw_glyph(graphics_page(page), row, col, ch, c, 0, !packed && (c & 0x80));
        }
        // Passing the last column moves to the start of the next row at once, which can bring on
        // the scroll below.
        if (++col >= columns()) {
            col = 0;
            ++row;
        }
        break;
    }
    // A line feed or a wrap on the last row, or a saved cursor already below it, puts the cursor
    // back on the last row and scrolls the page up one line.
    if (row >= rows()) {
        row = rows() - 1;
        uint8_t fill = 0;
        // In text modes the new line takes the attribute found at the cursor's cell, which has to
        // be read before the scroll moves that row up.
        if (!graphics())
            fill = vram_read(text_offset(page, row, col) + 1);
        scroll_window(
            graphics() ? graphics_page(page) : page, 0, 0, rows() - 1, columns() - 1, 1, fill, ScrollDirection::Up);
    }
    set_cursor_to(page, row, col);
}

void VideoBios::write_string(dos::REGS& regs)
{
    uint8_t mode = regs.h.al;
    if (mode > 3 || !m_mode) {
        charge(service_time);
        return;
    }
    // teletype does not save the registers its drawing changes, so one save and restore covers the
    // whole string.
    auto saved = save_state();
    auto& machine = m_card.machine();
    uint8_t page = regs.h.bh & 7;
    // The position is read before the cursor moves to DH, DL, because modes 0 and 2 put it back at
    // the end.
    uint16_t old_pos = bda16(uint16_t(CURSOR_POSN + 2 * page));
    set_cursor_to(page, regs.h.dh, regs.h.dl);
    bool with_attrs = mode & 0x02;
    // The 16-bit offset wraps at the end of the segment.
    uint16_t off = regs.x.bp;
    for (unsigned i = 0; i < regs.x.cx; ++i) {
        uint8_t ch = machine.peek8(pc::linear(regs.x.es, off++));
        uint8_t attr = regs.h.bl;
        // In modes 2 and 3 an attribute byte follows every character, control codes included; it
        // must be consumed even then to keep the pairs in step.
        if (with_attrs)
            attr = machine.peek8(pc::linear(regs.x.es, off++));
        bool control = ch == 0x07 || ch == 0x08 || ch == 0x0A || ch == 0x0D;
        teletype(ch, page, attr, control ? std::nullopt : std::optional<uint8_t>(attr));
    }
    // Bit 0 of the mode leaves the cursor after the string; when it is clear the old position
    // returns.
    if (!(mode & 0x01)) {
        set_cursor_to(page, old_pos >> 8, old_pos & 0xFF);
    }
    restore_state(saved);
    charge(service_time + per_char_time * std::min<unsigned>(regs.x.cx, 4000u));
}

} // namespace ox3200
