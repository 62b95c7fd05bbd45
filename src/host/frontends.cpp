#include "host/frontends.h"

#include "host/snapshot.h"
#include "host/terminal.h"
#include "host/text_dump.h"
#include "host/trace.h"

namespace host {

std::unique_ptr<Frontend> make_terminal_frontend() { return std::make_unique<TerminalFrontend>(); }

std::unique_ptr<Frontend> make_snapshot_frontend(std::string dir)
{
    return std::make_unique<SnapshotFrontend>(std::move(dir));
}

std::unique_ptr<Frontend> make_text_dump_frontend(std::string file)
{
    return std::make_unique<TextDumpFrontend>(std::move(file));
}

std::unique_ptr<Frontend> make_trace_frontend(unsigned classes, std::string file)
{
    return std::make_unique<TraceFrontend>(classes, std::move(file));
}

#ifndef QUELTA_HAVE_WINDOW
std::string window_problem() { return "this build has no window (SDL2 was not found)"; }
#endif

} // namespace host
