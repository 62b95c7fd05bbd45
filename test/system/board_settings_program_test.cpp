// The board's bus and memory-type settings seen by the whole program
// (quelta_np as a subprocess): the configuration summary of screen 0 and the
// register test's bus probe.
#include "campaign/child.h"
#include "campaign/detection.h"
#include "program_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using program_test::ProgramTest;
using program_test::RunResult;

// Automatic continuous mode, the colour pass; row 0 and screen 0 held with P
// (the dump is written while the program waits for the key after it), Esc on
// the row after the summary.
constexpr char const* summary_keys = "F8,F10,C,wait=250ms,P,Space,wait=250ms,P,Space,wait=100ms,Esc,X";

// The dumped screen that holds `text`, or nullptr.
std::string const* screen_with(RunResult const& r, std::string const& text)
{
    for (auto const& s : r.screens)
        if (s.find(text) != std::string::npos)
            return &s;
    return nullptr;
}

struct SummaryCase {
    char const* board;
    char const* bus; // as the summary names it
    char const* memory;
};

void PrintTo(SummaryCase const& c, std::ostream* os) { *os << c.board; }

class BoardSummary : public ProgramTest, public ::testing::WithParamInterface<SummaryCase> { };

TEST_P(BoardSummary, screen_0_names_the_bus_and_memory_type_of_the_board)
{
    RunResult r = run(QUELTA_NP_BIN, summary_keys, GetParam().board);
    ASSERT_EQ(r.status, 0) << r.output;
    std::string const* s = screen_with(r, "CONFIGURATION SUMMARY");
    ASSERT_NE(s, nullptr) << m_dir;
    EXPECT_NE(s->find(std::string("Bus Configuration: ") + GetParam().bus + " "), std::string::npos) << *s;
    EXPECT_NE(s->find(std::string("Memory Type: ") + GetParam().memory + " "), std::string::npos) << *s;
    EXPECT_EQ(screen_with(r, "Error "), nullptr) << "the core tests pass on every board";
}

INSTANTIATE_TEST_SUITE_P(Settings, BoardSummary,
    ::testing::Values(SummaryCase { "bus=vl,memory_type=mdram", "VL", "MDRAM" },
        SummaryCase { "bus=vl", "VL", "DRAM" }, SummaryCase { "memory_type=mdram", "PCI", "MDRAM" },
        SummaryCase { "bus=pci,memory_type=dram", "PCI", "DRAM" }));

// The register test alone (row 0, then Esc), through the campaign's runner.
host::campaign::RunOutcome regtest(std::vector<std::string> board, std::vector<std::string> const& faults)
{
    host::campaign::Options o;
    o.program = QUELTA_NP_BIN;
    o.rows = host::campaign::Rows::Regtest;
    o.board = std::move(board);
    return host::campaign::run_once(o, faults);
}

// On a VL board the bus probe finds no PCI BIOS: the expansion-ROM row is
// skipped, so a stuck bit there goes unseen, and with the window at F1h the
// identification rows are checked with the masks the probe picks, so a stuck
// vendor bit shows. On the PCI board it is the other way round; at window base
// E8h the probe's masks do not apply.
TEST(BusProbe, register_test_rows_follow_the_bus_probe)
{
    std::string const passed = "All Register Tests PASS!";
    std::string const failed = "REGISTER DIAGNOSTIC FAILED on loop 0";
    struct Case {
        char const* board; // "" = the default board (PCI, window base F1h)
        char const* fault; // "" = none
        std::vector<std::string> lines;
    };
    Case const cases[] = {
        { "", "reg:EXP_ROM_ADDR.bit24=1", { failed, "Register EXP_ROM_ADDR: FAILED. Wrote 0x0, Read 0x1000000" } },
        { "bus=vl", "reg:EXP_ROM_ADDR.bit24=1", { passed } },
        { "bus=vl,config_base=E8", "reg:EXP_ROM_ADDR.bit24=1", { passed } },
        { "", "reg:VENDOR_ID.bit8=1", { passed } },
        { "bus=vl", "reg:VENDOR_ID.bit8=1", { failed, "Register VENDOR_ID: FAILED. Wrote 0x1, Read 0x6b00" } },
        { "bus=vl,config_base=E8", "reg:VENDOR_ID.bit8=1", { passed } },
        { "bus=vl", "", { passed } },
        { "bus=vl,config_base=E8", "", { passed } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(*c.board ? c.board : "default board") + " " + c.fault);
        std::vector<std::string> board, faults;
        if (*c.board)
            board.push_back(c.board);
        if (*c.fault)
            faults.push_back(c.fault);
        auto run = regtest(board, faults);
        ASSERT_TRUE(host::ended_normally(run.exit_status)) << run.errors;
        EXPECT_EQ(host::campaign::test_lines(run.log), c.lines) << run.log;
    }
}

} // namespace
