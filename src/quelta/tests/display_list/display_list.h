// The display-list tests: the seven-window composition and the 1:2
// XY-expansion screens at 1, 2 and 3 bytes per source pixel.
#pragma once

#include <cstdint>

#include "chip/crc.h"

// Expected triples of the composed frames (blue, green, red).
extern CRC_TRIPLE const CRC_Test_values;
extern CRC_TRIPLE const Dspl_xy_exp_crc8;
extern CRC_TRIPLE const Dspl_xy_exp_crc16;
extern CRC_TRIPLE const Dspl_xy_exp_crc24;

// Source pixel sizes of the XY-expansion tests.
constexpr int16_t ONE_BYTE_PP = 1;
constexpr int16_t TWO_BYTE_PP = 2;
constexpr int16_t THREE_BYTE_PP = 3;

// 8 x 8 text into a graphics layout of bpPix bits per pixel (8, 16, 24 or 32)
// whose lines are hRes pixels: opaque cells, foreground white, background 0.
// row_start and col_start are the layout's line and pixel column. Characters
// without a glyph are skipped and take no room.
void pix_text(int16_t bpPix, int32_t row_start, int32_t col_start, int16_t hRes, char const* textStr);

int16_t qlt_dspl();
int16_t dspl_XY_exp(int16_t test_case);
int16_t dl_xy_exp8();
int16_t dl_xy_exp16();
int16_t dl_xy_exp24();
