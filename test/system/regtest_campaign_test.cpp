// The register test through the whole program (quelta_np as a subprocess), and
// the fault campaign built on such runs.
#include "campaign/child.h"
#include "campaign/catalogue.h"
#include "campaign/detection.h"
#include "campaign/faults.h"
#include "campaign/pool.h"
#include "campaign/writers.h"
#include "host/exit_status.h"
#include "support/json_check.h"
#include "support/tool_runner.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace host::campaign;

Options regtest_only(std::vector<std::string> board = {})
{
    Options o;
    o.program = QUELTA_NP_BIN;
    o.rows = Rows::Regtest;
    o.board = std::move(board);
    o.jobs = 4;
    return o;
}

TEST(RegtestProgram, healthy_board_logs_the_pass_line_and_ends_after_row_0)
{
    RunOutcome run = run_once(regtest_only(), {});
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(test_lines(run.log), std::vector<std::string> { "All Register Tests PASS!" });
    EXPECT_NE(run.log.find("Current diag: Regtest"), std::string::npos);
    EXPECT_NE(run.log.find("QUELTA finished 0 loops at "), std::string::npos);
}

TEST(RegtestProgram, a_fault_given_on_the_command_line_is_reported_by_name)
{
    RunOutcome run = run_once(regtest_only(), { "reg:CRTC_13.bit2=1" });
    ASSERT_EQ(run.exit_status, host::exit_rows_failed) << run.errors;
    EXPECT_EQ(test_lines(run.log),
        (std::vector<std::string> {
            "REGISTER DIAGNOSTIC FAILED on loop 0", "Register CRTC_13: FAILED. Wrote 0x0, Read 0x4" }));
    EXPECT_NE(run.errors.find("reg:CRTC_13.bit2=1"), std::string::npos) << run.errors;
}

TEST(RegtestProgram, another_configuration_base_passes_with_and_without_the_bus_probe)
{
    for (auto const& faults :
        { std::vector<std::string> {}, std::vector<std::string> { "reg:FEATURE_CTRL.bit5=1" } }) {
        RunOutcome run = run_once(regtest_only({ "config_base=E8" }), faults);
        ASSERT_EQ(run.exit_status, 0) << run.errors;
        EXPECT_EQ(test_lines(run.log), std::vector<std::string> { "All Register Tests PASS!" });
    }
}

TEST(RegtestCampaign, small_campaign_tables_detected_and_invisible_faults)
{
    auto cat = register_catalogue();
    std::vector<Fault> faults;
    for (char const* text :
        { "reg:CRTC_13.bit2=1", "reg:ACL_X_COUNT.bit12=0", "reg:CLK0_PLL3.bit9=1", "reg:DEVICE_COMMAND.bit0=1" })
        faults.push_back(*parse_fault(text));
    std::string error;
    auto results = run_campaign(regtest_only(), faults, error);
    ASSERT_TRUE(results) << error;
    ASSERT_EQ(results->size(), 4u);
    EXPECT_TRUE((*results)[0].detected());
    EXPECT_EQ((*results)[0].row, "Regtest");
    EXPECT_EQ((*results)[0].line, "Register CRTC_13: FAILED. Wrote 0x0, Read 0x4");
    EXPECT_EQ((*results)[1].line, "Register ACL_X_COUNT: FAILED. Wrote 0x1000, Read 0x0");
    EXPECT_EQ((*results)[2].line, "Register CLK0_PLL3: FAILED. Wrote 0x0, Read 0x200");
    // Every pattern of DEVICE_COMMAND has bit 0 set: a bit stuck at 1 there reads as written.
    EXPECT_FALSE((*results)[3].detected());

    std::ostringstream table;
    write_table(table, *results, cat);
    EXPECT_NE(table.str().find("4 faults, 3 detected (75.00%)"), std::string::npos) << table.str();
    EXPECT_NE(table.str().find("reg:DEVICE_COMMAND.bit0=1: row 2: bit held at 1 in every pattern by ones_mask 1h"),
        std::string::npos)
        << table.str();

    // The same table as a report: a failed test case for the fault not caught.
    REQUIRE_TOOL("xmllint");
    auto dir = std::filesystem::temp_directory_path() / ("campaign_report_" + std::to_string(getpid()));
    std::string write_error;
    ASSERT_TRUE(write_campaign_report(dir.string(), *results, cat, write_error)) << write_error;
    std::string junit = (dir / "junit.xml").string();
    EXPECT_EQ(tool_test::capture("xmllint --xpath 'count(//testcase)' " + junit), "4\n");
    EXPECT_EQ(tool_test::capture("xmllint --xpath 'string(//testcase[failure]/@name)' " + junit),
        "reg:DEVICE_COMMAND.bit0=1\n");
    EXPECT_NE(tool_test::capture("xmllint --xpath 'string(//testcase[failure]/failure)' " + junit)
                  .find("bit held at 1 in every pattern"),
        std::string::npos);
    std::ifstream html_in(dir / "index.html");
    std::string html((std::istreambuf_iterator<char>(html_in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(tool_test::count_of(html, "<tr class=\"fault detected\">"), 3u);
    EXPECT_EQ(tool_test::count_of(html, "<tr class=\"fault missed\">"), 1u);
    EXPECT_NE(html.find("Register CRTC_13: FAILED. Wrote 0x0, Read 0x4"), std::string::npos);
    std::ifstream json_in(dir / "report.json");
    std::string json((std::istreambuf_iterator<char>(json_in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(json_check::valid(json)) << json;
    EXPECT_NE(json.find("\"detected\": 3,"), std::string::npos) << json;
    std::filesystem::remove_all(dir);
}

// Over the whole pass the data-path and memory tests report on the screen
// only: the campaign reads their reports from the screens the program waited
// on, and answers their prompts so that the run ends as a healthy one does.
TEST(RegtestCampaign, whole_pass_campaign_takes_the_screen_reports_of_screen_0)
{
    std::vector<Fault> faults;
    for (char const* text : { "gc:odd_even", "vram:bank=3", "gc:bit_mask_plane=0" })
        faults.push_back(*parse_fault(text));
    Options options = regtest_only();
    options.rows = Rows::All;
    std::string error;
    auto results = run_campaign(options, faults, error);
    ASSERT_TRUE(results) << error;
    ASSERT_EQ(results->size(), 3u);
    for (auto const& r : *results)
        EXPECT_TRUE(host::ended_normally(r.run.exit_status)) << r.fault.text << ": " << r.run.errors;
    EXPECT_EQ((*results)[0].row, "1 Screen0");
    // The fault also leaves stray cells beside the message: they are not part of it.
    EXPECT_EQ((*results)[0].line, "Error 14: Data mismatch at Even/odd mode");
    EXPECT_EQ((*results)[0].screen_reports.size(), 1u);
    EXPECT_EQ((*results)[1].row, "1 Screen0");
    EXPECT_EQ(
        (*results)[1].line, "Error 1: Memory test failed in segment 03h loc A000:0000. Wrote AB54, Read 0000");
    // Every row that reports it is named, in the order the rows ran: the
    // screen row's prompt first, then the accelerator row's log line.
    auto const& d = (*results)[1].detections;
    ASSERT_GE(d.size(), 2u);
    EXPECT_EQ(d[0].how, "on-screen prompt");
    EXPECT_EQ(d[1].row, "33 800x600 8 bit Accelerator");
    EXPECT_EQ(d[1].how, "log line");
    // A broken plane-0 bit mask passes the whole pass.
    EXPECT_FALSE((*results)[2].detected());
}

} // namespace
