// The 24-bit true-colour screens: a frame of ramps along the edges, a centred
// field of ramp blocks, and the mode written at the top in a built-in font.
// Pixels are stored byte by byte, so a pixel may straddle two banks.
#include "tests/colour_modes/colour_modes.h"

#include <cstdio>
#include <cstring>

#include "chip/bios.h"
#include "chip/screen.h"
#include "pc/platform.h"
#include "shell/catalogue.h"
#include "shell/globals.h"
#include "tests/catalogue_routines.h"

char buf[120];

namespace {

constexpr uint16_t WINDOW = 0xA000;

// The true-colour text's own glyphs (8 columns, bit 0 of a column the top
// row); the digits, H, P, the small letters of the captions and the period
// are the hi-colour text's glyphs.
struct Glyph {
    char c;
    uint8_t columns[8];
};

constexpr Glyph tc_font[] = {
    { 'C', { 0x3C, 0x42, 0x81, 0x81, 0x81, 0x42, 0x00, 0x00 } },
    { 'M', { 0xFF, 0x02, 0x04, 0x08, 0x04, 0x02, 0xFF, 0x00 } },
    { 'T', { 0x03, 0x01, 0x01, 0xFF, 0x01, 0x01, 0x03, 0x00 } },
    { 'd', { 0x78, 0x84, 0x84, 0x84, 0x84, 0x48, 0xFF, 0x00 } },
    { 'f', { 0x90, 0x90, 0xFE, 0x91, 0x91, 0x01, 0x02, 0x00 } },
    { 'z', { 0x8C, 0xC4, 0xA4, 0x94, 0x8C, 0xC4, 0x00, 0x00 } },
};
constexpr char tc_shared[] = "0123456789HP.aceiknorstuxy";

constexpr char const* TC_PROMPT = "Press any key to continue...";

uint8_t const* tc_glyph(char c)
{
    for (auto const& g : tc_font)
        if (g.c == c)
            return g.columns;
    if (c != '\0' && std::strchr(tc_shared, c))
        return hicolour::glyph_columns(c);
    return nullptr;
}

// Byte k of the pixel at (row, col) of a screen hRes pixels wide, its bank
// selected for it alone.
void plot_byte(int32_t row, int32_t col, int k, int16_t hRes, uint8_t value)
{
    uint32_t off = TC_segsel(row, 3 * col + k, 8, int16_t(3 * hRes));
    dos::pokeb(WINDOW, uint16_t(off), value);
}

void plot_pixel24(int32_t row, int32_t col, int16_t hRes, uint8_t b0, uint8_t b1, uint8_t b2)
{
    plot_byte(row, col, 0, hRes, b0);
    plot_byte(row, col, 1, hRes, b1);
    plot_byte(row, col, 2, hRes, b2);
}

void plot_text_dot(int16_t bpPix, int32_t row, int32_t col, int16_t hRes)
{
    if (bpPix == 8) {
        plot_pixel24(row, col, hRes, 0xFF, 0xFF, 0xFF);
        return;
    }
    uint32_t off = TC_segsel(row, col, bpPix, hRes);
    dos::pokew(WINDOW, uint16_t(off), 0x7FFF);
}

} // namespace

namespace truecolour {

void TC_pixText(int16_t bpPix, int32_t row_start, int32_t col_start, int16_t hRes, char const* textStr)
{
    int32_t col = col_start;
    for (char const* s = textStr; *s; ++s) {
        if (*s == ' ') {
            col += 7;
        } else if (uint8_t const* columns = tc_glyph(*s)) {
            for (int c = 0; c < 8; ++c, ++col) {
                int32_t row = row_start;
                for (unsigned bits = columns[c]; bits != 0; bits >>= 1, ++row)
                    if (bits & 1)
                        plot_text_dot(bpPix, row, col, hRes);
            }
        }
        col += 1;
    }
}

} // namespace truecolour

int16_t set_TCmode(int16_t mode)
{
    dos::REGS r;
    std::memset(&r, 0, sizeof r);
    r.x.ax = 0x10F0;
    r.h.bl = 0xFF;
    r.h.bh = uint8_t(mode);
    dos::int86(0x10, &r, &r);
    return r.h.ah == 0 ? 0 : 1;
}

void plotTC(int16_t hRes, int16_t vRes)
{
    int32_t const V = vRes;

    // Frame: top, bottom, left and right edges, every byte in its own bank.
    for (int32_t col = 0; col < hRes; ++col)
        plot_pixel24(0, col, hRes, uint8_t(col + 1), 0x7D, 0x19);
    for (int32_t col = 0; col < hRes; ++col)
        plot_pixel24(V, col, hRes, 0x19, uint8_t(col + 1), 0x7D);
    for (int32_t line = 1; line < V; ++line)
        plot_pixel24(line, 0, hRes, 0x7D, 0x19, uint8_t(line));
    for (int32_t line = 1; line < V; ++line)
        plot_pixel24(line, hRes - 1, hRes, 0x4B, 0x7D, 0x19);

    // Block field, centred: 32 x hgt lines per block, 256-pixel segments.
    int32_t const hgt = hRes / 200;
    int32_t const block = 32 * hgt;
    int32_t const startRow = (V % block) / 2;
    int32_t const startCol = (hRes % 256) / 2;
    int32_t const lastCol = (hRes / 256) * 256 + startCol;
    int16_t const line_bytes = int16_t(3 * hRes);

    for (int32_t s = startRow; s + 31 * hgt < V; s += block) {
        uint8_t const base = uint8_t(s + 0x40);
        for (int32_t line = s; line <= s + block - 2; ++line) {
            uint32_t off = TC_segsel(line, 3 * startCol, 8, line_bytes);
            bool first = true;
            uint8_t const b1 = uint8_t((line - startRow) / 2);
            for (int32_t col = startCol; col < lastCol; ++col) {
                int32_t const d = col - startCol;
                uint8_t const bytes[3] = { uint8_t(d), b1, uint8_t(base + 0x40 * (d / 256)) };
                for (int k = 0; k < 3; ++k) {
                    if (!first && off == 0)
                        off = TC_segsel(line, 3 * col + k, 8, line_bytes);
                    first = false;
                    dos::pokeb(WINDOW, uint16_t(off), bytes[k]);
                    off = (off + 1) & 0xFFFF;
                }
            }
        }
    }
}

void scrnID(TCDef const* curDisp)
{
    std::snprintf(
        buf, sizeof buf, " Mode %x  %dx%d  TC ", unsigned(dos::peekb(CRT_MODE)), curDisp->hRes, curDisp->vRes);
    int32_t col = curDisp->hRes / 2 - 4 * int32_t(std::strlen(buf));
    truecolour::TC_pixText(8, 6, col, curDisp->hRes, buf);
    if (Automatic == 0)
        truecolour::TC_pixText(8, curDisp->hRes == 640 ? 470 : 590, 6, curDisp->hRes, TC_PROMPT);
}

int16_t TC_modes(TCDef const* curDisp)
{
    if (set_TCmode(curDisp->mode) != 0)
        return 1;
    plotTC(curDisp->hRes, int16_t(curDisp->vRes - 1));
    scrnID(curDisp);
    return 0;
}

int16_t dotc(TCDef const* curDisp)
{
    if (TC_modes(curDisp) != 0) {
        if (curDisp->memsize <= Mem_size)
            return diag_result(CANT_SET_TC_MODE, uint8_t(curDisp->mode));
        return INVALID_TEST; // too little memory: passed over silently
    }
    return NO_ERRORS;
}

int16_t tc640() { return dotc(&Mtc[0]); }
int16_t tc800() { return dotc(&Mtc[1]); }
