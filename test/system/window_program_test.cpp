// The window on a private X server (Xvfb): the title follows the run, the
// screen shows the snapshot's picture at the scale asked for, F12 saves a
// picture, and closing the window ends the run.
#if defined(QUELTA_HAVE_WINDOW) && defined(QUELTA_TEST_X11)

#include "host/png_writer.h"
#include "program_fixture.h"
#include "support/tool_runner.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

namespace program_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

pid_t spawn(std::vector<std::string> args, fs::path const& dir, fs::path const& output, std::string const& display)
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
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

bool wait_for(std::function<bool()> const& done, std::chrono::milliseconds limit = 10s)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

class WindowProgram : public ProgramTest {
protected:
    void TearDown() override
    {
        if (m_x)
            XCloseDisplay(m_x);
        for (pid_t p : { m_program, m_server })
            if (p > 0) {
                kill(p, SIGTERM);
                waitpid(p, nullptr, 0);
            }
        ProgramTest::TearDown();
    }

    void start_server()
    {
        int n = 40 + int(getpid() % 400);
        while (fs::exists("/tmp/.X" + std::to_string(n) + "-lock")
            || fs::exists("/tmp/.X11-unix/X" + std::to_string(n)))
            ++n;
        m_display = ":" + std::to_string(n);
        m_server = spawn({ "Xvfb", m_display, "-screen", "0", "1600x1200x24", "-nolisten", "tcp" }, m_dir,
            m_dir / "xvfb.txt", m_display);
        ASSERT_TRUE(wait_for([&] { return (m_x = XOpenDisplay(m_display.c_str())) != nullptr; }))
            << "Xvfb did not start: " << read_file(m_dir / "xvfb.txt");
    }

    // The program's top-level window and its title.
    Window find_window(std::string& title)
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

    bool wait_for_title(std::string const& want)
    {
        return wait_for([&] {
            std::string title;
            m_window = find_window(title);
            m_title = title;
            return m_window && title == want;
        });
    }

