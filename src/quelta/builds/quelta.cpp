// The prompting build: asks the three monitor questions at start-up; the
// sprite motion cannot be interrupted.
#include "host/host.h"
#include "shell/build.h"
#include "shell/config.h"
#include "shell/entry.h"

char const* const compile_time = "Jul  9 1996 13:58:10";

void build_config_steps() { ask_monitor_questions(); }

int16_t sprite_motion_key() { return 0; }

int main(int argc, char** argv) { return host::run(argc, argv, quelta_main, "QUELTA"); }
