// What differs between the two builds. Each build entry (builds/quelta.cpp,
// builds/quelta_np.cpp) defines these; the unit tests define their own.
#pragma once

#include <cstdint>

// The build's date and time as written after "Compilation Time: ".
extern char const* const compile_time;

// get_config's build-specific steps: ask_monitor_questions() in the prompting
// build, read_switch_setting() in the non-prompting build.
void build_config_steps();

// Checked by the sprite motion before every step: returns 1 (the key consumed)
// when the motion is to stop. The prompting build never stops it.
int16_t sprite_motion_key();
