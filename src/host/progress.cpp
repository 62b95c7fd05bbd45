#include "host/progress.h"

#include "host/report/model.h"
#include "pc/machine.h"

#include <cstdio>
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
    char line[256];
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
        std::snprintf(line, sizeof line, "%-6s %2d  %-26s skipped (the display cannot show it)\n", cat, e.index,
            e.name ? e.name : "");
        m_out << line << std::flush;
        break;
    case Kind::RowEnd: {
        // The set-up's own code tells more than the runner's return, except for Esc.
        int result = (m_have_setup && (e.result & 0xFF) != 2) ? m_setup_result : e.result;
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_row_wall).count();
        std::snprintf(line, sizeof line, "%-6s %2d  %-26s %-16s virtual %8.3f s  wall %6.3f s\n", cat, e.index,
            e.name ? e.name : "", result_code_name(result).c_str(), double(now - m_row_start_ns) / 1e9, wall);
        m_out << line << std::flush;
        break;
    }
    case Kind::PassEnd:
        std::snprintf(line, sizeof line, "%s pass ended (%s), %u colour pass(es) completed\n", cat,
            result_code_name(e.result).c_str(), unsigned(e.passes));
        if (e.catalogue == 0)
            m_out << line << std::flush;
        else
            m_out << cat << " pass ended (" << result_code_name(e.result) << ")\n" << std::flush;
        break;
    case Kind::CrcCompared:
        break;
    }
}

} // namespace host
