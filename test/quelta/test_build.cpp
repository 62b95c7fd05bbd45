// The build-specific parts for the unit tests, which link the program without
// either build entry. Tests choose the build through test_build_kind.
#include "test_build.h"

#include "pc/platform.h"
#include "shell/build.h"
#include "shell/config.h"
#include "shell/util.h"

TestBuild test_build_kind = TestBuild::prompting;

char const* const compile_time = "Jul  9 1996 13:58:10";

void build_config_steps()
{
    if (test_build_kind == TestBuild::prompting)
        ask_monitor_questions();
    else
        read_switch_setting();
}

int16_t sprite_motion_key()
{
    if (test_build_kind == TestBuild::prompting || !dos::kbhit())
        return 0;
    (void)getkey();
    return 1;
}
