// Text-mode screens, the graphics screens and the scrolling, two-font and panning
// screens: the inner steps the catalogue routines share, exposed for the unit tests.
#pragma once

#include <array>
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

// Graphics screens.
constexpr int COLOR_NAME_COUNT = 23;
extern char COLOR_SET_NUM[12];                       // "COLOR SET 0", the digit set by screen6a/6b
extern std::array<uint8_t, 768> const PALETTE_TABLE; // the 256-colour screens' DAC contents
// CGA interleave at B800h: `pairs` pairs of scan lines of `width` bytes.
void draw_rectangle(uint16_t offset, uint8_t fill, uint16_t width, uint16_t pairs);
void fill_rect_lines(
    uint16_t segment, uint16_t offset, uint8_t fill, uint16_t width, uint16_t lines, uint16_t line_bytes);
void draw_color_boxes();
void draw_color_names();
void draw_banked_box(uint16_t top, uint16_t column);
void load_palette_table();
void draw_color_blocks(
    uint16_t const* rows, uint16_t const* cols, uint16_t width, uint16_t height, uint16_t line_length);
