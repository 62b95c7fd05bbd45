// The run report's reading of log lines and result words, and its files.
#include "host/picture.h"
#include "host/report/log_findings.h"
#include "host/report/model.h"
#include "host/report/writers.h"
#include "support/json_check.h"
#include "support/tool_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace host {
namespace {

using D = std::optional<bool>;

// Each log text is parsed and compared finding by finding, including the fields a line says
// nothing about, which must stay unset.
TEST(ReportFindings, crc_lines_in_the_formats_the_rows_write_are_read_back)
{
    struct Case {
        char const* what;
        char const* log;
        std::vector<CrcFinding> expected;
    };
    // For tests with a single picture: the components are held in the order blue, green, red,
    // which is also the order of the CRC lines in the log.
    auto single = [](char const* test, int loop, D b, D g, D r) {
        CrcFinding f;
        f.test = test, f.loop = loop;
        f.differs[0] = b, f.differs[1] = g, f.differs[2] = r;
        return f;
    };
    // Leaves differs unset, because the failure line of a numbered screen does not say which
    // component was wrong.
    auto screen = [](char const* test, int n, int loop, char const* text) {
        CrcFinding f;
        f.test = test, f.screen = n, f.loop = loop, f.description = text;
        return f;
    };
    // For one pass line that covers many screens: no component differs, and the description says
    // how many screens it speaks for.
    auto matched = [](char const* test, char const* text) {
        CrcFinding f;
        f.test = test, f.description = text;
        f.differs[0] = f.differs[1] = f.differs[2] = false;
        return f;
    };
    // Once a failure names a component, those it does not name count as equal rather than unknown:
    // "Green CRC Failed" alone gives false, true, false. The text under a failed screen becomes
    // its description, without the carriage return of a CR LF ending.
    Case const cases[] = {
        { "no CRC lines", "\nAll Register Tests PASS!\n\nUSER ABORTED Scroll diagnostic.\n", {} },
        { "a pass line: nothing differs", "\nLine Sweep 1 bpp test PASSED!\n",
            { single("Line Sweep 1 bpp", 0, false, false, false) } },
        { "a banner's pass line", "\n24 bit XY Exp Displaylist PASSED!\n",
            { single("24 bit XY Exp Displaylist", 0, false, false, false) } },
        { "the accelerator's pass line", "\nAll 134 Accelerator tests PASS! \n",
            { matched("Accelerator", "all 134 screens") } },
        { "the sprite's pass line", "\nAll Sprite tests PASS! \n", { matched("Sprite", "all screens") } },
        { "green only", "\nLine Sweep 2 bpp CRC FAILED on loop 0\nGreen CRC Failed\n",
            { single("Line Sweep 2 bpp", 0, false, true, false) } },
        { "all three, a later loop",
            "\nDisplaylist Test CRC FAILED on loop 12\nBlue CRC Failed\nGreen CRC Failed\nRed CRC Failed\n",
            { single("Displaylist Test", 12, true, true, true) } },
        { "blue and red", "\n8 bit XY Exp Displaylist CRC FAILED on loop 1\nBlue CRC Failed\nRed CRC Failed\n",
            { single("8 bit XY Exp Displaylist", 1, true, false, true) } },
        { "a screen of a multi-screen test",
            "\nAccelerator test 45 FAILED on loop 0\nY wrap = 2 lines, X wrap = 16 bytes, x dir = left, y dir = up\n",
            { screen("Accelerator", 45, 0, "Y wrap = 2 lines, X wrap = 16 bytes, x dir = left, y dir = up") } },
        { "two sprite screens, CR LF",
            "\r\nSprite test 3 FAILED on loop 2\r\nmove up\r\nSprite test 9 FAILED on loop 2\r\ndiagonal\r\n\r\n",
            { screen("Sprite", 3, 2, "move up"), screen("Sprite", 9, 2, "diagonal") } },
        { "a register failure is no CRC finding",
            "\nREGISTER DIAGNOSTIC FAILED on loop 0\nRegister CRTC_13: FAILED. Wrote 0x0, Read 0x4\n", {} },
    };
    for (auto const& c : cases) {
        auto found = parse_crc_findings(c.log);
        // Has to stop the test on a mismatch, since the loop indexes both lists by the same
        // number.
        ASSERT_EQ(found.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].test, c.expected[i].test) << c.what;
            EXPECT_EQ(found[i].screen, c.expected[i].screen) << c.what;
            EXPECT_EQ(found[i].loop, c.expected[i].loop) << c.what;
            EXPECT_EQ(found[i].description, c.expected[i].description) << c.what;
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(found[i].differs[k], c.expected[i].differs[k]) << c.what << " component " << k;
        }
    }
}

