#include "host/progress.h"

#include "host/report/model.h"
#include "pc/machine.h"

#include "quelta/shell/result_codes.h"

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
    switch (e.kind) {
    case Kind::RowStart:
        m_row_start_ns = now;
        m_row_wall = std::chrono::steady_clock::now();
        m_have_setup = false;
        break;
    case Kind::RowSetupDone:
        m_setup_result = e.result;
        m_have_setup = true;
        break;
    case Kind::RowSkipped:
        m_out << fmt::format(
            "{:<6} {:>2}  {:<26} skipped (the display cannot show it)\n", cat, e.index, e.name ? e.name : "")
              << std::flush;
        break;
    case Kind::RowEnd: {
        // The set-up's own code tells more than the runner's return, except for Esc.
        int result = (m_have_setup && (e.result & 0xFF) != USER_ESC) ? m_setup_result : e.result;
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_row_wall).count();
        m_out << fmt::format("{:<6} {:>2}  {:<26} {:<16} virtual {:8.3f} s  wall {:6.3f} s\n", cat, e.index,
            e.name ? e.name : "", result_code_name(result), double(now - m_row_start_ns) / 1e9, wall)
              << std::flush;
        break;
    }
    case Kind::PassEnd:
        if (e.catalogue == 0)
            m_out << fmt::format("{} pass ended ({}), {} colour pass(es) completed\n", cat,
                result_code_name(e.result), unsigned(e.passes));
        else
            m_out << fmt::format("{} pass ended ({})\n", cat, result_code_name(e.result));
        m_out << std::flush;
        break;
    case Kind::CrcCompared: break;
    }
}

} // namespace host
