// The fault campaign: one headless automatic run of the program per injected
// fault, each in its own directory, and a table of which faults the program's
// run log reports. A fault counts as detected when the faulty run's log holds
// a test line that a healthy run's log does not.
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
};

struct FaultResult {
    Fault fault;
    RunOutcome run;
    std::vector<std::string> new_lines; // test lines not in the healthy log, in log order
    std::vector<std::string> screen_reports; // data-path and memory reports the log never holds
    bool detected() const { return !new_lines.empty() || !screen_reports.empty(); }
    std::string row;        // catalogue row whose line detected the fault
    std::string line;       // the detecting line
};

struct Options {
    std::string program;            // the program to run (quelta_np)
    Rows rows = Rows::Regtest;
    std::vector<std::string> board; // --board lists handed on to every run
    unsigned jobs = 1;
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
    std::string& error, std::vector<std::string>* healthy_lines = nullptr);

// The table: one line per fault, then the totals; with a catalogue, the reason
// for every fault that went undetected.
void write_table(std::ostream& out, std::vector<FaultResult> const& results,
    std::span<RegisterRow const> catalogue = {});

// The same as a report: index.html, report.json, junit.xml (a failed test
// case per fault not detected) in `dir`. False with `error` set when a file
// cannot be written.
void write_campaign_html(std::ostream& out, std::vector<FaultResult> const& results, std::span<RegisterRow const> catalogue);
void write_campaign_json(std::ostream& out, std::vector<FaultResult> const& results, std::span<RegisterRow const> catalogue);
void write_campaign_junit(std::ostream& out, std::vector<FaultResult> const& results, std::span<RegisterRow const> catalogue);
bool write_campaign_report(std::string const& dir, std::vector<FaultResult> const& results,
    std::span<RegisterRow const> catalogue, std::string& error);

// The command: quelta_campaign [--jobs N] [--rows regtest|all] [--board LIST]...
// [--program PATH] [--all-register-bits] [--list] [--report DIR] [FILE]. Returns the exit status.
int campaign_main(int argc, char** argv, std::span<RegisterRow const> catalogue);

} // namespace host::campaign
