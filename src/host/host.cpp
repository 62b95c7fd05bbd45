#include "host/host.h"

#include "host/frontends.h"
#include "host/key_script.h"
#include "host/png_queue.h"
#include "host/text.h"
#include "host/files.h"
#include "host/options.h"
#include "host/progress.h"
#include "host/row_tally.h"
#include "host/report/frontend.h"
#include "host/run_lock.h"
#include "host/run_server.h"
#include "host/signals.h"
#include "ox3200/card.h"
#include "ox3200/faults/faults.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace host {

namespace {

constexpr pc::Nanos signal_check_interval = 10'000'000; // 10 ms of virtual time

#ifdef QUELTA_HAVE_WINDOW
constexpr bool have_window = true;
#else
constexpr bool have_window = false;
#endif

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// A directory that can be made and written into, or the error `message`.
void check_directory(std::string const& dir, std::string const& message)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    auto probe = std::filesystem::path(dir) / ".write-test";
    std::ofstream out(probe);
    if (ec || !out)
        throw OutputError { message };
    out.close();
    std::filesystem::remove(probe, ec);
}

// Outputs are checked before the run so that a bad path fails at once.
void check_outputs(HostOptions const& options)
{
    if (!options.snapshot_dir.empty())
        check_directory(options.snapshot_dir, "cannot write snapshots into " + options.snapshot_dir);
    if (!options.text_dump_file.empty()) {
        std::ofstream out(options.text_dump_file, std::ios::app);
        if (!out)
            throw OutputError { "cannot write the text dump " + options.text_dump_file };
    }
    if (!options.report_dir.empty())
        check_directory(options.report_dir, "cannot write the report into " + options.report_dir);
}

// The directories of the outputs, for this run alone (made by check_outputs).
void hold_directories(HostOptions const& options, RunLock& lock)
{
    for (auto const& dir : { options.report_dir, options.snapshot_dir })
        if (!dir.empty())
            lock.hold(dir);
    if (!options.text_dump_file.empty())
        lock.hold(std::filesystem::absolute(options.text_dump_file).parent_path());
}

