#include "host/png_queue.h"

#include "host/frontends.h"
#include "host/png_writer.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include <unistd.h>

namespace host {

namespace {

using SharedFrame = std::shared_ptr<ox3200::Frame const>;

struct Job {
    std::string path;
    SharedFrame frame;
    std::string what;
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

class PngQueue {
public:
    ~PngQueue()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_changed.notify_all();
        if (m_worker.joinable())
            m_worker.join();
    }

    void push(Job job)
    {
        std::unique_lock lock(m_mutex);
        if (!m_error.empty())
            throw OutputError { std::exchange(m_error, {}) };
        if (!m_worker.joinable())
            m_worker = std::thread([this] { work(); });
        m_changed.wait(lock, [this] { return m_jobs.size() < max_behind; });
        m_jobs.push_back(std::move(job));
        m_changed.notify_all();
    }

    std::string wait()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
        return std::exchange(m_error, {});
    }

private:
    // Frames are large: a few in hand are enough to keep the worker busy.
    static constexpr size_t max_behind = 4;

    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_closing || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
            m_changed.notify_all();
            lock.unlock();
            std::string error = write(job);
            lock.lock();
            m_busy = false;
            if (!error.empty() && m_error.empty())
                m_error = "cannot write " + job.what + " " + job.path + ": " + error;
            m_changed.notify_all();
        }
    }

    // Runs on the worker only; m_last and m_last_path are its own.
    std::string write(Job& job)
    {
        bool again = m_have_last && same_picture(job.frame, m_last);
        if (again && (job.path == m_last_path || link_picture(m_last_path, job.path)))
            return {};
        std::string error;
        m_have_last = write_png(job.path, *job.frame, error);
        if (!m_have_last)
            return error;
        m_last = std::move(job.frame);
        m_last_path = job.path;
        return {};
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    std::string m_error;
    bool m_busy = false;
    bool m_closing = false;
    std::thread m_worker;
    SharedFrame m_last;
    std::string m_last_path;
    bool m_have_last = false;
};

PngQueue& png_queue()
{
    static PngQueue queue;
    return queue;
}

} // namespace

void queue_png(std::string path, std::shared_ptr<ox3200::Frame const> frame, std::string what)
{
    png_queue().push(Job { std::move(path), std::move(frame), std::move(what) });
}

void queue_png(std::string path, ox3200::Frame frame, std::string what)
{
    queue_png(std::move(path), std::make_shared<ox3200::Frame const>(std::move(frame)), std::move(what));
}

std::string wait_pngs() { return png_queue().wait(); }

} // namespace host
