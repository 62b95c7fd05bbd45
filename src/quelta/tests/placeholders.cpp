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

