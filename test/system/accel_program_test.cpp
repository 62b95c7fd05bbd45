// The accelerator rows in whole automatic colour passes (quelta_np as a
// subprocess): a healthy board passes every BitBLT screen and every line
// sweep; each engine fault is reported by the screens and sweeps it affects;
// a hung engine ends the rows with a failure and the pass still completes;
// boards too small for a row skip it.
#include "program_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using program_test::ProgramTest;
using program_test::RunResult;

constexpr char const* automatic_pass = "F10,C,X";

char const* const sweep_names[3] = {
    "Accel/Line Draw 1 Byte/Pixel",
    "Accel/Line Draw 2 Bytes/Pixel",
    "Accel/Line Draw 3 Bytes/Pixel",
};

// The BitBLT screens the log reports as failed, each with the description
// that follows its line.
std::map<int, std::string> failed_screens(std::string const& log)
{
    std::map<int, std::string> out;
    std::regex line("\r\nAccelerator test ([0-9]+) FAILED on loop 0\r\n([^\r]*)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        out[std::stoi((*it)[1])] = (*it)[2];
    return out;
}

size_t count(std::string const& s, std::string const& what)
{
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

std::string sweep_failed(int depth)
{
    return std::string("\r\n") + sweep_names[depth] + " CRC FAILED on loop 0\r\n";
}
std::string sweep_passed(int depth) { return std::string("\r\n") + sweep_names[depth] + " test PASSED!\r\n"; }

class AccelProgram : public ProgramTest { };

TEST_F(AccelProgram, a_healthy_board_passes_every_screen_and_every_sweep)
{
    RunResult r = run(QUELTA_NP_BIN, automatic_pass);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.log.find("\r\nAll 134 Accelerator tests PASS! \r\n"), std::string::npos) << r.log;
    EXPECT_TRUE(failed_screens(r.log).empty());
    for (int depth = 0; depth < 3; ++depth) {
        EXPECT_EQ(count(r.log, sweep_passed(depth)), 1u) << depth;
        EXPECT_EQ(r.log.find(sweep_failed(depth)), std::string::npos) << depth;
    }
}

struct FaultCase {
    char const* fault;
    std::vector<int> failed; // screens that must be reported
    std::vector<int> passed; // screens that must not be
    int failed_count;        // how many are reported in all (-1: not fixed)
    std::array<bool, 3> sweep_fails;
};

void PrintTo(FaultCase const& c, std::ostream* os) { *os << c.fault; }

std::string description(int screen)
{
    static char const* const widths[8] = { "4", "8", "16", "32", "64", "3", "24", "48" };
    static char const* const heights[4] = { "1 line", "2 lines", "4 lines", "8 lines" };
    if (screen < 2 || screen > 129)
        return "";
    int i = screen - 2, d = i % 4, w = i / 4 % 8, h = i / 32;
    return std::string("Y wrap = ") + heights[h] + ", X wrap = " + widths[w]
        + " bytes, x dir = " + (d < 2 ? "right" : "left") + ", y dir = " + (d % 2 ? "up" : "down");
}

// Direction screens of the given widths (indices 0..7) and directions (0..3), every height.
std::vector<int> direction_screens(std::vector<int> const& widths, std::vector<int> const& dirs)
{
    std::vector<int> out;
    for (int h = 0; h < 4; ++h)
        for (int w : widths)
            for (int d : dirs)
                out.push_back(2 + 32 * h + 4 * w + d);
    return out;
}

std::vector<int> operator+(std::vector<int> a, std::vector<int> const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class AccelFault : public ProgramTest, public ::testing::WithParamInterface<FaultCase> { };

TEST_P(AccelFault, each_affected_screen_and_sweep_is_reported)
{
    auto const& c = GetParam();
    RunResult r = run(QUELTA_NP_BIN, automatic_pass, "", { "--fault", c.fault });
    ASSERT_EQ(r.status, host::exit_rows_failed) << r.output;
    ASSERT_NE(r.log.find("QUELTA finished 1 loops"), std::string::npos) << "the pass completes";
    auto failed = failed_screens(r.log);
    for (int screen : c.failed) {
        ASSERT_TRUE(failed.count(screen)) << "screen " << screen;
        if (!description(screen).empty()) {
            EXPECT_EQ(failed[screen], description(screen));
        }
    }
    for (int screen : c.passed)
        EXPECT_FALSE(failed.count(screen)) << "screen " << screen;
    if (c.failed_count >= 0) {
        EXPECT_EQ(int(failed.size()), c.failed_count);
    }
    if (failed.empty()) {
        EXPECT_NE(r.log.find("\r\nAll 134 Accelerator tests PASS! \r\n"), std::string::npos);
    }
    for (int depth = 0; depth < 3; ++depth) {
        // A failing sweep stops at its first failing rectangle: one report.
        EXPECT_EQ(count(r.log, sweep_failed(depth)), c.sweep_fails[size_t(depth)] ? 1u : 0u) << depth;
        EXPECT_EQ(count(r.log, sweep_passed(depth)), c.sweep_fails[size_t(depth)] ? 0u : 1u) << depth;
    }
}

std::vector<int> all_screens()
{
    std::vector<int> v;
    for (int i = 0; i < 134; ++i)
        v.push_back(i);
    return v;
}

INSTANTIATE_TEST_SUITE_P(Engine, AccelFault,
    ::testing::Values(
        // Bit 3 of every result byte stuck at 0: colours 8 and up (pattern groups
        // from the 32-byte width, the second half of the bars) and the quadrants.
        FaultCase { "accel:rop.bit3=0",
            std::vector<int> { 0, 1, 130, 131, 132, 133 } + direction_screens({ 3, 4, 7 }, { 0, 1, 2, 3 }),
            direction_screens({ 0, 1, 2, 5, 6 }, { 0, 1, 2, 3 }), 54, { true, true, true } },
        // Pattern lines run past the wrap height: every pattern fill reads
        // beyond the pattern; a line never steps to another pattern line.
        FaultCase { "accel:pattern_y_wrap", all_screens(), {}, 134, { false, false, false } },
        // x never decreases: every leftward screen and line.
        FaultCase { "accel:direction.bit0", direction_screens({ 0, 1, 2, 3, 4, 5, 6, 7 }, { 2, 3 }),
            std::vector<int> { 0, 1, 130, 131, 132, 133 } + direction_screens({ 0, 1, 2, 3, 4, 5, 6, 7 }, { 0, 1 }),
            64, { true, true, true } },
        // y never decreases: every upward screen (which then also writes past the
        // screen, over the pattern area) and line.
        FaultCase { "accel:direction.bit1", direction_screens({ 0, 1, 2, 3, 4, 5, 6, 7 }, { 1, 3 }), { 0, 1, 2 },
            -1, { true, true, true } },
        FaultCase { "accel:line_last_pixel", {}, all_screens(), 0, { true, true, true } }),
    [](auto const& info) {
        std::string n = info.param.fault;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST_F(AccelProgram, a_hung_engine_fails_the_rows_and_the_pass_completes)
{
    RunResult r = run(QUELTA_NP_BIN, automatic_pass, "", { "--fault", "accel:hang" });
    ASSERT_EQ(r.status, host::exit_rows_failed) << r.output;
    EXPECT_NE(r.log.find("QUELTA finished 1 loops"), std::string::npos);
    EXPECT_NE(r.log.find("\r\nAccelerator test 0: the accelerator stayed busy"), std::string::npos) << r.log;
    EXPECT_EQ(failed_screens(r.log).size(), 134u);
    for (int depth = 0; depth < 3; ++depth) {
        EXPECT_EQ(
            count(r.log, std::string("\r\n") + sweep_names[depth] + " test FAILED: the accelerator stayed busy"),
            1u)
            << depth;
        EXPECT_EQ(count(r.log, sweep_failed(depth)), 1u) << depth;
    }
}

// Rows that need more video memory than the board has are skipped; in an
// automatic pass they log nothing, and the rest still run and pass.
TEST_F(AccelProgram, small_boards_skip_the_rows_they_cannot_hold)
{
    struct Case {
        char const* board;
        bool bitblt;
        std::array<bool, 3> sweeps;
    };
    for (auto const& c : { Case { "memory=512K", false, { true, false, false } },
             Case { "memory=1M", true, { true, true, false } } }) {
        RunResult r = run(QUELTA_NP_BIN, automatic_pass, c.board);
        ASSERT_EQ(r.status, program_test::exit_for_progress(r.output)) << r.output;
        EXPECT_EQ(r.log.find("\r\nAll 134 Accelerator tests PASS! \r\n") != std::string::npos, c.bitblt) << c.board;
        EXPECT_TRUE(failed_screens(r.log).empty()) << c.board;
        for (int depth = 0; depth < 3; ++depth) {
            EXPECT_EQ(count(r.log, sweep_passed(depth)), c.sweeps[size_t(depth)] ? 1u : 0u) << c.board << depth;
            EXPECT_EQ(r.log.find(sweep_names[depth] + std::string(" CRC")), std::string::npos) << c.board << depth;
        }
    }
}

} // namespace
