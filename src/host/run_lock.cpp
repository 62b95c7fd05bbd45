#include "host/run_lock.h"

#include <fmt/format.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr char const* lock_name = ".quelta-run.lock";

std::string in_use(fs::path const& dir, pid_t holder)
{
    return fmt::format("the directory {} is in use by another run{}: two runs there would mix their files "
                       "(QUELTA.OUT, report, snapshots); wait for it to end or run in another directory",
        dir.string(), holder > 0 ? fmt::format(" (process {})", holder) : std::string());
}

// The process that holds the lock on `fd`, 0 when none can be told.
pid_t holder(int fd)
{
    struct flock who { };
    who.l_type = F_WRLCK;
    who.l_whence = SEEK_SET;
    return ::fcntl(fd, F_GETLK, &who) == 0 && who.l_type != F_UNLCK ? who.l_pid : 0;
}

bool same_file(int fd, fs::path const& path)
{
    struct stat open_one {
    }, named {};
    return ::fstat(fd, &open_one) == 0 && ::stat(path.c_str(), &named) == 0 && open_one.st_ino == named.st_ino
        && open_one.st_dev == named.st_dev;
}

} // namespace

RunLock::~RunLock()
{
    for (auto it = m_held.rbegin(); it != m_held.rend(); ++it) {
        ::unlink(it->file.c_str());
        ::close(it->fd);
    }
}

void RunLock::hold(fs::path const& dir)
{
    std::error_code ec;
    fs::path where = fs::weakly_canonical(fs::absolute(dir, ec), ec);
    if (ec)
        where = dir;
    for (auto const& h : m_held)
        if (h.dir == where)
            return;
    fs::path file = where / lock_name;
    // A holder that ends removes the file: a lock taken on the file it just
    // removed holds nothing, so the name is opened again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        struct flock lock { };
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd, F_SETLK, &lock) != 0) {
            int error = errno;
            pid_t pid = holder(fd);
            ::close(fd);
            if (error == EACCES || error == EAGAIN)
                throw DirectoryInUse { in_use(where, pid) };
            return; // a file system without locks: the run goes on unguarded
        }
        if (same_file(fd, file)) {
            // For people who look: the holder's process.
            // Written over, then cut to length: a file emptied by a truncation
            // is flushed to the disk when it is closed (ext4), once a run.
            std::string pid = std::to_string(::getpid()) + "\n";
            if (::pwrite(fd, pid.data(), pid.size(), 0) == ssize_t(pid.size())) {
                [[maybe_unused]] int cut = ::ftruncate(fd, off_t(pid.size()));
            }
            m_held.push_back({ where, file, fd });
            return;
        }
        ::close(fd);
    }
}

} // namespace host
