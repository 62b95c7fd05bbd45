// Whole automatic passes with --snapshots and --report: every picture named
// after its row whatever the data log does, the report's three files read by
// a real browser and an XML parser, and an injected fault in all three.
#include "support/json_check.h"
#include "program_fixture.h"
#include "support/tool_runner.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace program_test {
namespace {

namespace fs = std::filesystem;
using tool_test::capture;
using tool_test::count_of;

char const* const colour_rows[42] = { "Regtest", "Screen0", "Screen1", "Screen2", "Screen3", "Screen4", "Screen5a",
    "Screen5b", "Screen5c", "Screen6a", "Screen6b", "Screen8", "Screen0", "640x200 16 Color", "640x350 16 Color",
    "640x480 16 Color", "800x600 16 Color", "1024x768 16 Color", "1280x1024 16 Color", "320x200 256 Color",
    "640x480 256 Color", "1024x768 256 Color", "1280x1024 256 Color", "Vpages", "Scroll", "Two_fonts", "Chpan",
    "Cvpan", "640x480 Hi-Color", "800x600 Hi-Color", "1024x768 Hi-Color", "640x480 True Color",
    "800x600 True Color", "800x600 8 bit Accelerator", "800x600 8 bit Sprite", "800x600 8 bit Displaylist",
    "8 bit XY Exp Displaylist", "16 bit XY Exp Displaylist", "24 bit XY Exp Displaylist", "Line Sweep 1 bpp",
    "Line Sweep 2 bpp", "Line Sweep 3 bpp" };
char const* const mono_rows[6] = { "screen 0", "screen 1m", "screen 3m", "screen 4m", "screen 8m", "mvpages" };

std::string slug(std::string s)
{
    for (char& c : s)
        if (!std::isalnum(uint8_t(c)) && c != '.' && c != '_' && c != '-')
            c = '_';
    return s;
}

std::string colour_file(int i)
{
    char b[8];
    std::snprintf(b, sizeof b, "%02d_", i);
    return b + slug(colour_rows[i]) + ".png";
}

std::set<std::string> files_in(fs::path const& dir)
{
    std::set<std::string> names;
    for (auto const& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// The rows of report.json, each object's text with its log unescaped.
struct JsonRow {
    int index = -1;
    std::string catalogue, status, log;
};

std::string json_unescape(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        char e = s[++i];
        if (e == 'n')
            out += '\n';
        else if (e == 'r')
            out += '\r';
        else if (e == 't')
            out += '\t';
        else if (e == 'u' && i + 4 < s.size()) {
            out += char(std::stoi(std::string(s.substr(i + 1, 4)), nullptr, 16));
            i += 4;
        } else
            out += e;
    }
    return out;
}

std::vector<JsonRow> json_rows(std::string const& json)
{
    std::vector<JsonRow> rows;
    std::regex row_re(
        R"re(\{"catalogue": "(\w+)", "index": (\d+), .*?"status": "(\w+)".*?"log": "((?:[^"\\]|\\.)*)")re");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), row_re); it != std::sregex_iterator(); ++it) {
        JsonRow r;
        r.catalogue = (*it)[1];
        r.index = std::stoi((*it)[2]);
        r.status = (*it)[3];
        r.log = json_unescape((*it)[4].str());
        rows.push_back(r);
    }
    return rows;
}

// The rows' lines of a run log: after the header's 13 lines, before the closing text.
std::string log_body(std::string log)
{
    log.erase(std::remove(log.begin(), log.end(), '\r'), log.end());
    size_t at = 0;
    for (int n = 0; n < 13 && at != std::string::npos; ++n)
        at = log.find('\n', at) + 1;
    size_t end = log.rfind("\n\nQUELTA finished");
    return log.substr(at, end - at);
}

// The testcase names of junit.xml that xmllint finds failed / skipped / at all.
std::vector<std::string> junit_names(fs::path const& file, char const* predicate)
{
    int status = 0;
    std::string out = capture(
        "xmllint --xpath '//testcase" + std::string(predicate) + "/@name' '" + file.string() + "' 2>/dev/null",
        &status);
    std::vector<std::string> names;
    std::regex name_re(R"re(name="([^"]*)")re");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), name_re); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    return names;
}

class ReportProgram : public ProgramTest { };

// One run, the report checked through all three files and a browser.
// `sprite_matches`: the sprite row's ten captures match the stored ones (a
// healthy board) or all but the first differ (a sprite colour fault).
void check_report(
    fs::path const& dir, RunResult const& r, std::vector<std::string>& failed_names, bool sprite_matches)
{
    fs::path rep = dir / "rep";
    for (char const* f : { "index.html", "report.json", "junit.xml" })
        ASSERT_TRUE(fs::exists(rep / f)) << f;

    // The page in a real browser: every row there, every picture loaded.
    std::string dom = tool_test::browser_dom(rep / "index.html", dir / "browser");
    ASSERT_NE(dom.find("</html>"), std::string::npos) << "the browser gave no page";
    EXPECT_NE(dom.find("data-pictures=\"loaded\""), std::string::npos) << "a picture did not load";
    // Each row's picture, and the strips of the frames the rows 33-41 signed.
    EXPECT_EQ(count_of(dom, "data-loaded=\"yes\""), count_of(dom, "<img "));
    EXPECT_GT(count_of(dom, "data-loaded=\"yes\""), 42u + 30u);
    EXPECT_EQ(count_of(dom, "data-loaded=\"error\""), 0u);
    for (int i = 0; i < 42; ++i)
        EXPECT_NE(dom.find("data-row=\"0:" + std::to_string(i) + "\""), std::string::npos) << i;
    EXPECT_EQ(count_of(dom, "<tr class=\"row "), 42u);

    // junit.xml: well formed, a test case per row, failures where the rows say so.
    int status = 0;
    capture("xmllint --noout '" + (rep / "junit.xml").string() + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << "junit.xml is not well formed";
    auto all = junit_names(rep / "junit.xml", "");
    ASSERT_EQ(all.size(), 42u);
    for (int i = 0; i < 42; ++i) {
        char b[8];
        std::snprintf(b, sizeof b, "%02d ", i);
        EXPECT_EQ(all[size_t(i)], b + std::string(colour_rows[i]));
    }
    failed_names = junit_names(rep / "junit.xml", "[failure]");

    // report.json: the rows in order; their log lines together are exactly
    // the run log's test lines; failed exactly where result or lines say so.
    std::string json = read_file(rep / "report.json");
    EXPECT_TRUE(json_check::valid(json)) << "report.json is not JSON";
    auto rows = json_rows(json);
    ASSERT_EQ(rows.size(), 42u);
    std::string joined;
    std::vector<std::string> json_failed;
    std::set<int> html_failed;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].index, int(i));
        joined += rows[i].log;
        // The progress line of the row tells its result code.
        // The progress line of the row tells its status and result code.
        std::regex line_re("colour +" + std::to_string(i) + "  .{26} (\\w+) +(\\w+)");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.output, m, line_re)) << "no progress line for row " << i;
        std::string code = m[2];
        EXPECT_EQ(rows[i].status, m[1].str()) << "row " << i;
        bool log_says = rows[i].log.find("FAILED") != std::string::npos
            || rows[i].log.find("Failed") != std::string::npos;
        std::string expect = code == "INVALID_TEST" ? "skipped"
            : (code != "NO_ERRORS" || log_says)     ? "failed"
                                                    : "passed";
        EXPECT_EQ(rows[i].status, expect) << "row " << i << " " << code;
        if (rows[i].status == "failed") {
            char b[8];
            std::snprintf(b, sizeof b, "%02d ", int(i));
            json_failed.push_back(b + std::string(colour_rows[i]));
        }
        if (dom.find("<tr class=\"row failed\" data-row=\"0:" + std::to_string(i) + "\"") != std::string::npos)
            html_failed.insert(int(i));
    }
    EXPECT_EQ(joined, log_body(r.log));
    EXPECT_EQ(failed_names, json_failed);
    EXPECT_EQ(html_failed.size(), json_failed.size());

    // The signature-judged rows: every comparison the program made, stored
    // beside measured. On a healthy board all of them match.
    auto row_text = [&](int i) {
        std::string start = "{\"catalogue\": \"colour\", \"index\": " + std::to_string(i) + ",";
        size_t a = json.find(start);
        size_t b = json.find("{\"catalogue\": ", a + 1);
        return a == std::string::npos ? std::string() : json.substr(a, b == std::string::npos ? b : b - a);
    };
    struct Signed {
        int row;
        size_t compared;
        bool all_match;
    };
    for (Signed const& c : { Signed { 33, 134, true }, Signed { 34, 10, sprite_matches }, Signed { 39, 10, true },
             Signed { 40, 10, true }, Signed { 41, 10, true } }) {
        std::string t = row_text(c.row);
        EXPECT_EQ(count_of(t, "\"stored\": ["), c.compared) << "row " << c.row;
        EXPECT_EQ(count_of(t, "\"differs\": [false, false, false]") == c.compared, c.all_match) << "row " << c.row;
    }
    // Screen 0 of the accelerator test: 8772 8FB3 2A34 stored and measured.
    EXPECT_NE(
        row_text(33).find("\"screen\": 0, \"description\": \"1024x768 Screen before the destination invert\", "
                          "\"stored\": [34674, 36787, 10804], \"measured\": [34674, 36787, 10804]"),
        std::string::npos);
    // A differing component is marked; with the sprite's colour 0 faulted,
    // red in the nine pictures that show the sprite.
    EXPECT_EQ(count_of(dom, "<mark class=\"differs\">") > 0, !sprite_matches);
    if (!sprite_matches) {
        EXPECT_EQ(count_of(row_text(34), "\"differs\": [false, false, false]"), 1u);
    }
    EXPECT_EQ(count_of(row_text(12), "\"stored\": ["), 0u);
}

TEST_F(ReportProgram, an_automatic_pass_with_the_data_log_names_every_picture_and_reports_every_row)
{
    REQUIRE_TOOL("chromium");
    REQUIRE_TOOL("xmllint");
    auto r = run(QUELTA_NP_BIN, "F10 C X", "", { "--snapshots", "snaps", "--report", "rep" });
    ASSERT_EQ(r.status, 0) << r.output;
    auto files = files_in(m_dir / "snaps");
    for (int i = 0; i < 42; ++i)
        EXPECT_TRUE(files.count(colour_file(i))) << colour_file(i);
    // Besides the rows only the menu screens and the last screen.
    for (auto const& f : files)
        EXPECT_TRUE(f.rfind("seq", 0) == 0 || f == "exit.png" || std::isdigit(uint8_t(f[0]))) << f;
    std::vector<std::string> failed;
    check_report(m_dir, r, failed, true);
    EXPECT_TRUE(failed.empty());
    // The second "Screen0" (row 12) has a picture of its own, not row 1's.
    EXPECT_NE(read_file(m_dir / "snaps" / colour_file(1)), read_file(m_dir / "snaps" / colour_file(12)));
}

TEST_F(ReportProgram, with_the_data_log_off_the_rows_still_name_their_pictures)
{
    auto r = run(QUELTA_NP_BIN, "F10 F7 C X", "", { "--snapshots", "snaps", "--report", "rep" });
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.log.find("Current diag"), std::string::npos) << "the log was on";
    auto files = files_in(m_dir / "snaps");
    for (int i = 0; i < 42; ++i)
        EXPECT_TRUE(files.count(colour_file(i))) << colour_file(i);
    EXPECT_EQ(files_in(m_dir / "rep" / "pictures").size(), 42u + 1u); // and captures/
    // The report's picture of a row is the row's snapshot, the same bytes.
    for (int i = 0; i < 42; ++i)
        EXPECT_EQ(
            read_file(m_dir / "rep" / "pictures" / colour_file(i)), read_file(m_dir / "snaps" / colour_file(i)))
            << colour_file(i);
    std::string html = read_file(m_dir / "rep" / "index.html");
    EXPECT_NE(html.find("no row wrote to QUELTA.OUT"), std::string::npos);
}

TEST_F(ReportProgram, a_picture_that_cannot_be_written_ends_the_run_with_one_line_and_whole_pictures)
{
    // A directory stands where row 5's snapshot goes: the picture fails on
    // its way to disk, after the run has gone on.
    fs::create_directories(m_dir / "snaps" / colour_file(5));
    auto r = run(QUELTA_NP_BIN, "F10 F7 C X", "", { "--snapshots", "snaps", "--report", "rep" });
    EXPECT_EQ(r.status, 67) << r.output;
    std::string line = "cannot write the snapshot snaps/" + colour_file(5) + ": ";
    EXPECT_NE(r.output.find(line), std::string::npos) << r.output;
    size_t lines = 0;
    for (size_t at = r.output.find("cannot write"); at != std::string::npos;
         at = r.output.find("cannot write", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << r.output;
    // Every picture on disk is whole: a PNG ends with its IEND chunk.
    for (auto const& dir : { m_dir / "snaps", m_dir / "rep" / "pictures", m_dir / "rep" / "pictures" / "captures" })
        for (auto const& f : files_in(dir)) {
            if (f == colour_file(5) || fs::is_directory(dir / f))
                continue;
            std::string png = read_file(dir / f);
            EXPECT_EQ(f.find(".part"), std::string::npos) << f;
            ASSERT_GT(png.size(), 12u) << f;
            EXPECT_EQ(png.substr(png.size() - 8), std::string("IEND\xAE\x42\x60\x82", 8)) << f;
        }
    EXPECT_TRUE(files_in(m_dir / "snaps").count(colour_file(4)));
}

TEST_F(ReportProgram, a_mono_pass_names_its_pictures_by_catalogue_and_row)
{
    auto r = run(QUELTA_NP_BIN, "F10 M X", "", { "--snapshots", "snaps", "--report", "rep" });
    ASSERT_EQ(r.status, 0) << r.output;
    auto files = files_in(m_dir / "snaps");
    for (int i = 0; i < 6; ++i) {
        std::string name = "mono_" + std::to_string(i) + "_" + slug(mono_rows[i]) + ".png";
        EXPECT_TRUE(files.count(name)) << name;
    }
    std::string junit = read_file(m_dir / "rep" / "junit.xml");
    EXPECT_EQ(count_of(junit, "<testcase "), 6u);
    EXPECT_NE(junit.find("name=\"05 mvpages\""), std::string::npos);
}

TEST_F(ReportProgram, an_injected_register_fault_fails_the_register_test_in_all_three_files)
{
    REQUIRE_TOOL("chromium");
    REQUIRE_TOOL("xmllint");
    // With a sprite fault too, so that differing signatures are marked.
    auto r = run(QUELTA_NP_BIN, "F10 C X", "",
        { "--fault", "reg:CRTC_13.bit2=1", "--fault", "sprite:colour.bit5=0", "--report", "rep" });
    ASSERT_EQ(r.status, host::exit_rows_failed) << r.output;
    std::vector<std::string> failed;
    check_report(m_dir, r, failed, false);
    EXPECT_EQ(failed, (std::vector<std::string> { "00 Regtest", "34 800x600 8 bit Sprite" }));
    std::string html = read_file(m_dir / "rep" / "index.html");
    EXPECT_NE(html.find("<tr class=\"row failed\" data-row=\"0:0\""), std::string::npos);
    EXPECT_NE(html.find("reg:CRTC_13.bit2=1"), std::string::npos) << "the summary names the fault";
    EXPECT_NE(html.find("<td>CRTC_13</td>"), std::string::npos) << "the register table";
    auto rows = json_rows(read_file(m_dir / "rep" / "report.json"));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].status, "failed");
    EXPECT_NE(rows[0].log.find("Register CRTC_13: FAILED"), std::string::npos) << rows[0].log;
    std::string junit = read_file(m_dir / "rep" / "junit.xml");
    EXPECT_NE(junit.find("Register CRTC_13: FAILED"), std::string::npos);

    // The page leads: the failed rows come before the summary, each a link to its row.
    std::string dom = tool_test::browser_dom(m_dir / "rep" / "index.html", m_dir / "browser2");
    auto failed_at = dom.find("<div id=\"failed\">");
    ASSERT_NE(failed_at, std::string::npos);
    EXPECT_LT(failed_at, dom.find("<table class=\"summary\">"));
    for (char const* anchor : { "row-0-0", "row-0-34" }) {
        EXPECT_NE(dom.find(std::string("href=\"#") + anchor + "\""), std::string::npos) << anchor;
        EXPECT_NE(dom.find(std::string("id=\"") + anchor + "\""), std::string::npos) << anchor;
    }
    EXPECT_NE(dom.find("(register read-back): REGISTER DIAGNOSTIC FAILED on loop 0"), std::string::npos);
    EXPECT_NE(dom.find("(signature mismatch)"), std::string::npos);
    EXPECT_NE(dom.find("Signature mismatch: the screen differs from the real chip"), std::string::npos);

    // Every capture of rows 33-41: stored and measured triples and the frame it signed.
    auto json = nlohmann::json::parse(read_file(m_dir / "rep" / "report.json"));
    size_t captures = 0;
    std::set<std::string> linked;
    for (auto const& row : json["rows"]) {
        int index = row["index"];
        if (index < 33)
            continue;
        EXPECT_FALSE(row["triples"].empty()) << index;
        for (auto const& t : row["triples"]) {
            EXPECT_EQ(t["stored"].size(), 3u);
            EXPECT_EQ(t["measured"].size(), 3u);
            std::string picture = t["picture"];
            EXPECT_TRUE(fs::is_regular_file(m_dir / "rep" / picture)) << index << " " << picture;
            linked.insert(picture);
            ++captures;
        }
    }
    EXPECT_EQ(captures, 134u + 10u + 4u + 30u);
    // Each distinct frame once, and none that no comparison names (the
    // register test starts and stops the unit too).
    EXPECT_EQ(files_in(m_dir / "rep" / "pictures" / "captures").size(), linked.size());
    EXPECT_GT(linked.size(), 60u);

    // junit: the row's own words, what failed, wall time with the virtual one beside it.
    EXPECT_EQ(junit.find("message=\"NO_ERRORS"), std::string::npos);
    fs::path junit_file = m_dir / "rep" / "junit.xml";
    auto xpath = [&](std::string const& path) {
        return tool_test::capture("xmllint --xpath '" + path + "' '" + junit_file.string() + "'");
    };
    EXPECT_EQ(xpath("string(//testcase[@name=\"34 800x600 8 bit Sprite\"]/failure/@type)"), "signature mismatch\n");
    double vpages_wall = std::stod(xpath("string(//testcase[@name=\"23 Vpages\"]/@time)"));
    double vpages_virtual = std::stod(
        xpath("string(//testcase[@name=\"23 Vpages\"]/properties/property[@name=\"virtual_seconds\"]/@value)"));
    EXPECT_GT(vpages_virtual, 80.0);
    EXPECT_LT(vpages_wall, 20.0);
    EXPECT_NE(xpath("string(//testcase[@name=\"34 800x600 8 bit Sprite\"]/system-out)")
                  .find("picture pictures/captures/"),
        std::string::npos);
}

// A fault in video memory against a healthy run's report: the rows marked are
// exactly those whose pictures changed; the same run against itself marks none.
TEST_F(ReportProgram, a_baseline_marks_exactly_the_rows_whose_pictures_changed)
{
    auto healthy = run(QUELTA_NP_BIN, "F10 C X", "", { "--report", "healthy", "--quiet" });
    ASSERT_EQ(healthy.status, 0) << healthy.output;
    std::vector<std::string> const fault { "--fault", "vram:3AB10.bit0=0" };
    auto args = [&](char const* report, char const* baseline) {
        std::vector<std::string> a = fault;
        a.insert(a.end(), { "--report", report, "--baseline", baseline, "--quiet" });
        return a;
    };
    auto faulty = run(QUELTA_NP_BIN, "F10 C X", "", args("faulty", "healthy"));
    ASSERT_TRUE(host::ended_normally(faulty.status)) << faulty.output;
    auto again = run(QUELTA_NP_BIN, "F10 C X", "", args("again", "faulty"));
    ASSERT_EQ(again.status, faulty.status) << again.output;

    auto judged = [&](char const* report) {
        return nlohmann::json::parse(read_file(m_dir / report / "report.json"));
    };
    auto faulty_json = judged("faulty");
    std::vector<std::string> marked, changed;
    for (auto const& row : faulty_json["rows"]) {
        std::string picture = row["picture"];
        ASSERT_TRUE(row.contains("baseline")) << picture;
        if (read_file(m_dir / "healthy" / picture) != read_file(m_dir / "faulty" / picture))
            changed.push_back(picture);
        auto const& b = row["baseline"];
        if (b["differs"]) {
            marked.push_back(picture);
            EXPECT_GT(b["changed_pixels"].get<long>(), 0);
            EXPECT_FALSE(b["bounding_box"].get<std::string>().empty());
            EXPECT_TRUE(fs::is_regular_file(m_dir / "faulty" / b["difference"].get<std::string>())) << picture;
        }
    }
    EXPECT_FALSE(changed.empty()) << "the fault changed no picture";
    EXPECT_EQ(marked, changed);
    EXPECT_EQ(faulty_json["differ_from_baseline"], int(changed.size()));
    std::string html = read_file(m_dir / "faulty" / "index.html");
    EXPECT_EQ(count_of(html, "differs from the baseline: "), changed.size());
    std::string junit = read_file(m_dir / "faulty" / "junit.xml");
    EXPECT_EQ(count_of(junit, "value=\"differs from the baseline: "), changed.size());

    EXPECT_EQ(judged("again")["differ_from_baseline"], 0);
    EXPECT_EQ(read_file(m_dir / "again" / "index.html").find("differs from the baseline: "), std::string::npos);
}

TEST_F(ReportProgram, rows_the_display_cannot_show_are_skipped_in_the_report_and_get_no_picture)
{
    REQUIRE_TOOL("xmllint");
    // The prompting build: 800x600 and 1024x768 yes, 1280x1024 no.
    auto r = run(QUELTA_BIN, "y y n F10 C X", "", { "--snapshots", "snaps", "--report", "rep" });
    ASSERT_EQ(r.status, 0) << r.output;
    fs::path junit = m_dir / "rep" / "junit.xml";
    EXPECT_EQ(junit_names(junit, "").size(), 42u);
    auto gated = junit_names(junit, "[skipped[@message=\"the display cannot show it\"]]");
    EXPECT_EQ(gated, (std::vector<std::string> { "18 1280x1024 16 Color", "22 1280x1024 256 Color" }));
    auto files = files_in(m_dir / "snaps");
    for (int i = 0; i < 42; ++i)
        EXPECT_EQ(files.count(colour_file(i)), (i == 18 || i == 22) ? 0u : 1u) << colour_file(i);
    EXPECT_NE(r.output.find("colour 18  1280x1024 16 Color"), std::string::npos) << r.output;
}

} // namespace
} // namespace program_test
