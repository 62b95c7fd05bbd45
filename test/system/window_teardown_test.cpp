// Closing the window: a BadWindow the server sends back while the window is
// torn down is dropped (Xlib would end the program with status 1), and any
// other error still reaches the handler that was there before.
#if defined(QUELTA_HAVE_WINDOW) && defined(QUELTA_TEST_X11)

#include "host/window_x11.h"
#include "program_fixture.h"
#include "support/tool_runner.h"
#include "x_server.h"

#include <gtest/gtest.h>

#include <vector>

namespace program_test {
namespace {

std::vector<int> g_errors; // what reached the handler the teardown found

int record_error(Display*, XErrorEvent* error)
{
    g_errors.push_back(error->error_code);
    return 0;
}

// A message to a window that is gone: the server answers BadWindow.
void send_to(Display* x, Window window)
{
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.format = 32;
    XSendEvent(x, window, False, NoEventMask, &e);
    XSync(x, False);
}

class WindowTeardown : public ProgramTest { };

TEST_F(WindowTeardown, a_bad_window_is_dropped_while_the_window_closes_and_other_errors_reach_the_handler_before)
{
    REQUIRE_TOOL("Xvfb");
    XServer server;
    server.start(m_dir);
    Display* x = server.x();
    ASSERT_NE(x, nullptr);
    auto* const original = XSetErrorHandler(record_error);
    Window gone = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 8, 8, 0, 0, 0);
    XDestroyWindow(x, gone);
    XSync(x, False);
    g_errors.clear();
    {
        host::QuietWindowTeardown quiet;
        send_to(x, gone);
        EXPECT_TRUE(g_errors.empty()) << "the BadWindow reached the handler";
        EXPECT_EQ(XGetAtomName(x, Atom(0x7FFFFF)), nullptr);
        XSync(x, False);
        EXPECT_EQ(g_errors, std::vector<int> { BadAtom }) << "another error was dropped too";
    }
    g_errors.clear();
    send_to(x, gone);
    EXPECT_EQ(g_errors, std::vector<int> { BadWindow }) << "the handler before was not put back";
    XSetErrorHandler(original);
}

} // namespace
} // namespace program_test

#endif
