// Configuration detection at start-up and the BIOS data-area colour/mono switches.
#pragma once

#include <cstdint>

struct SWITCH {
    int16_t prim;
    int16_t scnd;
    int16_t vga_at;
};

// [0 no separate adapter, 1 colour adapter, 2 mono adapter][switch setting 0-15]
extern SWITCH const sw[3][16];

void get_config();
int16_t get_fcode();
int16_t getswitches();
int16_t chk_color();
int16_t get_res();
void force_to_color();
void force_to_mono();
void set_equip_flag(int16_t setting);

// getswitches' inner steps, run through access_to_prot.
int16_t set_clk_sel_2_inner(int16_t crtc, int16_t unused);
int16_t restore_crtc_comp_inner(int16_t crtc, int16_t old);

// The build-specific middle steps of get_config (the builds pick one):
// the three monitor questions of the prompting build ...
void ask_monitor_questions();
// ... or the switch reading of the non-prompting build.
void read_switch_setting();
