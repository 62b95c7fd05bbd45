// The live displays follow the board whatever the program does: paced to the
// wall clock, the Vpages row shows its eight pages one after the other while
// the program only watches the timer, in the window (Xvfb) and in the
// terminal (tmux) alike, and a close request in that row ends the run at
// once. Neither changes the pictures a pass writes.
#include "host/picture.h"
#include "program_fixture.h"
#include "support/sanitizers.h"
#include "support/tool_runner.h"
#include "x_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

namespace program_test {
namespace {

namespace fs = std::filesystem;
using tool_test::capture;
using namespace std::chrono_literals;

class LiveDisplay : public ProgramTest {
protected:
    void TearDown() override
    {
        if (!m_socket.empty())
            capture(tmux() + " kill-server 2>/dev/null");
#if defined(QUELTA_HAVE_WINDOW) && defined(QUELTA_TEST_X11)
        if (m_window_program > 0) {
            kill(m_window_program, SIGTERM);
            waitpid(m_window_program, nullptr, 0);
        }
        m_server.reset();
#endif
        ProgramTest::TearDown();
    }
    std::string tmux() const { return "tmux -L " + m_socket + " -f /dev/null"; }

    // The pages the terminal shows now ("VIDEO PAGE n" in the pane).
    void terminal_pages(std::set<int>& pages)
    {
        std::string pane = capture(tmux() + " capture-pane -p -t q 2>/dev/null");
        static std::regex const page(R"(VIDEO PAGE ([0-7]))");
        for (auto it = std::sregex_iterator(pane.begin(), pane.end(), page); it != std::sregex_iterator(); ++it)
            pages.insert(std::stoi((*it)[1]));
    }

    std::string m_socket;
#if defined(QUELTA_HAVE_WINDOW) && defined(QUELTA_TEST_X11)
    std::unique_ptr<XServer> m_server;
    pid_t m_window_program = -1;
    Window m_window = 0;

