// The runner: one row through do_test, passes over the colour and mono catalogues.
#pragma once

#include <cstdint>

#include "shell/catalogue.h"

int16_t do_test(TEST_INFO* tab, int16_t i);
int16_t time_up(uint16_t orig_time, uint16_t len);
void display_msg(int16_t attr);
uint32_t vga_color2(char const* testfile); // one colour pass; returns current_loop_cnt
void vga_color();                          // colour action: passes while Continuous, then the menu
void vga_mono2();                          // one mono pass
void vga_mono();                           // mono action
void setvga2();                            // colour or mono VGA set-up by `color`
void setvga();                             // setvga2, then the menu

// True when row `index` is gated by a monitor answer that is not 1.
bool row_is_gated_off(int16_t index);
