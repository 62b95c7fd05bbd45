// The test catalogue record and the colour-catalogue indices.
#pragma once

#include "shell/result_codes.h"

#include <cstdint>

// One catalogue row. Any routine slot may be empty (nullptr).
struct TEST_INFO {
    int16_t (*setup)();                                                   // draws the screen or runs the test
    int16_t (*test)();                                                    // one step of an animated row
    int16_t (*cleanup)(int16_t* result, int16_t index, TEST_INFO* table); // runs when setup fails
    void (*msg)(int16_t attr);                                            // operator prompt
    int16_t delay;                                                        // automatic display time, BIOS ticks
    int16_t attr;                                                         // attribute handed to msg
    char const* name;                                                     // name in the log and messages
};

// Row indices of the colour catalogue.
enum TESTS : int16_t {
    REGTEST = 0,
    SCREEN0 = 1,
    SCREEN1 = 2,
    SCREEN2 = 3,
    SCREEN3 = 4,
    SCREEN4 = 5,
    SCREEN5 = 6,
    SCREEN5A = 7,
    SCREEN5B = 8,
    SCREEN5C = 9,
    SCREEN6A = 10,
    SCREEN6B = 11,
    SCREEN8 = 12,
    SCREEN9 = 13,
    SCREEN9A = 14,
    SCREEN9B = 15,
    SCREEN9C = 16,
    SCREEN9D = 17,
    SCREEN9E = 18,
    SCREEN10A = 19,
    SCREEN10B = 20,
    SCREEN10C = 21,
    SCREEN10D = 22,
    VPAGES = 23,
    SCROLL = 24,
    TWO_FONTS = 25,
    CHPAN = 26,
    CVPAN = 27,
    HC640 = 28,
    HC800 = 29,
    HC1024 = 30,
    TC640 = 31,
    TC800 = 32,
    QLTACCEL = 33,
    QLTSPRT = 34,
    QLT_DSPL = 35,
    DL_XY_EXP8 = 36,
    DL_XY_EXP16 = 37,
    DL_XY_EXP24 = 38,
    LINESWP_1BPP = 39,
    LINESWP_2BPP = 40,
    LINESWP_3BPP = 41,
};

// The two catalogues (defined in shell/catalogue.cpp).
extern TEST_INFO VGAcolor_tbl[42];
extern TEST_INFO VGAmono_tbl[6];
extern int16_t VCT_len; // 42
extern int16_t VMT_len; // 6