    // Pixels of the window's picture on the X screen that differ from `png` scaled by `scale`.
    long differing_pixels(ox3200::Frame const& png, int scale)
    {
        XWindowAttributes a {};
        XGetWindowAttributes(m_x, m_window, &a);
        m_size = std::to_string(a.width) + "x" + std::to_string(a.height);
        if (a.width != png.width * scale || a.height != png.height * scale)
            return -1; // not (yet) the picture's size
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(m_x, m_window, DefaultRootWindow(m_x), 0, 0, &x, &y, &child);
        m_size += "+" + std::to_string(x) + "+" + std::to_string(y);
        if (x < 0 || y < 0 || x + a.width > DisplayWidth(m_x, 0) || y + a.height > DisplayHeight(m_x, 0))
            return -1; // not wholly on the screen
        XImage* image = XGetImage(
            m_x, DefaultRootWindow(m_x), x, y, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (!image)
            return -1;
        long differ = 0;
        for (int py = 0; py < a.height; ++py)
            for (int px = 0; px < a.width; ++px) {
                unsigned long p = XGetPixel(image, px, py);
                int sx = px / scale, sy = py / scale;
                if (sx >= png.width || sy >= png.height) {
                    ++differ;
                    continue;
                }
                if (((p >> 16) & 0xFF) != png.r(sx, sy) || ((p >> 8) & 0xFF) != png.g(sx, sy)
                    || (p & 0xFF) != png.b(sx, sy))
                    ++differ;
            }
        XDestroyImage(image);
        return differ;
    }

    void press(KeySym key)
    {
        for (int type : { KeyPress, KeyRelease }) {
            XKeyEvent e {};
            e.type = type;
            e.display = m_x;
            e.window = m_window;
            e.root = DefaultRootWindow(m_x);
            e.time = CurrentTime;
            e.same_screen = True;
            e.keycode = XKeysymToKeycode(m_x, key);
            XSendEvent(m_x, m_window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                reinterpret_cast<XEvent*>(&e));
        }
        XFlush(m_x);
    }

    void close_window()
    {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = m_window;
        e.xclient.message_type = XInternAtom(m_x, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(m_x, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_x, m_window, False, NoEventMask, &e);
        XFlush(m_x);
    }

    std::string m_display;
    Display* m_x = nullptr;
    Window m_window = 0;
    std::string m_title;
    std::string m_size;
    pid_t m_server = -1, m_program = -1;
};

TEST_F(WindowProgram, shows_the_menu_then_a_row_at_the_scale_asked_and_ends_when_closed)
{
    REQUIRE_TOOL("Xvfb");
    start_server();
    ASSERT_NE(m_x, nullptr);
    // No --display: with a desktop there, the window opens.
    m_program = spawn({ QUELTA_NP_BIN, "--scale", "2", "--snapshots", "snaps", "--board", fixed_clock }, m_dir,
        m_dir / "out.txt", m_display);

    ASSERT_TRUE(wait_for_title("OX3200 - menu")) << m_title << "\n" << read_file(m_dir / "out.txt");
    ASSERT_TRUE(wait_for([&] { return fs::exists(m_dir / "snaps" / "seq000.png"); }));
    ox3200::Frame menu;
    ASSERT_TRUE(host::read_png((m_dir / "snaps" / "seq000.png").string(), menu));
    long differ = -1;
    // The window may be a redraw behind its picture (and the machine busy): give it time.
    wait_for([&] { return (differ = differing_pixels(menu, 2)) == 0; }, 10s);
    EXPECT_EQ(differ, 0) << "window " << m_size << ", picture " << menu.width << "x" << menu.height;

    press(XK_c);
    ASSERT_TRUE(wait_for_title("OX3200 - colour 0 Regtest - pass 1")) << m_title;
    press(XK_F12);
    ASSERT_TRUE(wait_for([&] { return fs::exists(m_dir / "snaps" / "quelta_000.png"); }))
        << read_file(m_dir / "out.txt");
    ox3200::Frame row;
    ASSERT_TRUE(host::read_png((m_dir / "snaps" / "quelta_000.png").string(), row));
    EXPECT_NE(row.rgb, menu.rgb);
    // The text cursor may blink between the two: allow one character cell.
    wait_for(
        [&] {
            differ = differing_pixels(row, 2);
            return differ >= 0 && differ <= 9 * 16 * 4;
        },
        10s);
    EXPECT_GE(differ, 0) << "window " << m_size << ", picture " << row.width << "x" << row.height;
    EXPECT_LE(differ, 9 * 16 * 4);

    close_window();
    int status = -1;
    ASSERT_TRUE(wait_for([&] {
        int raw = 0;
        if (waitpid(m_program, &raw, WNOHANG) != m_program)
            return false;
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        m_program = -1;
        return true;
    })) << "closing the window did not end the run";
    EXPECT_EQ(status, 0);
    std::string out = read_file(m_dir / "out.txt");
    EXPECT_NE(out.find("the window was closed"), std::string::npos) << out;
    EXPECT_EQ(read_file(m_dir / "QUELTA.OUT").rfind("QUELTA Version 3.0", 0), 0u);
}

TEST_F(WindowProgram, the_aspect_option_stretches_the_picture_to_four_by_three)
{
    REQUIRE_TOOL("Xvfb");
    start_server();
    ASSERT_NE(m_x, nullptr);
    m_program = spawn(
        { QUELTA_NP_BIN, "--display", "window", "--scale", "1", "--aspect", "4:3", "--board", fixed_clock }, m_dir,
        m_dir / "out.txt", m_display);
    ASSERT_TRUE(wait_for_title("OX3200 - menu")) << m_title << "\n" << read_file(m_dir / "out.txt");
    // The menu is 720 x 400 pixels: shown 720 x 540.
    XWindowAttributes a {};
    ASSERT_TRUE(wait_for(
        [&] {
            XGetWindowAttributes(m_x, m_window, &a);
            return a.width == 720 && a.height == 540;
        },
        10s))
        << a.width << "x" << a.height;
    close_window();
}

} // namespace
} // namespace program_test

#endif

#ifdef QUELTA_HAVE_WINDOW
#include "program_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace program_test {
namespace {

// The libraries the dynamic loader opens for one run, as LD_DEBUG lists them.
std::string loaded_by(std::string const& env, std::string const& args)
{
    std::string command = env + " LD_DEBUG=files " + shell_quote(QUELTA_NP_BIN) + " " + args + " 2>&1 >/dev/null";
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    pclose(p);
    return out;
}

TEST(WindowModule, a_run_without_a_window_loads_no_window_library)
{
    std::string none = loaded_by("cd /tmp &&", "--display none --quiet --keys X --board max_time=1s");
    ASSERT_NE(none.find("file=libpng"), std::string::npos) << "LD_DEBUG lists nothing here:\n" << none;
    EXPECT_EQ(none.find("SDL2"), std::string::npos) << none;
    EXPECT_EQ(none.find("quelta_window"), std::string::npos) << none;
    // Asking for a window loads the module and SDL with it (here to find no server).
    std::string asked = loaded_by("cd /tmp && DISPLAY=:97", "--display window --keys X");
    EXPECT_NE(asked.find("quelta_window.so"), std::string::npos) << asked;
    EXPECT_NE(asked.find("SDL2"), std::string::npos) << asked;
}

} // namespace
} // namespace program_test
#endif
