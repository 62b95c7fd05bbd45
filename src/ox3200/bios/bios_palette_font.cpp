// INT 10h AH=0Bh (CGA palette), AH=10h (palette and DAC), AH=11h (fonts),
// and the loading of character generators into plane 2.
#include "ox3200/bios/video_bios_internal.h"

#include "ox3200/card.h"
#include "ox3200/bios/fonts.h"

#include <algorithm>
#include <array>

namespace ox3200 {

using namespace bios_detail;

// ---------------------------------------------------------------------------
// Palettes

void VideoBios::cga_palette(dos::REGS& regs)
{
    // Without a mode there is no kind to choose a branch by, so the call changes no register or
    // data area byte and is just charged.
    if (!m_mode) {
        charge(service_time);
        return;
    }
    // The saved colour byte holds the background and intensity in bits 0-4 and the colour set in
    // bit 5. Each subfunction replaces its own bits and keeps the others.
    uint8_t cga = bda8(CRT_PALETTE);
    if (regs.h.bh == 0x00) {
        // Background (graphics) or border (text): colour bits 0-3, bit 4 the intensity set.
        uint8_t colour = uint8_t((regs.h.bl & 0x07) | ((regs.h.bl & 0x08) << 1));
        // The data area keeps BL bits 0-4 as given, while the attribute value moves intensity from
        // bit 3 to bit 4: BL 09h is saved as 09h but written to the attribute controller as 11h.
        cga = uint8_t((cga & 0xE0) | (regs.h.bl & 0x1F));
        write_atc(0x11, colour);
        if (graphics()) {
            write_atc(0x00, colour);
            // In the four-colour modes BL bit 4 also switches the intensity of colours 1-3. Their
            // low four bits are kept, so the colour set chosen through BH=01h survives.
            if (m_mode->kind == ModeKind::Cga4) {
                uint8_t intensity = (regs.h.bl & 0x10) ? 0x10 : 0x00;
                for (uint8_t i = 1; i < 4; ++i)
                    write_atc(i, uint8_t((read_atc(i) & 0x0F) | intensity));
            }
        }
    } else if (regs.h.bh == 0x01 && m_mode->kind == ModeKind::Cga4) {
        // Colour set 0 (green, red, brown) or 1 (cyan, magenta, white).
        uint8_t set = regs.h.bl & 0x01;
        // The intensity comes from the saved byte, so changing the colour set does not undo what
        // an earlier BH=00h call chose.
        uint8_t intensity = (cga & 0x10) ? 0x10 : 0x00;
        // Set 0 gives 2, 4, 6 and set 1 gives 3, 5, 7; with intensity these become 12h, 14h, 16h
        // and 13h, 15h, 17h.
        for (uint8_t i = 1; i < 4; ++i)
            write_atc(i, uint8_t(2 * i + set + intensity));
        cga = uint8_t((cga & ~0x20) | (set << 5));
    }
    set_bda8(CRT_PALETTE, cga);
    charge(service_time);
}

void VideoBios::palette_service(dos::REGS& regs)
{
    auto& machine = m_card.machine();
    // The offset is cut to 16 bits, so a table near the end of the segment wraps to its start as
    // real-mode addressing does.
    auto table = [&](unsigned i) { return pc::linear(regs.x.es, uint16_t(regs.x.dx + i)); };
    switch (regs.h.al) {
    case 0x00: write_atc(regs.h.bl & 0x1F, regs.h.bh); break;
    case 0x01: write_atc(0x11, regs.h.bh); break;
    // The table is 17 bytes long: palette registers 0-15, then the border colour at offset 16.
    case 0x02:
        for (uint8_t i = 0; i < 16; ++i)
            write_atc(i, machine.peek8(table(i)));
        write_atc(0x11, machine.peek8(table(16)));
        break;
    // Bit 3 of the attribute mode control makes attribute bit 7 mean blinking instead of a bright
    // background. Bit 5 of the data area's mode byte has to follow it, so that programs reading
    // the byte see the same state.
    case 0x03: {
        uint8_t mc = read_atc(0x10);
        bool blink = regs.h.bl & 0x01;
        write_atc(0x10, blink ? uint8_t(mc | 0x08) : uint8_t(mc & ~0x08));
        set_bda8(CRT_MODE_SET, blink ? uint8_t(bda8(CRT_MODE_SET) | 0x20) : uint8_t(bda8(CRT_MODE_SET) & ~0x20));
        break;
    }
    case 0x07: regs.h.bh = read_atc(regs.h.bl & 0x1F); break;
    case 0x08: regs.h.bh = read_atc(0x11); break;
    // Stores the same 17-byte layout that AL=02h loads, so a saved table can be handed straight
    // back.
    case 0x09:
        for (uint8_t i = 0; i < 16; ++i)
            machine.poke8(table(i), read_atc(i));
        machine.poke8(table(16), read_atc(0x11));
        break;
    case 0x10: write_dac(regs.h.bl, regs.h.dh, regs.h.ch, regs.h.cl); break;
    case 0x12: {
        // The count is cut at the last DAC entry: BL=F0h with CX=20h loads 16 entries, not 32.
        // Without the limit the index would wrap and overwrite entry 0 onwards.
        unsigned count = std::min<unsigned>(regs.x.cx, 256u - regs.h.bl);
        // The index is written once; the DAC moves to the next entry by itself after three data
        // bytes.
        out(DAC_WRITE_INDEX, regs.h.bl);
        for (unsigned i = 0; i < count * 3; ++i)
            out(DAC_DATA, machine.peek8(table(i)));
        charge(per_dac_entry_time * count);
        break;
    }
    // Bit 7 of the mode control picks how the 256 DAC entries are divided: 4 pages of 64 when
    // clear, 16 pages of 16 when set. BL=00h sets that division, BL=01h selects the page.
    case 0x13: {
        uint8_t mc = read_atc(0x10);
        if (regs.h.bl == 0x00)
            write_atc(0x10, (regs.h.bh & 1) ? uint8_t(mc | 0x80) : uint8_t(mc & ~0x80));
        else if (regs.h.bl == 0x01)
            write_atc(0x14, (mc & 0x80) ? uint8_t(regs.h.bh & 0x0F) : uint8_t((regs.h.bh & 0x03) << 2));
        break;
    }
    case 0x15: {
        auto rgb = read_dac(regs.h.bl);
        regs.h.dh = rgb[0];
        regs.h.ch = rgb[1];
        regs.h.cl = rgb[2];
        break;
    }
    case 0x17: {
        // Same limit as for the block write, so no more than (256 - BL) * 3 bytes are stored at
        // ES:DX.
        unsigned count = std::min<unsigned>(regs.x.cx, 256u - regs.h.bl);
        out(DAC_READ_INDEX, regs.h.bl);
        for (unsigned i = 0; i < count * 3; ++i)
            machine.poke8(table(i), in(DAC_DATA));
        charge(per_dac_entry_time * count);
        break;
    }
    case 0x18: out(DAC_MASK, regs.h.bl); break;
    case 0x19: regs.h.bl = in(DAC_MASK); break;
    // Undoes the shift made by AL=13h: with 64-entry pages the page sits in bits 2-3 of the colour
    // select register, so 08h is reported as page 2.
    case 0x1A: {
        uint8_t mc = read_atc(0x10);
        uint8_t select = read_atc(0x14);
        regs.h.bl = (mc & 0x80) ? 1 : 0;
        regs.h.bh = (mc & 0x80) ? uint8_t(select & 0x0F) : uint8_t((select >> 2) & 0x03);
        break;
    }
    // Returns at once, so the service charge below is not added here for this call.
    case 0xF0: chip_colour_mode(regs); return;
    default: break;
    }
    charge(service_time);
}

// ---------------------------------------------------------------------------
// Fonts

void VideoBios::font_service(dos::REGS& regs)
{
    uint8_t al = regs.h.al;
    uint8_t block = regs.h.bl & 7;
    // Functions 10h-1Fh load a font as 00h-0Fh do, but also refit the character height and row
    // count to it.
    bool recalc = al >= 0x10 && al < 0x20;
    switch (al) {
    case 0x00:
    case 0x10:
        // The caller's table at ES:BP begins with the glyph for character DL; BH is its height and
        // CX the number of glyphs.
        load_font_from(pc::linear(regs.x.es, regs.x.bp), regs.h.bh, regs.x.dx & 0xFF, regs.x.cx, block);
        if (recalc)
            set_text_geometry(regs.h.bh);
        charge(font_load_time);
        return;
    case 0x01:
    case 0x11:
    case 0x02:
    case 0x12:
    case 0x04:
    case 0x14: {
        // The low digit of AL picks the ROM font: 1 is 14 rows, 2 is 8 rows and 4 is 16 rows.
        unsigned h = (al & 0x0F) == 0x01 ? 14 : (al & 0x0F) == 0x02 ? 8 : 16;
        load_font(rom_font(h), h, 0, 256, block, FontArea::Block);
        if (recalc)
            set_text_geometry(h);
        charge(font_load_time);
        return;
    }
    case 0x03: write_indexed(SEQ, 0x03, regs.h.bl); break;
    // The INT 1Fh vector supplies characters 80h-FFh of 8-row fonts in graphics modes;
    // glyph_address reads it.
    case 0x20: set_vector(0x1F, regs.x.es, regs.x.bp); break;
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x24: {
        // Graphics-mode character set through INT 43h, and the rows it gives.
        unsigned points = al == 0x21 ? regs.x.cx : al == 0x22 ? 14 : al == 0x23 ? 8 : 16;
        if (al == 0x21)
            set_vector(0x43, regs.x.es, regs.x.bp);
        else
            set_vector(0x43, rom_segment,
                al == 0x22       ? rom_font14_offset
                    : al == 0x23 ? rom_font8_offset
                                 : rom_font16_offset);
        // BL 0 takes the row count from DL; otherwise 1 means 14 rows, 2 means 25, and other
        // values mean 43.
        unsigned text_rows = regs.h.bl == 0 ? regs.h.dl : regs.h.bl == 1 ? 14 : regs.h.bl == 2 ? 25 : 43;
        // The vector is already changed by now. An unusable height or a zero row count leaves the
        // data area as it was, which also keeps text_rows - 1 from wrapping to FFh.
        if (points > 0 && points <= 32 && text_rows > 0) {
            set_bda16(POINTS, uint16_t(points));
            set_bda8(ROWS, uint8_t(text_rows - 1));
        }
        break;
    }
    case 0x30: {
        // Font information: CX points, DL rows - 1, ES:BP the font BH names.
        regs.x.cx = bda16(POINTS);
        regs.h.dl = bda8(ROWS);
        uint16_t offset = 0;
        switch (regs.h.bh) {
        case 0x00:
        case 0x01: {
            // An interrupt vector is four bytes, offset first and then segment, low byte first;
            // INT 1Fh therefore lies at 7Ch.
            uint8_t const* p = m_card.machine().ram() + (regs.h.bh == 0 ? 0x1F : 0x43) * 4;
            regs.x.bp = uint16_t(p[0] | p[1] << 8);
            regs.x.es = uint16_t(p[2] | p[3] << 8);
            charge(service_time);
            return;
        }
        case 0x02: offset = rom_font14_offset; break;
        case 0x03: offset = rom_font8_offset; break;
        // The upper half of the 8-row font starts 128 glyphs of 8 bytes, or 400h bytes, after the
        // lower half.
        case 0x04: offset = uint16_t(rom_font8_offset + 0x400); break;
        case 0x05: offset = rom_alt14_offset; break;
        case 0x06: offset = rom_font16_offset; break;
        case 0x07: offset = rom_alt16_offset; break;
        // An unknown BH still returns CX and DL, but ES:BP keeps the caller's value.
        default: charge(service_time); return;
        }
        regs.x.es = rom_segment;
        regs.x.bp = offset;
        break;
    }
    default: break;
    }
    charge(service_time);
}

// ---------------------------------------------------------------------------
// Font loading into plane 2, shared by the mode set and the font service

// Loads `count` glyphs of `height` rows, from character `first`, into character
// block `block` of plane 2 (32 bytes a character, the rows below the glyph cleared).
void VideoBios::load_font_rows(std::function<uint8_t(unsigned char_index, unsigned row)> const& glyph_row,
    unsigned height, unsigned first, unsigned count, unsigned block, FontArea area)
{
    // The sequencer is held in reset while its memory mode changes. Plane 2 alone is then
    // write-enabled and addressed linearly, without odd/even or chain-4, through a 64 KB window at
    // A000h.
    write_indexed(SEQ, 0x00, 0x01);
    write_indexed(SEQ, 0x02, 0x04);
    write_indexed(SEQ, 0x04, 0x07);
    write_indexed(SEQ, 0x00, 0x03);
    write_indexed(GC, 0x04, 0x02);
    write_indexed(GC, 0x05, 0x00);
    write_indexed(GC, 0x06, 0x04);
    out(BANK_LOW, 0x00);
    out(BANK_HIGH, 0x00);
    // The cached bank numbers must follow the registers just written, or later accesses would
    // assume the old banks.
    m_read_bank = m_write_bank = 0;
    if (area == FontArea::WholePlane)
        m_card.mem_fill(0xA0000, 0x10000, 0x00);
    uint32_t base = 0xA0000 + font_block_offset[block & 7];
    for (unsigned i = 0; i < count; ++i) {
        // Character codes wrap at 256: first F0h with count 20h loads F0h-FFh and then 00h-0Fh.
        unsigned c = (first + i) & 0xFF;
        std::array<uint8_t, 32> rows {};
        for (unsigned row = 0; row < 32 && row < height; ++row)
            rows[row] = glyph_row(i, row);
        m_card.mem_write_block(base + c * 32, rows.data(), 32);
    }
    // Back to the mode's own memory set-up.
    VgaRegs const r = m_mode ? m_mode->regs : find_mode(3, ScanLines::L400)->regs;
    write_indexed(SEQ, 0x00, 0x01);
    write_indexed(SEQ, 0x02, r.seq[1]);
    write_indexed(SEQ, 0x04, r.seq[3]);
    write_indexed(SEQ, 0x00, 0x03);
    write_indexed(GC, 0x04, r.gc[4]);
    write_indexed(GC, 0x05, r.gc[5]);
    write_indexed(GC, 0x06, r.gc[6]);
}

void VideoBios::load_font(
    uint8_t const* glyphs, unsigned height, unsigned first, unsigned count, unsigned block, FontArea area)
{
    // The table here is a complete 256-glyph font, so it is indexed by character code and not by
    // i; the modulo matches the wrap of the destination.
    load_font_rows([&](unsigned i, unsigned row) { return glyphs[size_t(first + i) % 256 * height + row]; }, height,
        first, count, block, area);
}

void VideoBios::load_font_from(uint32_t linear, unsigned height, unsigned first, unsigned count, unsigned block)
{
    auto& machine = m_card.machine();
    load_font_rows([&](unsigned i, unsigned row) { return machine.peek8(linear + i * height + row); }, height,
        first, count, block, FontArea::Block);
}

// After a font of `points` rows replaces the mode's own: character height, rows,
// display end, cursor and the data area follow it.
void VideoBios::set_text_geometry(unsigned points)
{
    // A height of 0 would divide by zero below, and more than 32 rows do not fit the five-bit
    // maximum scan line field.
    if (points == 0 || points > 32)
        return;
    uint8_t max_scan = read_crtc(0x09);
    write_crtc(0x09, uint8_t((max_scan & 0xE0) | (points - 1)));
    uint8_t overflow = read_crtc(0x07);
    // The display end has ten bits: the low eight in CRTC 12h, bit 8 in overflow bit 1 and bit 9
    // in overflow bit 6. For 400 lines, 399 is 18Fh, that is 8Fh plus overflow bit 1.
    unsigned vde = read_crtc(0x12) | (overflow & 0x02) << 7 | (overflow & 0x40) << 3;
    unsigned lines = vde + 1;
    // With double scanning a character row covers twice as many scan lines, so the usable height
    // is halved here and doubled again in new_vde.
    if (max_scan & 0x80)
        lines /= 2;
    // Partial rows are dropped: 400 lines with 14 points give 28 rows, and the display then ends
    // after 392 lines, at 187h.
    unsigned text_rows = std::max(1u, lines / points);
    unsigned new_vde = text_rows * points * ((max_scan & 0x80) ? 2 : 1) - 1;
    // Bit 7 of CRTC 11h write-protects CRTC 00h-07h. It must be clear before the overflow register
    // is changed, and it is set again afterwards.
    write_crtc(0x11, uint8_t(read_crtc(0x11) & 0x7F));
    write_crtc(0x12, uint8_t(new_vde));
    write_crtc(0x07, uint8_t((read_crtc(0x07) & ~0x42) | ((new_vde >> 8) & 1) << 1 | ((new_vde >> 9) & 1) << 6));
    write_crtc(0x11, uint8_t(read_crtc(0x11) | 0x80));
    write_crtc(0x0A, uint8_t(points > 8 ? points - 3 : points - 2));
    write_crtc(0x0B, uint8_t(points > 8 ? points - 2 : points - 1));
    if (m_mode && m_mode->kind == ModeKind::MonoText)
        write_crtc(0x14, uint8_t(points - 1));
    set_bda8(ROWS, uint8_t(text_rows - 1));
    set_bda16(POINTS, uint16_t(points));
    // The page length is rounded up to a multiple of 256 bytes: 80 columns by 28 rows is 1180h
    // bytes, kept as 1200h.
    uint32_t size = columns() * text_rows * 2;
    set_bda16(CRT_LEN, uint16_t((size + 0xFF) & ~0xFFu));
    // The mode record must agree with the data area, since select_page checks its page count. With
    // 1200h bytes a page, the 32 KB text window holds 7 pages.
    if (m_mode) {
        m_mode->rows = uint8_t(text_rows);
        m_mode->char_height = uint8_t(points);
        m_mode->page_size = uint16_t((size + 0xFF) & ~0xFFu);
        m_mode->pages = uint8_t(std::clamp<uint32_t>(0x8000 / m_mode->page_size, 1, 8));
    }
}

} // namespace ox3200
