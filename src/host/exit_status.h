// The exit statuses of the two programs the build makes for people and CI:
// the runner (quelta, quelta_np: the program on the virtual board) and the
// fault campaign (quelta_campaign). One table for both; their help texts and
// the README's list are made from it.
#pragma once

#include "pc/machine.h"

#include <span>
#include <string>

namespace host {

enum class Tool { Runner, Campaign };

enum ExitStatus : int {
    exit_ok = 0,
    exit_rows_failed = 1,
    exit_bad_option = 64,
    exit_keys_ran_dry = pc::exit_keys_ran_dry,
    exit_time_budget = pc::exit_time_budget,
    exit_unwritable_output = 67,
    exit_bad_input = 68,
    exit_healthy_run_failed = 69,
    exit_internal = 70,
    exit_directory_in_use = 75,
    exit_signal = 128, // 128 + the signal, as shells give it
};

// The runner's program ran to its end, whatever its rows found.
constexpr bool ended_normally(int status) { return status == exit_ok || status == exit_rows_failed; }

// What a status means for each tool; nullptr: the tool never ends with it.
struct ExitStatusRow {
    ExitStatus status;
    char const* runner;
    char const* campaign;
};

std::span<ExitStatusRow const> exit_status_table();
// How the tables show a status: "128+N" for the signals.
std::string exit_status_label(ExitStatus status);

// The "Exit status:" part of a tool's help: the rows it ends with, filled to
// 80 columns.
std::string exit_status_help(Tool tool);
// The whole table as Markdown, for the README.
std::string exit_status_markdown();

} // namespace host
