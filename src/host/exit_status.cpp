/*
 * Holds the meaning of each exit status for both tools and turns it into help text and Markdown.
 * Both outputs walk the same table from top to bottom, so its order is the order readers see. The
 * help takes one tool's column and leaves out the rows that tool has no text for; the Markdown
 * shows both columns and keeps every row.
 */
#include "host/exit_status.h"

#include "host/text.h"

#include <fmt/format.h>

namespace host {

namespace {

constexpr char const* bad_option = "an option or its value was not understood (a --board key or a fault on one bit "
                                   "given twice counts: a board has one of each)";

// A new status needs a row here to appear in either output. The texts go into Markdown cells
// unescaped, so a '|' or a newline in one would break its row.
constexpr ExitStatusRow table[] = {
    { exit_ok, "the program ended and no catalogue row it ran failed",
        "the table is made (a fault not detected is a result, not an error)" },
    { exit_rows_failed,
        "the program ended and one or more catalogue rows failed (a fault was found); the last line on standard "
        "error says how many and names them",
        nullptr },
    { exit_bad_option, bad_option,
        "an option or its value was not understood, or the board refuses a fault of the list (told with its "
        "line in the fault file); nothing was run" },
    { exit_keys_ran_dry, "the key script ran dry while the program waited for a key", nullptr },
    { exit_time_budget, "the virtual time budget (--board max_time) was used up", nullptr },
    { exit_unwritable_output,
        "an output could not be written: a snapshot directory, the text dump, the screen (--display term), the "
        "report, or a file the program wrote such as its log QUELTA.OUT (the program runs on as with a closed log; "
        "the host says which file and why at the end)",
        "an output could not be written: the table, list or help on standard output, the report or the coverage "
        "file" },
    { exit_bad_input, nullptr,
        "an input file could not be read or is not what it should be: a fault list that is a directory, longer "
        "than 16 MB or with a line that is no fault; for --merge a shard's report.json that is not a campaign "
        "report, a fault in two shards, a shard missing, stopped before its end or of another campaign (fault "
        "list, seed, rows, board, number of shards); nothing is written" },
    { exit_healthy_run_failed, nullptr,
        "the healthy run every faulty run is compared with did not end normally (the board settings or the program "
        "are at fault, not a fault under test)" },
    { exit_internal, "the virtual machine failed internally", "the campaign failed internally" },
    { exit_directory_in_use,
        "another run is using the directory (the current one, or that of --report, --snapshots or --text-dump): "
        "two runs there would mix their files; nothing was run",
        nullptr },
    { exit_signal,
        "stopped by signal N (130 SIGINT, 143 SIGTERM, 129 SIGHUP): the program's files are closed as at its end "
        "(QUELTA.OUT without its closing line), the report marks the run and its last row interrupted",
        "stopped by signal N (130 SIGINT, 143 SIGTERM, 129 SIGHUP): the runs under way are stopped and their "
        "folders removed; the table and the report hold the faults run so far, marked partial; no coverage file" },
};

} // namespace

// The span points into a constant with static storage, so it stays valid for the whole run.
std::span<ExitStatusRow const> exit_status_table() { return table; }

std::string exit_status_label(ExitStatus status)
{
    // exit_signal is a base to add to, not a status by itself: SIGINT is signal 2 and gives 130.
    return status == exit_signal ? std::string("128+N") : std::to_string(int(status));
}

std::string exit_status_help(Tool tool)
{
    std::string out = "Exit status:\n";
    for (auto const& row : table) {
        char const* meaning = tool == Tool::Runner ? row.runner : row.campaign;
        // A null text must be skipped before wrap() is given it; status 68, for one, has no line
        // in the runner's help.
        if (!meaning)
            continue;
        std::string prefix = fmt::format("  {:<4}", exit_status_label(row.status));
        // The status is padded to four characters after two spaces, so the text normally starts
        // after six: "  64  ". "128+N" has five characters and makes the prefix seven, with no gap
        // left; the added space makes it eight, and wrap() is given that width.
        if (prefix.size() > 6)
            prefix += " ";
        out += prefix + wrap(meaning, prefix.size(), 80);
    }
    return out;
}

std::string exit_status_markdown()
{
    std::string out = "| status | quelta, quelta_np | quelta_campaign |\n|---|---|---|\n";
    // The "-" stands in for a null text, which fmt cannot format as a string.
    for (auto const& row : table)
        out += fmt::format("| {} | {} | {} |\n", int(row.status), row.runner ? row.runner : "-",
            row.campaign ? row.campaign : "-");
    return out;
}

} // namespace host
