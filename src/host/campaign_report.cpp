// The campaign's table as a report: index.html, report.json and junit.xml
// (one test case per fault, failed when the program did not catch it).
#include "host/campaign.h"

#include "host/frontends.h"
#include "host/report.h"

#include <filesystem>
#include <fstream>
#include <ostream>

namespace host::campaign {

namespace {

// Gives an empty string for a detected fault, since miss_reason returns early on it, so callers
// may call it for every result. With an empty catalogue the register-specific explanation drops
// out and the reason rests on picture differences or the fault's class.
std::string reason_of(FaultResult const& r, std::span<RegisterRow const> catalogue)
{
    return miss_reason(r, catalogue);
}

// Asks detected() afresh for each result, the same test the writers apply per fault, so a report's
// totals agree with its rows. The count can't exceed results.size(), which keeps the unsigned
// subtractions in the callers from wrapping.
size_t detected_count(std::vector<FaultResult> const& results)
{
    size_t n = 0;
    for (auto const& r : results)
        n += r.detected();
    return n;
}

} // namespace

void write_campaign_html(std::ostream& out, std::vector<FaultResult> const& results, std::span<RegisterRow const> catalogue)
{
    // The explicit null selects the four-parameter overload; the page then has no coverage
    // section.
    write_campaign_html(out, results, catalogue, nullptr);
}

void write_campaign_html(std::ostream& out, std::vector<FaultResult> const& results, std::span<RegisterRow const> catalogue,
    CampaignInfo const* info)
{
    size_t detected = detected_count(results);
    out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>quelta fault campaign</title>\n"
           "<style>body{font-family:sans-serif;margin:1em}table{border-collapse:collapse}"
           "td,th{border:1px solid #ccc;padding:3px 6px;text-align:left;vertical-align:top}"
           "tr.detected td.status{background:#c8f0c8}tr.missed td.status{background:#f6c0c0}"
           "pre{margin:0;font-size:.85em;white-space:pre-wrap}</style>\n</head>\n<body>\n"
           "<h1>quelta fault campaign</h1>\n<p id=\"totals\">"
        << results.size() << " faults, " << detected << " detected, " << results.size() - detected
        << " not detected</p>\n";
    // The coverage table needs the healthy rows and the seed, so it appears only when campaign
    // info is given.
    if (info)
        write_coverage_html(out, results, *info, catalogue);
    out << "<h2>Faults</h2>\n<table>\n<tr><th>fault</th><th>detected</th><th>row</th><th>what the program reported</th>"
           "<th>exit</th></tr>\n";
    for (auto const& r : results) {
        // The class names "detected" and "missed" must match the style selectors above, which
        // colour the status cell.
        out << "<tr class=\"fault " << (r.detected() ? "detected" : "missed") << "\"><td>" << html_escape(r.fault.text)
            << "</td><td class=\"status\">" << (r.detected() ? "yes" : "no") << "</td><td>"
            << html_escape(r.row.empty() ? "-" : r.row) << "</td><td>";
        // Row detections take precedence because they name the row and the way it reported. New
        // lines and screen reports are printed only when that list is empty, so a fault holding
        // both kinds shows just its detections.
        if (!r.detections.empty()) {
            out << "<pre>";
            for (auto const& d : r.detections)
                out << html_escape(d.row + " (" + d.how + "): " + d.detail) << "\n";
            out << "</pre>";
        } else if (r.detected()) {
            out << "<pre>";
            for (auto const& l : r.new_lines)
                out << html_escape(l) << "\n";
            for (auto const& l : r.screen_reports)
                out << html_escape(l) << "\n";
            out << "</pre>";
        } else {
            out << html_escape(reason_of(r, catalogue));
        }
        out << "</td><td>" << r.run.exit_status << "</td></tr>\n";
    }
    out << "</table>\n</body></html>\n";
}

void write_campaign_json(std::ostream& out, std::vector<FaultResult> const& results, std::span<RegisterRow const> catalogue)
{
    write_campaign_json(out, results, catalogue, nullptr);
}

// The layout is a contract with read_campaign_json, which looks these keys up by name: a key
// renamed here must be renamed there too. "detected", "class" and "reason" are derived values the
// reader doesn't take back; it restores "hung" and the lists, from which detected() is worked out
// again.
void write_campaign_json(std::ostream& out, std::vector<FaultResult> const& results, std::span<RegisterRow const> catalogue,
    CampaignInfo const* info)
{
    size_t detected = detected_count(results);
    out << "{\n  \"faults\": " << results.size() << ",\n  \"detected\": " << detected << ",\n  \"not_detected\": "
        << results.size() - detected << ",\n";
    if (info) {
        out << "  \"campaign\": {\"seed\": " << info->seed << ", \"vram_addresses\": " << info->vram_addresses
            << ", \"shard\": \"" << json_escape(info->shard) << "\", \"total_faults\": " << info->total_faults
            << ", \"jobs\": " << info->jobs << ", \"wall_seconds\": " << info->wall_seconds << ", \"healthy_rows\": [";
        // Order matters: after reading back, a label's position here sorts each fault's detections
        // and sets the row order of the coverage table. The log and picture hash are left out, so
        // both are empty in a record that is read back.
        for (size_t k = 0; k < info->healthy.size(); ++k) {
            auto const& h = info->healthy[k];
            out << (k ? ", " : "") << "{\"row\": \"" << json_escape(h.label) << "\", \"status\": \"" << json_escape(h.status)
                << "\", \"result\": " << h.result << ", \"result_name\": \"" << json_escape(h.result_name) << "\"}";
        }
        out << "]},\n";
    }
    out << "  \"results\": [";
    for (size_t i = 0; i < results.size(); ++i) {
        auto const& r = results[i];
        // The index written is r.index, the place in the whole fault list, not the loop counter.
        // Shard 2 of 4 takes places 1, 5, 9 and so on, so its second result has i = 1 but belongs
        // at place 5.
        out << (i ? "," : "") << "\n    {\"fault\": \"" << json_escape(r.fault.text) << "\", \"index\": " << r.index
            << ", \"class\": \"" << json_escape(fault_class(r.fault.text)) << "\", \"hung\": " << (r.hung ? "true" : "false")
            << ", \"detected\": " << (r.detected() ? "true" : "false") << ", \"row\": \"" << json_escape(r.row)
            << "\", \"line\": \"" << json_escape(r.line) << "\", \"exit_status\": " << r.run.exit_status
            << ", \"reason\": \"" << json_escape(reason_of(r, catalogue)) << "\", \"new_lines\": [";
        for (size_t k = 0; k < r.new_lines.size(); ++k)
            out << (k ? ", " : "") << "\"" << json_escape(r.new_lines[k]) << "\"";
        out << "], \"screen_reports\": [";
        for (size_t k = 0; k < r.screen_reports.size(); ++k)
            out << (k ? ", " : "") << "\"" << json_escape(r.screen_reports[k]) << "\"";
        out << "], \"detections\": [";
        for (size_t k = 0; k < r.detections.size(); ++k)
            out << (k ? ", " : "") << "{\"row\": \"" << json_escape(r.detections[k].row) << "\", \"how\": \""
                << json_escape(r.detections[k].how) << "\", \"detail\": \"" << json_escape(r.detections[k].detail) << "\"}";
        out << "], \"picture_rows\": [";
        for (size_t k = 0; k < r.picture_rows.size(); ++k)
            out << (k ? ", " : "") << "\"" << json_escape(r.picture_rows[k]) << "\"";
        out << "]}";
    }
    out << "\n  ]\n}\n";
}

// The sense is that of a test of the program: a fault it catches passes, a fault it misses fails.
// With 10 faults and 7 detected, both suite elements say tests 10, failures 3.
void write_campaign_junit(std::ostream& out, std::vector<FaultResult> const& results, std::span<RegisterRow const> catalogue)
{
    size_t missed = results.size() - detected_count(results);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"quelta_campaign\" tests=\"" << results.size()
        << "\" failures=\"" << missed << "\">\n  <testsuite name=\"quelta_campaign.faults\" tests=\"" << results.size()
        << "\" failures=\"" << missed << "\" errors=\"0\" skipped=\"0\">\n";
    for (auto const& r : results) {
        out << "    <testcase classname=\"quelta_campaign.faults\" name=\"" << xml_escape(r.fault.text) << "\"";
        if (r.detected()) {
            out << "><system-out>" << xml_escape(r.row + ": " + r.line) << "</system-out></testcase>\n";
        } else {
            std::string reason = reason_of(r, catalogue);
            out << "><failure message=\"not detected\" type=\"not detected\">" << xml_escape(reason)
                << "</failure></testcase>\n";
        }
    }
    out << "  </testsuite>\n</testsuites>\n";
}

// Writes the files in turn and stops at the first failure, leaving those already written in place.
// `error` is touched only on failure.
bool write_campaign_report(std::string const& dir, std::vector<FaultResult> const& results,
    std::span<RegisterRow const> catalogue, std::string& error, CampaignInfo const* info)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error_code form reports failure without throwing. The code isn't examined here: if the
    // directory can't be made, opening the first file fails and the error names its path.
    fs::create_directories(dir, ec);
    using Writer = void (*)(std::ostream&, std::vector<FaultResult> const&, std::span<RegisterRow const>,
        CampaignInfo const*);
    // The JUnit writer takes no campaign info, so this wrapper drops it to fit the common
    // signature. Lambdas without captures convert to plain function pointers, which lets all three
    // share one table.
    Writer junit = [](std::ostream& o, std::vector<FaultResult> const& r, std::span<RegisterRow const> c,
                       CampaignInfo const*) { write_campaign_junit(o, r, c); };
    Writer html = [](std::ostream& o, std::vector<FaultResult> const& r, std::span<RegisterRow const> c,
                      CampaignInfo const* i) { write_campaign_html(o, r, c, i); };
    Writer json = [](std::ostream& o, std::vector<FaultResult> const& r, std::span<RegisterRow const> c,
                      CampaignInfo const* i) { write_campaign_json(o, r, c, i); };
    std::pair<char const*, Writer> const files[] = { { "index.html", html }, { "report.json", json },
        { "junit.xml", junit } };
    for (auto const& [name, fn] : files) {
        fs::path p = fs::path(dir) / name;
        // Binary mode keeps line ends as written on platforms that would otherwise turn LF into CR
        // LF.
        std::ofstream out(p, std::ios::binary);
        if (out)
            fn(out, results, catalogue, info);
        // Closing before the check flushes the buffer, so a write that fails only then, as on a
        // full disk, still sets the stream's fail state. A file that never opened is caught by the
        // same check.
        out.close();
        if (!out) {
            error = "cannot write the report " + p.string();
            return false;
        }
    }
    return true;
}

} // namespace host::campaign
