// The 15-bit hi-colour screens: colour ramps over the whole screen, stored in
// runs of words with one bank test per run, and a small built-in label font.
#include "tests/colour_modes/colour_modes.h"

#include <cstring>

#include "chip/regs.h"
#include "chip/screen.h"
#include "pc/platform.h"
#include "shell/catalogue.h"
#include "shell/globals.h"
#include "tests/catalogue_routines.h"

namespace hctst_state {
// Set by hctst for the screen in hand. At 1024, HEIGHT counts passes rather than lines: 1536
// passes of 512 pixels make the 768 lines.
uint16_t WIDE = 0, HEIGHT = 0;
// Band limits in display lines, also at 1024. HT4 and HT5 are read at that width only.
uint16_t HT1 = 0, HT2 = 0, HT3 = 0, HT4 = 0, HT5 = 0;
// These two must change together: ENDSEG is 0x10000 less the bytes of one run, 0xFFF6 for 5 words
// and 0xFFF8 for 4.
uint16_t PIXCNT = 0, ENDSEG = 0;
// Y is the current pass, CY the passes still to draw, and P the byte offset in the window. P must
// stay even, or it would step over 0 at the end of a bank and the bank change would be missed.
uint16_t Y = 0, CY = 0, P = 0;
// Five-bit field values: COL1 holds for a whole line, while COL2 and COL3 change with every run.
uint16_t COL1 = 0, COL2 = 0, COL3 = 0;
uint16_t COL1COL = 0, COL2COL = 0, COL3COL = 0;
// Must match the bank selected in the chip, because hctst_run counts on from it.
uint16_t CURRENT_SEG = 0;
} // namespace hctst_state

using namespace hctst_state;

