/*
 * Keeps one child process alive and talks with it in lines over two pipes: a request goes to its
 * standard input, a "pid " line and later an "end " line come back from its standard output. After
 * start has seen the ready line, begin and wait_end have to alternate run by run, since both take
 * the next line from the same buffer. Once wait_end finds the pipe closed or an unexpected line,
 * m_lost makes later calls of begin fail.
 */
#include "campaign/served_runs.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace host::campaign {

std::unique_ptr<ServedRuns> ServedRuns::start(std::string const& program, int ms)
{
    int to[2], from[2];
    // Close-on-exec rids the server of the ends it must not keep: with its own copy of to[1] it
    // would not see its input end. The copies dup2 makes do not carry the flag.
    if (pipe2(to, O_CLOEXEC) != 0)
        return nullptr;
    if (pipe2(from, O_CLOEXEC) != 0) {
        close(to[0]);
        close(to[1]);
        return nullptr;
    }
    // Built before the fork, as allocating memory is not async-signal-safe.
    std::string path = program;
    std::string flag = run_server::flag;
    char* argv[] = { path.data(), flag.data(), nullptr };
    pid_t const campaign = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec. The server ends
        // with the campaign, also one gone before the signal was asked for.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != campaign)
            _exit(127);
        int err = open("/dev/null", O_WRONLY);
        if (dup2(to[0], 0) < 0 || dup2(from[1], 1) < 0 || err < 0 || dup2(err, 2) < 0)
            _exit(127);
        execv(argv[0], argv);
        _exit(127);
    }
    close(to[0]);
    close(from[1]);
    if (pid < 0) {
        close(to[1]);
        close(from[0]);
        return nullptr;
    }
    // From here the object owns the pipes and the process, so the early return below closes and
    // reaps them too.
    auto server = std::make_unique<ServedRuns>(pid, to[1], from[0]);
    // A build that does not serve ends at once at the unknown flag.
    std::string line;
    Wait why;
    if (!server->read_line(ms, line, why) || line + "\n" != run_server::ready)
        return nullptr;
    return server;
}

ServedRuns::ServedRuns(pid_t pid, int to, int from)
    : m_pid(pid)
    , m_to(to)
    , m_from(from)
{
}

ServedRuns::~ServedRuns()
{
    close(m_to);
    close(m_from);
    // A server that hangs on is not waited for long.
    for (int i = 0; i < 200; ++i) {
        pid_t done = waitpid(m_pid, nullptr, WNOHANG);
        if (done == m_pid || (done < 0 && errno != EINTR))
            return;
        usleep(1000);
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
}

namespace {

// Writes to a pipe whose reader may be gone: EPIPE, not the signal that
// would end the campaign.
bool write_quietly(int fd, std::string_view text)
{
    // SIGPIPE is blocked in this thread, so a failed write leaves it pending. sigtimedwait then
    // takes it with a zero timeout; otherwise it would be delivered when the old mask comes back.
    sigset_t pipe_signal, before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    bool ok = run_server::write_all(fd, text);
    if (!ok && errno == EPIPE) {
        timespec now {};
        sigtimedwait(&pipe_signal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return ok;
}

} // namespace

pid_t ServedRuns::begin(run_server::Request const& request)
{
    if (m_lost || !write_quietly(m_to, run_server::encode(request)))
        return -1;
    std::string line;
    Wait why;
    if (!read_line(10'000, line, why) || line.rfind("pid ", 0) != 0)
        return -1;
    return pid_t(std::stol(line.substr(4)));
}

ServedRuns::Wait ServedRuns::wait_end(int ms, int& status)
{
    std::string line;
    Wait why = Wait::Lost;
    // A timeout leaves m_lost false: the run goes on and can be waited for again.
    if (!read_line(ms, line, why)) {
        m_lost = why == Wait::Lost;
        return why;
    }
    if (line.rfind("end ", 0) != 0) {
        m_lost = true;
        return Wait::Lost;
    }
    status = std::stoi(line.substr(4));
    return Wait::Ended;
}

bool ServedRuns::read_line(int ms, std::string& line, Wait& why)
{
    // One deadline for the whole line, so bytes that trickle in do not prolong the wait. What
    // follows the newline stays in m_buffer for the next call.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (auto end = m_buffer.find('\n'); end != std::string::npos) {
            line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready { m_from, POLLIN, 0 };
        int n = poll(&ready, 1, int(std::max<long>(0, left.count())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) {
            why = Wait::Running;
            return false;
        }
        char chunk[256];
        ssize_t got = read(m_from, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            why = Wait::Lost;
            return false;
        }
        m_buffer.append(chunk, size_t(got));
    }
}

} // namespace host::campaign
