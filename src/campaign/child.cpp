#include "campaign/child.h"

#include "campaign/served_runs.h"

#include "host/files.h"
#include "host/signals.h"
#include "pc/machine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace host::campaign {

namespace fs = std::filesystem;

namespace {

// Every run starts from the same clock so that healthy and faulty logs agree
// line for line, and a run that hangs is stopped after a bounded virtual time.
constexpr char const* fixed_clock = "clock=1996-07-09T13:58:10";
constexpr char const* log_name = "QUELTA.OUT";

std::vector<std::string> arguments(
    Options const& options, std::vector<std::string> const& faults, fs::path const& dir)
{
    std::string board = std::string(fixed_clock) + ",max_time=" + options.virtual_budget;
    std::vector<std::string> args { options.program, "--display", "none", "--quiet", "--board", board };
    for (auto const& b : options.board)
        args.insert(args.end(), { "--board", b });
    for (auto const& f : faults)
        args.insert(args.end(), { "--fault", f });
    args.insert(args.end(), { "--keys", key_script(options.rows) });
    // The whole pass: the data-path and memory tests report on the screen
    // only (the text dump); the rows' results, log lines and pictures come
    // from the run report.
    if (options.rows == Rows::All)
        args.insert(args.end(),
            { "--text-dump", (dir / "screens.txt").string(), "--report", (dir / "report").string(),
                "--report-picture-hashes" });
    return args;
}

// Starts the program in `dir`, its output into files there; -1 when it cannot.
pid_t start(std::vector<std::string>& args, fs::path const& dir)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string dir_text = dir.string();
    std::string out_path = (dir / "stdout.txt").string();
    std::string err_path = (dir / "stderr.txt").string();
    pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (!run_server::enter_run(dir_text.c_str(), out_path.c_str(), err_path.c_str()))
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for the run; past the bound it is killed and counts as hung. A
// served run's end is the server's answer; a child's, its pidfd, which
// becomes readable the moment the child ends, so the wait costs no polling
// steps (a kernel without pidfds gets short sleeps instead).
void wait_bounded(pid_t pid, ServedRuns* server, double timeout_seconds, RunOutcome& outcome)
{
    auto started = std::chrono::steady_clock::now();
    int pidfd = server ? -1 : int(syscall(SYS_pidfd_open, pid, 0));
    int status = 0;
    int wait_ms = 0;
    for (;;) {
        if (server) {
            auto w = server->wait_end(wait_ms, status);
            if (w == ServedRuns::Wait::Ended)
                break;
            if (w == ServedRuns::Wait::Lost) {
                // The server went with the run (killed from outside): no status.
                kill(pid, SIGKILL);
                status = SIGKILL;
                break;
            }
        } else {
            pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid || (done < 0 && errno != EINTR))
                break;
        }
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!outcome.timed_out && elapsed > timeout_seconds) {
            outcome.timed_out = true;
            kill(pid, SIGKILL);
        }
        // The campaign is stopped: so is the run, its result of no use.
        if (!outcome.stopped && caught_signal()) {
            outcome.stopped = true;
            kill(pid, SIGKILL);
        }
        double left = outcome.timed_out || outcome.stopped ? 1.0 : timeout_seconds - elapsed;
        // A signal may reach another thread: look at it again at least every 100 ms.
        wait_ms = std::min(int(std::ceil(left * 1000.0)) + 1, 100);
        if (server)
            continue;
        if (pidfd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        // The run's end wakes the poll at once.
        pollfd ready { pidfd, POLLIN, 0 };
        poll(&ready, 1, wait_ms);
    }
    if (pidfd >= 0)
        close(pidfd);
    outcome.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Ctrl-C reaches the run too, which may end before the campaign looks.
    outcome.stopped = outcome.stopped || caught_signal() != 0;
}

// Each worker's own server, started at its first run; none with the host's
// shortcuts off (every run then starts from the disk, as the check of the
// shortcuts wants), or when the program does not serve.
thread_local std::unique_ptr<ServedRuns> t_server;
thread_local bool t_server_tried = false;

ServedRuns* served(Options const& options)
{
    if (!options.served)
        return nullptr;
    if (!t_server_tried) {
        t_server_tried = true;
        if (!pc::shortcuts_off_by_environment())
            t_server = ServedRuns::start(options.program, int(std::min(10.0, options.timeout_seconds) * 1000));
    }
    return t_server.get();
}

ServedRuns* drop_server()
{
    t_server.reset();
    return nullptr;
}

} // namespace

std::string key_script(Rows rows)
{
    // Space: answers the start-up question a chip the program does not
    // recognise asks, and does nothing at the menu. F10: automatic stepping
    // (which turns the data log on); C: the colour pass. The register test does
    // not poll the keyboard, so an Esc typed just after the pass starts waits in
    // the buffer and ends the pass when row 0 is shown.
    if (rows == Rows::Regtest)
        return "Space F10 C wait=1ms Esc X";
    // The Spaces after C answer the prompts of the data-path and memory tests
    // of screen 0 (which wait even in automatic mode); at the menu they do nothing.
    return "Space F10 C Space Space Space X";
}

RunOutcome run_once(Options const& options, std::vector<std::string> const& faults)
{
    RunOutcome outcome;
    std::string pattern = (fs::temp_directory_path() / "quelta-campaign-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        outcome.exit_status = -1;
        outcome.errors = std::string("cannot make a run directory: ") + std::strerror(errno);
        return outcome;
    }
    fs::path dir(pattern);
    if (caught_signal()) {
        outcome.stopped = true;
        fs::remove(dir);
        return outcome;
    }
    auto args = arguments(options, faults, dir);
    ServedRuns* server = served(options);
    pid_t pid = -1;
    if (server) {
        pid = server->begin({ dir.string(), (dir / "stdout.txt").string(), (dir / "stderr.txt").string(), args });
        if (pid < 0)
            server = drop_server();
    }
    if (!server)
        pid = start(args, dir);
    if (pid < 0) {
        outcome.exit_status = -1;
        outcome.errors = std::string("cannot start the program: ") + std::strerror(errno);
    } else {
        wait_bounded(pid, server, options.timeout_seconds, outcome);
        outcome.log = read_file(dir / log_name).value_or("");
        outcome.errors = read_file(dir / "stderr.txt").value_or("");
        if (options.rows == Rows::All) {
            outcome.screens = read_file(dir / "screens.txt").value_or("");
            outcome.report = read_file(dir / "report" / "report.json").value_or("");
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return outcome;
}

} // namespace host::campaign
