// A colour comparator blind to one plane, caught by the whole program
// (quelta_np as a subprocess): screen 0's read-mode-1 check reports it through
// the failure prompt, then the pass goes on to the summary.
#include "program_fixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using program_test::ProgramTest;
using program_test::RunResult;

// Rows of the dumped screens that start with "Error " or "ERROR ": the failure reports.
std::vector<std::string> reports(RunResult const& r)
{
    std::vector<std::string> found;
    for (auto const& s : r.screens) {
        std::istringstream in(s);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Error ", 0) == 0 || line.rfind("ERROR ", 0) == 0)
                found.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    }
    return found;
}

// The row after the first one that begins with `text`, on the same screen.
std::string row_after(RunResult const& r, std::string const& text)
{
    for (auto const& s : r.screens) {
        std::istringstream in(s);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(text, 0) == 0) {
                std::string next;
                std::getline(in, next);
                return next;
            }
    }
    return {};
}

class CompareFault : public ProgramTest { };

// Automatic continuous mode and the colour pass; row 0 held with P; the
// prompt's answer (typed when the prompt waits, after its screen is dumped);
// screen 0 held; Esc on the next row.
constexpr char const* faulted_keys = "F8,F10,C,wait=250ms,P,Space,Space,wait=250ms,P,Space,wait=100ms,Esc,X";

TEST_F(CompareFault, a_plane_left_out_of_the_colour_compare_fails_read_mode_1_on_screen_0)
{
    // Host options may stand anywhere before a bare "--": the fault goes after the others.
    RunResult r = run(QUELTA_NP_BIN, faulted_keys, "", { "--fault", "gc:compare_plane=1" });
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(reports(r), std::vector<std::string> { "Error 3: Read mode 1 error" }) << m_dir;
    EXPECT_EQ(row_after(r, "Error 3: Read mode 1 error").rfind("Hit any key to continue tests, Esc to end", 0), 0u)
        << m_dir;
    bool summary = false;
    for (auto const& s : r.screens)
        summary = summary || s.find("CONFIGURATION SUMMARY") != std::string::npos;
    EXPECT_TRUE(summary) << "the pass goes on after the prompt";
}

} // namespace
