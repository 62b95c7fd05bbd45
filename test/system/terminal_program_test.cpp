// The terminal display inside tmux: the menu's status line follows F7-F10 as
// terminals send them and as Esc and a digit type them.
#include "program_fixture.h"
#include "support/tool_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>

namespace program_test {
namespace {

using tool_test::capture;
using namespace std::chrono_literals;

class TerminalProgram : public ProgramTest {
protected:
    void TearDown() override
    {
        if (!m_socket.empty())
            capture(tmux() + " kill-server 2>/dev/null");
        ProgramTest::TearDown();
    }
    std::string tmux() const { return "tmux -L " + m_socket + " -f /dev/null"; }
    std::string screen() { return capture(tmux() + " capture-pane -p -t q 2>/dev/null"); }
    // Waits until the status line shows every text of `want`; returns the screen.
    bool shows(std::vector<std::string> const& want, std::string& last)
    {
        auto end = std::chrono::steady_clock::now() + 5s;
        for (;;) {
            last = screen();
            bool all = true;
            for (auto const& w : want)
                all = all && last.find(w) != std::string::npos;
            if (all)
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(30ms);
        }
    }
    std::string m_socket;
};

TEST_F(TerminalProgram, function_keys_and_esc_digits_toggle_the_status_line)
{
    REQUIRE_TOOL("tmux");
    m_socket = "quelta_test_" + std::to_string(getpid());
    // No --display: standard input and output are the pane's terminal, and no desktop.
    std::string program = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + shell_quote(QUELTA_NP_BIN)
        + " --board " + fixed_clock;
    int status = 0;
    capture(
        tmux() + " new-session -d -s q -x 100 -y 30 -c " + shell_quote(m_dir.string()) + " " + shell_quote(program),
        &status);
    ASSERT_EQ(status, 0) << "tmux did not start";
    std::string last;
    ASSERT_TRUE(shows({ "DATA LOG OFF", "SINGLE", "FORWARD", "MANUAL" }, last)) << last;

    struct Step {
        char const* how; // what is sent
        bool key_name;   // a tmux key name (the pane's own terminal encoding) or raw bytes
        std::vector<std::string> shown;
    };
    Step const steps[] = {
        { "\x1b[18~", false, { "DATA LOG ON ", "SINGLE", "MANUAL" } }, // F7, xterm and rxvt
        { "\x1b"
          "7",
            false, { "DATA LOG OFF" } },                  // Esc 7
        { "F8", true, { "CONTINUOUS", "DATA LOG ON " } }, // the log is forced on
        { "\x1b"
          "8",
            false, { "SINGLE    ", "DATA LOG OFF" } }, // Esc 8: the choice comes back
        { "\x1b[20~", false, { "BACKWARD" } },         // F9
        { "\x1b"
          "9",
            false, { "FORWARD " } },                       // Esc 9
        { "\x1b[21~", false, { "AUTO", "DATA LOG ON " } }, // F10
        { "\x1b"
          "0",
            false, { "MANUAL", "DATA LOG OFF" } },                               // Esc 0
        { "F9", true, { "BACKWARD" } }, { "\x1b[20;2~", false, { "FORWARD " } }, // F9 with a modifier is F9
    };
    for (auto const& s : steps) {
        std::string hex;
        for (char c : std::string(s.how)) {
            char b[4];
            std::snprintf(b, sizeof b, " %02x", unsigned(uint8_t(c)));
            hex += b;
        }
        capture(tmux() + " send-keys -t q " + (s.key_name ? std::string(s.how) : "-H" + hex));
        EXPECT_TRUE(shows(s.shown, last)) << "after sending" << hex << "\n" << last;
    }
    capture(tmux() + " send-keys -t q x");
    auto end = std::chrono::steady_clock::now() + 5s;
    while (read_file(m_dir / "QUELTA.OUT").find("QUELTA finished") == std::string::npos
        && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(30ms);
    EXPECT_NE(read_file(m_dir / "QUELTA.OUT").find("QUELTA finished 0 loops"), std::string::npos);
}

} // namespace
} // namespace program_test
