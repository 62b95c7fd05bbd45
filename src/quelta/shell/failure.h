// Failure reporting: the catalogue's reporter and the data-path tests' reporter.
#pragma once

#include <cstdint>

#include "shell/catalogue.h"

// The cleanup routine of most colour rows. Returns the key that ended the
// prompt, or 0 when nothing was waited for.
int16_t err_msg(int16_t* result, int16_t array_index, TEST_INFO* test);

// Prints the formatted message in a text mode; severe != 0 ends the program
// with status 1. Returns USER_ESC for Esc, 99 for any other key.
int16_t errhandle(int16_t severe, char const* fmt, ...) __attribute__((format(printf, 2, 3)));

// Mode 0Eh, write/read mode 0, screen blanked: the mode of the data-path tests.
void setup_test_mode();