namespace {

constexpr uint16_t WINDOW = 0xA000;
constexpr uint16_t WHITE15 = 0x7FFF;

struct HcScreen {
    int16_t resolution;
    uint8_t mode;
    // The frame size rounded up: 640 x 480 x 2 is 614400 bytes, just over 9 units, so 10.
    int16_t memory; // 64 KB units
    int32_t label_row;
    int32_t prompt_row;
    char const* label;
};

// Each width here needs its own case in hctst, since dohc does not look at the result of that
// call.
constexpr HcScreen hc_screens[] = {
    { 640, 0x2E, 10, 236, 472, "_640_x_480__Hicolor_" },
    { 800, 0x30, 15, 296, 592, "_800_x_600__Hicolor_" },
    { 1024, 0x38, 24, 380, 760, "_1024_x_768__Hicolor_" },
};

// Blanks are written as underscores: the font has no space glyph, and pixText would close up the
// gap.
constexpr char const* HC_PROMPT = "Press_any_key_to_continue...";

HcScreen const* hc_screen(int16_t resolution)
{
    for (auto const& s : hc_screens)
        if (s.resolution == resolution)
            return &s;
    return nullptr;
}

// Glyphs of 8 columns; bit 0 of a column is the top row.
struct Glyph {
    char c;
    uint8_t columns[8];
};

constexpr Glyph hc_font[] = {
    { '0', { 0x3E, 0xC1, 0xA1, 0x91, 0x89, 0x85, 0x3E, 0x00 } },
    { '1', { 0x80, 0x82, 0x82, 0xFF, 0x80, 0x80, 0x00, 0x00 } },
    { '2', { 0x82, 0xC1, 0xA1, 0x91, 0x89, 0x85, 0xC2, 0x00 } },
    { '3', { 0x42, 0x81, 0x81, 0x89, 0x99, 0xA5, 0x42, 0x00 } },
    { '4', { 0x10, 0x98, 0x94, 0x92, 0xFF, 0x90, 0x90, 0x00 } },
    { '5', { 0x4F, 0x89, 0x89, 0x89, 0x89, 0x89, 0x71, 0x00 } },
    { '6', { 0x7C, 0xA2, 0x91, 0x91, 0x91, 0x91, 0x60, 0x00 } },
    { '7', { 0x03, 0x01, 0x01, 0xF1, 0x09, 0x05, 0x03, 0x00 } },
    { '8', { 0x76, 0x89, 0x89, 0x89, 0x89, 0x89, 0x76, 0x00 } },
    { '9', { 0x06, 0x89, 0x89, 0x89, 0x49, 0x29, 0x1E, 0x00 } },
    { 'H', { 0xFF, 0x10, 0x10, 0x10, 0x10, 0x10, 0xFF, 0x00 } },
    { 'P', { 0x81, 0xFF, 0x89, 0x09, 0x09, 0x09, 0x06, 0x00 } },
    { '_', { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 } },
    { '.', { 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00 } },
    { 'a', { 0x64, 0x94, 0x94, 0x94, 0x94, 0x78, 0x80, 0x00 } },
    { 'c', { 0x78, 0x84, 0x84, 0x84, 0x84, 0x84, 0x48, 0x00 } },
    { 'e', { 0x78, 0x94, 0x94, 0x94, 0x94, 0x94, 0x58, 0x00 } },
    { 'i', { 0x00, 0x00, 0x84, 0xFD, 0x80, 0x00, 0x00, 0x00 } },
    { 'k', { 0x81, 0xFF, 0x10, 0x28, 0x44, 0x80, 0x80, 0x00 } },
    { 'l', { 0x00, 0x00, 0x81, 0xFF, 0x80, 0x00, 0x00, 0x00 } },
    { 'n', { 0x84, 0xF8, 0x84, 0x04, 0x04, 0x04, 0xF8, 0x00 } },
    { 'o', { 0x78, 0x84, 0x84, 0x84, 0x84, 0x84, 0x78, 0x00 } },
    { 'r', { 0x84, 0xF8, 0x84, 0x04, 0x04, 0x08, 0x00, 0x00 } },
    { 's', { 0x88, 0x94, 0x94, 0x94, 0x94, 0x94, 0x64, 0x00 } },
    { 't', { 0x04, 0x04, 0x7F, 0x84, 0x84, 0x40, 0x00, 0x00 } },
    { 'u', { 0x7C, 0x80, 0x80, 0x80, 0x80, 0x7C, 0x80, 0x00 } },
    { 'x', { 0x84, 0x48, 0x30, 0x30, 0x48, 0x84, 0x00, 0x00 } },
    { 'y', { 0x9C, 0xA0, 0xA0, 0xA0, 0xA0, 0x7C, 0x00, 0x00 } },
};

Glyph const* hc_glyph(char c)
{
    for (auto const& g : hc_font)
        if (g.c == c)
            return &g;
    return nullptr;
}

// The band a line lies in: its field positions and its first line.
void hctst_band(uint16_t line)
{
    uint16_t start;
    if (line < HT1) {
        start = 0, COL1COL = 10, COL2COL = 0, COL3COL = 5;
    } else if (line < HT2) {
        start = HT1, COL1COL = 5, COL2COL = 10, COL3COL = 0;
    } else if (line < HT3) {
        start = HT2, COL1COL = 0, COL2COL = 5, COL3COL = 10;
    } else if (WIDE != 1024) {
        start = HT3, COL1COL = 10, COL2COL = 0, COL3COL = 5;
    } else if (line < HT4) {
        start = HT3, COL1COL = 10, COL2COL = 5, COL3COL = 0;
    } else if (line < HT5) {
        start = HT4, COL1COL = 5, COL2COL = 10, COL3COL = 0;
    } else {
        start = HT5, COL1COL = 0, COL2COL = 5, COL3COL = 10;
    }
    COL1 = uint16_t((line - start) / 5);
}

// `count` runs; run k takes its two moving fields from `fields`.
template <typename Fields>
void hctst_group(uint16_t count, Fields fields)
{
    for (uint16_t k = 0; k < count; ++k) {
        fields(k);
        hctst_run();
    }
}

// One pass from P: the ramp groups in order, P left after the last run.
void hctst_line()
{
    // The first six groups make 128 runs: 640 pixels at 5 words each, or half a line of 1024 at 4.
    hctst_group(32, [](uint16_t k) { COL2 = k, COL3 = k; });
    hctst_group(32, [](uint16_t k) { COL2 = k, COL3 = uint16_t(31 - k); });
    // This group and the next form one ramp: COL2 climbs from 0 to 31 while COL3 rises to 30 and
    // falls back to 0. The pair after them swaps the roles.
    hctst_group(16, [](uint16_t k) { COL2 = k, COL3 = uint16_t(2 * k); });
    hctst_group(16, [](uint16_t k) { COL2 = uint16_t(16 + k), COL3 = uint16_t(2 * (15 - k)); });
    hctst_group(16, [](uint16_t k) { COL2 = uint16_t(2 * k), COL3 = k; });
    hctst_group(16, [](uint16_t k) { COL2 = uint16_t(2 * (15 - k)), COL3 = uint16_t(16 + k); });
    // 32 more runs of 5 pixels fill the 160 columns between 640 and 800.
    if (HEIGHT == 600)
        hctst_group(32, [](uint16_t k) { COL2 = COL3 = uint16_t(31 - k); });
}

// CY passes, one per line (two per line at 1024).
void hctst_rows()
{
    for (; CY != 0; --CY) {
        uint16_t line = WIDE == 1024 ? uint16_t(Y / 2) : Y;
        hctst_band(line);
        hctst_line();
        ++Y;
    }
}

} // namespace

