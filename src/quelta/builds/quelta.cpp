// The prompting build: asks the three monitor questions at start-up; the
// sprite motion cannot be interrupted.
#include "host/host.h"
#include "shell/build.h"
#include "shell/config.h"
#include "shell/entry.h"
#include "shell/globals.h"

#include <string>

char const* const compile_time = "Jul  9 1996 13:58:10";

void build_config_steps() { ask_monitor_questions(); }

int16_t sprite_motion_key() { return 0; }

int main(int argc, char** argv)
{
    std::string version = std::string("QUELTA Version ") + ver_level + "  " + ver_date + ", compiled "
        + compile_time;
    return host::run(argc, argv, quelta_main, "QUELTA", version.c_str());
}
