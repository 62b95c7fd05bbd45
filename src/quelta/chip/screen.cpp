/*
 * Draws text and pixels through the video BIOS and through the 64 KB window onto video memory. The
 * pixel routines turn row and column into a linear byte position, select the bank from its upper
 * bits and return the offset within the window. That offset is valid only until another bank is
 * selected, so selection has to come directly before the memory write. The BIOS wrappers start
 * from zeroed registers and load just what their service needs.
 */
#include "chip/screen.h"

#include <cstring>

#include "chip/bios.h"
#include "chip/regs.h"
#include "pc/platform.h"

namespace {

dos::REGS zero_regs()
{
    dos::REGS r;
    std::memset(&r, 0, sizeof r);
    return r;
}

void video_int(dos::REGS& r) { dos::int86(0x10, &r, &r); }

// Select bank `bank` for reads and writes through 3CDh / 3CBh.
void select_bank(uint32_t bank)
{
    // Repeats the low four bank bits in both nibbles so that reads and writes use the same bank.
    dos::outp(GDC_SEGSEL1, uint8_t(((bank & 0x0F) << 4) | (bank & 0x0F)));
    dos::outp(GDC_SEGSEL2, uint8_t((bank & 0x30) | ((bank & 0x30) >> 4)));
}

uint32_t select_pixel_bank(int32_t row, int32_t col, int16_t bpPix, int16_t hRes)
{
    // Up to 8 bits per pixel, col already counts bytes; deeper modes scale it. At 8 bits and 800
    // pixels per line, row 100, column 10 is byte 80010, giving bank 1 and offset 14474.
    int32_t bytes_per_line = int32_t(hRes) * bpPix / 8;
    int32_t position = row * bytes_per_line + (bpPix > 8 ? col * bpPix / 8 : col);
    select_bank(uint32_t(position) >> 16);
    return uint32_t(position) & 0xFFFF;
}

} // namespace

// Flag bits 01h, 02h, 04h and 08h mark page, row, column and attribute as supplied; a missing one
// comes from the active page, the cursor or attribute 07h. Returns the characters written and
// leaves the cursor after the last one.
int16_t prints(char const* msg, int16_t flags, int16_t page, int16_t row, int16_t col, int16_t attr)
{
    uint8_t pg = (flags & 0x01) ? uint8_t(page) : dos::peekb(ACTIVE_PAGE);
    int16_t cur_row = 0;
    int16_t cur_col = 0;
    if ((flags & 0x06) != 0x06)
        get_cursor(pg, &cur_row, &cur_col);
    uint8_t r = (flags & 0x02) ? uint8_t(row) : uint8_t(cur_row);
    uint8_t c = (flags & 0x04) ? uint8_t(col) : uint8_t(cur_col);
    uint8_t a = (flags & 0x08) ? uint8_t(attr) : uint8_t(0x07);
    // Applies to a supplied and a default attribute alike: 07h becomes 87h.
    if (flags & 0x10)
        a = uint8_t(a | 0x80);

    int16_t written = 0;
    for (char const* p = msg; *p; ++p) {
        // BIOS function 09h does not move the cursor, so it is placed before each character and
        // once more at the end.
        set_cursor(pg, r, c);
        dos::REGS regs = zero_regs();
        regs.h.ah = 0x09;
        regs.h.al = uint8_t(*p);
        regs.h.bh = pg;
        regs.h.bl = a;
        regs.x.cx = 1;
        video_int(regs);
        ++written;

        uint8_t columns = uint8_t(dos::peekw(CRT_COLUMNS));
        uint8_t last_row = dos::peekb(CRT_ROWS);
        ++c;
        if (c >= columns) {
            c = 0;
            ++r;
            if (r > last_row) {
                // Past the bottom the row stays on the last line and the whole screen scrolls up
                // by one, with the new line filled in attribute 07h.
                r = last_row;
                dos::REGS s = zero_regs();
                s.x.ax = 0x0601;
                s.h.bh = 0x07;
                s.x.cx = 0x0000;
                s.h.dh = last_row;
                s.h.dl = uint8_t(columns - 1);
                video_int(s);
            }
        }
    }
    set_cursor(pg, r, c);
    return written;
}

// Fills count items inside one segment without touching the bank. Bit 15 of mode runs downward and
// the rest selects bytes, words or, from 3 up, doublewords; kind 2 is refused with -1. Mode 8001h
// at offset 10h with count 3 writes words at 10h, 0Eh and 0Ch.
int16_t setdata(uint16_t mode, uint16_t segment, uint16_t offset, uint16_t low, uint16_t high, uint16_t count)
{
    bool downward = (mode & 0x8000) != 0;
    uint16_t kind = uint16_t(mode & 0x7FFF);
    if (kind == 2)
        return -1;
    uint16_t size = kind == 0 ? 1 : kind == 1 ? 2 : 4;
    uint16_t off = offset;
    for (uint16_t i = 0; i < count; ++i) {
        switch (size) {
        case 1: dos::pokeb(segment, off, uint8_t(low)); break;
        case 2: dos::pokew(segment, off, low); break;
        default:
            dos::pokew(segment, off, low);
            dos::pokew(segment, uint16_t(off + 2), high);
            break;
        }
        off = downward ? uint16_t(off - size) : uint16_t(off + size);
    }
    return 0;
}

