// The non-prompting build: runs every resolution, reads the adapter's switch
// sense for the debug print-out, and lets a key stroke stop the sprite motion.
#include "host/host.h"
#include "pc/platform.h"
#include "shell/build.h"
#include "shell/config.h"
#include "shell/entry.h"
#include "shell/globals.h"
#include "shell/util.h"

#include <string>

char const* const compile_time = "Jul  9 1996 13:57:07";

void build_config_steps() { read_switch_setting(); }

int16_t sprite_motion_key()
{
    if (!dos::kbhit())
        return 0;
    (void)getkey();
    return 1;
}

int main(int argc, char** argv)
{
    std::string version = std::string("QUELTA Version ") + ver_level + "  " + ver_date + ", compiled "
        + compile_time;
    return host::run(argc, argv, quelta_main, "QUELTA", version.c_str());
}
