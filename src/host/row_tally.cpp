/*
 * Builds one list of rows from the run's events and gets each count by walking that list again. A
 * start or skip event appends a row, and later results and log bytes go to the last row while it
 * is open, so events must arrive in run order.
 */
#include "host/row_tally.h"

#include "host/text.h"

#include <fmt/format.h>

namespace host {

void RowTally::run_event(dos::RunEvent const& e)
{
    using Kind = dos::RunEvent::Kind;
    switch (e.kind) {
    case Kind::RowStart:
    case Kind::RowSkipped:
        m_rows.push_back(ReportRow::begun(e, m_passes[e.catalogue & 1]));
        // A gated row is never opened, so results and log bytes that follow it are dropped.
        m_open = !m_rows.back().gated;
        break;
    case Kind::RowSetupDone:
        if (m_open)
            m_rows.back().setup_result = e.result;
        break;
    case Kind::RowEnd:
        if (m_open)
            m_rows.back().result = e.result;
        m_open = false;
        break;
    case Kind::PassEnd:
        m_passes[e.catalogue & 1] += 1;
        // Both catalogues share the list, so this is only a lower bound and the counts still
        // compare the catalogue. Per-pass counts must be read before this event: afterwards they
        // are 0 until another row of the catalogue is added.
        m_pass_start[e.catalogue & 1] = m_rows.size();
        break;
    case Kind::CrcCompared: break;
    }
}

void RowTally::file_write(std::string_view bytes)
{
    if (m_open)
        m_rows.back().append_log(bytes);
}

int RowTally::failed() const
{
    int n = 0;
    for (auto const& r : m_rows)
        n += r.status() == RowStatus::Failed;
    return n;
}

int RowTally::failed_in_pass(int catalogue) const
{
    int n = 0;
    for (size_t i = m_pass_start[catalogue & 1]; i < m_rows.size(); ++i)
        n += m_rows[i].catalogue == catalogue && m_rows[i].status() == RowStatus::Failed;
    return n;
}

int RowTally::run_in_pass(int catalogue) const
{
    int n = 0;
    for (size_t i = m_pass_start[catalogue & 1]; i < m_rows.size(); ++i)
        n += m_rows[i].catalogue == catalogue && !m_rows[i].gated;
    return n;
}

std::string RowTally::summary(size_t names) const
{
    size_t run = 0;
    std::vector<std::string> failed;
    for (auto const& r : m_rows) {
        run += !r.gated;
        // Passes count from 0: the first gets no suffix, pass 1 reads "(pass 2)".
        if (r.status() == RowStatus::Failed)
            failed.push_back(fmt::format("{} {} {}{}", r.catalogue == 0 ? "colour" : "mono", r.index,
                printable(r.name), r.pass ? fmt::format(" (pass {})", r.pass + 1) : ""));
    }
    if (failed.empty())
        return fmt::format("{} rows run, none failed", run);
    std::string out = fmt::format("{} of {} rows failed: ", failed.size(), run);
    for (size_t i = 0; i < failed.size() && i < names; ++i)
        out += (i ? ", " : "") + failed[i];
    if (failed.size() > names)
        out += ", ...";
    return out;
}

} // namespace host