TEST(ReportFindings, register_lines_give_what_was_written_and_read)
{
    auto found = parse_register_findings("\nREGISTER DIAGNOSTIC FAILED on loop 0\n"
                                         "Register CRTC_13: FAILED. Wrote 0x0, Read 0x4\n"
                                         "Register ACL_PAT_ADDRESS: FAILED. Wrote 0x1fffff, Read 0x1ffbff\n");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "CRTC_13");
    EXPECT_EQ(found[0].wrote, 0u);
    EXPECT_EQ(found[0].read, 4u);
    EXPECT_EQ(found[1].name, "ACL_PAT_ADDRESS");
    // The exclusive or leaves the bits that came back wrong: 1fffff against 1ffbff gives 400h,
    // which is bit 10 alone.
    EXPECT_EQ(found[1].wrote ^ found[1].read, 0x400u);
}

TEST(ReportRows, a_row_is_judged_by_its_set_up_result_its_return_and_its_lines)
{
    struct Case {
        char const* what;
        bool gated;
        // Empty when the set-up never ran, as for a row gated by the display.
        std::optional<int> setup;
        int result;
        char const* log;
        RowStatus status;
    };
    // Result words carry a code in the low byte and a datum above it, so 5 + (0x30 << 8) is code 5
    // for mode 30h. Code 3 means skipped. Code 2, the operator's Esc, does not fail a row by
    // itself: the set-up result or the log lines decide.
    Case const cases[] = {
        { "clean", false, 0, 0, "\nScreen test PASSED!\n", RowStatus::Passed },
        { "no lines at all", false, 0, 0, "", RowStatus::Passed },
        { "gated by the display", true, std::nullopt, 0, "", RowStatus::Skipped },
        { "does not apply", false, 3, 3, "", RowStatus::Skipped },
        { "set-up failed, the runner went on", false, 1, 0, "", RowStatus::Failed },
        { "a mode that would not set", false, 5 + (0x30 << 8), 5 + (0x30 << 8), "", RowStatus::Failed },
        { "too little memory", false, 7 + (12 << 8), 0, "", RowStatus::Failed },
        { "only the lines say so", false, 0, 0, "\nLine Sweep 1 bpp CRC FAILED on loop 0\nRed CRC Failed\n",
            RowStatus::Failed },
        { "aborted by the operator", false, 0, 2, "\nUSER ABORTED Scroll diagnostic.\n", RowStatus::Failed },
        { "Esc at the prompt of a clean row", false, 0, 2, "\nAll Register Tests PASS!\n", RowStatus::Passed },
        { "Esc at the prompt after a failed set-up", false, 1, 2, "", RowStatus::Failed },
        { "failed in its step loop", false, 0, 1, "\nCvpan FAILED: no vertical retrace\n", RowStatus::Failed },
    };
    for (auto const& c : cases) {
        ReportRow r;
        r.gated = c.gated;
        r.setup_result = c.setup;
        r.result = c.result;
        r.log = c.log;
        EXPECT_EQ(r.status(), c.status) << c.what;
        // The name shown agrees with the status.
        if (r.status() == RowStatus::Failed) {
            // Matters for rows that fail with a result of 0, such as those where only the set-up
            // or the log shows the fault; their text must not claim success.
            EXPECT_FALSE(r.result_text().starts_with("NO_ERRORS")) << c.what;
        }
    }
}

