#include "host/run_server.h"

#include "host/exit_status.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace host::run_server {

namespace {

bool read_exactly(int fd, char* to, size_t count)
{
    while (count) {
        ssize_t n = read(fd, to, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        to += n;
        count -= size_t(n);
    }
    return true;
}

// In the forked run: the process a plain start would have made.
[[noreturn]] void become_run(Request& r, std::function<int(int, char**)> const& run, pid_t server)
{
    // Ends with the server, as a run ends with the campaign that started it
    // (also when the server went before the signal was asked for).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != server)
        _exit(127);
    std::signal(SIGPIPE, SIG_DFL);
    if (!enter_run(r.dir.c_str(), r.out.c_str(), r.err.c_str()))
        _exit(127);
    std::vector<char*> argv;
    for (auto& a : r.args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // exit, not _exit: the program's files are closed and flushed as at the
    // end of main.
    std::exit(run(int(r.args.size()), argv.data()));
}

} // namespace

bool enter_run(char const* dir, char const* out, char const* err)
{
    if (chdir(dir) != 0)
        return false;
    int const files[] = { open("/dev/null", O_RDONLY), open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644),
        open(err, O_WRONLY | O_CREAT | O_TRUNC, 0644) };
    bool ok = true;
    for (int fd = 0; fd < 3; ++fd) {
        ok = ok && files[fd] >= 0 && dup2(files[fd], fd) == fd;
        if (files[fd] > 2)
            close(files[fd]);
    }
    return ok;
}

bool write_all(int fd, std::string_view text)
{
    while (!text.empty()) {
        ssize_t n = write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.remove_prefix(size_t(n));
    }
    return true;
}

std::string encode(Request const& r)
{
    std::string body;
    for (std::string const* f : { &r.dir, &r.out, &r.err })
        body.append(*f).push_back('\0');
    for (auto const& a : r.args)
        body.append(a).push_back('\0');
    uint32_t n = uint32_t(body.size());
    std::string message(reinterpret_cast<char const*>(&n), 4);
    return message + body;
}

std::optional<Request> decode(std::string_view message)
{
    std::vector<std::string> fields;
    while (!message.empty()) {
        size_t end = message.find('\0');
        if (end == std::string_view::npos)
            return std::nullopt;
        fields.emplace_back(message.substr(0, end));
        message.remove_prefix(end + 1);
    }
    if (fields.size() < 4)
        return std::nullopt;
    Request r { fields[0], fields[1], fields[2], {} };
    r.args.assign(fields.begin() + 3, fields.end());
    return r;
}

int serve(std::function<int(int, char**)> const& run)
{
    // Requests come down a pipe from the campaign, never from a person.
    if (isatty(0)) {
        static constexpr std::string_view refusal
            = "--serve-runs: the campaign's server reads its runs on a pipe\n";
        write_all(2, refusal);
        return exit_bad_option;
    }
    // The server goes when its campaign goes; a campaign gone mid-answer is
    // an error, not a signal.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::signal(SIGPIPE, SIG_IGN);
    if (!write_all(1, ready))
        return 1;
    for (;;) {
        uint32_t n = 0;
        if (!read_exactly(0, reinterpret_cast<char*>(&n), 4))
            return 0;
        if (n > (1u << 20))
            return 1;
        std::string message(n, '\0');
        if (!read_exactly(0, message.data(), n))
            return 1;
        auto request = decode(message);
        if (!request)
            return 1;
        pid_t const server = getpid();
        pid_t pid = fork();
        if (pid == 0)
            become_run(*request, run, server);
        if (!write_all(1, "pid " + std::to_string(pid) + "\n"))
            return 1;
        if (pid < 0)
            continue;
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        if (!write_all(1, "end " + std::to_string(status) + "\n"))
            return 1;
    }
}

} // namespace host::run_server
