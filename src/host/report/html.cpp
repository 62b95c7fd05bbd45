/*
 * Turns a finished Report into one HTML page by building a tree of mustache values and rendering
 * it through a template. Small helpers each build one part, row_data() joins them for a row, and
 * write_report_html() adds the summary and the list of failed rows. A part with nothing to show is
 * set to false, which makes mustache skip its section; otherwise it is an object or a list. The
 * report itself is only read.
 */
#include "host/page.h"
#include "host/report/log_findings.h"
#include "host/report/writers.h"
#include "host/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <ostream>

namespace host {

extern char const report_page_template[];

namespace {

std::string seconds(double s) { return fmt::format("{:.3f}", s); }

// Catalogue 0, index 5 gives "row-0-5" in the first pass and "row-0-5-pass2" in the second.
// row_data() and failed_rows() both use this, so a link in the failed list matches its row; change
// the form only here.
std::string row_anchor(ReportRow const& r)
{
    return fmt::format("row-{}-{}{}", r.catalogue, r.index, r.pass ? fmt::format("-pass{}", r.pass + 1) : "");
}

// The same row reads "colour 5", then "colour 5 (pass 2)". Any catalogue other than 0 reads as
// mono.
std::string row_label(ReportRow const& r)
{
    return fmt::format("{} {}{}", r.catalogue == 0 ? "colour" : "mono", r.index,
        r.pass ? fmt::format(" (pass {})", r.pass + 1) : "");
}

// One table per signature test: stored and measured triples side by side, a
// component that differs marked, each screen linked to the frame it signed.
mustache::data signature_table(std::string const& test, std::vector<CrcTriple const*> const& of_test)
{
    auto triples = page_list();
    int differing = 0;
    for (auto const* tp : of_test) {
        auto const& t = *tp;
        // Counts differing screens, not components: a triple adds one however many of its three
        // values are off.
        differing += t.differs();
        auto measured = page_list();
        for (int c = 0; c < 3; ++c) {
            mustache::data m;
            m.set("value", fmt::format("{:04X}", t.measured[c]));
            m.set("differs", t.differs(c));
            // True for red alone. Mustache cannot ask whether an item is the last of its list, so
            // the data has to say so.
            m.set("last", c == 2);
            measured.push_back(m);
        }
        mustache::data d;
        // Screen 3 with the description "bars" reads "3: bars". Without a description the test
        // name stands in, and a screen of -1 drops the number.
        d.set("screen",
            dos_text((t.screen >= 0 ? fmt::format("{}: ", t.screen) : std::string())
                + (t.description.empty() ? t.test : t.description)));
        d.set("stored", fmt::format("{:04X} {:04X} {:04X}", t.expected[0], t.expected[1], t.expected[2]));
        d.set("measured", measured);
        d.set("differs", t.differs());
        d.set("picture", t.picture.empty() ? mustache::data(false) : mustache::data("path", t.picture));
        triples.push_back(d);
    }
    mustache::data d;
    d.set("test", dos_text(test));
    d.set("differing", differing > 0);
    d.set("compared", std::to_string(of_test.size()));
    d.set("differ", std::to_string(differing));
    d.set("triples", triples);
    return d;
}

// Groups the row's triples by test, in the order each test first appears, even when tests
// alternate. tests and by_test run in parallel: triples of A, B, A give tests {A, B} and groups of
// two and one. The groups hold pointers into r.triples, so the row must stay unchanged while they
// are in use.
mustache::data signatures(ReportRow const& r)
{
    std::vector<std::string> tests;
    std::vector<std::vector<CrcTriple const*>> by_test;
    for (auto const& t : r.triples) {
        auto at = std::find(tests.begin(), tests.end(), t.test);
        if (at == tests.end()) {
            tests.push_back(t.test);
            by_test.emplace_back();
            // push_back may have moved the storage and left the old iterator invalid, so it is
            // taken again from the end.
            at = tests.end() - 1;
        }
        by_test[size_t(at - tests.begin())].push_back(&t);
    }
    auto tables = page_list();
    for (size_t k = 0; k < tests.size(); ++k)
        tables.push_back(signature_table(tests[k], by_test[k]));
    // The strip: each distinct frame once, in the order signed.
    auto strip = page_list();
    std::vector<std::string> seen;
    for (auto const& t : r.triples) {
        if (t.picture.empty() || std::find(seen.begin(), seen.end(), t.picture) != seen.end())
            continue;
        seen.push_back(t.picture);
        mustache::data s;
        s.set("path", t.picture);
        s.set("differs", t.differs());
        strip.push_back(s);
    }
    mustache::data d;
    d.set("tables", tables);
    // The list is wrapped in an object so that the outer section is entered once for the whole
    // strip; a bare list would repeat it for every frame.
    d.set("strip", seen.empty() ? mustache::data(false) : mustache::data("frames", strip));
    return d;
}

mustache::data crc_checks(std::vector<CrcFinding> const& found)
{
    auto checks = page_list();
    for (auto const& f : found) {
        // Screen 2 with the text "bars" gives "2: bars", and without a text just "2". A
        // single-screen test shows its text alone, or "the screen" when it has none.
        std::string screen = f.screen >= 0 ? fmt::format("{}{}", f.screen, f.description.empty() ? "" : ": ") : "";
        screen += f.description.empty() && f.screen < 0 ? std::string("the screen") : f.description;
        auto components = page_list();
        for (auto const& d : f.differs) {
            mustache::data c;
            // Exactly one of the three flags is true for each component: an empty optional sets
            // unknown, true sets differs and false sets same. Mustache cannot compare values, so
            // each state needs its own flag.
            c.set("unknown", !d.has_value());
            c.set("differs", d.value_or(false));
            c.set("same", d.has_value() && !*d);
            components.push_back(c);
        }
        mustache::data d;
        d.set("test", dos_text(f.test));
        d.set("loop", std::to_string(f.loop));
        d.set("screen", dos_text(screen));
        d.set("components", components);
        checks.push_back(d);
    }
    return mustache::data("checks", checks);
}

mustache::data register_findings(std::vector<RegisterFinding> const& found)
{
    auto findings = page_list();
    for (auto const& f : found) {
        mustache::data d;
        d.set("register", dos_text(f.name));
        d.set("wrote", fmt::format("{:#x}", f.wrote));
        d.set("read", fmt::format("{:#x}", f.read));
        // Exclusive or leaves the bits that came back wrong: wrote 0xff and read 0xf0 gives 0xf.
        d.set("bits", fmt::format("{:#x}", f.wrote ^ f.read));
        findings.push_back(d);
    }
    return mustache::data("findings", findings);
}

// Builds all the page shows of one row. Optional parts are set to false explicitly, so their
// sections stay out of the page.
mustache::data row_data(ReportRow const& r)
{
    mustache::data d;
    d.set("status", status_name(r.status()));
    d.set("catalogue", std::to_string(r.catalogue));
    d.set("index", std::to_string(r.index));
    d.set("anchor", row_anchor(r));
    d.set("label", row_label(r));
    d.set("checks", row_purpose(r.catalogue, r.index));
    d.set("mismatch", r.signature_differs());
    d.set("name", dos_text(r.name));
    d.set("gated", r.gated);
    d.set("result", dos_text(r.result_text()));
    d.set("picture", r.picture.empty() ? mustache::data(false) : mustache::data("path", r.picture));
    d.set("log", r.log.empty() ? mustache::data(false) : mustache::data("text", dos_text(r.log)));
    d.set("signatures", r.triples.empty() ? mustache::data(false) : signatures(r));
    // The log's own account of the comparisons, where the program announced none.
    auto crc = r.triples.empty() ? parse_crc_findings(r.log) : std::vector<CrcFinding> {};
    d.set("crc", crc.empty() ? mustache::data(false) : crc_checks(crc));
    // Register findings are read from the log whether or not the row announced comparisons, unlike
    // the CRC findings above.
    auto registers = parse_register_findings(r.log);
    d.set("registers", registers.empty() ? mustache::data(false) : register_findings(registers));
    // Starts as false and becomes an object only when the row was judged, since only an object can
    // hold named values. A row whose baseline picture was not found has a judgement too, so it
    // also gets an object.
    mustache::data baseline(false);
    if (r.baseline) {
        baseline = mustache::data();
        baseline.set("text", r.baseline->text());
        baseline.set("differs", r.baseline->differs());
        baseline.set("difference",
            r.baseline->difference.empty() ? mustache::data(false)
                                           : mustache::data("path", r.baseline->difference));
    }
    d.set("baseline", baseline);
    d.set("virtual_seconds", seconds(r.virtual_seconds));
    d.set("wall_seconds", seconds(r.wall_seconds));
    return d;
}

// Lists the rows whose status is Failed; skipped and interrupted ones are left out. With no failed
// row the result is false instead of an empty list, so that whatever surrounds the list disappears
// with it.
mustache::data failed_rows(Report const& report)
{
    auto failed = page_list();
    bool any = false;
    for (auto const& r : report.rows) {
        if (r.status() != RowStatus::Failed)
            continue;
        mustache::data d;
        d.set("anchor", row_anchor(r));
        d.set("label", row_label(r));
        d.set("name", dos_text(r.name));
        d.set("kind", r.failure_kind());
        d.set("message", dos_text(r.failure_message()));
        failed.push_back(d);
        any = true;
    }
    return any ? mustache::data("rows", failed) : mustache::data(false);
}

// The separator goes in front of a part once there is text before it: "a" and "b" give "a, b", and
// an empty list gives an empty string.
std::string joined(std::vector<std::string> const& parts)
{
    std::string out;
    for (auto const& p : parts)
        out += (out.empty() ? "" : ", ") + p;
    return out;
}

} // namespace

void write_report_html(std::ostream& out, Report const& report)
{
    auto const& s = report.summary;
    std::vector<std::string> board;
    for (auto const& [key, value] : s.board)
        board.push_back(key + "=" + value);
    auto rows = page_list();
    for (auto const& r : report.rows)
        rows.push_back(row_data(r));
    mustache::data page;
    page.set("program", dos_text(s.program));
    page.set("board", dos_text(joined(board)));
    page.set("faults", s.faults.empty() ? std::string("none") : dos_text(joined(s.faults)));
    page.set("colour_passes", std::to_string(s.colour_passes));
    page.set("passes_run", std::to_string(s.passes_run));
    page.set("passed", std::to_string(report.count(RowStatus::Passed)));
    page.set("failed", std::to_string(report.count(RowStatus::Failed)));
    page.set("skipped", std::to_string(report.count(RowStatus::Skipped)));
    // Interrupted rows are shown only when there are some, while the passed, failed and skipped
    // counts are given even at zero.
    int cut_off = report.count(RowStatus::Interrupted);
    page.set("cut_off", cut_off ? mustache::data("count", std::to_string(cut_off)) : mustache::data(false));
    page.set("virtual_seconds", seconds(s.virtual_seconds));
    page.set("wall_seconds", seconds(s.wall_seconds));
    page.set("exit_status", std::to_string(s.exit_status));
    page.set("ending", ending_text(s));
    page.set("interrupted", s.interrupted);
    page.set("data_log_seen", s.data_log_seen);
    page.set("rows", rows);
    page.set("failed_rows", failed_rows(report));
    // An empty baseline directory means that no comparison was asked for.
    page.set("baseline",
        s.baseline.empty() ? mustache::data(false)
                           : mustache::data("text",
                               dos_text(fmt::format("{}: {} row(s) differ from the baseline", s.baseline,
                                   report.count_differing_from_baseline()))));
    // The page is rendered in full before it is written. Stream errors are not checked here;
    // write_report_files() tests the stream after closing it.
    out << render_page(report_page_template, page);
}

} // namespace host
