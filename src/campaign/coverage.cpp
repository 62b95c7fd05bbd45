#include "campaign/coverage.h"

#include "campaign/detection.h"
#include "campaign/faults.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <set>

namespace host::campaign {

namespace {

std::string percent(size_t part, size_t whole)
{
    if (whole == 0)
        return "-";
    return fmt::format("{:.1f}%", 100.0 * double(part) / double(whole));
}

struct Table {
    std::vector<std::string> classes;                           // in order of first appearance
    std::vector<std::string> rows;                              // healthy run order, then the others
    std::map<std::string, size_t> per_class;                    // faults per class
    std::map<std::string, size_t> any;                          // detected by any row, per class
    std::map<std::pair<std::string, std::string>, size_t> hits; // (row, class) -> faults
    std::map<std::string, std::string> healthy_status;

    // The share of class `c` that `row` detects, empty when none.
    std::string share(std::string const& row, std::string const& c) const
    {
        auto it = hits.find({ row, c });
        return it == hits.end() ? "" : percent(it->second, per_class.at(c));
    }
};

Table tabulate(std::vector<FaultResult> const& results, CampaignInfo const& info)
{
    Table t;
    for (auto const& h : info.healthy) {
        t.rows.push_back(h.label);
        t.healthy_status[h.label] = h.status;
    }
    for (auto const& r : results) {
        std::string c = fault_class(r.fault.text);
        if (!t.per_class.contains(c))
            t.classes.push_back(c);
        ++t.per_class[c];
        if (r.detected())
            ++t.any[c];
        std::set<std::string> rows;
        for (auto const& d : r.detections)
            rows.insert(d.row);
        if (r.detections.empty() && !r.row.empty())
            rows.insert(r.row);
        for (auto const& row : rows) {
            if (std::find(t.rows.begin(), t.rows.end(), row) == t.rows.end())
                t.rows.push_back(row);
            ++t.hits[{ row, c }];
        }
    }
    return t;
}

// The video-memory faults the memory test does not see, and who catches them.
bool memory_test_saw(FaultResult const& r)
{
    return std::any_of(r.detections.begin(), r.detections.end(),
        [](RowDetection const& d) { return d.how == "on-screen prompt"; });
}

// ADDR.bitN of a video-memory fault ADDR.bitN=L.
std::string memory_cell(std::string const& text) { return text.substr(0, text.rfind('=')); }

// The cells the memory test caught at either level.
std::set<std::string> cells_seen(std::vector<FaultResult> const& results)
{
    std::set<std::string> seen;
    for (auto const& r : results)
        if (fault_class(r.fault.text) == "vram" && memory_test_saw(r))
            seen.insert(memory_cell(r.fault.text));
    return seen;
}

void write_header(std::ostream& out, std::vector<FaultResult> const& results, CampaignInfo const& info)
{
    size_t detected = std::count_if(results.begin(), results.end(), [](auto const& r) { return r.detected(); });
    out << "# Diagnostic coverage\n\n"
           "Made by `make coverage` (`quelta_campaign --rows all --classes all --coverage docs/coverage.md`): each "
           "fault below was injected into the virtual board, one whole automatic colour pass run per fault, and "
           "every row compared with a healthy pass's row: a row detects a fault when its log lines, its result "
           "code or its on-screen report differ; a run that hangs detects it too. Do not edit by hand.\n\n"
        << results.size() << " faults";
    if (!info.shard.empty())
        out << " (shard " << info.shard << ")";
    out << fmt::format(
        ", {} detected ({}); video-memory addresses drawn with seed {}; {:.0f} s wall time on {} workers", detected,
        percent(detected, results.size()), info.seed, info.wall_seconds, info.jobs);
    if (info.shards > 1)
        out << fmt::format(
            " for the longest of {} shards ({:.0f} s in all, one after another)", info.shards, info.shard_seconds);
    out << ".\n";
}

void write_share_table(std::ostream& out, Table const& t)
{
    out << "\n## Share of each class's faults each row detects\n\n| row |";
    for (auto const& c : t.classes)
        out << " " << c << " |";
    out << "\n|---|";
    for (size_t i = 0; i < t.classes.size(); ++i)
        out << "---|";
    out << "\n| **faults** |";
    for (auto const& c : t.classes)
        out << " " << t.per_class.at(c) << " |";
    out << "\n| **any row** |";
    for (auto const& c : t.classes)
        out << " " << percent(t.any.count(c) ? t.any.at(c) : 0, t.per_class.at(c)) << " |";
    out << "\n";
    for (auto const& row : t.rows) {
        out << "| " << row;
        auto status = t.healthy_status.find(row);
        if (status != t.healthy_status.end() && status->second == "failed")
            out << " (fails on a healthy board: detects only what changes its report)";
        else if (status != t.healthy_status.end() && status->second == "skipped")
            out << " (does not run on this board)";
        out << " |";
        for (auto const& c : t.classes)
            out << " " << t.share(row, c) << " |";
        out << "\n";
    }
}

void write_memory_misses(std::ostream& out, std::vector<FaultResult> const& results, Table const& t,
    std::set<std::string> const& seen_cells, std::span<RegisterRow const> catalogue)
{
    std::vector<FaultResult const*> missed;
    for (auto const& r : results)
        if (fault_class(r.fault.text) == "vram" && !memory_test_saw(r))
            missed.push_back(&r);
    size_t same_level = std::count_if(missed.begin(), missed.end(),
        [&](FaultResult const* r) { return seen_cells.count(memory_cell(r->fault.text)) > 0; });
    out << "\n## Video-memory faults the memory test does not see\n\n"
        << missed.size() << " of " << (t.per_class.count("vram") ? t.per_class.at("vram") : 0)
        << " stuck video-memory bits leave screen 0's memory test silent (its on-screen report stays as on a "
           "healthy board). For "
        << same_level
        << " of them the same bit stuck at the other level is caught there: the test's pattern reaches the byte but "
           "leaves that bit at the level it sticks at (a bit no pattern changes). The rows that catch them "
           "anyway:\n\n| fault | why the memory test misses it | rows that catch it |\n|---|---|---|\n";
    for (auto const* r : missed) {
        std::string rows;
        for (auto const& d : r->detections)
            rows += (rows.empty() ? "" : ", ") + d.row + " (" + d.how + ")";
        std::string why = seen_cells.count(memory_cell(r->fault.text)) ? "pattern leaves the bit at the stuck level"
                                                                       : "not seen at either level";
        out << "| `" << r->fault.text << "` | " << why << " | "
            << (rows.empty() ? "none: " + miss_reason(*r, catalogue) : rows) << " |\n";
    }
}

void write_hows_and_hangs(std::ostream& out, std::vector<FaultResult> const& results)
{
    std::map<std::string, size_t> hows;
    for (auto const& r : results) {
        std::set<std::string> seen;
        for (auto const& d : r.detections)
            if (seen.insert(d.how).second)
                ++hows[d.how];
    }
    if (!hows.empty()) {
        out << "\n## How the faults were reported\n\nFaults for which at least one row reported them this way:\n\n"
               "| how | faults |\n|---|---|\n";
        for (auto const& [how, n] : hows)
            out << "| " << how << " | " << n << " |\n";
    }
    bool hung_header = false;
    for (auto const& r : results) {
        if (!r.hung)
            continue;
        if (!hung_header)
            out << "\n## Runs that hung\n\n";
        hung_header = true;
        std::string where;
        for (auto const& d : r.detections)
            if (d.how == "run hung")
                where = d.detail;
        out << "- `" << r.fault.text << "`: " << where << "\n";
    }
}

} // namespace

void write_coverage_markdown(std::ostream& out, std::vector<FaultResult> const& results, CampaignInfo const& info,
    std::span<RegisterRow const> catalogue)
{
    Table t = tabulate(results, info);
    auto seen_cells = cells_seen(results);
    write_header(out, results, info);
    write_share_table(out, t);
    write_memory_misses(out, results, t, seen_cells, catalogue);
    write_hows_and_hangs(out, results);
    out << "\n## Faults no row detects\n\n| fault | why |\n|---|---|\n";
    for (auto const& r : results) {
        if (r.detected())
            continue;
        std::string why = miss_reason(r, catalogue);
        if (fault_class(r.fault.text) == "vram" && seen_cells.count(memory_cell(r.fault.text)))
            why = "the memory test's pattern leaves this bit at the stuck level (the other level is caught), and no "
                  "other row uses the byte";
        out << "| `" << r.fault.text << "` | " << why << " |\n";
    }
}

mustache::data coverage_page_data(std::vector<FaultResult> const& results, CampaignInfo const& info)
{
    Table t = tabulate(results, info);
    auto classes = page_list();
    auto faults = page_list();
    auto any = page_list();
    for (auto const& c : t.classes) {
        classes.push_back(mustache::data("cell", c));
        faults.push_back(mustache::data("cell", std::to_string(t.per_class.at(c))));
        any.push_back(mustache::data("cell", percent(t.any.count(c) ? t.any.at(c) : 0, t.per_class.at(c))));
    }
    auto rows = page_list();
    for (auto const& row : t.rows) {
        auto cells = page_list();
        for (auto const& c : t.classes)
            cells.push_back(mustache::data("cell", t.share(row, c)));
        auto status = t.healthy_status.find(row);
        mustache::data d;
        d.set("row", row);
        d.set("fails_healthy", status != t.healthy_status.end() && status->second == "failed");
        d.set("cells", cells);
        rows.push_back(d);
    }
    mustache::data d;
    d.set("seed", std::to_string(info.seed));
    d.set("shard", info.shard.empty() ? mustache::data(false) : mustache::data("name", info.shard));
    d.set("classes", classes);
    d.set("faults", faults);
    d.set("any", any);
    d.set("rows", rows);
    return d;
}

} // namespace host::campaign
