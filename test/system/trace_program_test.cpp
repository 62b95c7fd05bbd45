// --trace as a user runs it: a whole pass logs the probes no unit of the
// card answers and the BIOS calls, and shows the same as a pass without it.
#include "program_fixture.h"

#include <regex>

namespace {

using namespace program_test;

class TraceProgram : public ProgramTest { };

TEST_F(TraceProgram, a_pass_logs_what_no_unit_answers_and_shows_the_same_as_without)
{
    RunResult plain = run(QUELTA_NP_BIN, "F10 C X");
    RunResult traced = run(QUELTA_NP_BIN, "F10 C X", "", { "--trace", "unclaimed,int10", "--trace-file", "t.txt" });
    ASSERT_EQ(plain.status, 0) << plain.output;
    EXPECT_EQ(traced.status, plain.status) << traced.output;
    EXPECT_EQ(traced.log, plain.log);
    EXPECT_EQ(traced.screens, plain.screens);
    std::string trace = read_file(m_dir / "t.txt");
    // The program's presence probe of a separate colour adapter while the
    // card decodes mono addresses: nothing on this board answers it.
    EXPECT_NE(
        trace.find(" unclaimed out 03D4 = 0E  CRTC index (decoded with colour addressing)\n"), std::string::npos);
    // The mode sets of the pass, 800x600 in 256 colours among them.
    EXPECT_NE(trace.find(" int10 call AX=0030 "), std::string::npos);
    std::istringstream in(trace);
    std::regex const line(R"([0-9]+ (unclaimed|int10) .+)");
    size_t count = 0;
    for (std::string l; std::getline(in, l); ++count)
        ASSERT_TRUE(std::regex_match(l, line)) << l;
    EXPECT_GT(count, 100u);
}

} // namespace
