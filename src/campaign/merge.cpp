#include "campaign/merge.h"

#include "campaign/detection.h"
#include "campaign/faults.h"
#include "host/files.h"
#include "host/json_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <iostream>
#include <set>

namespace host::campaign {

std::vector<size_t> shard_indexes(size_t faults, unsigned k, unsigned n)
{
    std::vector<size_t> kept;
    for (size_t i = 0; i < faults; ++i)
        if (n && i % n == k - 1)
            kept.push_back(i);
    return kept;
}

std::vector<Fault> shard_of(std::vector<Fault> const& faults, unsigned k, unsigned n)
{
    std::vector<Fault> out;
    for (size_t i : shard_indexes(faults.size(), k, n))
        out.push_back(faults[i]);
    return out;
}

namespace {

std::vector<std::string> texts(Json const& array)
{
    std::vector<std::string> out;
    for (auto const& v : array)
        out.push_back(v.get<std::string>());
    return out;
}

void read_info(Json const& i, CampaignInfo& info)
{
    info.seed = i.value("seed", uint64_t(1));
    info.vram_addresses = i.value("vram_addresses", 0u);
    info.total_faults = i.value("total_faults", size_t(0));
    info.jobs = std::max(info.jobs, i.value("jobs", 0u));
    double wall = i.value("wall_seconds", 0.0);
    info.wall_seconds = std::max(info.wall_seconds, wall);
    info.shard_seconds += wall;
    ++info.shards;
    if (info.healthy.empty())
        for (auto const& h : i.value("healthy_rows", Json::array()))
            info.healthy.push_back({ h.value("row", ""), h.value("status", ""), h.value("result", 0),
                h.value("result_name", ""), {}, {} });
}

// One result as the report holds it; its detections in the order the rows ran.
FaultResult read_result(Json const& r, CampaignInfo const& info)
{
    FaultResult f;
    f.fault = *parse_fault(r.at("fault").get<std::string>());
    f.index = r.value("index", size_t(0));
    f.row = r.value("row", "");
    f.line = r.value("line", "");
    f.run.exit_status = r.value("exit_status", 0);
    f.hung = r.value("hung", false);
    f.new_lines = texts(r.value("new_lines", Json::array()));
    f.screen_reports = texts(r.value("screen_reports", Json::array()));
    for (auto const& d : r.value("detections", Json::array()))
        f.detections.push_back({ d.value("row", ""), d.value("how", ""), d.value("detail", "") });
    f.picture_rows = texts(r.value("picture_rows", Json::array()));
    sort_by_row(f.detections, info.healthy);
    if (!f.detections.empty() && !f.hung) {
        auto first = std::find_if(
            f.detections.begin(), f.detections.end(), [](RowDetection const& d) { return d.row != "start-up"; });
        if (first == f.detections.end())
            first = f.detections.begin();
        f.row = first->row;
        f.line = first->detail;
    }
    return f;
}

} // namespace

std::optional<std::vector<FaultResult>> read_campaign_json(
    std::string_view text, CampaignInfo& info, std::string& error)
{
    try {
        auto doc = Json::parse(text);
        if (!doc.is_object() || !doc.contains("results") || !doc["results"].is_array()) {
            error = "not a campaign report (no results)";
            return std::nullopt;
        }
        read_info(doc.value("campaign", Json::object()), info);
        std::vector<FaultResult> out;
        for (auto const& r : doc["results"]) {
            std::string fault = r.value("fault", "");
            if (!parse_fault(fault)) {
                error = "not a fault: " + fault;
                return std::nullopt;
            }
            out.push_back(read_result(r, info));
        }
        return out;
    } catch (Json::exception const& e) {
        error = std::string("not a campaign report: ") + e.what();
        return std::nullopt;
    }
}

std::optional<std::vector<FaultResult>> merge_shards(
    std::vector<std::string> const& files, CampaignInfo& info, std::string& error)
{
    std::vector<FaultResult> all;
    std::set<size_t> seen;
    for (auto const& file : files) {
        auto text = read_file(file);
        if (!text) {
            error = "cannot read " + file;
            return std::nullopt;
        }
        auto results = read_campaign_json(*text, info, error);
        if (!results) {
            error = file + ": " + error;
            return std::nullopt;
        }
        for (auto& r : *results) {
            if (!seen.insert(r.index).second) {
                error = fmt::format("{}: fault {} ({}) is in two shards", file, r.index, r.fault.text);
                return std::nullopt;
            }
            all.push_back(std::move(r));
        }
    }
    std::sort(all.begin(), all.end(), [](FaultResult const& a, FaultResult const& b) { return a.index < b.index; });
    if (info.total_faults && all.size() != info.total_faults)
        std::cerr << fmt::format(
            "quelta_campaign: warning: {} of {} faults in the merged shards\n", all.size(), info.total_faults);
    info.shard.clear();
    return all;
}

} // namespace host::campaign
