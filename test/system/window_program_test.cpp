// The window on a private X server (Xvfb): the title follows the run, the
// screen shows the snapshot's picture at the scale asked for (never larger
// than the desktop), F12 saves a picture, and closing the window ends the run.
#if defined(QUELTA_HAVE_WINDOW) && defined(QUELTA_TEST_X11)

#include "host/png_writer.h"
#include "program_fixture.h"
#include "support/tool_runner.h"
#include "x_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace program_test {
namespace {

namespace fs = std::filesystem;

class WindowProgram : public ProgramTest {
protected:
    void TearDown() override
    {
        if (m_program > 0) {
            kill(m_program, SIGTERM);
            waitpid(m_program, nullptr, 0);
        }
        m_server.reset();
        ProgramTest::TearDown();
    }

    void start_server()
    {
        m_server = std::make_unique<XServer>();
        m_server->start(m_dir);
    }

    bool wait_for_title(std::string const& want)
    {
        return wait_for([&] {
            std::string title;
            m_window = m_server->find_window(title);
            m_title = title;
            return m_window && title == want;
        });
    }

    // Pixels of the window's picture on the X screen that differ from `png` scaled by `scale`.
    long differing_pixels(ox3200::Frame const& png, int scale)
    {
        ox3200::Frame shown;
        if (!m_server->window_picture(m_window, shown, m_size))
            return -1;
        if (shown.width != png.width * scale || shown.height != png.height * scale)
            return -1; // not (yet) the picture's size
        long differ = 0;
        for (int py = 0; py < shown.height; ++py)
            for (int px = 0; px < shown.width; ++px) {
                int sx = px / scale, sy = py / scale;
                if (shown.r(px, py) != png.r(sx, sy) || shown.g(px, py) != png.g(sx, sy)
                    || shown.b(px, py) != png.b(sx, sy))
                    ++differ;
            }
        return differ;
    }

    std::unique_ptr<XServer> m_server;
    Window m_window = 0;
    std::string m_title;
    std::string m_size;
    pid_t m_program = -1;
};

TEST_F(WindowProgram, shows_the_menu_then_a_row_at_the_scale_asked_and_ends_when_closed)
{
    REQUIRE_TOOL("Xvfb");
    start_server();
    ASSERT_NE(m_server->x(), nullptr);
    // No --display: with a desktop there, the window opens.
    m_program = spawn({ QUELTA_NP_BIN, "--scale", "2", "--snapshots", "snaps", "--board", fixed_clock }, m_dir,
        m_dir / "out.txt", m_server->display());

    ASSERT_TRUE(wait_for_title("OX3200 - menu")) << m_title << "\n" << read_file(m_dir / "out.txt");
    ASSERT_TRUE(wait_for([&] { return fs::exists(m_dir / "snaps" / "seq000.png"); }));
    ox3200::Frame menu;
    ASSERT_TRUE(host::read_png((m_dir / "snaps" / "seq000.png").string(), menu));
    long differ = -1;
    // The window may be a redraw behind its picture (and the machine busy): give it time.
    wait_for([&] { return (differ = differing_pixels(menu, 2)) == 0; }, 10s);
    EXPECT_EQ(differ, 0) << "window " << m_size << ", picture " << menu.width << "x" << menu.height;

    m_server->press(m_window, XK_c);
    ASSERT_TRUE(wait_for_title("OX3200 - colour 0 Regtest - pass 1")) << m_title;
    m_server->press(m_window, XK_F12);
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

    m_server->close_window(m_window);
    int status = -1;
    ASSERT_TRUE(wait_for([&] { return (status = ended(m_program)) >= 0; }))
        << "closing the window did not end the run";
    EXPECT_EQ(status, 0);
    std::string out = read_file(m_dir / "out.txt");
    EXPECT_NE(out.find("the window was closed"), std::string::npos) << out;
    EXPECT_EQ(read_file(m_dir / "QUELTA.OUT").rfind("QUELTA Version 3.0", 0), 0u);
}

TEST_F(WindowProgram, the_aspect_option_stretches_the_picture_to_four_by_three)
{
    REQUIRE_TOOL("Xvfb");
    start_server();
    ASSERT_NE(m_server->x(), nullptr);
    m_program = spawn(
        { QUELTA_NP_BIN, "--display", "window", "--scale", "1", "--aspect", "4:3", "--board", fixed_clock }, m_dir,
        m_dir / "out.txt", m_server->display());
    ASSERT_TRUE(wait_for_title("OX3200 - menu")) << m_title << "\n" << read_file(m_dir / "out.txt");
    // The menu is 720 x 400 pixels: shown 720 x 540.
    XWindowAttributes a {};
    ASSERT_TRUE(wait_for(
        [&] {
            XGetWindowAttributes(m_server->x(), m_window, &a);
            return a.width == 720 && a.height == 540;
        },
        10s))
        << a.width << "x" << a.height;
    m_server->close_window(m_window);
}

// A scale too large for the desktop (1600 x 1200 here) is lowered to the
// largest that fits, with a note, and the window stays wholly on the screen.
TEST_F(WindowProgram, a_scale_larger_than_the_desktop_is_lowered_to_fit_with_a_note)
{
    REQUIRE_TOOL("Xvfb");
    start_server();
    ASSERT_NE(m_server->x(), nullptr);
    m_program = spawn(
        { QUELTA_NP_BIN, "--display", "window", "--scale", "8", "--aspect", "4:3", "--board", fixed_clock }, m_dir,
        m_dir / "out.txt", m_server->display());
    ASSERT_TRUE(wait_for_title("OX3200 - menu")) << m_title << "\n" << read_file(m_dir / "out.txt");
    // 720 x 400 at 2 is 1440 x 1080 in 4:3, the largest that fits.
    ox3200::Frame shown;
    ASSERT_TRUE(wait_for([&] { return m_server->window_picture(m_window, shown, m_size) && shown.width == 1440; }))
        << "window " << m_size << " is not wholly on the screen at scale 2";
    EXPECT_EQ(shown.height, 1080);
    std::string out = read_file(m_dir / "out.txt");
    EXPECT_NE(out.find("--scale 8: the 720x400 picture would not fit the desktop"), std::string::npos) << out;
    EXPECT_NE(out.find("shown at 2"), std::string::npos) << out;
    m_server->close_window(m_window);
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
    ASSERT_NE(none.find("file=libc.so"), std::string::npos) << "LD_DEBUG lists nothing here:\n" << none;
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