uint32_t seg_sel(int32_t row, int32_t col, int16_t bitsPP, int16_t hRes)
{
    int32_t hBytes = int32_t(hRes) * bitsPP / 8;
    // Only depths 15 and 16 scale the column; for the others col must already be a byte position
    // in the line.
    int32_t position = (bitsPP == 15 || bitsPP == 16) ? col * bitsPP / 8 + row * hBytes : row * hBytes + col;
    uint32_t s = uint32_t(position) >> 16;
    dos::outp(GDC_SEGSEL1, uint8_t((s & 0x0F) * 0x11));
    dos::outp(GDC_SEGSEL2, uint8_t((s & 0x30) + ((s & 0x30) >> 4)));
    return uint32_t(position) & 0xFFFF;
}

uint32_t selseg(int32_t row, int32_t col, int16_t bpPix, int16_t hRes)
{
    return select_pixel_bank(row, col, bpPix, hRes);
}

uint32_t TC_segsel(int32_t row, int32_t col, int16_t bpPix, int16_t hRes)
{
    return select_pixel_bank(row, col, bpPix, hRes);
}

// Returns the offset for the next pixel, to be passed back in for the next column. An offset whose
// low word is 0 triggers a new bank selection: at 800 bytes per line, row 81, column 735 uses
// offset 65535 and returns 65536, so column 736 moves to bank 1, offset 0.
uint32_t plot_pixel(uint32_t pixOff, modeDef const* curDisp, uint8_t color, int32_t row, int32_t col)
{
    if ((pixOff & 0xFFFF) == 0)
        pixOff = seg_sel(row, col, 8, curDisp->hRes);
    uint16_t seg = uint16_t(curDisp->pixSeg >> 16);
    uint16_t off = uint16_t((curDisp->pixSeg & 0xFFFF) + pixOff);
    dos::pokeb(seg, off, color);
    return pixOff + 1;
}

// Draws 800 pixels whatever the record's width; hRes sets only the line pitch.
void plot_8bit_line(modeDef const* curDisp, int32_t row, uint8_t color)
{
    uint32_t pixOff = seg_sel(row, 0, 8, curDisp->hRes);
    for (int32_t col = 0; col < 800; ++col)
        pixOff = plot_pixel(pixOff, curDisp, color, row, col);
}

void setmode(int16_t mode)
{
    dos::REGS r = zero_regs();
    // The mode fills all of AX, so it has to stay below 100h for AH to remain 0, the set-mode
    // function.
    r.x.ax = uint16_t(mode);
    video_int(r);
}

void setfreq(int16_t hRes, int16_t curFreq)
{
    dos::REGS r = zero_regs();
    r.h.ah = 0x12;
    r.h.al = 0x02;
    r.h.bl = 0xF1;
    r.h.bh = resolution_index(hRes);
    r.x.cx = uint16_t(curFreq);
    video_int(r);
}

int16_t get_freq(int16_t hRes)
{
    dos::REGS r = zero_regs();
    r.h.ah = 0x12;
    r.h.al = 0x03;
    r.h.bl = 0xF1;
    r.h.bh = resolution_index(hRes);
    video_int(r);
    // CX was zeroed before the call, so a BIOS that leaves it alone yields 0.
    return int16_t(r.x.cx);
}

// Works on page 0 only, unlike the set_cursor calls in prints, which pass a page.
void setCur(int16_t row, int16_t col)
{
    dos::REGS r = zero_regs();
    r.h.ah = 0x02;
    r.h.bh = 0;
    r.h.dh = uint8_t(row);
    r.h.dl = uint8_t(col);
    video_int(r);
}

void printc(char text, int16_t cnt, uint8_t fgrd_col, uint8_t bkgrd_col)
{
    dos::REGS r = zero_regs();
    r.h.ah = 0x09;
    r.h.al = uint8_t(text);
    r.h.bl = fgrd_col;
    // BH carries the background colour here, where text modes expect a page number, so this suits
    // 256-colour graphics modes.
    r.h.bh = bkgrd_col;
    r.x.cx = uint16_t(cnt);
    video_int(r);
}

void printswa(char const* text, uint8_t fgrd_col, uint8_t bkgrd_col, int16_t row, int16_t col)
{
    for (int16_t i = 0; text[i] != '\0'; ++i) {
        // Each character gets its own cursor position on the same row. There is no wrapping, so
        // the caller keeps the text within the line.
        setCur(row, int16_t(col + i));
        printc(text[i], 1, fgrd_col, bkgrd_col);
    }
}
