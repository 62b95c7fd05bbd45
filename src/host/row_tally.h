// The rows a run has judged so far: what each set-up and row returned and the
// log lines it wrote, judged as the report judges them. The host ends a pass
// with failed rows with its own exit status, and the progress lines and the
// last line on standard error say how many failed.
#pragma once

#include "host/report/model.h"
#include "pc/platform.h"

#include <string>
#include <string_view>
#include <vector>

namespace host {

class RowTally {
public:
    void run_event(dos::RunEvent const& event);
    void file_write(std::string_view bytes);

    // The rows run (and skipped) so far; the last may still be running.
    std::vector<ReportRow> const& rows() const { return m_rows; }
    // The rows judged failed, and the colour and mono rows failed since the last pass ended.
    int failed() const;
    int failed_in_pass(int catalogue) const;
    int run_in_pass(int catalogue) const;
    // "3 of 42 rows failed: colour 26 Chpan, colour 27 Cvpan, ..." (at most
    // `names` named), or "42 rows run, none failed".
    std::string summary(size_t names = 5) const;

private:
    std::vector<ReportRow> m_rows;
    bool m_open = false; // the last row runs
    size_t m_pass_start[2] = { 0, 0 };
    unsigned m_passes[2] = { 0, 0 };
};

} // namespace host
