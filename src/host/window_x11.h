// Xlib ends the process on any protocol error unless told otherwise. While
// the window is torn down, SDL may still send to the window it has just
// destroyed (a wake-up it left pending); the server answers BadWindow, which
// is harmless then and must not turn a closed window into exit status 1.
#pragma once

namespace host {

// While one lives, BadWindow errors are dropped; any other error goes to the
// handler that was there before. Does nothing where the window is not on X.
class QuietWindowTeardown {
public:
    QuietWindowTeardown();
    ~QuietWindowTeardown();
    QuietWindowTeardown(QuietWindowTeardown const&) = delete;
    QuietWindowTeardown& operator=(QuietWindowTeardown const&) = delete;
};

} // namespace host
