// The whole pass compared row by row, and the coverage table made from it.
#include "host/campaign.h"

#include "host/json_value.h"
#include "host/report.h"

#include <algorithm>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>

namespace host::campaign {

namespace {

std::vector<std::string> split_lines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string current;
    for (char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n') {
            if (!current.empty())
                lines.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        lines.push_back(current);
    return lines;
}

std::string percent(size_t part, size_t whole)
{
    if (whole == 0)
        return "-";
    std::ostringstream s;
    s << std::fixed << std::setprecision(1) << 100.0 * double(part) / double(whole) << "%";
    return s.str();
}

} // namespace

std::optional<std::vector<RowRecord>> report_rows(std::string_view report_json, std::string& error)
{
    if (report_json.empty()) {
        error = "no run report";
        return std::nullopt;
    }
    auto doc = json::parse(report_json, error);
    if (!doc)
        return std::nullopt;
    auto const& rows = (*doc)["rows"];
    if (rows.type != json::Value::Type::Array) {
        error = "the run report has no rows";
        return std::nullopt;
    }
    std::vector<RowRecord> out;
    for (auto const& r : rows.array) {
        RowRecord rec;
        std::ostringstream label;
        if (r.integer("pass") > 0)
            label << "pass " << r.integer("pass") + 1 << ": ";
        if (r.text("catalogue") == "mono")
            label << "mono ";
        label << r.integer("index") << " " << r.text("name");
        rec.label = label.str();
        rec.status = r.text("status");
        rec.result = r.integer("result");
        rec.result_name = r.text("result_name");
        rec.log = r.text("log");
        rec.picture_hash = r.text("picture_hash");
        out.push_back(std::move(rec));
    }
    return out;
}

std::vector<RowDetection> compare_rows(std::vector<RowRecord> const& healthy, std::vector<RowRecord> const& faulty,
    std::vector<std::string>& pictures)
{
    std::map<std::string, RowRecord const*> reference;
    for (auto const& h : healthy)
        reference.emplace(h.label, &h);
    std::vector<RowDetection> out;
    std::set<std::string> seen;
    for (auto const& f : faulty) {
        seen.insert(f.label);
        auto it = reference.find(f.label);
        if (it == reference.end()) {
            out.push_back({ f.label, "result code", "a row the healthy run does not run: " + f.result_name });
            continue;
        }
        RowRecord const& h = *it->second;
        auto added = new_lines(split_lines(h.log), split_lines(f.log));
        auto removed = new_lines(split_lines(f.log), split_lines(h.log));
        if (!added.empty()) {
            // The line that names what failed rather than a title line.
            std::string line = added.front();
            for (auto const& l : added)
                if (l.find("FAILED on loop") == std::string::npos) {
                    line = l;
                    break;
                }
            out.push_back({ f.label, "log line", line });
        } else if (!removed.empty()) {
            out.push_back({ f.label, "log line", "missing: " + removed.front() });
        } else if (f.result != h.result) {
            out.push_back({ f.label, "result code", f.result_name + " (healthy: " + h.result_name + ")" });
        }
        if (f.picture_hash != h.picture_hash && !f.picture_hash.empty() && !h.picture_hash.empty())
            pictures.push_back(f.label);
    }
    return out;
}

std::string fault_class(std::string_view fault)
{
    auto colon = fault.find(':');
    std::string kind(fault.substr(0, colon));
    if (kind == "vram" && fault.substr(colon + 1).starts_with("bank="))
        return "vram-bank";
    return kind;
}

std::string miss_reason(FaultResult const& r, std::span<RegisterRow const> catalogue)
{
    if (r.detected())
        return {};
    std::string reason;
    if (!r.fault.register_name.empty() && !catalogue.empty())
        reason = invisible_reason(r.fault, catalogue);
    if (reason == "not in the register catalogue")
        reason += " (the register test never writes it)";
    std::string shown;
    for (auto const& p : r.picture_rows)
        shown += (shown.empty() ? "" : ", ") + p;
    if (!shown.empty())
        reason += (reason.empty() ? "" : "; ") + std::string("visible on screen only, to the operator's eye (the picture of ")
            + shown + " differs, no row reports it)";
    if (reason.empty()) {
        std::string c = fault_class(r.fault.text);
        if (c == "vram")
            reason = "no row reads this byte back or shows it";
        else if (c == "clock")
            reason = "changes the dot clock only; no row measures the refresh, and the pictures stay the same";
        else
            reason = "no row's log, result or picture changes";
    }
    return reason;
}

std::vector<Fault> shard_of(std::vector<Fault> const& faults, unsigned k, unsigned n)
{
    std::vector<Fault> out;
    for (size_t i = 0; i < faults.size(); ++i)
        if (n && i % n == k - 1)
            out.push_back(faults[i]);
    return out;
}

std::optional<std::vector<FaultResult>> read_campaign_json(std::string_view text, CampaignInfo& info, std::string& error)
{
    auto doc = json::parse(text, error);
    if (!doc)
        return std::nullopt;
    auto const& results = (*doc)["results"];
    if (results.type != json::Value::Type::Array) {
        error = "not a campaign report (no results)";
        return std::nullopt;
    }
    auto const& i = (*doc)["campaign"];
    info.seed = uint64_t(i["seed"].number);
    info.vram_addresses = unsigned(i["vram_addresses"].number);
    info.total_faults = size_t(i["total_faults"].number);
    info.jobs = std::max(info.jobs, unsigned(i["jobs"].number));
    info.wall_seconds = std::max(info.wall_seconds, i["wall_seconds"].number);
    info.shard_seconds += i["wall_seconds"].number;
    ++info.shards;
    if (info.healthy.empty())
        for (auto const& h : i["healthy_rows"].array)
            info.healthy.push_back({ h.text("row"), h.text("status"), h.integer("result"), h.text("result_name"), {}, {} });
    std::vector<FaultResult> out;
    for (auto const& r : results.array) {
        FaultResult f;
        auto parsed = parse_fault(r.text("fault"));
        if (!parsed) {
            error = "not a fault: " + r.text("fault");
            return std::nullopt;
        }
        f.fault = *parsed;
        f.index = size_t(r["index"].number);
        f.row = r.text("row");
        f.line = r.text("line");
        f.run.exit_status = r.integer("exit_status");
        f.hung = r["hung"].boolean;
        for (auto const& l : r["new_lines"].array)
            f.new_lines.push_back(l.string);
        for (auto const& l : r["screen_reports"].array)
            f.screen_reports.push_back(l.string);
        for (auto const& d : r["detections"].array)
            f.detections.push_back({ d.text("row"), d.text("how"), d.text("detail") });
        for (auto const& p : r["picture_rows"].array)
            f.picture_rows.push_back(p.string);
        // In the order the rows ran (the log header first, the run as a whole last).
        auto place = [&](RowDetection const& d) {
            if (d.row == "start-up")
                return size_t(0);
            for (size_t k = 0; k < info.healthy.size(); ++k)
                if (info.healthy[k].label == d.row)
                    return k + 1;
            return info.healthy.size() + 1;
        };
        std::stable_sort(f.detections.begin(), f.detections.end(),
            [&](RowDetection const& a, RowDetection const& b) { return place(a) < place(b); });
        if (!f.detections.empty() && !f.hung) {
            auto first = std::find_if(f.detections.begin(), f.detections.end(),
                [](RowDetection const& d) { return d.row != "start-up"; });
            if (first == f.detections.end())
                first = f.detections.begin();
            f.row = first->row;
            f.line = first->detail;
        }
        out.push_back(std::move(f));
    }
    return out;
}

namespace {

struct Table {
    std::vector<std::string> classes;            // in order of first appearance
    std::vector<std::string> rows;               // healthy run order, then the others
    std::map<std::string, size_t> per_class;     // faults per class
    std::map<std::string, size_t> any;           // detected by any row, per class
    std::map<std::pair<std::string, std::string>, size_t> hits; // (row, class) -> faults
    std::map<std::string, std::string> healthy_status;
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

} // namespace

void write_coverage_markdown(std::ostream& out, std::vector<FaultResult> const& results, CampaignInfo const& info,
    std::span<RegisterRow const> catalogue)
{
    Table t = tabulate(results, info);
    size_t detected = 0;
    for (auto const& r : results)
        detected += r.detected();
    out << "# Diagnostic coverage\n\n"
           "Made by `make coverage` (`quelta_campaign --rows all --classes all --coverage docs/coverage.md`): each "
           "fault below was injected into the virtual board, one whole automatic colour pass run per fault, and "
           "every row compared with a healthy pass's row: a row detects a fault when its log lines, its result "
           "code or its on-screen report differ; a run that hangs detects it too. Do not edit by hand.\n\n"
        << results.size() << " faults";
    if (!info.shard.empty())
        out << " (shard " << info.shard << ")";
    out << ", " << detected << " detected (" << percent(detected, results.size()) << "); video-memory addresses drawn "
        << "with seed " << info.seed << "; " << std::fixed << std::setprecision(0) << info.wall_seconds << " s wall time on "
        << info.jobs << " workers";
    if (info.shards > 1)
        out << " for the longest of " << info.shards << " shards (" << info.shard_seconds << " s in all, one after another)";
    out << ".\n\n## Share of each class's faults each row detects\n\n| row |";
    for (auto const& c : t.classes)
        out << " " << c << " |";
    out << "\n|---|";
    for (size_t i = 0; i < t.classes.size(); ++i)
        out << "---|";
    out << "\n| **faults** |";
    for (auto const& c : t.classes)
        out << " " << t.per_class[c] << " |";
    out << "\n| **any row** |";
    for (auto const& c : t.classes)
        out << " " << percent(t.any[c], t.per_class[c]) << " |";
    out << "\n";
    for (auto const& row : t.rows) {
        out << "| " << row;
        if (t.healthy_status[row] == "failed")
            out << " (fails on a healthy board: detects only what changes its report)";
        else if (t.healthy_status[row] == "skipped")
            out << " (does not run on this board)";
        out << " |";
        for (auto const& c : t.classes) {
            size_t n = t.hits.count({ row, c }) ? t.hits.at({ row, c }) : 0;
            out << " " << (n ? percent(n, t.per_class[c]) : "") << " |";
        }
        out << "\n";
    }
    std::vector<FaultResult const*> vram_missed_by_test;
    for (auto const& r : results)
        if (fault_class(r.fault.text) == "vram" && !memory_test_saw(r))
            vram_missed_by_test.push_back(&r);
    // ADDR.bitN whose other stuck level the memory test caught: its pattern
    // reached the byte and left this bit at the level it sticks at.
    auto cell = [](std::string const& text) { return text.substr(0, text.rfind('=')); };
    std::set<std::string> seen_cells;
    for (auto const& r : results)
        if (fault_class(r.fault.text) == "vram" && memory_test_saw(r))
            seen_cells.insert(cell(r.fault.text));
    size_t same_level = 0;
    for (auto const* r : vram_missed_by_test)
        same_level += seen_cells.count(cell(r->fault.text));
    out << "\n## Video-memory faults the memory test does not see\n\n"
        << vram_missed_by_test.size() << " of " << t.per_class["vram"]
        << " stuck video-memory bits leave screen 0's memory test silent (its on-screen report stays as on a "
           "healthy board). For "
        << same_level
        << " of them the same bit stuck at the other level is caught there: the test's pattern reaches the byte but "
           "leaves that bit at the level it sticks at (a bit no pattern changes). The rows that catch them "
           "anyway:\n\n| fault | why the memory test misses it | rows that catch it |\n|---|---|---|\n";
    for (auto const* r : vram_missed_by_test) {
        std::string rows;
        for (auto const& d : r->detections)
            rows += (rows.empty() ? "" : ", ") + d.row + " (" + d.how + ")";
        std::string why = seen_cells.count(cell(r->fault.text)) ? "pattern leaves the bit at the stuck level"
                                                                 : "not seen at either level";
        out << "| `" << r->fault.text << "` | " << why << " | " << (rows.empty() ? "none: " + miss_reason(*r, catalogue) : rows)
            << " |\n";
    }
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
    out << "\n## Faults no row detects\n\n| fault | why |\n|---|---|\n";
    for (auto const& r : results) {
        if (r.detected())
            continue;
        std::string why = miss_reason(r, catalogue);
        if (fault_class(r.fault.text) == "vram" && seen_cells.count(cell(r.fault.text)))
            why = "the memory test's pattern leaves this bit at the stuck level (the other level is caught), and no "
                  "other row uses the byte";
        out << "| `" << r.fault.text << "` | " << why << " |\n";
    }
}

void write_coverage_html(std::ostream& out, std::vector<FaultResult> const& results, CampaignInfo const& info,
    std::span<RegisterRow const> catalogue)
{
    (void)catalogue;
    Table t = tabulate(results, info);
    out << "<h2>Coverage</h2>\n<p>Seed " << info.seed << (info.shard.empty() ? "" : ", shard " + html_escape(info.shard))
        << ".</p>\n<table id=\"coverage\">\n<tr><th>row</th>";
    for (auto const& c : t.classes)
        out << "<th>" << html_escape(c) << "</th>";
    out << "</tr>\n<tr><th>faults</th>";
    for (auto const& c : t.classes)
        out << "<td>" << t.per_class[c] << "</td>";
    out << "</tr>\n<tr><th>any row</th>";
    for (auto const& c : t.classes)
        out << "<td>" << percent(t.any[c], t.per_class[c]) << "</td>";
    out << "</tr>\n";
    for (auto const& row : t.rows) {
        out << "<tr><td>" << html_escape(row) << (t.healthy_status[row] == "failed" ? " (fails on a healthy board)" : "")
            << "</td>";
        for (auto const& c : t.classes) {
            size_t n = t.hits.count({ row, c }) ? t.hits.at({ row, c }) : 0;
            out << "<td>" << (n ? percent(n, t.per_class[c]) : "") << "</td>";
        }
        out << "</tr>\n";
    }
    out << "</table>\n";
}

} // namespace host::campaign
