// The campaign's row-by-row comparison of a whole pass, fault classes and shards.
#include "campaign/detection.h"
#include "campaign/faults.h"
#include "campaign/merge.h"
#include "campaign/writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace host::campaign;

// Builds a row whose result name and status follow from the result code. The shared default hash
// makes pictures count as equal unless a case passes another one.
RowRecord row(std::string label, int result, std::string log, std::string hash = "h")
{
    RowRecord r;
    r.label = std::move(label);
    r.result = result;
    r.result_name = result ? "TEST_FAILED" : "NO_ERRORS";
    r.status = result ? "failed" : "passed";
    r.log = std::move(log);
    r.picture_hash = std::move(hash);
    return r;
}

TEST(CoverageRows, every_row_that_reports_differently_detects_and_says_how)
{
    // The healthy pass already contains a failing sprite row, so the cases can show that a failure
    // present without the fault is not taken for a detection.
    std::vector<RowRecord> healthy { row("0 Regtest", 0, "\nAll Register Tests PASS!\n"), row("1 Screen0", 0, ""),
        row("34 Sprite", 1, "\nSprite test 0 FAILED on loop 0\nbackground\n"),
        row("39 Line", 0, "\nLine PASSED!\n") };
    struct Case {
        char const* name;
        std::vector<RowRecord> faulty;
        // Entry n of the three lists describes the same detection; pictures lists the rows whose
        // image alone differs.
        std::vector<std::string> rows, hows, details;
        std::vector<std::string> pictures;
    };
    // In the third case the sprite row repeats its healthy log with another hash, so it counts as
    // a picture difference only. In the last case the log of 1 Screen0 stays empty, which leaves
    // the changed result code as the sole evidence.
    Case const cases[] = {
        { "identical", healthy, {}, {}, {}, {} },
        { "a new line names what failed, not the title line",
            { row("0 Regtest", 1, "\nRegister CRTC_13: FAILED. Wrote 0x0, Read 0x4\n"), healthy[1], healthy[2],
                healthy[3] },
            { "0 Regtest" }, { "log line" }, { "Register CRTC_13: FAILED. Wrote 0x0, Read 0x4" }, {} },
        { "a failing row detects only when its report changes",
            { healthy[0], healthy[1],
                row("34 Sprite", 1, "\nSprite test 0 FAILED on loop 0\nbackground\n", "other"),
                row("39 Line", 1, "\nLine CRC FAILED on loop 0\nscreen 3\n") },
            { "39 Line" }, { "log line" }, { "screen 3" }, { "34 Sprite" } },
        { "a line gone, and a result alone",
            { row("0 Regtest", 0, ""), row("1 Screen0", 1, ""), healthy[2], healthy[3] },
            { "0 Regtest", "1 Screen0" }, { "log line", "result code" },
            { "missing: All Register Tests PASS!", "TEST_FAILED (healthy: NO_ERRORS)" }, {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh list for each case, since compare_rows reports picture differences through it
        // and not in its return value.
        std::vector<std::string> pictures;
        auto d = compare_rows(healthy, c.faulty, pictures);
        std::vector<std::string> rows, hows, details;
        for (auto const& x : d) {
            rows.push_back(x.row);
            hows.push_back(x.how);
            details.push_back(x.detail);
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(hows, c.hows);
        EXPECT_EQ(details, c.details);
        EXPECT_EQ(pictures, c.pictures);
    }
}

TEST(CoverageRows, fault_classes_and_shards)
{
    // A whole-bank fault is a class of its own, apart from faults in single memory bits.
    EXPECT_EQ(fault_class("vram:bank=3"), "vram-bank");
    EXPECT_EQ(fault_class("vram:100.bit3=1"), "vram");
    EXPECT_EQ(fault_class("clock:pll1.bit2=0"), "clock");
    std::vector<Fault> faults;
    // Seven faults don't divide evenly by three, so the shards have to differ in size.
    for (int i = 0; i < 7; ++i)
        faults.push_back(*parse_fault("vram:" + std::to_string(i) + ".bit0=1"));
    std::vector<std::string> seen;
    for (unsigned k = 1; k <= 3; ++k)
        for (auto const& f : shard_of(faults, k, 3))
            seen.push_back(f.text);
    // An equal count here, together with no duplicates below, proves that the shards cover each
    // fault exactly once.
    EXPECT_EQ(seen.size(), faults.size());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
    // Shards are numbered from 1 and deal the faults out in turn: the second of three begins with
    // fault 1, where a split into consecutive blocks would begin later.
    EXPECT_EQ(shard_of(faults, 2, 3).front().text, "vram:1.bit0=1");
}

// Writes a campaign as JSON text, reads it back and compares the fields, then feeds the reader two
// inputs it must refuse.
TEST(CampaignJson, a_report_reads_back_as_the_results_and_the_campaign_it_was_made_from)
{
    CampaignInfo info;
    info.seed = 7;
    info.total_faults = 2;
    info.jobs = 3;
    info.wall_seconds = 12.5;
    info.healthy = { row("0 Regtest", 0, ""), row("1 Screen0", 0, "") };
    std::vector<FaultResult> results(2);
    results[0].fault = *parse_fault("vram:bank=3");
    results[0].index = 1;
    results[0].screen_reports = { "Error 1: Memory test failed" };
    // The start-up detection is deliberately placed last, so the checks below can show that the
    // order is put right. Its byte 0xC9 is a box-drawing character in code page 437 and must come
    // back as the Unicode character U+2554.
    results[0].detections = { { "1 Screen0", "on-screen prompt", "Error 1: Memory test failed" },
        { "start-up", "log line", "Chip Type: \xC9 unknown" } };
    results[1].fault = *parse_fault("reg:TS_2.bit1=1");
    // Only a picture difference and no detection, for the check that such a fault still counts as
    // undetected.
    results[1].picture_rows = { "0 Regtest" };
    std::string text = host::json_text(campaign_json(results, {}, &info));
    CampaignInfo back;
    std::string error;
    auto read = read_campaign_json(text, back, error);
    // An assertion and not an expectation, because the lines below dereference the result.
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(back.seed, 7u);
    EXPECT_EQ(back.total_faults, 2u);
    // 12.5 has an exact binary form, so the plain comparison of floating-point values holds.
    EXPECT_EQ(back.wall_seconds, 12.5);
    ASSERT_EQ(back.healthy.size(), 2u);
    EXPECT_EQ(back.healthy[1].label, "1 Screen0");
    ASSERT_EQ(read->size(), 2u);
    auto const& a = (*read)[0];
    EXPECT_EQ(a.fault.text, "vram:bank=3");
    EXPECT_EQ(a.index, 1u);
    EXPECT_TRUE(a.detected());
    // The detections in the order the rows ran, the header first; the row named is the first row's.
    ASSERT_EQ(a.detections.size(), 2u);
    EXPECT_EQ(a.detections[0].row, "start-up");
    EXPECT_EQ(a.detections[0].detail, "Chip Type: \u2554 unknown");
    // The start-up entry comes first in the list, yet the row named for the fault is the first
    // real test row.
    EXPECT_EQ(a.row, "1 Screen0");
    auto const& b = (*read)[1];
    EXPECT_FALSE(b.detected());
    // The register name is not set by the test; it comes from parsing the fault text.
    EXPECT_EQ(b.fault.register_name, "TS_2");
    EXPECT_EQ(b.picture_rows, std::vector<std::string> { "0 Regtest" });
    // Well-formed JSON of the wrong shape must be refused with a message that says so; the last
    // input is cut off in the middle and must fail as well.
    EXPECT_FALSE(read_campaign_json("{\"faults\": 2}", back, error));
    EXPECT_NE(error.find("not a campaign report"), std::string::npos) << error;
    EXPECT_FALSE(read_campaign_json("{\"results\": [", back, error));
}

} // namespace
