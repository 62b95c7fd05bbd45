/*
 * Filters Xlib's process-wide error handler for the lifetime of one object; without
 * QUELTA_WINDOW_X11 both ends do nothing.
 */
#include "host/window_x11.h"

#ifdef QUELTA_WINDOW_X11
#include <X11/Xlib.h>
#endif

namespace host {

#ifdef QUELTA_WINDOW_X11
namespace {

using Handler = int (*)(Display*, XErrorEvent*);
Handler g_before = nullptr; // put back at the end; one teardown at a time

int drop_bad_window(Display* display, XErrorEvent* error)
{
    // Xlib ignores the handler's result; returning at all keeps the process running.
    if (error->error_code == BadWindow)
        return 0;
    return g_before ? g_before(display, error) : 0;
}

} // namespace

// A second live object would save drop_bad_window as its own predecessor, and any other error
// would recurse endlessly.
QuietWindowTeardown::QuietWindowTeardown() { g_before = XSetErrorHandler(drop_bad_window); }

QuietWindowTeardown::~QuietWindowTeardown()
{
    XSetErrorHandler(g_before);
    g_before = nullptr;
}
#else
QuietWindowTeardown::QuietWindowTeardown() = default;
QuietWindowTeardown::~QuietWindowTeardown() = default;
#endif

} // namespace host