// A desktop is there when its variable is set and SDL can open a window on it.
bool desktop_variable()
{
    char const* x = std::getenv("DISPLAY");
    char const* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

bool desktop_present() { return desktop_variable() && window_problem().empty(); }

std::vector<std::unique_ptr<Frontend>> make_frontends(HostOptions const& options, std::string const& tool)
{
    std::vector<std::unique_ptr<Frontend>> frontends;
    // The recording front ends first: an interactive one blocks in its key
    // wait until the operator types, and the screen is recorded before that.
    if (!options.report_dir.empty()) {
        auto report = std::make_unique<ReportFrontend>(options.report_dir, tool, options.report_picture_hashes);
        report->set_baseline(options.baseline_dir);
        frontends.push_back(std::move(report));
    }
    if (!options.snapshot_dir.empty())
        frontends.push_back(make_snapshot_frontend(options.snapshot_dir));
    if (!options.text_dump_file.empty())
        frontends.push_back(make_text_dump_frontend(options.text_dump_file));
    if (options.trace_classes != 0)
        frontends.push_back(make_trace_frontend(options.trace_classes, options.trace_file));
    switch (options.display) {
    case Display::Auto:
    case Display::None:
        if (!options.quiet)
            frontends.push_back(std::make_unique<ProgressFrontend>(std::cerr));
        break;
    case Display::Terminal: frontends.push_back(make_terminal_frontend()); break;
    case Display::Window:
#ifdef QUELTA_HAVE_WINDOW
        frontends.push_back(make_window_frontend(WindowSettings { options.window_scale, options.aspect_4_3,
            options.snapshot_dir.empty() ? std::string(".") : options.snapshot_dir }));
#endif
        break;
    }
    std::erase(frontends, nullptr);
    return frontends;
}

struct ActiveMachine {
    explicit ActiveMachine(pc::Machine& m) { pc::set_active_machine(&m); }
    ~ActiveMachine() { pc::set_active_machine(nullptr); }
};

// The options as far as they decide whether the run can start at all: the
// exit status when it cannot.
std::optional<int> check_options(HostOptions& options, std::string const& tool, char const* version)
{
    if (options.help) {
        std::cout << help_text(tool);
        if (auto failure = standard_output_failure(); !failure.empty()) {
            std::cerr << tool << ": " << failure << "\n";
            return exit_unwritable_output;
        }
        return exit_ok;
    }
    if (options.version) {
        std::cout << tool << ": " << version << "\n";
        return exit_ok;
    }
    if (!options.baseline_dir.empty()) {
        std::error_code ec;
        if (options.report_dir.empty()) {
            std::cerr << tool << ": --baseline needs --report DIR: the judgement is written into the report\n";
            return exit_bad_option;
        }
        if (!std::filesystem::is_directory(options.baseline_dir, ec)) {
            std::cerr << tool << ": --baseline " << printable(options.baseline_dir)
                      << ": not a directory (an earlier run's --report or --snapshots directory)\n";
            return exit_bad_option;
        }
        if (std::filesystem::equivalent(options.baseline_dir, options.report_dir, ec)) {
            std::cerr << tool << ": --baseline is the --report directory, whose pictures the run replaces\n";
            return exit_bad_option;
        }
    }
    options.display = resolve_display(options.display,
        have_window && options.display == Display::Auto && desktop_present(),
        isatty(STDIN_FILENO) && isatty(STDOUT_FILENO));
    if (options.display == Display::Window && !have_window) {
        std::cerr << tool << ": --display window: this build has no window (SDL2 was not found)\n";
        return exit_bad_option;
    }
    if (options.display == Display::Window) {
        std::string problem = desktop_variable() ? window_problem() : "DISPLAY is not set";
        if (!problem.empty()) {
            std::cerr << tool << ": --display window: no display for a window (" << problem << ")\n";
            return exit_bad_option;
        }
    }
    return std::nullopt;
}

// One run of the program on a board built from the options, its front ends
// told what happens.
class Run {
public:
    Run(HostOptions& options, std::string tool, std::vector<std::unique_ptr<Frontend>> frontends)
        : m_options(options)
        , m_tool(std::move(tool))
        , m_frontends(std::move(frontends))
    {
    }
    ~Run()
    {
        if (m_machine) {
            m_machine->on_key_wait = nullptr;
            m_machine->on_key_poll = nullptr;
            m_machine->dos().on_file_write = nullptr;
        }
        dos::set_run_event_handler(nullptr, nullptr);
        m_frontends.clear();
        m_card.reset(); // before the machine it is attached to
    }

    // Powers the board on; throws pc::HostStop, or std::exception for a
    // setting or fault the board refuses.
    void build_board()
    {
        if (auto refused = refused_fault(m_options.card))
            throw std::invalid_argument(
                "--fault " + m_options.card.faults[refused->index] + ": the board refused it: " + refused->reason);
        m_machine = std::make_unique<pc::Machine>(m_options.machine);
        // The script's clock starts with the machine's: a leading wait= counts from power-on.
        m_machine->keyboard().set_script(std::move(m_options.keys));
        m_card = std::make_unique<ox3200::Card>(m_options.card);
        m_card->attach(*m_machine);
        connect();
    }

    int execute(int (*program_main)(int, char**), char const* program_name);

private:
    void connect()
    {
        m_machine->on_key_wait = [this] {
            for (auto& f : m_frontends)
                f->key_wait();
        };
        m_machine->on_key_poll = [this] {
            for (auto& f : m_frontends)
                f->key_poll();
        };
        m_machine->dos().on_file_write = [this](std::string const& name, long offset, std::string_view bytes) {
            m_tally.file_write(bytes);
            for (auto& f : m_frontends)
                f->file_write(name, offset, bytes);
        };
        dos::set_run_event_handler(
            [](dos::RunEvent const& e, void* context) {
                static_cast<Run*>(context)->m_tally.run_event(e);
                for (auto& f : static_cast<Run*>(context)->m_frontends)
                    f->run_event(e);
            },
            this);
        watch_for_signals();
    }

    // A caught signal stops the run at the next look, on the virtual clock
    // (often enough that a stop takes no noticeable wall time).
    void watch_for_signals()
    {
        auto& clock = m_machine->clock();
        clock.schedule(clock.now() + signal_check_interval, [this] {
            stop_if_signalled();
            watch_for_signals();
        });
    }

    // Files the program wrote that did not reach the disk: the program does
    // not check its file calls, so the host says so, once, at the end.
    void report_file_errors()
    {
        m_machine->dos().close_all();
        auto const& errors = m_machine->dos().file_errors();
        if (errors.empty())
            return;
        std::error_code ec;
        auto dir = std::filesystem::current_path(ec).string();
        for (auto const& e : errors)
            std::cerr << m_tool << ": " << e.name << " could not be written in " << dir << ": " << e.reason
                      << " (what the program wrote to it is lost)\n";
        if (!m_stopped)
            m_status = exit_unwritable_output;
    }

    // Every front end finishes, whichever of them fails; the first failure
    // is told after.
    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        report_file_errors();
        // The program's own status says nothing of its rows; CI gates on this one.
        bool tell_rows = !m_stopped && !m_tally.rows().empty();
        if (tell_rows && m_status == exit_ok && m_tally.failed() > 0)
            m_status = exit_rows_failed;
        for (auto& f : m_frontends)
            f->exit_status(m_status);
        std::optional<OutputError> failed;
        for (auto& f : m_frontends) {
            try {
                f->finish();
            } catch (OutputError const& e) {
                failed = failed.value_or(e);
            }
        }
        // The pictures are complete on disk before the run's status is known.
        if (auto error = wait_pngs(); !error.empty())
            failed = failed.value_or(OutputError { error });
        if (failed)
            throw *failed;
        if (tell_rows && !m_options.quiet)
            std::cerr << m_tool << ": " << m_tally.summary() << " (exit status " << m_status << ")\n";
    }

    // The host ends the run before the program did, with `status`.
    void stop(int status, std::string const& why)
    {
        wait_pngs(); // the pictures queued before are still written whole
        std::cerr << m_tool << ": " << printable(why) << "\n";
        m_status = status;
        m_stopped = status != 0; // a closed window ends the run as the program would
        for (auto& f : m_frontends)
            f->interrupted(why);
    }

    HostOptions& m_options;
    std::string m_tool;
    std::vector<std::unique_ptr<Frontend>> m_frontends;
    std::unique_ptr<pc::Machine> m_machine;
    std::unique_ptr<ox3200::Card> m_card;
    RowTally m_tally;
    int m_status = 0;
    bool m_stopped = false; // the host ended the run with its own exit code
    bool m_finished = false;
};

