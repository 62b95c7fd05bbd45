#include "host/report/model.h"

#include "host/report/log_findings.h"
#include "host/text.h"
#include "quelta/shell/result_codes.h"

#include <fmt/format.h>

namespace host {

std::string result_code_name(int result)
{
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
    auto word = DIAG_RESULT::from(int16_t(result));
    switch (ERROR_CODES(word.status)) {
    case NO_ERRORS: return "passed, or nothing to report";
    case TEST_FAILED: return "the test found a fault";
    case USER_ESC: return "the operator pressed Esc";
    case INVALID_TEST: return "the test does not apply";
    case CANT_SET_MODE: return fmt::format("setting standard mode {:02X}h failed", word.error_data);
    case CANT_SET_HC_MODE: return fmt::format("setting hi-colour mode {:02X}h failed", word.error_data);
    case CANT_SET_TC_MODE: return fmt::format("setting true-colour mode {:02X}h failed", word.error_data);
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
    return "?";
}

int ReportRow::judged_result() const
{
    if ((result & 0xFF) == USER_ESC || !setup_result)
        return result;
    return *setup_result;
}

RowStatus ReportRow::status() const
{
    if (gated)
        return RowStatus::Skipped;
    if (cut_off)
        return RowStatus::Interrupted;
    int code = judged_result() & 0xFF;
    if (code == INVALID_TEST)
        return RowStatus::Skipped;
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
    return result_code_name(judged_result()) + ": " + result_meaning(judged_result());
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
    if (s.rows_not_run)
        text += fmt::format("; {} row(s) of the pass did not run", s.rows_not_run);
    return text;
}

int Report::count(RowStatus s) const
{
    int n = 0;
    for (auto const& r : rows)
        n += r.status() == s;
    return n;
}

} // namespace host
