// The host: runs a DOS program on the virtual PC with an OX3200 card.
#pragma once

#include "host/exit_status.h"
#include "host/frontend.h"

#include <memory>
#include <vector>

namespace host {

// Parses the host options (arguments beginning with "--"; a bare "--" ends
// them), builds the machine and the card, runs `program_main` with the
// remaining arguments (argv[0] = `program_name`) and returns the program's exit
// status or one of the host's (host/exit_status.h). The host names itself in
// its messages, help and report by the file name of argv[0] (quelta_np);
// `version` is what --version prints after that name.
int run(
    int argc, char** argv, int (*program_main)(int, char**), char const* program_name, char const* version = "");

// The same, with front ends of the caller's attached besides those the options ask for.
int run_with_frontends(int argc, char** argv, int (*program_main)(int, char**), char const* program_name,
    std::vector<std::unique_ptr<Frontend>> extra, char const* version = "");

} // namespace host