    std::string title()
    {
        std::string t;
        m_window = m_server->find_window(t);
        return t;
    }
    // Adds the window's picture to `pages` unless it is one of them: pages
    // differ in hundreds of character cells, a blinking cursor in one.
    void window_page(std::vector<ox3200::Frame>& pages)
    {
        ox3200::Frame shown;
        std::string where;
        if (!m_window || !m_server->window_picture(m_window, shown, where))
            return;
        for (auto const& p : pages)
            if (host::compare_pictures(p, shown).pixels < 4000)
                return;
        pages.push_back(std::move(shown));
    }
#endif
};

TEST_F(LiveDisplay, paced_to_the_wall_clock_the_video_pages_show_while_the_row_watches_the_timer)
{
#ifdef QUELTA_UNDER_ASAN
    // Most of its minute is spent waiting for the wall clock; the terminal's
    // drawing runs under the sanitizers in the test below.
    GTEST_SKIP() << "paced to the wall clock: the plain build runs it";
#endif
    REQUIRE_TOOL("tmux");
    std::string const speed = " --speed real --keys 'F10 C X' --board " + std::string(fixed_clock);
    fs::create_directories(m_dir / "term");
    m_socket = "quelta_live_" + std::to_string(getpid());
    std::string program = "env -u DISPLAY -u WAYLAND_DISPLAY " + shell_quote(QUELTA_NP_BIN) + " --display term"
        + speed;
    int status = 0;
    capture(tmux() + " new-session -d -s q -x 100 -y 30 -c " + shell_quote((m_dir / "term").string()) + " "
            + shell_quote(program),
        &status);
    ASSERT_EQ(status, 0) << "tmux did not start";
#if defined(QUELTA_HAVE_WINDOW) && defined(QUELTA_TEST_X11)
    REQUIRE_TOOL("Xvfb");
    fs::create_directories(m_dir / "win");
    m_server = std::make_unique<XServer>();
    m_server->start(m_dir / "win");
    ASSERT_NE(m_server->x(), nullptr);
    m_window_program = spawn(
        { QUELTA_NP_BIN, "--display", "window", "--speed", "real", "--keys", "F10 C X", "--board", fixed_clock },
        m_dir / "win", m_dir / "win" / "out.txt", m_server->display());
    std::vector<ox3200::Frame> window_pages;
    bool const with_window = true;
#else
    bool const with_window = false;
#endif
    // Row 23 starts some 16 s into the pass; its pages change every 11 s.
    std::set<int> term_pages;
    auto end = std::chrono::steady_clock::now() + 100s;
    auto enough = [&] {
#if defined(QUELTA_HAVE_WINDOW) && defined(QUELTA_TEST_X11)
        if (window_pages.size() < 4)
            return false;
#endif
        return term_pages.size() >= 4;
    };
    while (!enough() && std::chrono::steady_clock::now() < end) {
        terminal_pages(term_pages);
#if defined(QUELTA_HAVE_WINDOW) && defined(QUELTA_TEST_X11)
        if (title().find(" - colour 23 Vpages - ") != std::string::npos)
            window_page(window_pages);
#endif
        std::this_thread::sleep_for(250ms);
    }
    EXPECT_GE(term_pages.size(), 4u) << "the terminal showed pages " << ::testing::PrintToString(term_pages);
#if defined(QUELTA_HAVE_WINDOW) && defined(QUELTA_TEST_X11)
    EXPECT_GE(window_pages.size(), 4u) << "the window showed " << window_pages.size() << " pages";
    // Closed while the row still runs: the run ends at once, as the program
    // would end it, with its log complete up to there.
    ASSERT_NE(title().find(" - colour 23 Vpages - "), std::string::npos) << title();
    auto asked = std::chrono::steady_clock::now();
    m_server->close_window(m_window);
    int window_status = -1;
    while ((window_status = ended(m_window_program)) < 0 && std::chrono::steady_clock::now() - asked < 5s)
        std::this_thread::sleep_for(2ms);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    RecordProperty("close_milliseconds", int(seconds * 1000));
    EXPECT_EQ(window_status, 0) << read_file(m_dir / "win" / "out.txt");
    EXPECT_LE(seconds, 0.2) << "closing the window took " << seconds << " s";
    std::string log = read_file(m_dir / "win" / "QUELTA.OUT");
    EXPECT_EQ(log.rfind("QUELTA Version 3.0", 0), 0u) << log;
    EXPECT_NE(log.find("\r\nAll Register Tests PASS!\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Current diag: Vpages"), std::string::npos) << log;
    EXPECT_NE(read_file(m_dir / "win" / "out.txt").find("the window was closed"), std::string::npos);
#endif
    (void)with_window;
}

// The live display only looks: a pass drawn on the terminal writes the same
// snapshots, text dump and log as one shown nowhere.
TEST_F(LiveDisplay, a_pass_shown_on_the_terminal_writes_the_pictures_of_a_pass_shown_nowhere)
{
    std::map<std::string, std::string> written[2];
    std::string logs[2];
    int index = 0;
    for (char const* display : { "none", "term" }) {
        fs::path dir = m_dir / display;
        fs::create_directories(dir);
        std::string cmd = "cd " + shell_quote(dir.string()) + " && " + shell_quote(QUELTA_NP_BIN) + " --display "
            + display + " --keys 'F10 C X' --board " + fixed_clock
            + " --snapshots snaps --text-dump dump.txt > screen.txt 2> err.txt < /dev/null";
        int raw = std::system(cmd.c_str());
        ASSERT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0) << read_file(dir / "err.txt");
        for (auto const& e : fs::directory_iterator(dir / "snaps"))
            written[index][e.path().filename().string()] = read_file(e.path());
        written[index]["dump.txt"] = read_file(dir / "dump.txt");
        logs[index] = read_file(dir / "QUELTA.OUT");
        ++index;
    }
    // The terminal got the screens, drawn on its alternate screen.
    std::string screen = read_file(m_dir / "term" / "screen.txt");
    EXPECT_EQ(screen.rfind("\x1b[?1049h", 0), 0u);
    EXPECT_GE(tool_test::count_of(screen, "\x1b[2J"), 5u) << "cleared at each mode change";
    EXPECT_TRUE(screen.ends_with("\x1b[?1049l"));
    ASSERT_GT(written[0].size(), 40u);
    EXPECT_EQ(written[0].size(), written[1].size());
    for (auto const& [name, bytes] : written[0])
        EXPECT_TRUE(written[1][name] == bytes) << name << " differs";
    EXPECT_EQ(logs[0].substr(logs[0].find("\r\n\r\n\r\n")), logs[1].substr(logs[1].find("\r\n\r\n\r\n")));
}

} // namespace
} // namespace program_test
