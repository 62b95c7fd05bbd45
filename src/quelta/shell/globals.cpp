/*
 * Gives the shell's shared state its starting values, which hold until option parsing, get_config
 * or a menu key changes them. A run thus begins in colour, forward, manual and single pass.
 */
#include "shell/globals.h"

char const* ver_level = "3.0";
char const* ver_date = "7-9-96";
char const* outfile_name = "QUELTA.OUT";
int16_t debug = 0;
dos::FILE* fhout = nullptr;
int32_t Loopcount_file_pos = 0;
int32_t Current_diag_file_pos = 0;
uint32_t Loopcount = 0;
dos::dostime_t curtime {};
dos::FarPtr BiosVer { 0xC000, 0x0091 };
dos::FarPtr BiosDate { 0xC000, 0x0087 };

int16_t Current_test = 0;
uint32_t current_loop_cnt = 0;
int16_t Automatic = 0;
int16_t Continuous = 0;
int16_t forward = 1;
int16_t Data_log = 0;
int16_t color = 1;
int16_t vega = 0;
int16_t Running_mono = 0;
// read_switch_setting leaves these three alone, so a build without the questions starts with them
// allowed.
int16_t can_do_800x600 = 1;
int16_t can_do_1024x768 = 1;
int16_t can_do_1280x1024 = 1;

int16_t feature_code = 0;
int16_t cga_present = 0;
int16_t mda_present = 0;
int16_t switches = 15;
int16_t old_switches = 15;
int16_t prim_disp = 0;
int16_t scnd_disp = 0;
int16_t vga_at = 0;
int16_t orig_color = 1;

int16_t state = 0;
int16_t token = 0;
int16_t old_data_log = 0;
