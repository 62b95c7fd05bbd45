/*
 * Turns one command line into one job: print help or a generated document, merge shard reports, or
 * run a fault campaign. The define functions bind the options to a Command, command() parses into
 * it and settles the cheap jobs and the checks, and then run_merge() or run() does the work. run()
 * builds the full fault list, has the board try it, cuts out the shard and only then starts child
 * runs, because result positions and the list's fingerprint refer to the uncut list. Both paths
 * end in write_outputs(). Steps that can fail return an optional exit status, where empty means
 * carry on, and campaign_main() has the last word once standard output has been checked.
 */
#include "campaign/cli.h"

#include "campaign/coverage.h"
#include "campaign/fault_lists.h"
#include "campaign/faults.h"
#include "campaign/merge.h"
#include "campaign/pool.h"
#include "campaign/readme.h"
#include "campaign/writers.h"
#include "host/cli_format.h"
#include "host/exit_status.h"
#include "host/files.h"
#include "host/options.h"
#include "host/signals.h"
#include "host/text.h"
#include "ox3200/card.h"
#include "ox3200/faults/faults.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace host::campaign {

namespace {

constexpr char const* tool = "quelta_campaign";
// A fault list is typed or generated text: the whole generated list is far
// below this; a device such as /dev/zero is not read for ever.
constexpr size_t max_fault_file_bytes = 16 * 1024 * 1024;

// The parsed command line. The define functions hand CLI11 references to these fields, so a
// Command must be declared before its CLI::App and must not move between define() and the parse.
// The defaults here also tell later code that an option was not given.
struct Command {
    Options options;
    bool all_bits = false;
    bool list_only = false;
    bool fault_doc = false;
    bool merging = false;
    std::string readme;
    std::vector<std::string> files; // the fault file, or the shards' reports to merge
    std::string report_dir;
    std::string coverage_file;
    std::string classes;
    // K counts from 1. A shard_n of 0 means no --shard was given, which the option's own check
    // keeps apart from any value a user can type.
    unsigned shard_k = 0, shard_n = 0;
    FaultSampling sampling;
};

std::filesystem::path own_directory()
{
    // The error_code form doesn't throw: where the link can't be read, the current directory
    // stands in for the tool's own.
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : self.parent_path();
}

// A whole number of at least `min`, or the message that says what is wanted.
std::function<std::string(std::string const&)> whole_number(uint64_t min)
{
    // CLI11 takes an empty string from a validator as success and anything else as the error text.
    // `min` is captured by value because the validator is called long after this function has
    // returned. With min 1, "0" yields "0: want a whole number from 1"; with min 0 the bound is
    // left out of the message.
    return [min](std::string const& v) -> std::string {
        auto n = parse_number(v, 10, 999'999'999);
        if (n && *n >= min)
            return {};
        return min ? fmt::format("{}: want a whole number from {}", v, min) : v + ": want a whole number";
    };
}

void define_run_options(CLI::App& app, Command& c)
{
    app.add_option("--jobs", c.options.jobs, "runs at a time (default: all cores)")
        ->option_text("N")
        ->check(whole_number(1));
    // A callback rather than a bound field, since the text becomes an enum. "0" is taken as
    // another spelling of regtest. The ValidationError thrown here is a CLI::ParseError, so
    // command() reports it like any other bad option.
    app.add_option_function<std::string>(
           "--rows",
           [&c](std::string const& v) {
               if (v != "regtest" && v != "0" && v != "all")
                   throw CLI::ValidationError("--rows", v + ": want regtest or all");
               c.options.rows = v == "all" ? Rows::All : Rows::Regtest;
           },
           "regtest: the register test only (default); all:\none whole automatic colour pass, every row\ncompared with a healthy run's")
        ->option_text("regtest|all");
    // A vector option in CLI11 takes as many values as follow it. Without allow_extra_args(false),
    // `--board KEY=VALUE faults.txt` would swallow the fault file as a second board setting; with
    // it, each --board takes one value and is repeated for more.
    app.add_option(
           "--board", c.options.board, "board settings handed to every run, as quelta_np\ntakes them (repeatable)")
        ->option_text("KEY=VALUE,...")
        ->allow_extra_args(false);
    app.add_option("--program", c.options.program, "the program to run (default: quelta_np beside\nthis tool)")
        ->option_text("PATH");
    app.add_option("--timeout", c.options.timeout_seconds,
           "wall time of one run before it counts as hung\n(default 90); every run also has a virtual time\nbudget of 5 min")
        ->option_text("SECONDS")
        ->check(whole_number(1));
}

void define_fault_options(CLI::App& app, Command& c)
{
    app.add_flag("--all-register-bits", c.all_bits,
        "every writable bit of every read-write register\nrow, stuck at 0 and at 1");
    app.add_option("--classes", c.classes,
           "the generated fault list of each kind\n(docs/faults.md): every bit where the count is\nfinite, a seeded sample of video-memory addresses\nand palette entries")
        ->option_text("all|KIND,...");
    app.add_option("--seed", c.sampling.seed, "the sample's seed (default 1)")
        ->option_text("N")
        ->check(whole_number(0));
    // The default in the help text is read from a fresh FaultSampling, so it follows the struct
    // when that changes.
    app.add_option("--vram-addresses", c.sampling.vram_addresses,
           fmt::format("video-memory addresses in the sample (default {})", FaultSampling {}.vram_addresses))
        ->option_text("N")
        ->check(whole_number(0));
    app.add_option_function<std::string>(
           "--shard",
           [&c](std::string const& v) {
               // "3/8" splits into k = 3 and n = 8. Without a slash, find() gives npos, so the
               // first part is the whole text and n stays empty, which the check below refuses.
               auto slash = v.find('/');
               auto k = parse_number(std::string_view(v).substr(0, slash), 10, 999'999'999);
               auto n = slash == std::string::npos ? std::nullopt
                                                   : parse_number(v.substr(slash + 1), 10, 999'999'999);
               // K >= 1 together with K <= N also rules out N = 0, so shard_n is non-zero whenever
               // the option was accepted.
               if (!k || !n || *k == 0 || *k > *n)
                   throw CLI::ValidationError("--shard", v + ": want K/N with 1 <= K <= N");
               c.shard_k = unsigned(*k);
               c.shard_n = unsigned(*n);
           },
           "run every N-th fault of the list from the K-th\n(the split is deterministic)")
        ->option_text("K/N");
    app.add_flag("--list", c.list_only, "print the faults only, run nothing");
}

void define_output_options(CLI::App& app, Command& c)
{
    // An empty name is refused here because write_outputs() reads an empty report_dir as "no
    // report wanted" and would silently write nothing. The same holds for --coverage.
    app.add_option("--report", c.report_dir, "the table also as DIR/index.html,\nDIR/report.json and DIR/junit.xml")
        ->option_text("DIR")
        ->check([](std::string const& v) { return v.empty() ? std::string("want a directory") : std::string(); });
    app.add_option("--coverage", c.coverage_file, "the coverage table as Markdown (docs/coverage.md)")
        ->option_text("FILE")
        ->check([](std::string const& v) { return v.empty() ? std::string("want a file name") : std::string(); });
    app.add_flag(
        "--merge", c.merging, "merge the shards' report.json given as files\ninstead of running a campaign");
    app.add_flag("--fault-doc", c.fault_doc, "print docs/faults.md, made from the injector's\ntable");
    app.add_option("--readme", c.readme,
           "print FILE (the README) with its parts made\nfrom the tools' own tables made anew")
        ->option_text("FILE");
    // One positional list serves two uses: the single fault file, or any number of reports with
    // --merge. CLI11 can't tell which count is right, so contradiction() checks it after the
    // parse.
    app.add_option("files", c.files, "FILE: one fault (as --fault takes it) per line");
}

void define(CLI::App& app, Command& c)
{
    use_house_format(app, 28,
        fmt::format(
            "usage: {0} [OPTIONS] [FILE]\n       {0} --merge [--report DIR] [--coverage FILE] REPORT.json...\n"
            "       {0} --fault-doc\n\n"
            "Runs quelta_np once per fault, headless and in parallel, each run in a directory\n"
            "of its own, and tables which faults the program reports. FILE holds one fault\n"
            "(as --fault takes it) per line, '#' starting a comment.",
            tool),
        exit_status_help(Tool::Campaign));
    define_run_options(app, c);
    define_fault_options(app, c);
    define_output_options(app, c);
}

// The generated faults of the kinds `classes` names ("all" for every kind).
bool class_faults(Command const& c, HostOptions const& board, std::vector<Fault>& faults, std::string& error)
{
    // The instances are generated against a card with the campaign's board settings, so
    // check_board() must have filled `board` first.
    ox3200::Card card(board.card);
    auto known = ox3200::fault_kinds();
    std::vector<std::string_view> kinds;
    std::string_view rest = c.classes;
    if (rest == "all") {
        kinds = known;
        rest = {};
    }
    // Takes one name per turn: "a,b" gives "a" and leaves "b", then gives "b" and leaves nothing.
    // A trailing comma ends the loop quietly, while an empty name before a comma is looked up like
    // any other. A kind named twice has its faults generated twice. The names are views into
    // c.classes.
    while (!rest.empty()) {
        auto comma = rest.find(',');
        auto k = rest.substr(0, comma);
        if (std::find(known.begin(), known.end(), k) == known.end()) {
            error = fmt::format("--classes: no fault kind '{}'", k);
            return false;
        }
        kinds.push_back(k);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    // The parse result is dereferenced without a test, so whatever fault_instances() produces must
    // be in the form parse_fault() accepts. A change to one has to be matched in the other.
    for (auto k : kinds)
        for (auto const& text : fault_instances(card, c.sampling, k))
            faults.push_back(*parse_fault(text));
    return true;
}

// Each fault is run alone, so each is tried alone on the campaign's board:
// one it refuses would count as a result of a run that never tested it.
std::optional<int> refused_by_board(
    std::string const& file, std::vector<Fault> const& faults, HostOptions const& board)
{
    // Works on a copy of the card settings with its fault list replaced by this one fault, so
    // neither the other faults nor earlier trials influence the answer. The first refusal ends the
    // check.
    for (auto const& f : faults) {
        ox3200::CardConfig card = board.card;
        card.faults = { f.text };
        auto refused = refused_fault(card);
        if (!refused)
            continue;
        std::string where = f.line ? fmt::format("{}: line {}: ", file, f.line) : std::string();
        std::cerr << tool << ": "
                  << printable(fmt::format("{}the board refused {}: {}", where, f.text, refused->reason)) << "\n";
        return exit_bad_option;
    }
    return std::nullopt;
}

// The list to run: generated, then from the file. The exit status on failure.
std::optional<int> gather_faults(
    Command const& c, std::span<RegisterRow const> catalogue, HostOptions const& board, std::vector<Fault>& faults)
{
    // The order of the three sources (register bits, classes, file) fixes each fault's position in
    // the list. Shards are cut by position, so changing this order changes which faults a given
    // K/N runs.
    if (c.all_bits) {
        auto generated = all_register_bit_faults(catalogue);
        faults.insert(faults.end(), generated.begin(), generated.end());
    }
    std::string error;
    if (!c.classes.empty() && !class_faults(c, board, faults, error)) {
        std::cerr << tool << ": " << error << "\n";
        return exit_bad_option;
    }
    // No file is fine here: contradiction() has already made sure that some source was named, and
    // that there is at most one file.
    if (c.files.empty())
        return std::nullopt;
    std::string const& file = c.files.front();
    auto text = read_bounded(file, max_fault_file_bytes);
    // An unreadable file gives an empty stream that is never parsed, so `read` is empty both for a
    // failed read and for a failed parse. The message below tells the two apart by text.text.
    std::istringstream in(text.text.value_or(""));
    auto read = text.text ? parse_fault_file(in, error) : std::nullopt;
    if (!read) {
        std::cerr << tool << ": "
                  << printable(text.text ? file + ": " + error
                                         : "cannot read " + file + ": " + text.why
                                 + (text.too_long ? ", which no fault list is" : ""))
                  << "\n";
        return exit_bad_input;
    }
    faults.insert(faults.end(), read->begin(), read->end());
    return std::nullopt;
}

// Every run gets the campaign's own clock and budget; the lists the user
// gives must parse and leave those two keys alone.
std::optional<int> check_board(Command const& c, HostOptions& board)
{
    // The settings are applied in the order given, all to the same `board`, which later serves to
    // generate faults and to try them.
    try {
        for (auto const& b : c.options.board)
            apply_board_settings(b, board);
    } catch (OptionError const& e) {
        std::cerr << tool << ": " << printable(e.message) << "\n";
        return exit_bad_option;
    }
    // Done after the settings are applied, because only then does board_keys hold the keys that
    // were used.
    for (auto const& key : board.board_keys)
        if (key == "clock" || key == "max_time") {
            std::cerr << tool << ": --board " << key
                      << ": the campaign sets the clock and the time budget of every run itself\n";
            return exit_bad_option;
        }
    return std::nullopt;
}

// Shared by finished, stopped and merged campaigns. The table goes to standard output first, so it
// is shown even when a file can't be written. The first file that fails ends the function: after a
// failed report no coverage file is attempted.
int write_outputs(Command const& c, std::vector<FaultResult> const& results, CampaignInfo const& info,
    std::span<RegisterRow const> catalogue)
{
    write_table(std::cout, results, catalogue);
    if (!info.stopped_by.empty())
        std::cout << "\npartial: stopped by " << info.stopped_by
                  << " before the campaign's end; the faults above are those whose runs ended\n";
    std::string error;
    if (!c.report_dir.empty() && !write_campaign_report(c.report_dir, results, catalogue, error, &info)) {
        std::cerr << tool << ": " << error << "\n";
        return exit_unwritable_output;
    }
    if (!c.coverage_file.empty()) {
        // The Markdown is completed in memory and handed over in one piece, so write_file() is the
        // only step that can fail on the file.
        std::ostringstream md;
        write_coverage_markdown(md, results, info, catalogue);
        if (!write_file(c.coverage_file, md.str(), error)) {
            std::cerr << tool << ": " << error << "\n";
            return exit_unwritable_output;
        }
    }
    return exit_ok;
}

// A campaign stopped by a signal: the table and the report of the faults run
// so far, marked partial; no coverage file, which would claim the whole list.
int stopped(Command c, int signal, std::vector<FaultResult> results, size_t faults,
    std::vector<size_t> const& indexes, CampaignInfo& info, std::span<RegisterRow const> catalogue)
{
    // The results carry positions within the shard, while reports need positions in the full list.
    // With --shard 2/3 the list is cut to its 2nd, 5th and 8th faults and so on, so the shard's
    // second result is renumbered to the fifth fault.
    for (auto& r : results)
        r.index = indexes[r.index];
    info.stopped_by = signal_name(signal);
    // `c` is a copy, so clearing the name turns the coverage file off for this call alone.
    c.coverage_file.clear();
    int status = write_outputs(c, results, info, catalogue);
    std::cerr << fmt::format("{}: stopped by {}: {} of {} faults run, the table is partial\n", tool,
        info.stopped_by, results.size(), faults);
    // A failed write outranks the signal. Otherwise the status encodes which signal stopped the
    // campaign.
    return status == exit_ok ? exit_signal + signal : status;
}

// The campaign facts come out of the shard reports through `info` rather than from this command
// line, so options such as --seed have no say in a merge.
int run_merge(Command const& c, std::span<RegisterRow const> catalogue)
{
    CampaignInfo info;
    std::string error;
    auto all = merge_shards(c.files, info, error);
    if (!all) {
        std::cerr << tool << ": " << error << "\n";
        return exit_bad_input;
    }
    return write_outputs(c, *all, info, catalogue);
}

// What the report says of the campaign as a whole, before sharding.
CampaignInfo campaign_info(Command const& c, std::vector<Fault> const& faults)
{
    // Must be given the uncut list: total_faults and the fingerprint then come out the same for
    // every shard of one campaign. The shard name, the wall time and the stopping signal are
    // filled in later by run() and stopped().
    CampaignInfo info;
    info.seed = c.sampling.seed;
    info.vram_addresses = c.sampling.vram_addresses;
    info.total_faults = faults.size();
    info.jobs = c.options.jobs;
    info.rows = c.options.rows == Rows::All ? "all" : "regtest";
    info.board = c.options.board;
    info.fault_list = fault_list_fingerprint(faults);
    return info;
}

int run(Command& c, std::span<RegisterRow const> catalogue, HostOptions const& board)
{
    std::vector<Fault> faults;
    if (auto status = gather_faults(c, catalogue, board, faults))
        return *status;
    // The whole list is tried, not just this shard's part, so a refused fault stops every shard
    // alike. It also comes before --list, which therefore prints no list containing a refused
    // fault.
    if (auto status = refused_by_board(c.files.empty() ? "" : c.files.front(), faults, board))
        return *status;
    CampaignInfo info = campaign_info(c, faults);
    // Shard 1 of 1 is the whole list, which gives an unsharded campaign a mapping too and lets the
    // renumbering below run without a special case.
    std::vector<size_t> indexes = shard_indexes(faults.size(), 1, 1);
    if (c.shard_n) {
        info.shard = fmt::format("{}/{}", c.shard_k, c.shard_n);
        // Take the indexes before `faults` is replaced: afterwards faults.size() would be the
        // shard's size and the positions would be wrong.
        indexes = shard_indexes(faults.size(), c.shard_k, c.shard_n);
        faults = shard_of(faults, c.shard_k, c.shard_n);
    }
    if (c.list_only) {
        for (auto const& f : faults)
            std::cout << f.text << "\n";
        return exit_ok;
    }
    auto start = std::chrono::steady_clock::now();
    std::string error;
    // Installed just before the runs start, so that a stop request during the campaign leads to a
    // partial table.
    catch_stop_signals();
    auto results = run_campaign(c.options, faults, error, nullptr, &info);
    // The signal is looked at before the error, since a campaign cut short may have no results at
    // all. It then counts as stopped with an empty table, not as a failed healthy run.
    if (int signal = caught_signal())
        return stopped(
            c, signal, results.value_or(std::vector<FaultResult>()), faults.size(), indexes, info, catalogue);
    if (!results) {
        std::cerr << tool << ": " << error << "\n";
        return exit_healthy_run_failed;
    }
    for (auto& r : *results)
        r.index = indexes[r.index];
    // Covers the whole of run_campaign(), but not the generating and trying of the faults before
    // it.
    info.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cerr << fmt::format(
        "{}: {} faults in {:.1f} s on {} workers\n", tool, results->size(), info.wall_seconds, c.options.jobs);
    return write_outputs(c, *results, info, catalogue);
}

// What the command line asks for makes sense together; the message when not.
std::string contradiction(Command const& c)
{
    // With --merge the fault options aren't examined; at least one report is all it needs.
    if (c.merging)
        return c.files.empty() ? "--merge needs the shards' report.json files" : "";
    if (c.files.size() > 1)
        return "one fault file at most (or --merge for the shards' reports)";
    if (!c.all_bits && c.files.empty() && c.classes.empty())
        return "no faults: give a fault file, --all-register-bits or --classes (see --help)";
    return "";
}

} // namespace

// Needs no arguments and no parse: it defines the options on a blank Command, so the text shows
// what define() declares and nothing of the machine it runs on.
std::string help_text()
{
    Command c;
    CLI::App app;
    define(app, c);
    return app.help();
}

namespace {

int command(int argc, char** argv, std::span<RegisterRow const> catalogue)
{
    Command c;
    // hardware_concurrency() may return 0 when the count is unknown, hence the floor of one job.
    // These defaults are set before the parse so that given options overwrite them.
    c.options.jobs = std::max(1u, std::thread::hardware_concurrency());
    c.options.program = (own_directory() / "quelta_np").string();
    CLI::App app;
    define(app, c);
    // Runs ahead of the parse to give its own message for a flag that was handed a value. It stops
    // at "--", after which arguments are file names even if they look like options.
    for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i)
        if (auto error = flag_given_a_value(app, argv[i]); !error.empty()) {
            std::cerr << tool << ": " << printable(error) << " (see --help)\n";
            return exit_bad_option;
        }
    try {
        app.parse(argc, argv);
    } catch (CLI::CallForHelp const&) {
        // CallForHelp derives from ParseError, so this handler has to stay ahead of the next one,
        // or --help would be reported as an error.
        std::cout << app.help();
        return exit_ok;
    } catch (CLI::ParseError const& e) {
        std::cerr << tool << ": " << printable(one_line(e.what())) << " (see --help)\n";
        return exit_bad_option;
    }
    // The two document jobs return before any check of board or faults, so they work on a command
    // line that names no fault. If both are given, --fault-doc wins.
    if (c.fault_doc) {
        std::cout << ox3200::fault_forms_markdown();
        return exit_ok;
    }
    if (!c.readme.empty())
        return print_readme(c.readme);
    HostOptions board;
    // Checked before the choice of job, so a bad --board is refused even with --merge, which
    // doesn't use the board.
    if (auto status = check_board(c, board))
        return *status;
    if (auto why = contradiction(c); !why.empty()) {
        std::cerr << tool << ": " << why << "\n";
        return exit_bad_option;
    }
    // The last net for exceptions out of either job: they become an exit status of their own and
    // don't end the process through std::terminate.
    try {
        return c.merging ? run_merge(c, catalogue) : run(c, catalogue, board);
    } catch (std::exception const& e) {
        std::cerr << tool << ": internal error: " << e.what() << "\n";
        return exit_internal;
    }
}

} // namespace

int campaign_main(int argc, char** argv, std::span<RegisterRow const> catalogue)
{
    // Every path of command() returns here instead of exiting, which lets one check cover all that
    // was printed. An earlier failure keeps its status; only a success is turned into an output
    // failure.
    int status = command(argc, argv, catalogue);
    // The table, the list, the help: lost output is an unwritable output.
    if (auto failure = standard_output_failure(); !failure.empty()) {
        std::cerr << tool << ": " << failure << "\n";
        return status == exit_ok ? int(exit_unwritable_output) : status;
    }
    return status;
}

} // namespace host::campaign
