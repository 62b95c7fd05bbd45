// Screen text and pixel helpers.
#pragma once

#include <cstdint>

#include "chip/driver.h"

// Declares the helpers that write text, plot pixels, and set the display mode and refresh rate.
// The status line in keys.cpp and the prompt in failure.cpp both call prints with flags 0x0F and
// page 0. Positions go row first, and row CRT_ROWS is the bottom text line.
int16_t prints(char const* msg, int16_t flags, int16_t page, int16_t row, int16_t col, int16_t attr);
int16_t setdata(uint16_t mode, uint16_t segment, uint16_t offset, uint16_t low, uint16_t high, uint16_t count);
uint32_t seg_sel(int32_t row, int32_t col, int16_t bitsPP, int16_t hRes);
uint32_t selseg(int32_t row, int32_t col, int16_t bpPix, int16_t hRes);
uint32_t TC_segsel(int32_t row, int32_t col, int16_t bpPix, int16_t hRes);
uint32_t plot_pixel(uint32_t pixOff, modeDef const* curDisp, uint8_t color, int32_t row, int32_t col);
void plot_8bit_line(modeDef const* curDisp, int32_t row, uint8_t color);
void setmode(int16_t mode);
void setfreq(int16_t hRes, int16_t curFreq);
int16_t get_freq(int16_t hRes);
void setCur(int16_t row, int16_t col);
void printc(char text, int16_t cnt, uint8_t fgrd_col, uint8_t bkgrd_col);
void printswa(char const* text, uint8_t fgrd_col, uint8_t bkgrd_col, int16_t row, int16_t col);
