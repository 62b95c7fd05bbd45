// The program's run server as a campaign worker holds it: the program is
// started once with its serving flag, and every run after is a fork of it
// instead of a start from the disk.
#pragma once

#include "host/run_server.h"

#include <memory>
#include <string>
#include <sys/types.h>

namespace host::campaign {

class ServedRuns {
public:
    // nullptr when the program cannot serve (a build without the flag) or
    // cannot be started, or says nothing for `ms`.
    static std::unique_ptr<ServedRuns> start(std::string const& program, int ms);
    ServedRuns(pid_t pid, int to, int from);
    ServedRuns(ServedRuns const&) = delete;
    ServedRuns& operator=(ServedRuns const&) = delete;
    ~ServedRuns(); // the server ends with its input and is waited for

    // Starts a run; its process id, or -1 when the server is gone (or went
    // during a run).
    pid_t begin(run_server::Request const& request);

    pid_t server_pid() const { return m_pid; }

    enum class Wait { Ended, Running, Lost };
    // Waits up to `ms` for the run begun last to end; Ended sets `status`
    // (as waitpid gives it).
    Wait wait_end(int ms, int& status);

private:
    bool read_line(int ms, std::string& line, Wait& why);

    pid_t m_pid;
    int m_to;
    int m_from;
    std::string m_buffer;
    bool m_lost = false;
};

} // namespace host::campaign
