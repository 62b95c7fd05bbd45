// Program entry and the run log QUELTA.OUT.
#pragma once

#include <cstdint>

#include "pc/platform.h"

// The program's own time record.
struct time_info {
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
};

// Creates the log, writes its header and the two placeholder lines, sets
// Loopcount_file_pos and Current_diag_file_pos, closes the log and returns the
// (closed) stream pointer.
dos::FILE* print_file_header(char const* testfile, time_info* beg_time, char const* chip_string);

// Puts the display back into a text mode that fits the configuration found at start.
void set_exit_mode();

// The program entry (declared for the host in shell/entry.h).
int quelta_main(int argc, char** argv);
