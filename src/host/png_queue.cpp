#include "host/png_queue.h"

#include "host/frontends.h"
#include "host/png_writer.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace host {

namespace {

using SharedFrame = std::shared_ptr<ox3200::Frame const>;

// One queued picture, as the worker that takes it and the worker that takes
// the next one see it.
struct Job {
    std::string path;
    SharedFrame frame;
    std::string what;
    uint64_t seq = 0;     // its place in the queue
    bool done = false;    // its worker is through with it
    bool written = false; // the file is whole on disk
};

bool same_picture(SharedFrame const& a, SharedFrame const& b) { return a == b || *a == *b; }

// `to` made the same file as `from`: linked beside and renamed, as write_png
// does, so that a watcher sees whole files only.
bool link_picture(std::string const& from, std::string const& to)
{
    std::string part = to + ".part";
    std::error_code ec;
    std::filesystem::remove(part, ec);
    if (link(from.c_str(), part.c_str()) != 0
        && !std::filesystem::copy_file(from, part, std::filesystem::copy_options::overwrite_existing, ec))
        return false;
    if (std::rename(part.c_str(), to.c_str()) != 0) {
        std::filesystem::remove(part, ec);
        return false;
    }
    return true;
}

// One worker per processor the run may use beside its own, up to three: the
// deflate of a pass's pictures costs about as much as the pass itself.
int default_workers()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(cpus - 1, 1, 3);
}

class PngQueue {
public:
    ~PngQueue() { stop(); }

    void push(std::string path, SharedFrame frame, std::string what)
    {
        std::unique_lock lock(m_mutex);
        if (!m_error.empty())
            throw OutputError { std::exchange(m_error, {}) };
        if (m_workers.empty())
            for (int i = 0; i < m_worker_count; ++i)
                m_workers.emplace_back([this] { work(); });
        m_changed.wait(lock, [this] { return m_jobs.size() < max_behind; });
        m_jobs.push_back(
            std::make_shared<Job>(Job { std::move(path), std::move(frame), std::move(what), m_next_seq++ }));
        m_changed.notify_all();
    }

    std::string wait()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_jobs.empty() && m_busy == 0; });
        return std::exchange(m_error, {});
    }

    void set_workers(int n)
    {
        wait();
        stop();
        m_worker_count = n > 0 ? n : default_workers();
    }

private:
    // Frames are large: a few in hand are enough to keep the workers busy.
    static constexpr size_t max_behind = 4;

    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_changed.notify_all();
        for (auto& w : m_workers)
            w.join();
        m_workers.clear();
        m_closing = false;
    }

    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_closing || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            auto job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // Jobs are taken in order: the one taken last is the one queued
            // just before this.
            auto before = std::exchange(m_taken_last, job);
            ++m_busy;
            m_changed.notify_all();
            lock.unlock();
            std::string error = write(*job, before.get());
            lock.lock();
            job->done = true;
            --m_busy;
            if (!error.empty() && (m_error.empty() || job->seq < m_error_seq)) {
                m_error = "cannot write " + job->what + " " + job->path + ": " + error;
                m_error_seq = job->seq;
            }
            m_changed.notify_all();
        }
    }

    // A picture equal to the one queued just before it is that file again,
    // once the file is whole.
    std::string write(Job& job, Job const* before)
    {
        if (before && same_picture(job.frame, before->frame)) {
            bool written;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [before] { return before->done; });
                written = before->written;
            }
            if (written && (job.path == before->path || link_picture(before->path, job.path))) {
                job.written = true;
                return {};
            }
        }
        std::string error;
        job.written = write_png(job.path, *job.frame, error);
        return error;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<Job>> m_jobs;
    std::shared_ptr<Job> m_taken_last;
    uint64_t m_next_seq = 0;
    std::string m_error;
    uint64_t m_error_seq = 0;
    int m_busy = 0;
    bool m_closing = false;
    int m_worker_count = default_workers();
    std::vector<std::thread> m_workers;
};

PngQueue& png_queue()
{
    static PngQueue queue;
    return queue;
}

} // namespace

void queue_png(std::string path, std::shared_ptr<ox3200::Frame const> frame, std::string what)
{
    png_queue().push(std::move(path), std::move(frame), std::move(what));
}

void queue_png(std::string path, ox3200::Frame frame, std::string what)
{
    queue_png(std::move(path), std::make_shared<ox3200::Frame const>(std::move(frame)), std::move(what));
}

std::string wait_pngs() { return png_queue().wait(); }

void set_png_workers(int n) { png_queue().set_workers(n); }

} // namespace host
