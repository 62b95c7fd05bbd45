// Hi-colour (15-bit) and true-colour (24-bit) screens: the inner routines the
// catalogue's set-up routines use, exposed for the unit tests.
#pragma once

#include <cstdint>

#include "chip/driver.h"

// ---- Hi-colour ------------------------------------------------------------
int16_t dohc(int16_t resolution);
int16_t hctst(int16_t resolution); // -1 for a width other than 640, 800, 1024

// The ramp generator's state, 16-bit words as the generator keeps them.
namespace hctst_state {
extern uint16_t WIDE, HEIGHT;
extern uint16_t HT1, HT2, HT3, HT4, HT5;
extern uint16_t PIXCNT, ENDSEG;
extern uint16_t Y, CY, P;
extern uint16_t COL1, COL2, COL3;
extern uint16_t COL1COL, COL2COL, COL3COL;
extern uint16_t CURRENT_SEG;
} // namespace hctst_state

void hctst_bank(uint16_t bank);
void hctst_run(); // PIXCNT copies of the current pixel from P

// The hi-colour screens' own 8x8 text (16-bit pixels, whole cells painted).
// Kept apart from the result-output renderer of the same name.
namespace hicolour {
void pixText(int32_t bRow, int32_t col, int16_t hRes, char const* textStr);
// A glyph's eight column bytes (bit 0 the top row), or nullptr.
uint8_t const* glyph_columns(char c);
}

// ---- True colour ----------------------------------------------------------
extern char buf[120]; // the identification line

int16_t dotc(TCDef const* curDisp);
int16_t TC_modes(TCDef const* curDisp);  // 0, or 1 when the mode set failed
int16_t set_TCmode(int16_t mode);        // 0 set, 1 failed
void plotTC(int16_t hRes, int16_t vRes); // vRes: index of the last line
void scrnID(TCDef const* curDisp);

// The true-colour screens' own text (set bits only, white over the picture).
namespace truecolour {
void TC_pixText(int16_t bpPix, int32_t row_start, int32_t col_start, int16_t hRes, char const* textStr);
}
