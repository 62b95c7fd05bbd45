// The run report's model: one record per catalogue row run and the run's
// summary, filled by the report front end (frontend.cpp) and written as
// index.html (html.cpp), report.json (json.cpp) and junit.xml (junit.cpp).
#pragma once

#include "pc/platform.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

// The name and meaning of a row's result word (code in the low byte, its
// datum in the high byte), for the program's result codes.
std::string result_code_name(int result);
std::string result_meaning(int result);
// The result word a row is judged by: what it returned, unless that came from
// the key check of its display phase (NO_ERRORS, or USER_ESC for an Esc at
// its prompt): then its set-up's (a row without a clean-up routine goes on to
// its display phase whatever its set-up returned).
int judged_result(std::optional<int> setup_result, int result);
// What catalogue row `index` checks, in one line ("" for an index past the end).
std::string row_purpose(int catalogue, int index);

// A signature comparison the program announced: the stored and the measured
// triple (blue, green, red) of one screen.
struct CrcTriple {
    std::string test;
    int screen = -1; // -1: a test with one capture at a time
    std::string description;
    uint16_t expected[3] = { 0, 0, 0 };
    uint16_t measured[3] = { 0, 0, 0 };
    std::string picture;      // the signed frame, relative to the report directory ("" when none)
    std::string picture_hash; // with picture hashes instead of files
    bool differs(int c) const { return expected[c] != measured[c]; }
    bool differs() const { return differs(0) || differs(1) || differs(2); }
    // "Accelerator 12: stored 1A2B 3C4D 5E6F, measured 1A2B 3C4D 0000 (Red differs)"
    std::string text() const;
};

// A row's picture against the baseline's (--baseline).
struct BaselineJudgement {
    std::string baseline; // the baseline's picture; empty: the baseline has none for this row
    bool compared = false;
    bool sizes_differ = false;
    long changed = 0;       // pixels that differ
    std::string box;        // their bounding box, "x0,y0 to x1,y1" (inclusive)
    std::string difference; // the difference picture, relative to the report directory
    bool differs() const { return compared && changed > 0; }
    // "differs from the baseline: 1234 pixels changed in 10,20 to 300,40"
    std::string text() const;
};

// Interrupted: the run ended inside the row (a signal, the time budget, a key
// script that ran dry), so it has no result.
enum class RowStatus { Passed, Failed, Skipped, Interrupted };
char const* status_name(RowStatus status);

struct ReportRow {
    int catalogue = 0; // 0 colour, 1 mono
    int index = 0;
    std::string name;
    unsigned pass = 0;      // 0-based pass of its catalogue
    bool gated = false;     // skipped by the runner (the display cannot show it)
    bool cut_off = false;   // the run ended inside it
    int16_t rows_after = 0; // rows of its pass after it
    std::optional<int> setup_result;
    int result = 0;                            // what the row returned to the runner
    std::string log;                           // the lines it appended to the run log (line ends as "\n")
    std::string picture;                       // relative to the report directory, empty when none
    std::string picture_hash;                  // with picture hashes instead of files: frame_hash (host/picture.h)
    std::vector<CrcTriple> triples;            // the signature comparisons it made, in order
    std::optional<BaselineJudgement> baseline; // with --baseline
    double virtual_seconds = 0;
    double wall_seconds = 0;

    // The row a RowStart or RowSkipped event begins, in pass `pass` of its catalogue.
    static ReportRow begun(dos::RunEvent const& event, unsigned pass);
    // Takes what the row wrote to the run log (line ends as "\n").
    void append_log(std::string_view bytes);

    RowStatus status() const;
    // The result word the row is judged by: the set-up's when it had one to tell.
    int judged_result() const;
    std::string failure_text() const; // for CI: the code and the log lines
    // The row's own words for its failure: its first log line that reports one,
    // else the result word ("CANT_SET_HC_MODE: setting hi-colour mode 30h failed").
    std::string failure_message() const;
    // What failed: "signature mismatch", "register read-back", a result code's
    // name, or "failure in the log".
    std::string failure_kind() const;
    // "NAME: meaning", or why the runner skipped it; a row whose code says
    // NO_ERRORS but whose log reports a failure reads "FAILED: ...".
    std::string result_text() const;
    // Whether a signature the row compared differs from the stored one.
    bool signature_differs() const;
};

struct ReportSummary {
    std::string program;
    std::vector<std::pair<std::string, std::string>> board;
    std::vector<std::string> faults;
    unsigned colour_passes = 0; // completed colour passes
    unsigned passes_run = 0;    // colour and mono passes that ended
    double virtual_seconds = 0;
    double wall_seconds = 0;
    int exit_status = 0;
    bool data_log_seen = false; // the run log got lines from the rows
    // The host ended the run before the program did, and why (its line).
    bool interrupted = false;
    std::string interruption;
    unsigned rows_not_run = 0; // rows of the pass under way that never started
    std::string baseline;      // --baseline DIR, empty without
};

// How the summary tells a run the program ended itself.
inline constexpr char const* ended_text = "the program ended";

// "the program ended", or why the host ended it and how many rows did not run.
std::string ending_text(ReportSummary const& summary);

struct Report {
    ReportSummary summary;
    std::vector<ReportRow> rows;
    int count(RowStatus s) const;
    int count_differing_from_baseline() const;
};

} // namespace host
