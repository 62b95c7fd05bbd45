// The directories a run writes into, held for that run alone. Two runs in
// one directory would write one QUELTA.OUT, one report, one set of snapshots
// between them; the second run is refused at once instead, told which
// process holds the directory. The hold is a lock on a file in the directory
// (.quelta-run.lock), released by the system however the holder ends, and
// removed when it ends normally.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace host {

// Another run holds the directory; `message` names it and the process.
struct DirectoryInUse {
    std::string message;
};

class RunLock {
public:
    RunLock() = default;
    RunLock(RunLock const&) = delete;
    RunLock& operator=(RunLock const&) = delete;
    ~RunLock();

    // Holds `dir` (once, however it is spelt) for this process; throws
    // DirectoryInUse. A directory that cannot take a lock file (read-only)
    // is left as it is: the run's own writes there fail and are reported.
    void hold(std::filesystem::path const& dir);

private:
    struct Held {
        std::filesystem::path dir;
        std::filesystem::path file;
        int fd;
    };
    std::vector<Held> m_held;
};

} // namespace host
