#include "host/frontends.h"

#include "host/snapshot.h"
#include "host/terminal.h"
#include "host/text_dump.h"
#include "host/trace.h"

#ifdef QUELTA_HAVE_WINDOW
#include <dlfcn.h>

#include <filesystem>
#endif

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

#ifdef QUELTA_HAVE_WINDOW
namespace {

// The window front end and SDL under it: a module beside the program, loaded
// the first time a window is asked about.
struct WindowModule {
    std::string error; // why it could not be loaded
    Frontend* (*make)(WindowSettings const*) = nullptr;
    void (*problem)(std::string*) = nullptr;
};

WindowModule const& window_module()
{
    static WindowModule const module = [] {
        WindowModule m;
        // Beside the program, else where it was built (a program copied elsewhere).
        std::error_code ec;
        auto dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
        auto path = (dir / "quelta_window.so").string();
        if (!std::filesystem::exists(path, ec))
            path = QUELTA_WINDOW_MODULE;
        // Kept loaded for the life of the process: its front end's code is in it.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            char const* why = dlerror();
            m.error = why ? why : "cannot load " + path;
            return m;
        }
        m.make = reinterpret_cast<Frontend* (*)(WindowSettings const*)>(
            dlsym(handle, "quelta_make_window_frontend"));
        m.problem = reinterpret_cast<void (*)(std::string*)>(dlsym(handle, "quelta_window_problem"));
        if (!m.make || !m.problem)
            m.error = path + " is not the window module";
        return m;
    }();
    return module;
}

} // namespace

std::unique_ptr<Frontend> make_window_frontend(WindowSettings const& settings)
{
    auto const& m = window_module();
    if (!m.error.empty())
        throw OutputError { "cannot open a window: " + m.error };
    return std::unique_ptr<Frontend>(m.make(&settings));
}

std::string window_problem()
{
    auto const& m = window_module();
    if (!m.error.empty())
        return "the window module: " + m.error;
    std::string problem;
    m.problem(&problem);
    return problem;
}
#else
std::string window_problem() { return "this build has no window (SDL2 was not found)"; }
#endif

} // namespace host
