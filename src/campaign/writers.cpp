// The campaign's report files: report.json, index.html and junit.xml.
#include "campaign/writers.h"

#include "campaign/coverage.h"
#include "campaign/detection.h"
#include "campaign/faults.h"
#include "host/files.h"
#include "host/junit.h"
#include "host/page.h"
#include "host/text.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <sstream>

namespace host::campaign {

// The page's mustache text, which write_campaign_html hands to render_page together with the
// values it names.
extern char const campaign_page_template[];

namespace {

// Shared by the JSON and the page, so that both give the same count for the same results.
size_t detected_count(std::vector<FaultResult> const& results)
{
    return std::count_if(results.begin(), results.end(), [](FaultResult const& r) { return r.detected(); });
}

Json texts(std::vector<std::string> const& lines)
{
    // Made an array from the start, so that no lines give [] and not null.
    Json out = Json::array();
    for (auto const& l : lines)
        out.push_back(dos_text(l));
    return out;
}

Json info_json(CampaignInfo const& info)
{
    // Stays an empty array unless the healthy run's rows were kept, which run_campaign does for
    // Rows::All.
    Json healthy = Json::array();
    for (auto const& h : info.healthy)
        healthy.push_back({ { "row", dos_text(h.label) }, { "status", h.status }, { "result", h.result },
            { "result_name", h.result_name } });
    // "partial" is derived from stopped_by, so the two cannot disagree: an empty stopped_by gives
    // false.
    return { { "seed", info.seed }, { "vram_addresses", info.vram_addresses }, { "shard", info.shard },
        { "total_faults", info.total_faults }, { "jobs", info.jobs },
        { "wall_seconds", json_seconds(info.wall_seconds) }, { "healthy_rows", healthy }, { "rows", info.rows },
        { "board", info.board }, { "fault_list", info.fault_list }, { "partial", !info.stopped_by.empty() },
        { "stopped_by", info.stopped_by } };
}

Json result_json(FaultResult const& r, std::span<RegisterRow const> catalogue)
{
    Json detections = Json::array();
    for (auto const& d : r.detections)
        detections.push_back({ { "row", dos_text(d.row) }, { "how", d.how }, { "detail", dos_text(d.detail) } });
    // The index is written out because the place in the array cannot replace it: a stopped
    // campaign leaves out faults, and those after a gap keep their index. The reason is asked for
    // on detected faults as well, whereas fault_row leaves it empty for them.
    return { { "fault", dos_text(r.fault.text) }, { "index", r.index }, { "class", fault_class(r.fault.text) },
        { "hung", r.hung }, { "detected", r.detected() }, { "row", dos_text(r.row) }, { "line", dos_text(r.line) },
        { "exit_status", r.run.exit_status }, { "reason", dos_text(miss_reason(r, catalogue)) },
        { "new_lines", texts(r.new_lines) }, { "screen_reports", texts(r.screen_reports) },
        { "detections", detections }, { "picture_rows", texts(r.picture_rows) } };
}

// What the page shows of a fault: who reported it and how, or why nobody did.
mustache::data fault_row(FaultResult const& r, std::span<RegisterRow const> catalogue)
{
    // Each detection becomes a line "row (how): detail". A detected fault without such entries
    // falls back to its raw new lines, followed by its screen reports.
    std::string reported;
    for (auto const& d : r.detections)
        reported += d.row + " (" + d.how + "): " + d.detail + "\n";
    if (r.detections.empty() && r.detected())
        for (auto const* lines : { &r.new_lines, &r.screen_reports })
            for (auto const& l : *lines)
                reported += l + "\n";
    mustache::data d;
    d.set("class", r.detected() ? "detected" : "missed");
    d.set("fault", dos_text(r.fault.text));
    d.set("detected", r.detected() ? "yes" : "no");
    d.set("row", dos_text(r.row.empty() ? "-" : r.row));
    // In mustache, false switches the section off, and an object switches it on and supplies
    // "lines" inside it.
    d.set("reported", r.detected() ? mustache::data("lines", dos_text(reported)) : mustache::data(false));
    d.set("reason", r.detected() ? std::string() : dos_text(miss_reason(r, catalogue)));
    d.set("exit", std::to_string(r.run.exit_status));
    return d;
}

} // namespace

Json campaign_json(
    std::vector<FaultResult> const& results, std::span<RegisterRow const> catalogue, CampaignInfo const* info)
{
    size_t detected = detected_count(results);
    Json doc { { "faults", results.size() }, { "detected", detected },
        { "not_detected", results.size() - detected } };
    // Without info the key "campaign" is absent and not null, so a reader has to test for its
    // presence.
    if (info)
        doc["campaign"] = info_json(*info);
    // Set before the loop, so that a campaign without faults still has a "results" array.
    doc["results"] = Json::array();
    for (auto const& r : results)
        doc["results"].push_back(result_json(r, catalogue));
    return doc;
}

void write_campaign_html(std::ostream& out, std::vector<FaultResult> const& results,
    std::span<RegisterRow const> catalogue, CampaignInfo const* info)
{
    size_t detected = detected_count(results);
    auto faults = page_list();
    for (auto const& r : results)
        faults.push_back(fault_row(r, catalogue));
    mustache::data page;
    page.set("faults", std::to_string(results.size()));
    page.set("detected", std::to_string(detected));
    page.set("not_detected", std::to_string(results.size() - detected));
    // The coverage is worked out from info as well as the results, so without info the section is
    // switched off.
    page.set("coverage", info ? coverage_page_data(results, *info) : mustache::data(false));
    page.set("results", faults);
    page.set(
        "stopped_by", info && !info->stopped_by.empty() ? mustache::data(info->stopped_by) : mustache::data(false));
    out << render_page(campaign_page_template, page);
}

void write_campaign_junit(
    std::ostream& out, std::vector<FaultResult> const& results, std::span<RegisterRow const> catalogue)
{
    JunitSuite suite { "quelta_campaign.faults", std::nullopt, {}, {} };
    for (auto const& r : results) {
        JunitCase c;
        c.name = dos_text(r.fault.text);
        // A detected fault keeps the outcome JunitCase starts with, and its evidence goes out as
        // "row: line". The test fails when the fault slips through, with the reason as its text.
        if (r.detected()) {
            c.system_out = dos_text(r.row + ": " + r.line);
        } else {
            c.outcome = JunitCase::Outcome::Failed;
            c.message = "not detected";
            c.text = dos_text(miss_reason(r, catalogue));
        }
        suite.cases.push_back(std::move(c));
    }
    out << junit_xml("quelta_campaign", { suite });
}

bool write_campaign_report(std::string const& dir, std::vector<FaultResult> const& results,
    std::span<RegisterRow const> catalogue, std::string& error, CampaignInfo const* info)
{
    namespace fs = std::filesystem;
    // Passing ec keeps create_directories from throwing. Its value is not looked at: a directory
    // that could not be made shows when the first file in it cannot be written.
    std::error_code ec;
    fs::create_directories(dir, ec);
    // All three texts are finished in memory before a file is written, so an exception while
    // making them leaves existing files as they were.
    std::ostringstream html, junit;
    write_campaign_html(html, results, catalogue, info);
    write_campaign_junit(junit, results, catalogue);
    std::string json = json_text(campaign_json(results, catalogue, info));
    // Written in this order up to the first failure; files written before it stay in place.
    for (auto const& [name, text] : { std::pair { "index.html", html.str() }, std::pair { "report.json", json },
             std::pair { "junit.xml", junit.str() } })
        if (!write_file(fs::path(dir) / name, text, error)) {
            // Replaces whatever write_file left in `error` with a message that names the file.
            error = "cannot write the report " + (fs::path(dir) / name).string();
            return false;
        }
    return true;
}

} // namespace host::campaign