int Run::execute(int (*program_main)(int, char**), char const* program_name)
{
    // The program's arguments as DOS hands them over: argv[0] is the program.
    std::vector<std::string> args { program_name };
    args.insert(args.end(), m_options.program_args.begin(), m_options.program_args.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ActiveMachine active(*m_machine);
    try {
        for (auto& f : m_frontends)
            f->start(*m_machine, *m_card);
        stop_if_signalled();
        try {
            m_status = program_main(int(args.size()), argv.data());
        } catch (pc::ProgramExit const& e) {
            m_status = e.status;
        }
    } catch (pc::HostStop const& e) {
        stop(e.exit_code, e.message);
    } catch (OutputError const& e) {
        stop(exit_unwritable_output, e.message);
    } catch (std::exception const& e) {
        stop(exit_internal, std::string("internal error: ") + e.what());
    }
    // However the run ended, its outputs are written.
    try {
        finish();
    } catch (OutputError const& e) {
        std::cerr << m_tool << ": " << e.message << "\n";
        if (!m_stopped)
            m_status = exit_unwritable_output;
    } catch (pc::HostStop const&) {
        // Already stopping.
    }
    return m_status;
}

} // namespace

int run(int argc, char** argv, int (*program_main)(int, char**), char const* program_name, char const* version)
{
    // A picture is a megabyte or more and lives for a moment: the heap keeps
    // what pictures free for the next instead of handing it back to the
    // kernel and faulting it in again page by page.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    // The campaign's server: before anything else, so that each run starts
    // from what a fresh process has.
    if (argc == 2 && std::string_view(argv[1]) == run_server::flag)
        return run_server::serve([&](int run_argc, char** run_argv) {
            return run_with_frontends(run_argc, run_argv, program_main, program_name, {}, version);
        });
    return run_with_frontends(argc, argv, program_main, program_name, {}, version);
}

int run_with_frontends(int argc, char** argv, int (*program_main)(int, char**), char const* program_name,
    std::vector<std::unique_ptr<Frontend>> extra, char const* version)
{
    // The build's own name (quelta or quelta_np), as the user typed it.
    std::string tool = argc > 0 && argv[0] && *argv[0] ? std::filesystem::path(argv[0]).filename().string()
                                                       : lower(program_name);
    catch_stop_signals();
    HostOptions options;
    try {
        options = parse_host_options(argc, argv);
    } catch (OptionError const& e) {
        std::cerr << tool << ": " << printable(e.message) << "\n";
        return exit_bad_option;
    }
    if (auto status = check_options(options, tool, version))
        return *status;
    std::vector<std::unique_ptr<Frontend>> frontends;
    RunLock lock;
    try {
        // The current directory first: a run refused there makes nothing.
        lock.hold(".");
        check_outputs(options);
        hold_directories(options, lock);
        frontends = make_frontends(options, tool);
        for (auto& f : extra)
            frontends.push_back(std::move(f));
    } catch (OutputError const& e) {
        std::cerr << tool << ": " << e.message << "\n";
        return exit_unwritable_output;
    } catch (DirectoryInUse const& e) {
        std::cerr << tool << ": " << printable(e.message) << "\n";
        return exit_directory_in_use;
    }
    Run run(options, tool, std::move(frontends));
    try {
        run.build_board();
    } catch (pc::HostStop const& e) {
        // The power-on self test of the card's BIOS runs on the virtual clock too.
        std::cerr << tool << ": " << e.message << "\n";
        return e.exit_code;
    } catch (std::exception const& e) {
        // A board setting or fault the board rejects.
        std::cerr << tool << ": " << printable(e.what()) << "\n";
        return exit_bad_option;
    }
    return run.execute(program_main, program_name);
}

} // namespace host