TEST(ReportBaseline, changed_pixels_are_counted_boxed_and_shown_over_a_dimmed_copy)
{
    // A small even grey picture, so that the expected values can be worked out by hand: 0x90 is
    // 144, and a third of that is 48, or 0x30.
    ox3200::Frame before;
    before.width = 20;
    before.height = 16;
    before.rgb.assign(20 * 16 * 3, 0x90);
    ox3200::Frame now = before;
    EXPECT_FALSE(compare_pictures(before, now).any());
    EXPECT_EQ(difference_picture(before, now).rgb, std::vector<uint8_t>(20 * 16 * 3, 0x30)) << "dimmed to a third";
    // Two pixels, one component each: (8,5) red and (11,9) blue.
    now.rgb[(5 * 20 + 8) * 3 + 0] = 0x91;
    // Pixels are stored row by row with three bytes each, red first, so this is byte (9 * 20 + 11)
    // * 3 + 2 = 575. The CRC findings hold their components the other way round, blue first.
    now.rgb[(9 * 20 + 11) * 3 + 2] = 0x00;
    auto c = compare_pictures(before, now);
    EXPECT_EQ(c.pixels, 2);
    // The box includes its edge pixels: right and bottom are the last changed column and row, not
    // one past them.
    EXPECT_EQ((std::vector<int> { c.left, c.top, c.right, c.bottom }), (std::vector<int> { 8, 5, 11, 9 }));
    // A changed pixel is painted full red whichever component changed and however little, so the
    // step from 0x90 to 0x91 shows as clearly as the one to 0.
    auto d = difference_picture(before, now);
    EXPECT_EQ((std::vector<int> { d.r(8, 5), d.g(8, 5), d.b(8, 5) }), (std::vector<int> { 0xFF, 0, 0 }));
    EXPECT_EQ((std::vector<int> { d.r(11, 9), d.g(11, 9), d.b(11, 9) }), (std::vector<int> { 0xFF, 0, 0 }));
    // The yellow frame lies outside the box, its corner four pixels left of and above (8,5), so it
    // covers none of the changed pixels.
    EXPECT_EQ((std::vector<int> { d.r(4, 1), d.g(4, 1), d.b(4, 1) }), (std::vector<int> { 0xFF, 0xFF, 0 }))
        << "the frame around the box";
    EXPECT_EQ(d.r(0, 0), 0x30);
    // Another size: every pixel counts as changed.
    ox3200::Frame small = before;
    small.width = 19;
    // The buffer must shrink along with the width, since its length has to stay width times height
    // times three.
    small.rgb.resize(19 * 16 * 3);
    auto sized = compare_pictures(small, now);
    EXPECT_TRUE(sized.size_differs);
    // The count comes from the larger picture, 20 by 16 or 320 pixels, and not from the 304 of the
    // narrower one.
    EXPECT_EQ(sized.pixels, 20 * 16);
}

// A campaign compares the picture hashes of runs made apart (shards on other
// hosts, other builds): the hash of a frame never changes. The sizes cover no
// whole lane block, blocks with a tail, and a whole screen.
TEST(ReportPictureHash, a_frame_hashes_to_the_same_value_in_every_build)
{
    struct Case {
        int width, height;
        char const* hash;
    };
    // The expected hashes are fixed values that other runs are compared with. If one changes,
    // hashes written by earlier runs no longer match.
    for (Case const& c : {
             Case { 0, 0, "64d17dac5ed4a412" },
             Case { 1, 1, "07d144c1e28a9f76" },
             Case { 11, 1, "63d15ca74d200df2" },
             Case { 9, 4, "08236d79f8734085" },
             Case { 800, 600, "affebb45db2373cf" },
         }) {
        ox3200::Frame f;
        f.width = c.width;
        f.height = c.height;
        f.rgb.resize(size_t(c.width) * c.height * 3);
        // A fixed pattern that wraps at 256, beginning 7, 36, 65, so neighbouring bytes differ and
        // the input is the same on every machine.
        for (size_t i = 0; i < f.rgb.size(); ++i)
            f.rgb[i] = uint8_t(i * 29 + 7);
        EXPECT_EQ(frame_hash(f), c.hash) << c.width << "x" << c.height;
        // The empty frame has no last byte, and calling back() on an empty vector is undefined.
        if (!f.rgb.empty()) {
            f.rgb.back() ^= 1;
            EXPECT_NE(frame_hash(f), c.hash) << c.width << "x" << c.height << ": the last byte counts";
        }
    }
}

