/*
 * Derives a row's status and wording from what was recorded about it: the gated and cut_off flags,
 * two result words, the signature triples and the log. judged_result picks the word that counts,
 * status combines it with the flags and the log, and the texts and counts build on those. Nothing
 * is cached, so answers follow the fields as they stand at the call, and the log is scanned again
 * whenever it is needed. row_purpose stands apart as a fixed table of row descriptions.
 */
#include "host/report/model.h"

#include "host/report/log_findings.h"
#include "host/text.h"
#include "quelta/shell/result_codes.h"

#include <fmt/format.h>

namespace host {

std::string result_code_name(int result)
{
    // The high byte carries the datum, so it is masked off before the name is chosen. A code
    // outside the list is shown by number, such as "code 200".
    int code = result & 0xFF;
    switch (ERROR_CODES(code)) {
    case NO_ERRORS: return "NO_ERRORS";
    case TEST_FAILED: return "TEST_FAILED";
    case USER_ESC: return "USER_ESC";
    case INVALID_TEST: return "INVALID_TEST";
    case CANT_SET_MODE: return "CANT_SET_MODE";
    case CANT_SET_HC_MODE: return "CANT_SET_HC_MODE";
    case CANT_SET_TC_MODE: return "CANT_SET_TC_MODE";
    case MEM_ERROR: return "MEM_ERROR";
    }
    return fmt::format("code {}", code);
}

std::string result_meaning(int result)
{
    // The word is cut to 16 bits and split into its status and its datum, which the mode and
    // memory messages below print.
    auto word = DIAG_RESULT::from(int16_t(result));
    switch (ERROR_CODES(word.status)) {
    case NO_ERRORS: return "passed, or nothing to report";
    case TEST_FAILED: return "the test found a fault";
    case USER_ESC: return "the operator pressed Esc";
    case INVALID_TEST: return "the test does not apply";
    case CANT_SET_MODE: return fmt::format("setting standard mode {:02X}h failed", word.error_data);
    case CANT_SET_HC_MODE: return fmt::format("setting hi-colour mode {:02X}h failed", word.error_data);
    case CANT_SET_TC_MODE: return fmt::format("setting true-colour mode {:02X}h failed", word.error_data);
    // The datum counts units of 64 KB, so 8 reads as 512 KB.
    case MEM_ERROR: return fmt::format("too little video memory: {} KB needed", word.error_data * 64);
    }
    return "unknown result code";
}

char const* status_name(RowStatus status)
{
    switch (status) {
    case RowStatus::Passed: return "passed";
    case RowStatus::Failed: return "failed";
    case RowStatus::Skipped: return "skipped";
    case RowStatus::Interrupted: return "interrupted";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

int judged_result(std::optional<int> setup_result, int result)
{
    // A key at the row's prompt ends the row; Esc there also ends the run,
    // which says nothing of the row itself.
    int code = result & 0xFF;
    // If the set-up returned CANT_SET_MODE and the display phase NO_ERRORS, the row is judged by
    // CANT_SET_MODE. If the set-up returned NO_ERRORS and the operator pressed Esc, the row counts
    // as NO_ERRORS. Any other code from the row itself wins over the set-up's.
    if (setup_result && (code == NO_ERRORS || code == USER_ESC))
        return *setup_result;
    return result;
}

std::string CrcTriple::text() const
{
    // A negative screen means the test has no screen number, so the test name then stands alone.
    std::string where = test + (screen >= 0 ? fmt::format(" {}", screen) : "");
    std::string out = fmt::format("{}: stored {:04X} {:04X} {:04X}, measured {:04X} {:04X} {:04X}", where,
        expected[0], expected[1], expected[2], measured[0], measured[1], measured[2]);
    std::string which;
    // Names are joined in component order, so differences in the first and last read "(Blue, Red
    // differs)".
    for (int c = 0; c < 3; ++c)
        if (differs(c))
            which += (which.empty() ? "" : ", ") + std::string(component_names[c]);
    if (!which.empty())
        out += " (" + which + " differs)";
    return out;
}

// The host:: is needed: inside the class the member's name hides the free function, which takes
// two arguments.
int ReportRow::judged_result() const { return host::judged_result(setup_result, result); }

// Looks at both sources, the announced triples and the log, since either alone is enough to show a
// mismatch.
bool ReportRow::signature_differs() const
{
    for (auto const& t : triples)
        if (t.differs(0) || t.differs(1) || t.differs(2))
            return true;
    for (auto const& f : parse_crc_findings(log))
        for (auto const& d : f.differs)
            if (d.value_or(true))
                return true;
    return false;
}

ReportRow ReportRow::begun(dos::RunEvent const& e, unsigned pass)
{
    ReportRow row;
    row.catalogue = e.catalogue;
    row.index = e.index;
    // The event's name may be null, and a std::string must not be built from a null pointer.
    row.name = e.name ? e.name : "";
    row.pass = pass;
    // Only a RowSkipped event marks the row as gated; status() then reports it as skipped whatever
    // the other fields hold.
    row.gated = e.kind == dos::RunEvent::Kind::RowSkipped;
    row.rows_after = e.rows_after;
    return row;
}

void ReportRow::append_log(std::string_view bytes)
{
    // Dropping each carriage return by itself turns "\r\n" into "\n" even when the pair is split
    // between two calls.
    for (char c : bytes)
        if (c != '\r')
            log += c;
}

RowStatus ReportRow::status() const
{
    // The two flags come before the result word because a gated or cut-off row has no result to
    // judge.
    if (gated)
        return RowStatus::Skipped;
    if (cut_off)
        return RowStatus::Interrupted;
    int code = judged_result() & 0xFF;
    // This returns before the log is looked at, so a row that does not apply stays skipped even if
    // its log has a failure line.
    if (code == INVALID_TEST)
        return RowStatus::Skipped;
    // Either sign is enough: a clean code does not outweigh a failure line in the log.
    if (code != NO_ERRORS || log_reports_failure(log))
        return RowStatus::Failed;
    return RowStatus::Passed;
}

std::string ReportRow::result_text() const
{
    if (gated)
        return "the display cannot show it";
    if (cut_off)
        return "the run ended inside the row: no result";
    // Without this case the text would read "NO_ERRORS: passed, or nothing to report" for a row
    // counted as failed.
    if ((judged_result() & 0xFF) == NO_ERRORS && status() == RowStatus::Failed)
        return "FAILED: the row's log lines report a failure (its result code is NO_ERRORS)";
    return result_code_name(judged_result()) + ": " + result_meaning(judged_result());
}

std::string ReportRow::failure_message() const
{
    // Each line is judged alone, so the first one with a failure word becomes the message. The
    // result word serves when only the code tells of the failure.
    for (auto const& line : split_lines(log, Blanks::Drop))
        if (log_reports_failure(line))
            return line;
    return result_code_name(judged_result()) + ": " + result_meaning(judged_result());
}

std::string ReportRow::failure_kind() const
{
    // The most specific cause goes first: a row with code TEST_FAILED and a register finding is a
    // "register read-back", not "TEST_FAILED". The last return is left for a clean code with a
    // failure line of neither kind.
    if (signature_differs())
        return "signature mismatch";
    if (!parse_register_findings(log).empty())
        return "register read-back";
    if ((judged_result() & 0xFF) != NO_ERRORS)
        return result_code_name(judged_result());
    return "failure in the log";
}

std::string ReportRow::failure_text() const
{
    std::string text = result_code_name(judged_result()) + ": " + result_meaning(judged_result()) + "\n";
    for (auto const& line : split_lines(log, Blanks::Drop))
        text += line + "\n";
    return text;
}

std::string ending_text(ReportSummary const& s)
{
    if (!s.interrupted)
        return ended_text;
    std::string text = "interrupted: " + s.interruption;
    // With no rows left over the count is omitted; with 3 the text ends in "; 3 row(s) of the pass
    // did not run".
    if (s.rows_not_run)
        text += fmt::format("; {} row(s) of the pass did not run", s.rows_not_run);
    return text;
}

std::string BaselineJudgement::text() const
{
    // Tested before the pixel count, because changed is also 0 when there was nothing to compare
    // with.
    if (!compared)
        return "the baseline has no picture of this row";
    if (!changed)
        return "same as the baseline";
    return fmt::format("differs from the baseline: {} pixels changed in {}{}", changed, box,
        sizes_differ ? " (the picture's size differs)" : "");
}

int Report::count_differing_from_baseline() const
{
    int n = 0;
    // The && keeps an empty baseline from being read, and its bool adds 1 or 0.
    for (auto const& r : rows)
        n += r.baseline && r.baseline->differs();
    return n;
}

int Report::count(RowStatus s) const
{
    int n = 0;
    // status() may scan the row's log, so every count for another status repeats that work over
    // all rows.
    for (auto const& r : rows)
        n += r.status() == s;
    return n;
}

} // namespace host

namespace host {

std::string row_purpose(int catalogue, int index)
{
    static constexpr char const* colour[] = {
        "writes bit patterns into every register of the chip and reads them back",
        "runs the VGA core data-path and memory tests, then shows a text screen for the eye",
    };
    static constexpr char const* mono[] = {
        "a text screen on the monochrome set-up, for the eye",
        "a text screen on the monochrome set-up, for the eye",
        "a text screen on the monochrome set-up, for the eye",
        "a text screen on the monochrome set-up, for the eye",
        "a graphics screen on the monochrome set-up, for the eye",
        "writes the monochrome video pages and shows them one after another, for the eye",
    };
    // Any catalogue other than 0 is taken as mono. The bound 6 must match the number of entries in
    // the mono table, as the 2 below must match the colour table.
    if (catalogue != 0)
        return index >= 0 && index < 6 ? mono[index] : "";
    if (index >= 0 && index < 2)
        return colour[index];
    // From here each upper bound relies on the tests before it: index 20 fails 10, 13 and 19 and
    // meets 23, so that range covers 19 to 22. Reordering the tests would change the answers.
    if (index < 10)
        return "a text-mode screen (characters, attributes, colours), for the eye";
    if (index < 13)
        return "a CGA-compatible graphics screen, for the eye";
    if (index < 19)
        return "a 16-colour graphics screen in the row's resolution, for the eye";
    if (index < 23)
        return "a 256-colour graphics screen in the row's resolution, for the eye";
    // Indexes 23 to 27 have texts of their own; larger ones match no case and go on to the range
    // tests below.
    switch (index) {
    case 23: return "writes the video pages and shows them one after another, for the eye";
    case 24: return "scrolls a text screen, for the eye";
    case 25: return "shows a text screen in two fonts at once, for the eye";
    case 26: return "pans a screen horizontally, for the eye";
    case 27: return "pans a screen vertically, for the eye";
    }
    if (index < 31)
        return "a hi-colour (15-bit) screen in the row's resolution, for the eye";
    if (index < 33)
        return "a true-colour (24-bit) screen in the row's resolution, for the eye";
    // Covers 33 to 41, the rows judged by signature and not by eye; an index above 41 falls
    // through to the empty string.
    switch (index) {
    case 33:
        return "runs the accelerator's BitBLT operations; each screen's signature is compared with the real chip's";
    case 34:
        return "moves the hardware sprite over a fixed background; each position's signature is compared with the real "
               "chip's";
    case 35:
        return "shows overlapping windows through the display list; the signature is compared with the real chip's";
    case 36:
    case 37:
    case 38:
        return "the display list with 1:2 XY expansion at the row's depth; the signature is compared with the real chip's";
    case 39:
    case 40:
    case 41:
        return "sweeps accelerator-drawn lines at the row's depth; the signature is compared with the real chip's";
    }
    return "";
}

} // namespace host
