// Result output: the log writer, CRC and pass reporting, the result boxes and
// banners, and the 8x8 bitmap text for graphics screens.
#pragma once

#include <cstdint>

#include "chip/crc.h"

// Appends to the run log while Data_log is on; returns the characters written.
int16_t file_printf(char const* fmt, ...) __attribute__((format(printf, 1, 2)));

// Tells the run's observers (a host's report; nobody on DOS) which triple a
// picture test compared with which; changes nothing the test does.
void announce_crc_comparison(char const* test_name, int16_t screen, char const* description,
    CRC_TRIPLE const* expected_crc, CRC_TRIPLE const* actual_crc);
int16_t file_printf_crc_result(char const* test_name, CRC_TRIPLE const* expected_crc, CRC_TRIPLE const* actual_crc);
int16_t output_crc_result(char const* test_name, CRC_TRIPLE const* expected_crc, CRC_TRIPLE const* actual_crc);
void output_pass_result(char const* test_name, char* misc_text);
int16_t dl_output_crc_result(char const* test_name, CRC_TRIPLE const* expected_crc, CRC_TRIPLE const* actual_crc,
    int16_t row, int16_t col, char red, char black, char white);
void dl_output_pass_result(char const* test_name, int16_t row, int16_t col, char green, char black, char white);

void print(char const* string, int16_t xpos, int16_t ypos, int16_t mode, int16_t bytes_pp);
// 16-bit pixels. (The hi-colour and true-colour screens keep renderers of the
// same names with rules of their own; they keep them local to their files.)
void pixText(int32_t bRow, int32_t col, int16_t hRes, char const* textStr);
void TC_pixText(int16_t bpPix, int32_t row_start, int32_t col_start, int16_t hRes, char const* textStr);

// The 8x8 font: eight column words per glyph, bit r of the low byte is row r.
constexpr int FONT_GLYPHS = 59;
extern uint16_t const font8x8[FONT_GLYPHS][8];
int16_t glyph_index(char c); // the glyph a character selects (blank for any unlisted one)