TEST(ReportRows, result_words_name_their_code_and_datum)
{
    struct Case {
        int result;
        char const* name;
        char const* meaning;
    };
    // The datum in the high byte is read according to the code: a mode number for codes 4 to 6,
    // and for code 7 a count of 64 KB blocks, so 12 gives 768 KB. A code without a name is shown
    // by its number.
    Case const cases[] = {
        { 0, "NO_ERRORS", "passed, or nothing to report" },
        { 1, "TEST_FAILED", "the test found a fault" },
        { 4 + (0x6A << 8), "CANT_SET_MODE", "setting standard mode 6Ah failed" },
        { 5 + (0x30 << 8), "CANT_SET_HC_MODE", "setting hi-colour mode 30h failed" },
        { 6 + (0x70 << 8), "CANT_SET_TC_MODE", "setting true-colour mode 70h failed" },
        { 7 + (12 << 8), "MEM_ERROR", "too little video memory: 768 KB needed" },
        { 9, "code 9", "unknown result code" },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(result_code_name(c.result), c.name);
        EXPECT_EQ(result_meaning(c.result), c.meaning);
    }
}

TEST(ReportFiles, awkward_names_and_log_bytes_stay_well_formed_for_an_xml_parser)
{
    REQUIRE_TOOL("xmllint");
    Report report;
    report.summary.program = "quelta <np> & co";
    ReportRow bad;
    bad.name = "a \"quoted\" <row> & more";
    bad.setup_result = 1;
    // Each part is awkward for XML in its own way: the high bytes are not valid UTF-8, control
    // character 1 is not allowed in XML 1.0 even as an escape, and ]]> would close a CDATA section
    // early.
    bad.log = std::string("\nline with DOS bytes \xC9\xCD\xBB, a control \x01 and ]]> end FAILED\n");
    ReportRow skipped;
    skipped.index = 1;
    skipped.name = "gated";
    skipped.gated = true;
    report.rows = { bad, skipped };
    auto file = std::filesystem::temp_directory_path() / ("report_junit_" + std::to_string(getpid()) + ".xml");
    {
        // Closed at the end of this block, so that xmllint finds the complete file.
        std::ofstream out(file, std::ios::binary);
        write_report_junit(out, report);
    }
    int status = 0;
    // With --noout the document is parsed but not printed, so the status alone tells whether it is
    // well formed.
    tool_test::capture("xmllint --noout '" + file.string() + "' 2>&1", &status);
    EXPECT_EQ(status, 0);
    // xmllint undoes the escaping, so the name must come back with its plain quotes and brackets.
    // The 00 in front is the row's index, and the line break comes from xmllint.
    std::string failed = tool_test::capture(
        "xmllint --xpath 'string(//testcase[failure]/@name)' '" + file.string() + "'");
    EXPECT_EQ(failed, "00 a \"quoted\" <row> & more\n");
    std::string skip = tool_test::capture("xmllint --xpath 'count(//testcase[skipped])' '" + file.string() + "'");
    EXPECT_EQ(skip, "1\n");
    std::filesystem::remove(file);

    // The same report goes through the JSON and HTML writers, since each format has its own
    // characters to escape.
    std::ostringstream json;
    write_report_json(json, report);
    EXPECT_TRUE(json_check::valid(json.str())) << json.str();
    // DOS bytes are code page 437, in UTF-8 like the rest.
    EXPECT_NE(json.str().find("DOS bytes \u2554\u2550\u2557, a control \\u0001"), std::string::npos) << json.str();
    std::ostringstream html;
    write_report_html(html, report);
    EXPECT_NE(html.str().find("a &quot;quoted&quot; &lt;row&gt; &amp; more"), std::string::npos);
    EXPECT_NE(html.str().find("DOS bytes \u2554\u2550\u2557"), std::string::npos);
}

