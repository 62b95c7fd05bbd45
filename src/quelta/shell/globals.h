// The shell's globals: program identity and run log, run-mode flags and run
// state, configuration found at start-up. All live for the whole run.
#pragma once

#include <cstdint>

#include "pc/platform.h"

// ---- Program identity and the run log ------------------------------------
extern char const* ver_level;         // "3.0"
extern char const* ver_date;          // "7-9-96"
extern char const* outfile_name;      // "QUELTA.OUT"
extern int16_t debug;                 // 1 after option d or D
extern dos::FILE* fhout;              // the run log's stream while it is open
extern int32_t Loopcount_file_pos;    // one less than the offset of the first placeholder line
extern int32_t Current_diag_file_pos; // one less than the offset of the second placeholder line
extern uint32_t Loopcount;            // completed colour passes (set after each pass)
extern dos::dostime_t curtime;        // scratch for the DOS time of day
extern dos::FarPtr BiosVer;           // C000:0091, 4 bytes of the video BIOS: its version
extern dos::FarPtr BiosDate;          // C000:0087, 8 bytes of the video BIOS: its date

// ---- Run modes and run state ---------------------------------------------
extern int16_t Current_test;      // colour row being run
extern uint32_t current_loop_cnt; // completed colour passes since start
extern int16_t Automatic;         // 1: rows end after their delay; 0: on a key
extern int16_t Continuous;        // 1: repeat passes until stopped
extern int16_t forward;           // 1: from row 0 upward; 0: from the last row down
extern int16_t Data_log;          // 1: placeholder lines kept current, tests append to the log
extern int16_t color;             // 1 while the colour catalogue runs, 0 for mono
extern int16_t vega;              // set to 1 by setvga2
extern int16_t Running_mono;      // 1 while the mono catalogue runs
extern int16_t can_do_800x600;    // operator's monitor answers (1 lets those rows run)
extern int16_t can_do_1024x768;
extern int16_t can_do_1280x1024;

// ---- Configuration found at start-up -------------------------------------
extern int16_t feature_code; // the two feature-connector input bits
extern int16_t cga_present;  // a separate colour adapter answers at 3D4h
extern int16_t mda_present;  // a separate mono adapter answers at 3B4h
extern int16_t switches;     // switch setting used to index sw: always 15
extern int16_t old_switches; // the reading (non-prompting build) or 15
extern int16_t prim_disp;    // fields of sw[i][switches]
extern int16_t scnd_disp;
extern int16_t vga_at;
extern int16_t orig_color; // 1 when the VGA started in colour

// ---- State machine -------------------------------------------------------
extern int16_t state;        // QUELT_STATES
extern int16_t token;        // last token
extern int16_t old_data_log; // operator's own data-log choice
