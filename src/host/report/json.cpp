/*
 * Builds one JSON document from a finished Report and writes it to a stream. report_json turns the
 * summary into plain values, then has row_json render the rows in report order; row_json parses
 * the row's log again for CRC and register findings and adds the triples recorded on the row. The
 * report is only read here: status, judged result and failure wording come from the model's
 * methods at the time of writing.
 */
#include "host/report/log_findings.h"
#include "host/report/writers.h"
#include "host/text.h"

#include <ostream>

namespace host {

namespace {

Json crc_finding_json(CrcFinding const& f)
{
    Json j { { "test", dos_text(f.test) }, { "screen", f.screen }, { "loop", f.loop },
        { "description", dos_text(f.description) } };
    char const* keys[3] = { "blue_differs", "green_differs", "red_differs" };
    // An empty optional becomes null, so a reader can tell "the log does not say which component"
    // from a plain false. A screen title such as "X test 3 FAILED on loop 1" gives three nulls.
    for (int c = 0; c < 3; ++c)
        j[keys[c]] = f.differs[c] ? Json(*f.differs[c]) : Json(nullptr);
    return j;
}

Json triple_json(CrcTriple const& t)
{
    Json j = { { "test", dos_text(t.test) }, { "screen", t.screen }, { "description", dos_text(t.description) },
        { "stored", { t.expected[0], t.expected[1], t.expected[2] } },
        { "measured", { t.measured[0], t.measured[1], t.measured[2] } },
        { "differs", { t.differs(0), t.differs(1), t.differs(2) } }, { "picture", t.picture } };
    // The hash key appears only when there is a hash, while "picture" is written even when it is
    // empty.
    if (!t.picture_hash.empty())
        j["picture_hash"] = t.picture_hash;
    return j;
}

// "result", "result_name" and "meaning" all use the judged word, which may be the set-up's and so
// differ from the row's own r.result.
Json row_json(ReportRow const& r)
{
    Json j { { "catalogue", r.catalogue == 0 ? "colour" : "mono" }, { "index", r.index },
        { "name", dos_text(r.name) }, { "pass", r.pass }, { "status", status_name(r.status()) },
        { "gated", r.gated }, { "result", r.judged_result() },
        { "result_name", result_code_name(r.judged_result()) }, { "meaning", result_meaning(r.judged_result()) },
        { "checks", row_purpose(r.catalogue, r.index) }, { "result_text", dos_text(r.result_text()) },
        { "picture", r.picture } };
    if (!r.picture_hash.empty())
        j["picture_hash"] = r.picture_hash;
    j["virtual_seconds"] = json_seconds(r.virtual_seconds);
    j["wall_seconds"] = json_seconds(r.wall_seconds);
    // Without a baseline judgement the key is left out of the row, unlike the top-level
    // "baseline", which is then null.
    if (r.baseline)
        j["baseline"] = { { "picture", r.baseline->baseline }, { "compared", r.baseline->compared },
            { "differs", r.baseline->differs() }, { "changed_pixels", r.baseline->changed },
            { "bounding_box", r.baseline->box }, { "difference", r.baseline->difference },
            { "text", r.baseline->text() } };
    j["log"] = dos_text(r.log);
    // Skipped and interrupted rows get neither failure key, so readers must test for them or look
    // at "status" first.
    if (r.status() == RowStatus::Failed) {
        j["failure"] = dos_text(r.failure_message());
        j["failure_kind"] = r.failure_kind();
    }
    // Each list starts as an explicit array so that a row without findings still writes an empty
    // list.
    j["crc"] = Json::array();
    for (auto const& f : parse_crc_findings(r.log))
        j["crc"].push_back(crc_finding_json(f));
    j["triples"] = Json::array();
    for (auto const& t : r.triples)
        j["triples"].push_back(triple_json(t));
    j["registers"] = Json::array();
    for (auto const& f : parse_register_findings(r.log))
        j["registers"].push_back({ { "name", dos_text(f.name) }, { "wrote", f.wrote }, { "read", f.read } });
    return j;
}

} // namespace

Json report_json(Report const& report)
{
    auto const& s = report.summary;
    // Starting from an object keeps an empty board an object; if a key occurs twice, the later
    // value replaces the earlier.
    Json board = Json::object();
    for (auto const& [key, value] : s.board)
        board[key] = dos_text(value);
    Json faults = Json::array();
    for (auto const& f : s.faults)
        faults.push_back(dos_text(f));
    Json rows = Json::array();
    for (auto const& r : report.rows)
        rows.push_back(row_json(r));
    Json ending { { "interrupted", s.interrupted }, { "how", s.interrupted ? s.interruption : ended_text },
        { "rows_not_run", s.rows_not_run } };
    return { { "program", dos_text(s.program) }, { "board", board }, { "faults", faults },
        { "colour_passes", s.colour_passes }, { "passes_run", s.passes_run },
        { "passed", report.count(RowStatus::Passed) }, { "failed", report.count(RowStatus::Failed) },
        { "skipped", report.count(RowStatus::Skipped) }, { "interrupted", report.count(RowStatus::Interrupted) },
        { "virtual_seconds", json_seconds(s.virtual_seconds) }, { "wall_seconds", json_seconds(s.wall_seconds) },
        { "exit_status", s.exit_status }, { "ending", ending },
        { "baseline", s.baseline.empty() ? Json(nullptr) : Json(dos_text(s.baseline)) },
        { "differ_from_baseline", report.count_differing_from_baseline() }, { "rows", rows } };
}

void write_report_json(std::ostream& out, Report const& report) { out << json_text(report_json(report)); }

} // namespace host