TEST(ReportFiles, report_json_reads_back_as_the_report_it_was_made_from)
{
    Report report;
    report.summary.program = "quelta";
    report.summary.board = { { "memory", "1024K" },
        { "bios_version",
            "\x01\xFF"
            "9Z" } };
    // The settings, faults and exit status are set by hand; the checks below expect them back as
    // given, 67 included, although one row has failed.
    report.summary.faults = { "reg:CRTC_13.bit2=1" };
    report.summary.exit_status = 67;
    ReportRow row;
    row.index = 33;
    row.name = "800x600 8 bit Accelerator";
    row.setup_result = 1;
    row.result = 1;
    // The findings in the JSON are not set anywhere in this test: the writer has to get the CRC
    // and register entries out of these lines.
    row.log
        = "\nAccelerator test 45 FAILED on loop 0\nY wrap = 2 lines\nRegister TS_2: FAILED. Wrote 0x2, Read 0x0\n";
    // Written with three decimals, so it reads back as 1.235.
    row.virtual_seconds = 1.23456;
    CrcTriple t;
    t.test = "Accelerator";
    t.screen = 45;
    // Index 1 is green. The two values differ in their lowest bit only, and the untouched
    // components stay 0 on both sides, so they count as equal.
    t.expected[1] = 0x8FB3;
    t.measured[1] = 0x8FB2;
    row.triples = { t };
    report.rows = { row };
    std::ostringstream out;
    write_report_json(out, report);
    // Reading the text back with a parser makes the checks independent of spacing and key order.
    auto doc = Json::parse(out.str());
    EXPECT_EQ(doc["program"], "quelta");
    EXPECT_EQ(doc["board"]["bios_version"],
        "\x01"
        "\u00a0"
        "9Z"); // code page 437 FFh is a no-break space
    EXPECT_EQ(doc["faults"][0], "reg:CRTC_13.bit2=1");
    EXPECT_EQ(doc["failed"], 1);
    EXPECT_EQ(doc["exit_status"], 67);
    auto const& r = doc["rows"][0];
    EXPECT_EQ(r["name"], row.name);
    EXPECT_EQ(r["status"], "failed");
    EXPECT_EQ(r["result_name"], "TEST_FAILED");
    EXPECT_EQ(r["log"], row.log);
    EXPECT_EQ(r["virtual_seconds"], 1.235);
    EXPECT_EQ(r["crc"][0]["screen"], 45);
    EXPECT_EQ(r["crc"][0]["description"], "Y wrap = 2 lines");
    // Null rather than false: the log line of a numbered screen does not name a component. The
    // triple below does know, because it holds both values.
    EXPECT_TRUE(r["crc"][0]["green_differs"].is_null());
    EXPECT_EQ(r["triples"][0]["stored"], Json({ 0, 0x8FB3, 0 }));
    EXPECT_EQ(r["triples"][0]["differs"], Json({ false, true, false }));
    EXPECT_EQ(r["registers"][0]["name"], "TS_2");
    EXPECT_EQ(r["registers"][0]["wrote"], 2);
    // A row without a picture hash has no such key at all, rather than an empty one.
    EXPECT_FALSE(r.contains("picture_hash"));
}

