// Every set-up, step and clean-up routine named by the two catalogues.
#pragma once

#include <cstdint>

#include "shell/catalogue.h"

// Colour catalogue.
int16_t regtest();
// Apart from the two clean-ups, the routines take no arguments and return an int16_t, so a single
// function-pointer type can hold them.
int16_t screen0();
int16_t screen1();
int16_t screen2();
int16_t screen3();
int16_t screen4();
int16_t screen5();
int16_t screen5a();
int16_t screen5b();
int16_t screen5c();
int16_t screen6a();
int16_t screen6b();
int16_t screen8();
int16_t screen9();
int16_t screen9a();
int16_t screen9b();
int16_t screen9c();
int16_t screen9d();
int16_t screen9e();
int16_t screen10a();
int16_t screen10b();
int16_t screen10c();
int16_t screen10d();
int16_t vpages();
int16_t scroll();
int16_t scroll_aux();
int16_t two_fonts();
int16_t chpan();
int16_t hpan_test();
// Gets the result by pointer, so it is able to change the outcome, along with the table and an
// index. vpan_cleanup has the same signature.
int16_t hpan_cleanup(int16_t* result, int16_t index, TEST_INFO* table);
int16_t cvpan();
int16_t vpan_test();
int16_t vpan_cleanup(int16_t* result, int16_t index, TEST_INFO* table);
int16_t hc640();
int16_t hc800();
int16_t hc1024();
int16_t tc640();
int16_t tc800();
// Returns NO_ERRORS or TEST_FAILED, or diag_result's value when memory is short or a mode cannot
// be set.
int16_t qltaccel();
int16_t qltsprt();
int16_t qlt_dspl();
int16_t dl_xy_exp8();
int16_t dl_xy_exp16();
int16_t dl_xy_exp24();
int16_t lineswp_1bpp();
int16_t lineswp_2bpp();
int16_t lineswp_3bpp();

// Mono catalogue (row 0 is screen0 above).
int16_t screen1m();
int16_t screen3m();
int16_t screen4m();
int16_t screen8m();
int16_t mvpages();
