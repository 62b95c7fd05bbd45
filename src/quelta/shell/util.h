// Option parsing, key reading and character sets.
#pragma once

#include <cstdint>

// Option-parser state. Types and linkage as the C library declares these
// names, so that a translation unit that also sees <unistd.h> agrees with it.
extern "C" {
extern int optind;   // 0 at start; the first call moves it to 1
extern int opterr;   // non-zero: report unknown letters on stderr
extern char* optarg; // value of the last option that takes one
}
extern int16_t new_arg; // 1 when the next letter is the first of a new argument
extern char* cp;        // the letter being parsed

int16_t getopt(int argc, char** argv, char const* optstring);
int16_t inopt(char c, char const* s);
int16_t getkey();
int16_t instr(char c, char const* s);
char* str_compile(char const* s);
