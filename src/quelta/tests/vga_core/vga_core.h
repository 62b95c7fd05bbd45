// VGA core function tests: the graphics-controller data-path read-back tests,
// the video-memory test over every bank, and the video-page screens.
#pragma once

#include <cstdint>

// Data-path tests (planar window at A000h, mode 0Eh, screen blanked).
int16_t test_rot_write_read();
int16_t test_single_rwr(uint8_t rottest);
uint8_t rotate_right(uint8_t v, uint8_t c);
int16_t test_write_mode1();
int16_t test_write_mode2();
int16_t test_write_mode3();
uint8_t soft_wm3(int16_t rplane, uint8_t cpu_data, uint8_t latch_data, uint8_t set_reset, uint8_t rotate,
    uint8_t alu_func, uint8_t bit_mask);
int16_t test_read_bits();
int16_t toggle_read_bits(uint16_t crtcaddr, uint16_t index);
int16_t test_bit_mask();
int16_t test_read_mode1();
uint8_t soft_rm1(int8_t cplane, int8_t ccompare, int8_t ccare, uint8_t cpattern);
int16_t test_gdc_latches();
int16_t test_even_odd();

// The fixed sequence run by screen 0, and the memory test.
int16_t internal_test();
int16_t test_ram(int16_t Memsize);
int16_t testbank(uint16_t bank);

// Video pages.
int16_t vpages();
int16_t mvpages();
void vpages_test();
void vpages_cleanup();
void vpageup(int16_t i);
