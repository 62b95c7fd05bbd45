/*
 * Prints a line as a row ends or is skipped and a closing line per pass. Run events and log bytes
 * both go into m_tally, which supplies the verdicts, while this class measures the times itself
 * from RowStart to RowEnd. start() supplies the machine whose clock gives virtual time; without it
 * the times read 0.
 */
#include "host/progress.h"

#include "host/report/model.h"
#include "pc/machine.h"

#include <fmt/format.h>

#include <ostream>

namespace host {

ProgressFrontend::ProgressFrontend(std::ostream& out)
    : m_out(out)
{
}

void ProgressFrontend::start(pc::Machine& machine, ox3200::Card&) { m_machine = &machine; }

void ProgressFrontend::run_event(dos::RunEvent const& e)
{
    using Kind = dos::RunEvent::Kind;
    uint64_t now = m_machine ? m_machine->clock().now() : 0;
    char const* cat = e.catalogue == 0 ? "colour" : "mono";
    // The pass's count before the tally starts the next one.
    bool pass_end = e.kind == Kind::PassEnd;
    // Must be read before m_tally.run_event(e) below, which on PassEnd moves on to the next pass
    // and would lose these counts.
    int failed = pass_end ? m_tally.failed_in_pass(e.catalogue) : 0;
    int run = pass_end ? m_tally.run_in_pass(e.catalogue) : 0;
    m_tally.run_event(e);
    switch (e.kind) {
    case Kind::RowStart:
        m_row_start_ns = now;
        m_row_wall = std::chrono::steady_clock::now();
        break;
    case Kind::RowSetupDone: break;
    case Kind::RowSkipped:
        m_out << fmt::format(
            "{:<6} {:>2}  {:<26} skipped (the display cannot show it)\n", cat, e.index, e.name ? e.name : "")
              << std::flush;
        break;
    case Kind::RowEnd: {
        // The tally has already handled this RowEnd, so its last row is the one that just
        // finished, with its result in place.
        auto const& row = m_tally.rows().back();
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_row_wall).count();
        m_out << fmt::format("{:<6} {:>2}  {:<26} {:<6}  {:<16} virtual {:8.3f} s  wall {:6.3f} s\n", cat, e.index,
            e.name ? e.name : "", status_name(row.status()), result_code_name(row.judged_result()),
            double(now - m_row_start_ns) / 1e9, wall)
              << std::flush;
        break;
    }
    case Kind::PassEnd: {
        // With 3 failures in 12 rows this reads "3 of 12 rows failed".
        std::string rows = failed ? fmt::format("{} of {} rows failed", failed, run)
                                  : fmt::format("{} rows run, none failed", run);
        if (e.catalogue == 0)
            m_out << fmt::format(
                "{} pass ended: {}, {} colour pass(es) completed\n", cat, rows, unsigned(e.passes));
        else
            m_out << fmt::format("{} pass ended: {}\n", cat, rows);
        m_out << std::flush;
        break;
    }
    case Kind::CrcCompared: break;
    }
}

void ProgressFrontend::file_write(std::string const&, long, std::string_view bytes) { m_tally.file_write(bytes); }

} // namespace host