// A run the host ended: in a row (that row interrupted, an error for CI, the
// rows after it counted), or outside every row (the run itself an error).
TEST(ReportFiles, a_run_ended_by_the_host_is_an_error_where_it_ended)
{
    REQUIRE_TOOL("xmllint");
    struct Case {
        bool in_a_row;
        char const* erring_case;
    };
    // When the run ended inside a row, that row carries the error. Otherwise no row can be blamed,
    // and an additional test case named "run" has to carry it.
    for (Case c : { Case { true, "01 Screen0" }, Case { false, "run" } }) {
        Report report;
        report.summary.program = "quelta";
        report.summary.interrupted = true;
        report.summary.interruption = "stopped by SIGTERM";
        report.summary.rows_not_run = c.in_a_row ? 40 : 0;
        ReportRow done, cut;
        done.name = "Regtest";
        cut.index = 1;
        cut.name = "Screen0";
        // Marks the row as interrupted whatever its log says; the log ends in the middle of a
        // line, as it would when a run is stopped.
        cut.cut_off = c.in_a_row;
        cut.log = "\nhalf a line";
        report.rows = { done };
        if (c.in_a_row)
            report.rows.push_back(cut);
        auto file = std::filesystem::temp_directory_path() / ("report_cut_" + std::to_string(getpid()) + ".xml");
        {
            std::ofstream out(file, std::ios::binary);
            write_report_junit(out, report);
        }
        // The shell gets the expression in single quotes, so expressions passed in must use double
        // quotes inside, as the property lookup below does.
        auto xpath = [&](std::string const& path) {
            return tool_test::capture("xmllint --xpath '" + path + "' '" + file.string() + "'");
        };
        EXPECT_EQ(xpath("string(//testcase[error]/@name)"), std::string(c.erring_case) + "\n");
        EXPECT_EQ(xpath("string(//testcase/error/@message)"), "interrupted: stopped by SIGTERM\n");
        // The interruption is counted as an error and not as a failure, so a CI system can tell a
        // run that was cut short from a test that found a fault.
        EXPECT_EQ(xpath("string(/testsuites/@errors)"), "1\n");
        EXPECT_EQ(xpath("count(//testcase[failure])"), "0\n");
        if (c.in_a_row) {
            EXPECT_EQ(xpath("string(//property[@name=\"rows_not_run\"]/@value)"), "40\n");
            EXPECT_NE(
                xpath("string(//testcase/error)").find("40 row(s) of the pass did not run"), std::string::npos);
        }
        // Both rounds use the same file name, so it is removed before the next one.
        std::filesystem::remove(file);
        std::ostringstream json;
        write_report_json(json, report);
        auto doc = Json::parse(json.str());
        EXPECT_EQ(doc["ending"],
            Json({ { "interrupted", true }, { "how", "stopped by SIGTERM" },
                { "rows_not_run", c.in_a_row ? 40 : 0 } }));
        // Counts interrupted rows, not interrupted runs: it is 0 when the run ended between rows,
        // while the ending entry above says interrupted in both cases.
        EXPECT_EQ(doc["interrupted"], c.in_a_row ? 1 : 0);
        EXPECT_EQ(doc["rows"].back()["status"], c.in_a_row ? "interrupted" : "passed");
        EXPECT_EQ(doc["passed"], 1);
    }
}

TEST(ReportFiles, the_json_check_itself_tells_good_from_bad)
{
    struct Case {
        char const* text;
        bool valid;
    };
    // The refused texts each break one rule of JSON: a trailing comma, a missing comma, a raw tab
    // in a string, a leading zero, an unknown escape and text after the value. The accepted one
    // includes -0, which is a valid number.
    for (Case const& c : { Case { R"({"a": [1, 2.5, -0, "x\u00e9", true, null], "b": {}})", true },
             Case { R"({"a": 1,})", false }, Case { R"([1 2])", false }, Case { "{\"a\": \"tab\there\"}", false },
             Case { R"({"a": 01})", false }, Case { R"("\x")", false }, Case { R"({"a": 1} x)", false } })
        EXPECT_EQ(json_check::valid(c.text), c.valid) << c.text;
}

} // namespace
} // namespace host
