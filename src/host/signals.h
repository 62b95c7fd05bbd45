// SIGINT, SIGTERM and SIGHUP end a run as its own end would: the handler only
// notes the signal; the run looks at it on its virtual clock and in its key
// waits, stops there and writes its outputs, and the process exits with 128 +
// the signal, as shells expect. A second signal while the first is handled
// ends the process at once, as it would without a handler.
#pragma once

#include <string>

namespace host {

// Installs the handlers (a program a child process runs starts without them).
void catch_stop_signals();

// The signal caught since catch_stop_signals(), or 0.
int caught_signal();
// "SIGINT", "SIGTERM", "SIGHUP", else "signal N".
std::string signal_name(int signal);

// Throws pc::HostStop { 128 + signal, "stopped by SIG..." } once a signal is caught.
void stop_if_signalled();

// What a second signal runs before the process ends (the terminal puts its
// settings back); async-signal-safe code only. nullptr: nothing.
void on_forced_end(void (*restore)());

} // namespace host
