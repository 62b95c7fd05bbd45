// The fault campaign: one headless automatic run of the program per injected
// fault, each in its own directory, and a table of which faults the program
// reports. Over row 0 a fault counts as detected when the faulty run's log
// holds a test line that a healthy run's log does not. Over the whole pass the
// runner's row events (the run report each run writes) are compared row by
// row with a healthy run's: every row whose log lines, result code or
// on-screen report differ detects the fault, and a run that hangs detects it
// too.
//
// The campaign's types; the jobs are one per file: faults.h (the fault
// grammar and the generated lists), child.h (one run of the program),
// detection.h (log and row comparison, attribution), pool.h (the workers),
// coverage.h (the coverage table), merge.h (shards), writers.h (the table and
// the report files), cli.h (the command).
#pragma once

#include <cstdint>
#include <string>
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
    std::string text;          // as --fault takes it
    std::string register_name; // for reg: faults
    unsigned bit = 0;
    bool level = false;
    int line = 0; // its line in the fault file; 0 when generated
};

struct RunOutcome {
    int exit_status = 0;    // the program's or the host's exit status; -1 when it could not start
    std::string log;        // QUELTA.OUT as written (CR LF line ends), empty when missing
    std::string errors;     // what the run wrote to standard error
    std::string screens;    // the text dump of every screen the program waited on
    std::string report;     // the whole pass: the run report's report.json
    bool timed_out = false; // stopped after the wall-time bound
    bool stopped = false;   // stopped because the campaign was: no result
    double wall_seconds = 0;
};

// One row the runner ran, from a run report.
struct RowRecord {
    std::string label;  // "12 Screen0"; "mono 3 ..." for the mono catalogue, "pass 2: ..." for later passes
    std::string status; // passed, failed, skipped
    int result = 0;
    std::string result_name;
    std::string log;
    std::string picture_hash;
};

// A row that reported a fault, and how.
struct RowDetection {
    std::string row;    // its label, "start-up" for the log header, "run" for the run as a whole
    std::string how;    // "log line", "result code", "on-screen prompt", "run hung", "exit status"
    std::string detail; // the line, the result, the prompt's message
};

struct FaultResult {
    Fault fault;
    RunOutcome run;
    std::vector<std::string> new_lines;      // test lines not in the healthy log, in log order
    std::vector<std::string> screen_reports; // data-path and memory reports the log never holds
    std::vector<RowDetection> detections;    // the whole pass: every row that reports it
    std::vector<std::string> picture_rows;   // the whole pass: rows whose picture differs
    bool hung = false;                       // the run did not end in its time
    bool detected() const { return !new_lines.empty() || !screen_reports.empty() || !detections.empty() || hung; }
    std::string row;  // catalogue row whose line detected the fault
    std::string line; // the detecting line
    size_t index = 0; // place in the campaign's whole fault list
};

// What a campaign report holds besides the results.
struct CampaignInfo {
    uint64_t seed = 1;
    unsigned vram_addresses = 0;
    std::string shard;       // "K/N", empty for the whole list
    size_t total_faults = 0; // the whole list, before sharding
    unsigned jobs = 0;
    double wall_seconds = 0;        // merged: the longest shard's
    unsigned shards = 0;            // merged: how many shards
    double shard_seconds = 0;       // merged: the shards' wall times added up
    std::vector<RowRecord> healthy; // the healthy run's rows (whole pass)
    // What a shard must share with the others to be merged with them.
    std::string rows;               // "regtest" or "all"
    std::vector<std::string> board; // the --board lists every run had
    std::string fault_list;         // a fingerprint of the whole list, before sharding
    // Stopped by a signal: the results are the faults run so far.
    std::string stopped_by;
};

struct Options {
    std::string program; // the program to run (quelta_np)
    Rows rows = Rows::Regtest;
    std::vector<std::string> board; // --board lists handed on to every run
    unsigned jobs = 1;
    double timeout_seconds = 90;         // wall time of one run before it counts as hung
    std::string virtual_budget = "5min"; // the board's max_time for one run
    // Runs forked from a server of the program rather than started from the
    // disk, unless the host's shortcuts are off (QUELTA_NO_FAST=1).
    bool served = true;
};

} // namespace host::campaign
