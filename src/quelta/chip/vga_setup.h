// Standard VGA set-up for the colour and mono passes, and the guarded call
// that runs a routine with the extended registers unlocked.
#pragma once

#include <cstdint>

void set_vga();   // colour: mode 3, 400 lines, DCC says VGA
void set_vga_m(); // mono: mode 7, 400 lines, DCC says VGA
int16_t access_to_prot(int16_t (*func)(int16_t, int16_t), int16_t p1, int16_t p2);
void unset_mcga_0();
void switch_off_6845();
void set_att_mode(int16_t val);
int16_t set_crtc34_inner(int16_t port, int16_t val);
void setmode3_hires();
void setmode7_hires();
