// The fault campaign: one headless automatic run of the program per injected
// fault, each in its own directory, and a table of which faults the program
// reports. Over row 0 a fault counts as detected when the faulty run's log
// holds a test line that a healthy run's log does not. Over the whole pass the
// runner's row events (the run report each run writes) are compared row by
// row with a healthy run's: every row whose log lines, result code or
// on-screen report differ detects the fault, and a run that hangs detects it
// too.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host::campaign {

// Which catalogue rows a run covers.
enum class Rows {
    Regtest, // row 0 only: the run is ended with Esc once the register test is done
    All,     // one whole automatic colour pass; screen 0's prompts are answered and read
};

// One row of the register catalogue, as far as the campaign needs it.
struct RegisterRow {
    int row = 0;
    std::string name;
    int width = 8;
    uint32_t read_mask = 0;
    uint32_t write_mask = 0;
    uint32_t ones_mask = 0;
    bool read_write = false; // a read-write row (I/O, configuration, clock/DAC or memory-mapped)
};

struct Fault {
    std::string text;       // as --fault takes it
    std::string register_name; // for reg: faults
    unsigned bit = 0;
    bool level = false;
};

struct RunOutcome {
    int exit_status = 0;    // the program's or the host's exit status; -1 when it could not start
    std::string log;        // QUELTA.OUT as written (CR LF line ends), empty when missing
    std::string errors;     // what the run wrote to standard error
    std::string screens;    // the text dump of every screen the program waited on
    std::string report;     // the whole pass: the run report's report.json
    bool timed_out = false; // stopped after the wall-time bound
    double wall_seconds = 0;
};

// One row the runner ran, from a run report.
struct RowRecord {
    std::string label;      // "12 Screen0"; "mono 3 ..." for the mono catalogue, "pass 2: ..." for later passes
    std::string status;     // passed, failed, skipped
    int result = 0;
    std::string result_name;
    std::string log;
    std::string picture_hash;
};
// The rows of a run report; nullopt with `error` set when it is not one.
std::optional<std::vector<RowRecord>> report_rows(std::string_view report_json, std::string& error);

// A row that reported a fault, and how.
struct RowDetection {
    std::string row;        // its label, "start-up" for the log header, "run" for the run as a whole
    std::string how;        // "log line", "result code", "on-screen prompt", "run hung", "exit status"
    std::string detail;     // the line, the result, the prompt's message
};

struct FaultResult {
    Fault fault;
    RunOutcome run;
    std::vector<std::string> new_lines; // test lines not in the healthy log, in log order
    std::vector<std::string> screen_reports; // data-path and memory reports the log never holds
    std::vector<RowDetection> detections;   // the whole pass: every row that reports it
    std::vector<std::string> picture_rows;  // the whole pass: rows whose picture differs
    bool hung = false;      // the run did not end in its time
    bool detected() const { return !new_lines.empty() || !screen_reports.empty() || !detections.empty() || hung; }
    std::string row;        // catalogue row whose line detected the fault
    std::string line;       // the detecting line
    size_t index = 0;       // place in the campaign's whole fault list
};

// What a campaign report holds besides the results.
struct CampaignInfo {
    uint64_t seed = 1;
    unsigned vram_addresses = 0;
    std::string shard;              // "K/N", empty for the whole list
    size_t total_faults = 0;        // the whole list, before sharding
    unsigned jobs = 0;
    double wall_seconds = 0;        // merged: the longest shard's
    unsigned shards = 0;            // merged: how many shards
    double shard_seconds = 0;       // merged: the shards' wall times added up
    std::vector<RowRecord> healthy; // the healthy run's rows (whole pass)
};

// The class a fault belongs to: its kind, "vram-bank" for a missing bank.
std::string fault_class(std::string_view fault);

// Compares a faulty run's rows with the healthy run's: detections, and the
// labels of rows whose picture alone differs into `pictures`.
std::vector<RowDetection> compare_rows(std::vector<RowRecord> const& healthy, std::vector<RowRecord> const& faulty,
    std::vector<std::string>& pictures);

// Why no row caught an undetected fault, as far as the campaign can tell.
std::string miss_reason(FaultResult const& r, std::span<RegisterRow const> catalogue);

// The coverage table: per row and class the share of faults it detects, the
// faults no row detects and why; as Markdown (docs/coverage.md) and HTML.
void write_coverage_markdown(std::ostream& out, std::vector<FaultResult> const& results, CampaignInfo const& info,
    std::span<RegisterRow const> catalogue);
void write_coverage_html(std::ostream& out, std::vector<FaultResult> const& results, CampaignInfo const& info,
    std::span<RegisterRow const> catalogue);

