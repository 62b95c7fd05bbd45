/*
 * Deals a fault list out into shards and joins the shards' JSON reports into one campaign.
 * merge_shards reads each report through read_campaign_json, compares its info with that gathered
 * so far, refuses a fault index it has already met, and folds the info in. At the end it sorts by
 * index and checks the count. The caller must pass info with shards at 0 and an empty error,
 * because both steer the checks; after a failure info may be partly filled.
 */
#include "campaign/merge.h"

#include "campaign/detection.h"
#include "campaign/faults.h"
#include "host/files.h"
#include "host/json_text.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <set>

namespace host::campaign {

std::vector<size_t> shard_indexes(size_t faults, unsigned k, unsigned n)
{
    std::vector<size_t> kept;
    // Shards count from 1 and take every n-th fault: k = 2, n = 3 over 7 faults keeps indexes 1
    // and 4. Neighbours in the list thus go to different shards. With n = 0 nothing is kept and
    // the remainder is never taken.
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

// A missing key takes its default, but a value of the wrong type throws; read_campaign_json
// catches that and reports it.
void read_info(Json const& i, CampaignInfo& info)
{
    info.seed = i.value("seed", uint64_t(1));
    info.vram_addresses = i.value("vram_addresses", 0u);
    info.total_faults = i.value("total_faults", size_t(0));
    info.shard = i.value("shard", "");
    info.jobs = i.value("jobs", 0u);
    info.wall_seconds = i.value("wall_seconds", 0.0);
    // A report counts as one shard whose own time starts the sum that fold adds to.
    info.shard_seconds = info.wall_seconds;
    info.shards = 1;
    info.rows = i.value("rows", "");
    info.board = i.value("board", std::vector<std::string>());
    info.fault_list = i.value("fault_list", "");
    info.stopped_by = i.value("stopped_by", "");
    // These rows give the order by which read_result sorts detections; their last two members are
    // left empty.
    for (auto const& h : i.value("healthy_rows", Json::array()))
        info.healthy.push_back({ h.value("row", ""), h.value("status", ""), h.value("result", 0),
            h.value("result_name", ""), {}, {} });
}

// Why shard `b` cannot be merged with shard `a`, or empty when it can: the
// same list of faults, run the same way on the same board.
std::string disagreement(CampaignInfo const& a, CampaignInfo const& b)
{
    // Takes the count from a shard name: "2/4" gives "4". Without a slash, npos + 1 wraps to 0 and
    // the whole text is compared.
    auto of = [](std::string const& shard) { return shard.substr(shard.find('/') + 1); };
    if (a.fault_list != b.fault_list || a.total_faults != b.total_faults || a.seed != b.seed
        || a.vram_addresses != b.vram_addresses)
        return "it is a shard of another fault list";
    if (a.rows != b.rows)
        return fmt::format("it ran --rows {}, the first shard --rows {}", b.rows, a.rows);
    // The board options are compared as a sequence, so the same options in another order also
    // disagree.
    if (a.board != b.board)
        return fmt::format("its board (--board {}) is not the first shard's (--board {})",
            b.board.empty() ? "none" : fmt::format("{}", fmt::join(b.board, " ")),
            a.board.empty() ? "none" : fmt::format("{}", fmt::join(a.board, " ")));
    if (of(a.shard) != of(b.shard))
        return fmt::format("it is shard {}, the first shard is {}", b.shard, a.shard);
    return {};
}

// The merged campaign's info: the longest shard's wall time, all of them added.
void fold(CampaignInfo& all, CampaignInfo&& one)
{
    // The first report is taken whole, and its board, rows and fault list become what later shards
    // are compared with.
    if (all.shards == 0) {
        all = std::move(one);
        return;
    }
    all.jobs = std::max(all.jobs, one.jobs);
    // Shards of 100 and 80 seconds give a wall time of 100 and shard_seconds of 180.
    all.wall_seconds = std::max(all.wall_seconds, one.wall_seconds);
    all.shard_seconds += one.wall_seconds;
    ++all.shards;
}

// One result as the report holds it; its detections in the order the rows ran.
FaultResult read_result(Json const& r, CampaignInfo const& info)
{
    FaultResult f;
    // Dereferenced without a test because read_campaign_json has already parsed the same text and
    // stopped if it was not a fault.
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
    // The row and line are taken again from the sorted detections, replacing those in the report,
    // so the sort must come first. A start-up detection is named only when there is no other. A
    // hung run keeps the row and line it was stored with.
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
        // Must come before the results, since read_result needs the healthy rows from info.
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
        auto text = read_bounded(file, max_report_bytes);
        if (!text.text) {
            error = "cannot read " + file + ": " + text.why;
            return std::nullopt;
        }
        CampaignInfo one;
        auto results = read_campaign_json(*text.text, one, error);
        // A stopped shard is refused even if its report reads well. The first file has nothing to
        // be compared with, as info.shards is still 0.
        if (results && !one.stopped_by.empty())
            error = "the shard was stopped by " + one.stopped_by + " before its end";
        else if (results && info.shards)
            error = disagreement(info, one);
        // disagreement leaves its answer in error while results is set, so both have to be tested.
        if (!results || !error.empty()) {
            error = file + ": " + error;
            return std::nullopt;
        }
        for (auto& r : *results) {
            // This also catches the same file given twice. A result without an index reads as 0,
            // so a second one is refused as well.
            if (!seen.insert(r.index).second) {
                error = fmt::format("{}: fault {} ({}) is in two shards", file, r.index, r.fault.text);
                return std::nullopt;
            }
            all.push_back(std::move(r));
        }
        // Comes after the last use of one, whose contents may be moved away here.
        fold(info, std::move(one));
    }
    // Puts the faults back in the order of the full list, whatever order the files came in.
    std::sort(all.begin(), all.end(), [](FaultResult const& a, FaultResult const& b) { return a.index < b.index; });
    // The indexes are distinct by now, so comparing the count is enough to notice an absent shard.
    if (all.size() != info.total_faults) {
        error = fmt::format(
            "the shards hold {} of the campaign's {} faults: a shard is missing", all.size(), info.total_faults);
        return std::nullopt;
    }
    // The result stands for the whole campaign, so it no longer carries the first shard's name.
    info.shard.clear();
    return all;
}

} // namespace host::campaign
