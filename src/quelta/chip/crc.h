// The chip's hardware CRC unit (behind the clock/DAC index ports of the
// configuration window), frame waits, DOS clock re-setting and delays.
#pragma once

#include <cstdint>

#include "chip/regs.h"

// Three 16-bit CRCs of one displayed frame: [0] blue, [1] green, [2] red.
typedef uint16_t CRC_TRIPLE[3];

// Measured triples shared by the sprite and display-list tests.
extern CRC_TRIPLE hw_crc_array[10];

// Clock/DAC index ports within the configuration window, and CRC registers.
constexpr uint8_t CLKDAC_READ_INDEX = 0x67;
constexpr uint8_t CLKDAC_WRITE_INDEX = 0x68;
constexpr uint8_t CLKDAC_DATA = 0x69;
constexpr uint8_t CLKDAC_CRC_CTRL = 0x0E;
constexpr uint8_t CLKDAC_CRC_VALUE = 0x08;

// The frame waits' bound (chip/regs.h), as the picture tests name it.
constexpr uint32_t FRAME_WAIT_LIMIT = DISPLAY_WAIT_LIMIT;
// Set by a frame wait that gave up, or that returned at once because an
// earlier one had; the picture tests clear it and check it.
extern bool Frame_wait_timed_out;

void get_hw_crc(uint8_t config_msbyte, CRC_TRIPLE* hw_crc_array, int16_t interlace_count);
void get_hw_crc2(uint8_t config_msbyte, CRC_TRIPLE* hw_crc_array, int16_t array_pos);
int16_t get_line_by_line_crc(uint8_t config_msbyte, CRC_TRIPLE* linewise_crc_array, int16_t interlace_count);
void select_crc_color(uint8_t config_msbyte, int16_t color);
void init_crc(uint8_t config_msbyte);
void enable_crc(uint8_t config_msbyte);
void disable_crc(uint8_t config_msbyte);
void read_crc(uint8_t config_msbyte, uint16_t* hw_crc, int16_t color);
void read_crc2(uint8_t config_msbyte, CRC_TRIPLE* hw_crc, int16_t color, uint16_t crc_count);
// Both frame waits are bounded like every display wait (chip/regs.h).
void wait_for_ver_trace();   // until bit 7 of 3DAh reads 1 (display)
void wait_for_ver_retrace(); // until bit 7 of 3DAh reads 0 (retrace)
void adjust_sys_timer();
void delay_us(uint16_t delay_time);
void delay_ms(uint16_t delay_time);
void delay_s(uint16_t delay_time);