// The faults of shard K of N (1-based): every N-th of `faults` from the K-th.
std::vector<Fault> shard_of(std::vector<Fault> const& faults, unsigned k, unsigned n);
// Reads campaign report.json files back (results and info) and merges shards:
// results in fault-list order; nullopt with `error` set.
std::optional<std::vector<FaultResult>> read_campaign_json(std::string_view text, CampaignInfo& info, std::string& error);

struct Options {
    std::string program;            // the program to run (quelta_np)
    Rows rows = Rows::Regtest;
    std::vector<std::string> board; // --board lists handed on to every run
    unsigned jobs = 1;
    double timeout_seconds = 90;    // wall time of one run before it counts as hung
    std::string virtual_budget = "5min"; // the board's max_time for one run
};

// Reads a fault file: one --fault per line; blank lines and
// lines starting with '#' are skipped. Returns nullopt with `error` set when a
// line is not a fault.
std::optional<std::vector<Fault>> parse_fault_file(std::istream& in, std::string& error);
std::optional<Fault> parse_fault(std::string_view text);

// Stuck-at-0 and stuck-at-1 for every writable bit of every read-write row;
// rows of the same name share one register (the union of their write masks).
std::vector<Fault> all_register_bit_faults(std::span<RegisterRow const> catalogue);

// Why the register test cannot see a stuck bit, or empty when it should.
std::string invisible_reason(Fault const& fault, std::span<RegisterRow const> catalogue);

// The key script of one headless run.
std::string key_script(Rows rows);

// The test lines of a run log: the lines after the header and the two
// placeholder lines, without the closing line, CR LF folded to line ends.
std::vector<std::string> test_lines(std::string_view log);
// Every line of a run log that does not depend on the time of day (the header
// included: a chip the program does not recognise shows there), without the
// blank ones.
std::vector<std::string> comparable_lines(std::string_view log);
// Lines of `faulty` that `healthy` does not have, in the order of `faulty`.
std::vector<std::string> new_lines(std::vector<std::string> const& healthy, std::vector<std::string> const& faulty);
// The catalogue row a log line belongs to ("Regtest" for the register test,
// "start-up" for the log header).
std::string row_of_line(std::string_view line);

// The reports of the data-path and memory tests in a text dump: the message
// on the screen that asks whether to go on, one per prompt, in order. These
// tests report on the screen only.
std::vector<std::string> screen_reports(std::string_view dump);

// Runs the program once with `faults` in a fresh directory of its own.
RunOutcome run_once(Options const& options, std::vector<std::string> const& faults);

// The healthy run, then one run per fault over `options.jobs` workers.
// Returns nullopt with `error` set when the healthy run does not end normally.
std::optional<std::vector<FaultResult>> run_campaign(Options const& options, std::vector<Fault> const& faults,
    std::string& error, std::vector<std::string>* healthy_lines = nullptr, CampaignInfo* info = nullptr);

// The table: one line per fault, then the totals; with a catalogue, the reason
// for every fault that went undetected.
void write_table(std::ostream& out, std::vector<FaultResult> const& results,
    std::span<RegisterRow const> catalogue = {});

// The same as a report: index.html, report.json, junit.xml (a failed test
// case per fault not detected) in `dir`. False with `error` set when a file
// cannot be written.
void write_campaign_html(std::ostream& out, std::vector<FaultResult> const& results, std::span<RegisterRow const> catalogue);
void write_campaign_html(std::ostream& out, std::vector<FaultResult> const& results, std::span<RegisterRow const> catalogue,
    CampaignInfo const* info);
void write_campaign_json(std::ostream& out, std::vector<FaultResult> const& results, std::span<RegisterRow const> catalogue);
void write_campaign_junit(std::ostream& out, std::vector<FaultResult> const& results, std::span<RegisterRow const> catalogue);
bool write_campaign_report(std::string const& dir, std::vector<FaultResult> const& results,
    std::span<RegisterRow const> catalogue, std::string& error, CampaignInfo const* info = nullptr);
void write_campaign_json(std::ostream& out, std::vector<FaultResult> const& results, std::span<RegisterRow const> catalogue,
    CampaignInfo const* info);

// The command: quelta_campaign [--jobs N] [--rows regtest|all] [--board LIST]...
// [--program PATH] [--all-register-bits] [--classes LIST|all] [--seed N]
// [--vram-addresses N] [--shard K/N] [--timeout S] [--list] [--report DIR]
// [--coverage FILE] [--fault-doc] [--merge FILES...] [FILE]. Returns the exit status.
int campaign_main(int argc, char** argv, std::span<RegisterRow const> catalogue);

} // namespace host::campaign
