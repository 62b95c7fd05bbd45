// --report DIR: a record of the run for people and for CI. index.html (one
// self-contained page: a summary, then one line per catalogue row run with its
// result, picture, log lines and CRC findings), report.json (the same data)
// and junit.xml (one test case per row run), with the pictures under
// DIR/pictures.
#pragma once

#include "host/frontend.h"

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

// The name and meaning of a row's result word (code in the low byte, its
// datum in the high byte).
std::string result_code_name(int result);
std::string result_meaning(int result);

// One component comparison a CRC-judged row reported: which screen, and for
// each of blue, green and red whether it differed (nullopt: the log names a
// failing screen but not which component).
struct CrcFinding {
    std::string test;        // the test name the line carries
    int screen = -1;         // the screen index, -1 for a single-screen test
    int loop = 0;
    std::string description; // the failing screen's own text, when logged
    std::optional<bool> differs[3]; // blue, green, red
};
// The CRC findings in a row's log lines, in order: each failure, and each
// pass line (every component matched).
std::vector<CrcFinding> parse_crc_findings(std::string_view log);

// A register the register test logged as failing: what it wrote and read back.
struct RegisterFinding {
    std::string name;
    uint32_t wrote = 0;
    uint32_t read = 0;
};
std::vector<RegisterFinding> parse_register_findings(std::string_view log);

// Whether a row's log lines report a failure.
bool log_reports_failure(std::string_view log);

// A signature comparison the program announced: the stored and the measured
// triple (blue, green, red) of one screen.
struct CrcTriple {
    std::string test;
    int screen = -1;         // -1: a test with one capture at a time
    std::string description;
    uint16_t expected[3] = { 0, 0, 0 };
    uint16_t measured[3] = { 0, 0, 0 };
    bool differs(int c) const { return expected[c] != measured[c]; }
};

enum class RowStatus { Passed, Failed, Skipped };
char const* status_name(RowStatus status);

struct ReportRow {
    int catalogue = 0;        // 0 colour, 1 mono
    int index = 0;
    std::string name;
    unsigned pass = 0;        // 0-based pass of its catalogue
    bool gated = false;       // skipped by the runner (the display cannot show it)
    std::optional<int> setup_result;
    int result = 0;           // what the row returned to the runner
    std::string log;          // the lines it appended to the run log (line ends as "\n")
    std::string picture;      // relative to the report directory, empty when none
    std::vector<CrcTriple> triples; // the signature comparisons it made, in order
    double virtual_seconds = 0;
    double wall_seconds = 0;

    RowStatus status() const;
    // The result word the row is judged by: the set-up's when it had one to tell.
    int judged_result() const;
    std::string failure_text() const; // for CI: the code and the log lines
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
};

struct Report {
    ReportSummary summary;
    std::vector<ReportRow> rows;
    int count(RowStatus s) const;
};

void write_report_html(std::ostream& out, Report const& report);
void write_report_json(std::ostream& out, Report const& report);
void write_report_junit(std::ostream& out, Report const& report);
// The three files into `dir`; throws OutputError.
void write_report_files(std::string const& dir, Report const& report);

// Text escapes for the three formats.
std::string html_escape(std::string_view s);
std::string json_escape(std::string_view s);
std::string xml_escape(std::string_view s);

class ReportFrontend final : public Frontend {
public:
    ReportFrontend(std::string dir, std::string program);
    void start(pc::Machine& machine, ox3200::Card& card) override;
    void key_wait() override;
    void run_event(dos::RunEvent const& event) override;
    void file_write(std::string const& name, long offset, std::string_view bytes) override;
    void exit_status(int status) override { m_report.summary.exit_status = status; }
    void finish() override;
    Report const& report() const { return m_report; }

private:
    void take_picture();

    std::string m_dir;
    pc::Machine* m_machine = nullptr;
    ox3200::Card* m_card = nullptr;
    Report m_report;
    std::optional<size_t> m_open;  // the row being run
    bool m_picture_pending = false;
    unsigned m_passes[2] = { 0, 0 };
    uint64_t m_row_start_ns = 0;
    std::chrono::steady_clock::time_point m_row_wall {};
    std::chrono::steady_clock::time_point m_start_wall {};
};

} // namespace host
