/*
 * Maps the report to JUnit suites: one for each catalogue that has rows, with one case per row.
 * write_report_junit collects the rows catalogue by catalogue, row_case turns a row's status into
 * the case's outcome, and a separate run suite is added when the host ended the run but no row was
 * cut off. The summary supplies the interruption text and the total wall time.
 */
#include "host/junit.h"
#include "host/report/writers.h"
#include "host/text.h"

#include <fmt/format.h>

#include <ostream>

namespace host {

namespace {

JunitCase row_case(ReportRow const& r, ReportSummary const& s)
{
    JunitCase c;
    // pass counts from 0 and the first pass gets no suffix: index 3 in pass 1 is named "03 NAME
    // (pass 2)".
    c.name = dos_text(
        fmt::format("{:02d} {}{}", r.index, r.name, r.pass ? fmt::format(" (pass {})", r.pass + 1) : ""));
    // CI shows wall time; the board's own time is a property.
    c.seconds = r.wall_seconds;
    // A gated row was skipped by the runner, so it has no board time to show.
    if (!r.gated)
        c.properties.push_back({ "virtual_seconds", fmt::format("{:.3f}", r.virtual_seconds) });
    if (!r.picture.empty())
        c.properties.push_back({ "picture", r.picture });
    if (r.baseline) {
        c.properties.push_back({ "baseline", r.baseline->text() });
        if (!r.baseline->difference.empty())
            c.properties.push_back({ "baseline_difference", r.baseline->difference });
    }
    // The index keeps the property names distinct when a row made several comparisons; matching
    // triples are listed too.
    for (size_t k = 0; k < r.triples.size(); ++k) {
        auto const& t = r.triples[k];
        std::string value = dos_text(t.text()) + (t.picture.empty() ? "" : ", picture " + t.picture);
        c.properties.push_back({ fmt::format("signature {}", k), value });
    }
    switch (r.status()) {
    case RowStatus::Passed: break;
    case RowStatus::Skipped:
        c.outcome = JunitCase::Outcome::Skipped;
        c.message = r.result_text();
        break;
    case RowStatus::Failed:
        c.outcome = JunitCase::Outcome::Failed;
        c.message = dos_text(r.failure_message());
        c.type = r.failure_kind();
        c.text = dos_text(r.failure_text());
        // Only the differing triples go to the output text, each with its picture on a line of its
        // own.
        for (auto const& t : r.triples)
            if (t.differs())
                c.system_out += dos_text(t.text()) + (t.picture.empty() ? "" : "\n  picture " + t.picture) + "\n";
        break;
    // A cut-off row has no result, so it is reported as an error and not as a test failure.
    case RowStatus::Interrupted:
        c.outcome = JunitCase::Outcome::Error;
        c.message = "interrupted: " + s.interruption;
        c.text = dos_text(ending_text(s) + "\n" + r.log);
        break;
    }
    return c;
}

// A run the host ended outside every row still tells CI that it did not end.
JunitSuite interrupted_run(ReportSummary const& s)
{
    JunitCase c { "run", std::nullopt, JunitCase::Outcome::Error, "interrupted: " + s.interruption, "",
        ending_text(s) + "\n", {}, {} };
    return JunitSuite { dos_text(s.program) + ".run", std::nullopt, { c }, {} };
}

} // namespace

void write_report_junit(std::ostream& out, Report const& report)
{
    auto const& s = report.summary;
    std::vector<JunitSuite> suites;
    bool cut_off = false;
    for (int catalogue : { 0, 1 }) {
        // The time starts at 0.0, not empty, because the loop below adds to it through the
        // optional.
        JunitSuite suite { dos_text(s.program) + (catalogue == 0 ? ".colour" : ".mono"), 0.0, {}, {} };
        for (auto const& r : report.rows)
            if (r.catalogue == catalogue) {
                suite.cases.push_back(row_case(r, s));
                *suite.seconds += r.wall_seconds;
                if (r.cut_off)
                    suite.properties.emplace_back("rows_not_run", std::to_string(s.rows_not_run));
                cut_off = cut_off || r.cut_off;
            }
        if (!suite.cases.empty())
            suites.push_back(std::move(suite));
    }
    // A cut-off row already carries the interruption as its own error; the extra suite would
    // report it twice.
    if (s.interrupted && !cut_off)
        suites.push_back(interrupted_run(s));
    out << junit_xml(dos_text(s.program), suites, s.wall_seconds);
}

} // namespace host
