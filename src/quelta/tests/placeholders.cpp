// Stand-ins for catalogue routines whose tests are not written yet.
//
// Each routine of tests/catalogue_routines.h that has no implementation yet is
// defined here, one function per routine: a set-up returns INVALID_TEST (which
// nothing reports, so the runner steps over the row), a step routine returns 0
// and a clean-up routine leaves the result as it is.
//
// A routine that gets its test moves out of this file, so that each routine has
// exactly one definition.
#include "tests/catalogue_routines.h"

int16_t screen6a() { return INVALID_TEST; }
int16_t screen6b() { return INVALID_TEST; }
int16_t screen8() { return INVALID_TEST; }
int16_t screen9() { return INVALID_TEST; }
int16_t screen9a() { return INVALID_TEST; }
int16_t screen9b() { return INVALID_TEST; }
int16_t screen9c() { return INVALID_TEST; }
int16_t screen9d() { return INVALID_TEST; }
int16_t screen9e() { return INVALID_TEST; }
int16_t screen10a() { return INVALID_TEST; }
int16_t screen10b() { return INVALID_TEST; }
int16_t screen10c() { return INVALID_TEST; }
int16_t screen10d() { return INVALID_TEST; }
int16_t hc640() { return INVALID_TEST; }
int16_t hc800() { return INVALID_TEST; }
int16_t hc1024() { return INVALID_TEST; }
int16_t tc640() { return INVALID_TEST; }
int16_t tc800() { return INVALID_TEST; }
int16_t qltaccel() { return INVALID_TEST; }
int16_t qltsprt() { return INVALID_TEST; }
int16_t lineswp_1bpp() { return INVALID_TEST; }
int16_t lineswp_2bpp() { return INVALID_TEST; }
int16_t lineswp_3bpp() { return INVALID_TEST; }
int16_t screen8m() { return INVALID_TEST; }
