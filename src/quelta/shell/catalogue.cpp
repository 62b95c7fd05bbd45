/*
 * Binds each diagnostic to its routines, prompt, display time and log name, in one table for
 * colour and one for mono. A row's position is its identity: the TESTS values in catalogue.h index
 * the colour table, and err_msg compares Current_test with the display-list and line-sweep ranges
 * to choose how it prints. Moving or inserting a colour row therefore means renumbering that enum
 * too. Only scroll, chpan and cvpan supply a step routine, and no mono row has a cleanup. Delays
 * are BIOS ticks, about 18.2 a second, so 10 lasts roughly half a second and 30 about 1.6 seconds.
 */
#include "shell/catalogue.h"

#include "shell/failure.h"
#include "shell/runner.h"
#include "tests/catalogue_routines.h"

// The colour catalogue.
// The row names are operator data and stay exactly as they are, including
// rows 6-12, whose names run one screen ahead of their index names.
TEST_INFO VGAcolor_tbl[42] = {
    { regtest, nullptr, nullptr, display_msg, 10, 0x07, "Regtest" },
    { screen0, nullptr, nullptr, display_msg, 30, 0x07, "Screen0" },
    { screen1, nullptr, nullptr, display_msg, 10, 0x07, "Screen1" },
    { screen2, nullptr, nullptr, display_msg, 10, 0x07, "Screen2" },
    { screen3, nullptr, nullptr, display_msg, 10, 0x07, "Screen3" },
    { screen4, nullptr, nullptr, display_msg, 10, 0x07, "Screen4" },
    { screen5, nullptr, nullptr, display_msg, 10, 0x07, "Screen5a" },
    { screen5a, nullptr, nullptr, display_msg, 10, 0x07, "Screen5b" },
    { screen5b, nullptr, nullptr, display_msg, 10, 0x07, "Screen5c" },
    { screen5c, nullptr, nullptr, display_msg, 10, 0x07, "Screen6a" },
    { screen6a, nullptr, nullptr, display_msg, 10, 0x07, "Screen6b" },
    { screen6b, nullptr, nullptr, display_msg, 10, 0x07, "Screen8" },
    { screen8, nullptr, nullptr, display_msg, 10, 0x07, "Screen0" },
    { screen9, nullptr, err_msg, display_msg, 10, 0x07, "640x200 16 Color" },
    { screen9a, nullptr, err_msg, display_msg, 10, 0x07, "640x350 16 Color" },
    { screen9b, nullptr, err_msg, display_msg, 10, 0x07, "640x480 16 Color" },
    { screen9c, nullptr, err_msg, display_msg, 10, 0x07, "800x600 16 Color" },
    { screen9d, nullptr, err_msg, display_msg, 10, 0x07, "1024x768 16 Color" },
    { screen9e, nullptr, err_msg, display_msg, 10, 0x07, "1280x1024 16 Color" },
    { screen10a, nullptr, err_msg, display_msg, 10, 0xF5, "320x200 256 Color" },
    { screen10b, nullptr, err_msg, display_msg, 10, 0xF5, "640x480 256 Color" },
    { screen10c, nullptr, err_msg, display_msg, 10, 0xF5, "1024x768 256 Color" },
    { screen10d, nullptr, err_msg, display_msg, 10, 0xF5, "1280x1024 256 Color" },
    { vpages, nullptr, nullptr, display_msg, 10, 0x07, "Vpages" },
    { scroll, scroll_aux, nullptr, nullptr, 10, 0x07, "Scroll" },
    { two_fonts, nullptr, nullptr, display_msg, 10, 0x07, "Two_fonts" },
    { chpan, hpan_test, hpan_cleanup, nullptr, 10, 0x07, "Chpan" },
    { cvpan, vpan_test, vpan_cleanup, nullptr, 10, 0x07, "Cvpan" },
    { hc640, nullptr, err_msg, nullptr, 10, 0x07, "640x480 Hi-Color" },
    { hc800, nullptr, err_msg, nullptr, 10, 0x07, "800x600 Hi-Color" },
    { hc1024, nullptr, err_msg, nullptr, 10, 0x07, "1024x768 Hi-Color" },
    { tc640, nullptr, err_msg, nullptr, 10, 0x07, "640x480 True Color" },
    { tc800, nullptr, err_msg, nullptr, 10, 0x07, "800x600 True Color" },
    { qltaccel, nullptr, err_msg, display_msg, 10, 0x07, "800x600 8 bit Accelerator" },
    { qltsprt, nullptr, err_msg, display_msg, 10, 0x07, "800x600 8 bit Sprite" },
    { qlt_dspl, nullptr, err_msg, nullptr, 10, 0x07, "800x600 8 bit Displaylist" },
    { dl_xy_exp8, nullptr, err_msg, nullptr, 10, 0x07, "8 bit XY Exp Displaylist" },
    { dl_xy_exp16, nullptr, err_msg, nullptr, 10, 0x07, "16 bit XY Exp Displaylist" },
    { dl_xy_exp24, nullptr, err_msg, nullptr, 10, 0x07, "24 bit XY Exp Displaylist" },
    { lineswp_1bpp, nullptr, err_msg, display_msg, 10, 0x07, "Line Sweep 1 bpp" },
    { lineswp_2bpp, nullptr, err_msg, display_msg, 10, 0x07, "Line Sweep 2 bpp" },
    { lineswp_3bpp, nullptr, err_msg, display_msg, 10, 0x07, "Line Sweep 3 bpp" },
};

// The mono catalogue (same stand-in rule as above).
TEST_INFO VGAmono_tbl[6] = {
    { screen0, nullptr, nullptr, display_msg, 30, 0x07, "screen 0" },
    { screen1m, nullptr, nullptr, display_msg, 10, 0x07, "screen 1m" },
    { screen3m, nullptr, nullptr, display_msg, 10, 0x07, "screen 3m" },
    { screen4m, nullptr, nullptr, display_msg, 10, 0x07, "screen 4m" },
    { screen8m, nullptr, nullptr, display_msg, 10, 0x07, "screen 8m" },
    { mvpages, nullptr, nullptr, display_msg, 10, 0x07, "mvpages" },
};

// Must equal the row count of VGAcolor_tbl, whose bound is also written in its definition and in
// the extern declaration in catalogue.h. With 42 rows the last valid index is 41, LINESWP_3BPP. A
// larger count would let a walk over the table read past its end, and a smaller one would drop the
// final rows. Too few initialisers still compile and leave zeroed rows with a null name.
int16_t VCT_len = 42;
// Same rule for VGAmono_tbl: six rows, so the last valid index is 5, mvpages. These rows have no
// TESTS names, so their order is fixed only here.
int16_t VMT_len = 6;
