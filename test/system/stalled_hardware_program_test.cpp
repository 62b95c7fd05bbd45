// Whole automatic passes on a board whose hardware stops answering: a stopped
// timing generator (no more retraces) or a hung accelerator. Every wait of the
// program is bounded, so the pass completes, each row that waited fails with a
// line saying why, the rows that never wait are untouched, and QUELTA.OUT is
// whole: header, placeholders, the rows' lines and the closing line.
#include "program_fixture.h"

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace program_test {
namespace {

size_t count(std::string const& s, std::string const& what)
{
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

// The rows whose failure line says the display stopped.
std::set<std::string> stopped_rows(std::string const& log)
{
    std::set<std::string> rows;
    std::regex line(
        "\r\n([^\r\n]+) FAILED: no vertical retrace in 1000000 status reads, the display has stopped\\.\r\n");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        rows.insert((*it)[1]);
    return rows;
}

void expect_whole_log(std::string const& log)
{
    std::string const head = "QUELTA Version 3.0  7-9-96\r\nCompilation Time: Jul  9 1996 13:57:07\r\n"
                             "BIOS 1.03 (07/09/96)\r\nChip Type: Orvik OX3200\r\nChip Revision ID: 3\r\n\r\n"
                             "Test file name: QUELTA.OUT\r\nTest date: 7-9-1996\r\nStart time: ";
    EXPECT_EQ(log.substr(0, head.size()), head);
    // The placeholders name the last loop and the last row of the pass.
    std::string loop = "\r\nCurrent loop: 0";
    std::string diag = "\r\nCurrent diag: Line Sweep 3 bpp";
    EXPECT_NE(log.find(loop + std::string(78 - loop.size() + 2, ' ') + "\r\n"), std::string::npos);
    EXPECT_NE(log.find(diag + std::string(78 - diag.size() + 2, ' ') + "\r\n"), std::string::npos);
    EXPECT_TRUE(std::regex_search(log, std::regex("\r\n\r\nQUELTA finished 1 loops at \\d\\d:\\d\\d:\\d\\d$")))
        << log.substr(log.size() > 200 ? log.size() - 200 : 0);
    EXPECT_EQ(log.find('\0'), std::string::npos);
    EXPECT_EQ(count(log, "\n"), count(log, "\r\n"));
}

class StalledHardware : public ProgramTest { };

TEST_F(StalledHardware, a_stopped_display_fails_every_row_that_waits_for_a_retrace_and_the_pass_completes)
{
    RunResult r = run(QUELTA_NP_BIN, "F10 C X", "", { "--fault", "display:stopped" });
    ASSERT_EQ(r.status, host::exit_rows_failed) << r.output;
    expect_whole_log(r.log);

    // The register test says which register it could not test, and why.
    EXPECT_EQ(count(r.log,
                  "\r\nREGISTER DIAGNOSTIC FAILED on loop 0\r\nRegister DISP_LIST_ADD_HIGH: FAILED. No vertical "
                  "retrace in 1000000 status reads: the display has stopped.\r\n"),
        1u)
        << r.log;
    bool box = false;
    for (auto const& s : r.screens)
        box = box || s.find("OX3200 Register Test  FAILED") != std::string::npos;
    EXPECT_TRUE(box) << "the register test's failure box";

    // The panning rows and every captured picture fail, each row once.
    std::set<std::string> const waiting = { "Chpan", "Cvpan", "800x600 8 bit Sprite" };
    std::set<std::string> const display_list = { "800x600 8 bit Displaylist", "8 bit XY Exp Displaylist",
        "16 bit XY Exp Displaylist", "24 bit XY Exp Displaylist" };
    std::set<std::string> rows = stopped_rows(r.log);
    for (auto const& name : waiting) {
        EXPECT_TRUE(rows.count(name)) << name << "\n" << r.log;
        EXPECT_EQ(count(r.log, "\r\n" + name + " FAILED: no vertical retrace"), 1u) << name;
    }
    for (auto const& name : rows)
        EXPECT_TRUE(waiting.count(name) || display_list.count(name)) << name << " never waits for a retrace";
    // The accelerator rows say it in their own words.
    EXPECT_EQ(count(r.log, "\r\nAccelerator test 0: no vertical retrace within 1000000 display status reads"), 1u);
    for (char const* sweep : { "1 Byte/Pixel", "2 Bytes/Pixel", "3 Bytes/Pixel" })
        EXPECT_EQ(count(r.log,
                      std::string("\r\nAccel/Line Draw ") + sweep
                          + " test FAILED: no vertical retrace within 1000000 display status reads.\r\n"),
            1u)
            << sweep;
    // Their pictures were not captured: every screen mismatches.
    EXPECT_EQ(count(r.log, "\r\nAccelerator test "), 134u + 1u) << "134 screens and the stall line";
    EXPECT_EQ(count(r.log, "\r\nSprite test "), 10u);
    for (char const* sweep : { "1 Byte/Pixel", "2 Bytes/Pixel", "3 Bytes/Pixel" })
        EXPECT_EQ(count(r.log,
                      std::string("\r\nAccel/Line Draw ") + sweep
                          + " CRC FAILED on loop 0\r\nBlue CRC Failed\r\nGreen CRC Failed\r\nRed CRC Failed\r\n"),
            1u)
            << sweep;
}

TEST_F(StalledHardware, a_hung_accelerator_leaves_the_display_waits_alone_and_the_pass_completes)
{
    RunResult r = run(QUELTA_NP_BIN, "F10 C X", "", { "--fault", "accel:hang" });
    ASSERT_EQ(r.status, host::exit_rows_failed) << r.output;
    expect_whole_log(r.log);
    EXPECT_EQ(count(r.log, "\r\nAccelerator test 0: the accelerator stayed busy"), 1u) << r.log;
    for (char const* sweep : { "1 Byte/Pixel", "2 Bytes/Pixel", "3 Bytes/Pixel" })
        EXPECT_EQ(
            count(r.log, std::string("\r\nAccel/Line Draw ") + sweep + " test FAILED: the accelerator stayed busy"),
            1u)
            << sweep;
    EXPECT_EQ(r.log.find("the display has stopped"), std::string::npos);
    EXPECT_EQ(r.log.find("REGISTER DIAGNOSTIC FAILED"), std::string::npos);
}

} // namespace
} // namespace program_test
