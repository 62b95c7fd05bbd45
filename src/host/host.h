// The host: runs a DOS program on the virtual PC with an OX3200 card.
#pragma once

#include "host/frontend.h"

#include <memory>
#include <vector>

namespace host {

// Host exit codes (besides the program's own exit status).
enum ExitCode : int {
    exit_bad_option = 64,      // a host option or its value was not understood
    exit_keys_ran_dry = 65,    // the program waited for a key the script did not have
    exit_time_budget = 66,     // the run used up its virtual time budget
    exit_unwritable_output = 67, // an output could not be written (snapshots, text dump, screen, a program's file)
};

// Parses the host options (arguments beginning with "--"; a bare "--" ends
// them), builds the machine and the card, runs `program_main` with the
// remaining arguments (argv[0] = `program_name`) and returns the program's exit
// status or a host exit code.
int run(int argc, char** argv, int (*program_main)(int, char**), char const* program_name);

// The same, with front ends of the caller's attached besides those the options ask for.
int run_with_frontends(int argc, char** argv, int (*program_main)(int, char**), char const* program_name,
    std::vector<std::unique_ptr<Frontend>> extra);

} // namespace host
