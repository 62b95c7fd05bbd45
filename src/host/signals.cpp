#include "host/signals.h"

#include "pc/machine.h"

#include <atomic>
#include <csignal>

namespace host {

namespace {

constexpr int stop_signals[] = { SIGINT, SIGTERM, SIGHUP };

// Lock-free atomics: safe in a handler, and read by the campaign's workers.
std::atomic<int> g_caught { 0 };
std::atomic<void (*)()> g_restore { nullptr };
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<void (*)()>::is_always_lock_free);

extern "C" void on_stop_signal(int signal)
{
    int none = 0;
    if (g_caught.compare_exchange_strong(none, signal))
        return;
    if (auto restore = g_restore.load())
        restore();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

void catch_stop_signals()
{
    g_caught = 0;
    struct sigaction action { };
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // Restarted: a write to a pipe is not cut short. A key wait polls and
    // sees the signal itself.
    action.sa_flags = SA_RESTART;
    for (int s : stop_signals)
        sigaction(s, &action, nullptr);
}

int caught_signal() { return g_caught.load(); }

std::string signal_name(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(signal);
    }
}

void stop_if_signalled()
{
    if (int s = g_caught.load())
        throw pc::HostStop { 128 + s, "stopped by " + signal_name(s) };
}

void on_forced_end(void (*restore)()) { g_restore = restore; }

} // namespace host