void hctst_bank(uint16_t bank)
{
    ll::key_on();
    // The low four bits go into both nibbles, and bits 4 and 5 are likewise doubled in the second
    // register: bank 0x12 is sent as 0x22 and 0x11.
    dos::outp(GDC_SEGSEL1, uint8_t(((bank & 0x0F) << 4) | (bank & 0x0F)));
    dos::outp(GDC_SEGSEL2, uint8_t((bank & 0x30) | ((bank & 0x30) >> 4)));
    ll::key_off();
}

void hctst_run()
{
    uint16_t pixel = uint16_t((COL1 << COL1COL) | (COL2 << COL2COL) | (COL3 << COL3COL));
    // The test is strict because a run starting exactly at ENDSEG ends on the bank's last byte,
    // and P then wraps to 0. Only the loop below notices that and moves to the next bank.
    if (P < ENDSEG) {
        // The whole run lies inside the bank: one string store.
        for (uint16_t i = 0; i < PIXCNT; ++i, P = uint16_t(P + 2))
            dos::pokew(WINDOW, P, pixel);
        return;
    }
    for (uint16_t i = 0; i < PIXCNT; ++i) {
        dos::pokew(WINDOW, P, pixel);
        P = uint16_t(P + 2);
        if (P == 0) {
            ++CURRENT_SEG;
            hctst_bank(CURRENT_SEG);
        }
    }
}

int16_t hctst(int16_t resolution)
{
    switch (resolution) {
    case 640:
        WIDE = 640, HEIGHT = 480, HT1 = 160, HT2 = 320, HT3 = 480, HT4 = 0, HT5 = 0;
        PIXCNT = 5, ENDSEG = 0xFFF6;
        break;
    case 800:
        WIDE = 800, HEIGHT = 600, HT1 = 150, HT2 = 300, HT3 = 450, HT4 = 0, HT5 = 0;
        PIXCNT = 5, ENDSEG = 0xFFF6;
        break;
    case 1024:
        WIDE = 1024, HEIGHT = 1536, HT1 = 128, HT2 = 256, HT3 = 384, HT4 = 512, HT5 = 640;
        PIXCNT = 4, ENDSEG = 0xFFF8;
        break;
    default: return -1;
    }
    // Pass counters, offset and bank restart together; P and CURRENT_SEG describe the first pixel
    // only once bank 0 is selected.
    Y = 0;
    CY = HEIGHT;
    P = 0;
    CURRENT_SEG = 0;
    hctst_bank(0);
    hctst_rows();
    return 0;
}

namespace hicolour {

uint8_t const* glyph_columns(char c)
{
    Glyph const* g = hc_glyph(c);
    return g ? g->columns : nullptr;
}

void pixText(int32_t bRow, int32_t col, int16_t hRes, char const* textStr)
{
    for (char const* s = textStr; *s; ++s) {
        Glyph const* g = hc_glyph(*s);
        if (!g)
            continue; // no glyph: skipped, no gap
        for (int c = 0; c < 8; ++c, ++col)
            for (int r = 0; r < 8; ++r) {
                // Clear bits are written as black, so text covers the ramps with solid 8 x 8
                // cells.
                uint16_t colour = (g->columns[c] >> r) & 1 ? WHITE15 : 0x0000;
                uint32_t off = selseg(bRow + r, col, 16, hRes);
                dos::pokew(WINDOW, uint16_t(off), colour);
            }
    }
}

} // namespace hicolour

int16_t dohc(int16_t resolution)
{
    HcScreen const* s = hc_screen(resolution);
    if (!s)
        return INVALID_TEST;

    dos::REGS r;
    std::memset(&r, 0, sizeof r);
    r.x.ax = 0x10F0;
    r.h.bl = s->mode;
    dos::int86(0x10, &r, &r);
    // A nonzero AH means the mode was refused. That counts as an error only if the board has
    // memory enough for it.
    if (r.h.ah != 0) {
        if (s->memory <= Mem_size)
            return diag_result(CANT_SET_HC_MODE, s->mode);
        return INVALID_TEST; // too little memory: passed over silently
    }

    hctst(resolution);

    if (Automatic == 0) {
        // Half the text width is 4 pixels per character. The 20 characters at 640 start at 312 -
        // 80 = 232, a little left of true centre.
        int32_t label_col = (resolution - 16) / 2 - 4 * int32_t(std::strlen(s->label));
        hicolour::pixText(s->label_row, label_col, resolution, s->label);
        hicolour::pixText(s->prompt_row, 0, resolution, HC_PROMPT);
    }
    return NO_ERRORS;
}

int16_t hc640() { return dohc(640); }
int16_t hc800() { return dohc(800); }
int16_t hc1024() { return dohc(1024); }
