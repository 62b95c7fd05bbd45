// Text-mode screens and the scrolling, two-font and panning screens: the inner
// steps the catalogue routines share, exposed for the unit tests.
#pragma once

#include <cstdint>

// The configuration-summary template: 24 lines of 66 characters plus CR LF.
constexpr int SUMMARY_ROWS = 24;
constexpr int SUMMARY_LINE = 68;
constexpr int SUMMARY_CHARS = SUMMARY_ROWS * SUMMARY_LINE; // 1632
extern char summary_template[SUMMARY_CHARS];

// Sets a BIOS mode with INT 10h function 00h.
void set_bios_mode(uint8_t mode);
// Rows of `width` cells from row `first`: row k holds 20h + k, 20h + k + 1, ...
void fill_char_rows(uint16_t segment, int16_t first, int16_t count, int16_t width, uint8_t attr);

// Scrolling.
uint16_t copy_pattern(uint16_t pattern_start, uint16_t pattern_length, uint16_t dest, uint16_t count);
extern uint16_t NEXT_CHAR;
extern uint8_t LOOP_0;

// Vertical panning.
void fill_pan_text();
void set_vpan_position();
void cvpan_clear();
namespace vpan_state {
extern uint8_t SCANCOUNT;
extern uint8_t MAXSCANCOUNT;
extern uint16_t STARTADDR;
extern uint16_t EXECOUNTER;
}

// Horizontal panning and the split screen.
void fill_split_text();
void walk_cursor();
void enable_pan_compat();
void set_hpan_position();
void set_split_line();
namespace hpan_state {
extern uint8_t PIXELCOUNT;
extern uint8_t MAXPIXELCOUNT;
extern uint8_t BASEPIXELCOUNT;
extern uint8_t ORIGPIXELCOUNT;
extern uint16_t STARTADDR;
extern uint16_t SCANCOUNT;
extern uint16_t MAXSCANCOUNT;
extern int16_t SCANINC;
}
