// A private X server (Xvfb) for the window's tests, and what they do on it:
// find the program's window, read its picture off the screen, send it keys
// and a close request. The server picks a free display number itself
// (-displayfd), so test runs side by side never collide.
#pragma once

#if defined(QUELTA_HAVE_WINDOW) && defined(QUELTA_TEST_X11)

#include "ox3200/display/scanout.h"
#include "program_fixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace program_test {

using namespace std::chrono_literals;

// Starts `args` in `dir` with its output into `output`, DISPLAY set to `display`.
inline pid_t spawn(std::vector<std::string> args, std::filesystem::path const& dir,
    std::filesystem::path const& output, std::string const& display, int keep_fd = -1)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0), dup2(out, 1), dup2(out, 2);
        if (keep_fd >= 0)
            fcntl(keep_fd, F_SETFD, 0);
        if (!display.empty())
            setenv("DISPLAY", display.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

inline bool wait_for(std::function<bool()> const& done, std::chrono::milliseconds limit = 10s)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

// The exit status of `pid` once it has ended, -1 while it runs.
inline int ended(pid_t& pid)
{
    int raw = 0;
    if (pid <= 0 || waitpid(pid, &raw, WNOHANG) != pid)
        return -1;
    pid = -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// Windows come and go while the tests look (SDL's own, the program's as it
// ends): a request about one that has just gone is no failure of the test,
// where Xlib's default handler would end the test program.
inline int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

class XServer {
public:
    ~XServer()
    {
        if (m_x)
            XCloseDisplay(m_x);
        if (m_server > 0) {
            kill(m_server, SIGTERM);
            waitpid(m_server, nullptr, 0);
        }
    }

    // Starts the server; the failure, if any, as a test failure.
    void start(std::filesystem::path const& dir)
    {
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        m_server = spawn(
            { "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1200x24", "-nolisten", "tcp" },
            dir, dir / "xvfb.txt", "", fds[1]);
        close(fds[1]);
        std::string number;
        pollfd p { fds[0], POLLIN, 0 };
        char c = 0;
        while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1)
            number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb gave no display: " << read_file(dir / "xvfb.txt");
        XSetErrorHandler(ignore_x_errors);
        m_display = ":" + number.substr(0, number.find('\n'));
        ASSERT_TRUE(wait_for([&] { return (m_x = XOpenDisplay(m_display.c_str())) != nullptr; }))
            << "Xvfb did not start: " << read_file(dir / "xvfb.txt");
    }

    std::string const& display() const { return m_display; }
    Display* x() const { return m_x; }

    // The program's top-level window (title beginning "OX3200") and its title.
    Window find_window(std::string& title) const
    {
        Window root = DefaultRootWindow(m_x), parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(m_x, root, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) {
                char* name = nullptr;
                if (XFetchName(m_x, children[i], &name) && name) {
                    if (std::string(name).rfind("OX3200", 0) == 0)
                        found = children[i], title = name;
                    XFree(name);
                }
            }
            XFree(children);
        }
        return found;
    }

    // What the screen shows of `window`, RGB; its place on the screen in `where`.
    bool window_picture(Window window, ox3200::Frame& picture, std::string& where) const
    {
        XWindowAttributes a {};
        if (!XGetWindowAttributes(m_x, window, &a))
            return false;
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(m_x, window, DefaultRootWindow(m_x), 0, 0, &x, &y, &child);
        where = std::to_string(a.width) + "x" + std::to_string(a.height) + "+" + std::to_string(x) + "+"
            + std::to_string(y);
        if (x < 0 || y < 0 || x + a.width > DisplayWidth(m_x, 0) || y + a.height > DisplayHeight(m_x, 0))
            return false; // not wholly on the screen
        XImage* image = XGetImage(
            m_x, DefaultRootWindow(m_x), x, y, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (!image)
            return false;
        picture.width = a.width;
        picture.height = a.height;
        picture.rgb.resize(size_t(a.width) * a.height * 3);
        for (int py = 0; py < a.height; ++py)
            for (int px = 0; px < a.width; ++px) {
                unsigned long p = XGetPixel(image, px, py);
                uint8_t* out = &picture.rgb[(size_t(py) * a.width + px) * 3];
                out[0] = uint8_t(p >> 16), out[1] = uint8_t(p >> 8), out[2] = uint8_t(p);
            }
        XDestroyImage(image);
        return true;
    }

    void press(Window window, KeySym key) const
    {
        for (int type : { KeyPress, KeyRelease }) {
            XKeyEvent e {};
            e.type = type;
            e.display = m_x;
            e.window = window;
            e.root = DefaultRootWindow(m_x);
            e.time = CurrentTime;
            e.same_screen = True;
            e.keycode = XKeysymToKeycode(m_x, key);
            XSendEvent(
                m_x, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&e));
        }
        XFlush(m_x);
    }

    // What a window manager sends when the window's close button is pressed.
    void close_window(Window window) const
    {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(m_x, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(m_x, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_x, window, False, NoEventMask, &e);
        XFlush(m_x);
    }

private:
    std::string m_display;
    Display* m_x = nullptr;
    pid_t m_server = -1;
};

} // namespace program_test

#endif
