/*
 * Opens the trace file at construction, so a bad path fails before the run, and has an AccessTrace
 * write to it from start() to finish().
 */
#include "host/trace.h"

#include "host/frontends.h"
#include "ox3200/trace/access_trace.h"

namespace host {

TraceFrontend::TraceFrontend(unsigned classes, std::string file)
    : m_classes(classes)
    , m_file(std::move(file))
    , m_out(m_file, std::ios::binary | std::ios::trunc)
{
    if (!m_out)
        throw OutputError { "cannot write the trace " + m_file };
}

TraceFrontend::~TraceFrontend() = default;

void TraceFrontend::start(pc::Machine&, ox3200::Card& card)
{
    m_trace = std::make_unique<ox3200::AccessTrace>(card, m_classes, m_out);
    m_trace->attach();
}

void TraceFrontend::finish()
{
    // Null when start() never ran. Detaching comes before the final flush and its error check.
    if (m_trace)
        m_trace->detach();
    m_out.flush();
    if (!m_out)
        throw OutputError { "cannot write the trace " + m_file };
}

} // namespace host
