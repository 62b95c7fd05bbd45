/*
 * Decides which row noticed an injected fault and how, by comparing what a run left behind (its
 * log, its screen dump and its JSON report) with a healthy run. The small functions cut these
 * texts into comparable lines, row records and on-screen messages. Two entry points build on them:
 * attribute_register_test() works from log lines alone, attribute_whole_pass() compares row by row
 * and also handles hangs and exit statuses. Both expect new_lines and screen_reports of the result
 * to be filled in already, and fill in its row and line. miss_reason() then explains a result that
 * no row detected.
 */
#include "campaign/detection.h"

#include "campaign/faults.h"
#include "host/exit_status.h"
#include "host/text_dump.h"
#include "host/json_text.h"
#include "host/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>

namespace host::campaign {

namespace {

// The header (nine lines), the two placeholder lines and two empty lines.
constexpr size_t header_lines = 13;
constexpr std::string_view closing_prefix = "QUELTA finished ";
constexpr std::string_view start_prefix = "Start time: ";

// These lines differ between two runs of the same healthy board, so comparing them would make
// every fault look detected.
bool time_dependent(std::string_view line)
{
    return line.starts_with(closing_prefix) || line.starts_with(start_prefix);
}

} // namespace

// Sort keys are 0 for start-up, 1 to n for the n healthy rows in run order, and n + 1 for a row
// the healthy run doesn't know. With three healthy rows, the second gets 2 and a stranger 4. The
// sort is stable, so several detections of one row keep the order they were added in.
void sort_by_row(std::vector<RowDetection>& detections, std::vector<RowRecord> const& healthy_rows)
{
    auto place = [&](RowDetection const& d) {
        if (d.row == "start-up")
            return size_t(0);
        for (size_t k = 0; k < healthy_rows.size(); ++k)
            if (healthy_rows[k].label == d.row)
                return k + 1;
        return healthy_rows.size() + 1;
    };
    std::stable_sort(detections.begin(), detections.end(),
        [&](RowDetection const& a, RowDetection const& b) { return place(a) < place(b); });
}

// Skips the header by count, not by content, so a change in the log's header layout must be
// matched in header_lines. A log shorter than that yields an empty list.
std::vector<std::string> test_lines(std::string_view log)
{
    auto lines = split_lines(log);
    std::vector<std::string> body;
    for (size_t i = header_lines; i < lines.size(); ++i)
        if (!lines[i].starts_with(closing_prefix) && !trim(lines[i]).empty())
            body.push_back(lines[i]);
    return body;
}

// Unlike test_lines() this keeps the header apart from its time lines, so a chip that identifies
// itself differently still shows up as a new line.
std::vector<std::string> comparable_lines(std::string_view log)
{
    std::vector<std::string> out;
    for (auto const& line : split_lines(log))
        if (!time_dependent(line) && !trim(line).empty())
            out.push_back(line);
    return out;
}

// A difference that counts copies: healthy A, A, B against faulty A, B, B gives one B. The result
// keeps the order of `faulty`, which callers rely on when they take the first line. Swapping the
// arguments gives the lines that went missing.
std::vector<std::string> new_lines(std::vector<std::string> const& healthy, std::vector<std::string> const& faulty)
{
    std::multiset<std::string> left(healthy.begin(), healthy.end());
    std::vector<std::string> out;
    for (auto const& line : faulty) {
        auto at = left.find(line);
        // Erasing through the iterator uses up one copy; erasing by value would remove all equal
        // lines and report repeated healthy lines as new.
        if (at != left.end())
            left.erase(at);
        else
            out.push_back(line);
    }
    return out;
}

std::string row_of_line(std::string_view line)
{
    for (std::string_view header : { "QUELTA Version ", "Compilation Time: ", "BIOS ",
             "Chip Type: ", "Chip Revision ID: ", "Test file name: ", "Test date: " })
        if (line.starts_with(header))
            return "start-up";
    if (line.starts_with("Register ") || line.starts_with("REGISTER DIAGNOSTIC")
        || line.starts_with("All Register"))
        return "Regtest";
    // The order matters: " PASSED!" also matches a line ending in " test PASSED!" and would leave
    // " test" on the row's name. "Screen0 CRC FAILED on loop 1" gives "Screen0".
    for (std::string_view tail : { " CRC FAILED on loop", " test PASSED!", " PASSED!" })
        if (auto at = line.find(tail); at != std::string_view::npos)
            return std::string(line.substr(0, at));
    if (line.starts_with("USER ABORTED ")) {
        // 13 is the length of "USER ABORTED " with its blank. Searching for the tail from the
        // right keeps a row name whole even if it contains " diagnostic" itself.
        auto rest = line.substr(13);
        if (auto at = rest.rfind(" diagnostic"); at != std::string_view::npos)
            return std::string(rest.substr(0, at));
    }
    return "?";
}

// A message is recognised by its position: it is the last non-blank line ahead of the prompt.
// Prompts with no text before them add nothing.
std::vector<std::string> screen_reports(std::string_view dump)
{
    constexpr std::string_view prompt = "Hit any key to continue tests, Esc to end";
    std::vector<std::string> reports;
    std::string previous; // the last non-blank line before the current one
    for (auto const& line : split_lines(dump)) {
        if (is_text_dump_heading(line))
            continue;
        if (line.starts_with(prompt)) {
            if (!previous.empty())
                reports.push_back(previous);
            // Forgets the message once used, so a second prompt without new text doesn't report it
            // again.
            previous.clear();
            continue;
        }
        // Up to the first character that is not plain text: a faulty data path
        // can leave stray cells beside the message.
        size_t len = 0;
        while (len < line.size() && uint8_t(line[len]) >= 0x20 && uint8_t(line[len]) < 0x7F)
            ++len;
        std::string text = trim(std::string_view(line).substr(0, len));
        if (!text.empty())
            previous = text;
    }
    return reports;
}

// Returns nothing and sets `error` for an empty, malformed or row-less report. An empty list is a
// valid answer and means that no row was recorded.
std::optional<std::vector<RowRecord>> report_rows(std::string_view report_json, std::string& error)
{
    if (report_json.empty()) {
        error = "no run report";
        return std::nullopt;
    }
    try {
        auto doc = Json::parse(report_json);
        if (!doc.is_object() || !doc.contains("rows") || !doc["rows"].is_array()) {
            error = "the run report has no rows";
            return std::nullopt;
        }
        std::vector<RowRecord> out;
        for (auto const& r : doc["rows"]) {
            RowRecord rec;
            // Missing fields fall back to the given defaults, but a field of the wrong type throws
            // and makes the whole report unusable through the handler below.
            int pass = r.value("pass", 0);
            // The label is the key by which runs are compared, so both must build it the same way.
            // Pass counts from 0 and is named only from the second on: pass 1, mono, index 2, name
            // Screen0 gives "pass 2: mono 2 Screen0", and a first colour pass gives "2 Screen0".
            rec.label = fmt::format("{}{}{} {}", pass > 0 ? fmt::format("pass {}: ", pass + 1) : "",
                r.value("catalogue", "") == "mono" ? "mono " : "", r.value("index", 0), r.value("name", ""));
            rec.status = r.value("status", "");
            rec.result = r.value("result", 0);
            rec.result_name = r.value("result_name", "");
            rec.log = r.value("log", "");
            rec.picture_hash = r.value("picture_hash", "");
            out.push_back(std::move(rec));
        }
        return out;
    } catch (Json::exception const& e) {
        error = std::string("the run report: ") + e.what();
        return std::nullopt;
    }
}

// Gives at most one detection per faulty row, by the strongest evidence: a new log line, then a
// missing one, then a changed result code. Healthy rows that the faulty run never reached aren't
// mentioned here; the caller covers those through the hang or the exit status.
std::vector<RowDetection> compare_rows(
    std::vector<RowRecord> const& healthy, std::vector<RowRecord> const& faulty, std::vector<std::string>& pictures)
{
    std::map<std::string, RowRecord const*> reference;
    for (auto const& h : healthy)
        reference.emplace(h.label, &h);
    std::vector<RowDetection> out;
    for (auto const& f : faulty) {
        auto it = reference.find(f.label);
        if (it == reference.end()) {
            out.push_back({ f.label, "result code", "a row the healthy run does not run: " + f.result_name });
            continue;
        }
        RowRecord const& h = *it->second;
        auto added = new_lines(split_lines(h.log, Blanks::Drop), split_lines(f.log, Blanks::Drop));
        auto removed = new_lines(split_lines(f.log, Blanks::Drop), split_lines(h.log, Blanks::Drop));
        if (!added.empty()) {
            // The line that names what failed rather than a title line.
            auto named = std::find_if(added.begin(), added.end(),
                [](std::string const& l) { return l.find("FAILED on loop") == std::string::npos; });
            out.push_back({ f.label, "log line", named == added.end() ? added.front() : *named });
        } else if (!removed.empty()) {
            out.push_back({ f.label, "log line", "missing: " + removed.front() });
        } else if (f.result != h.result) {
            out.push_back({ f.label, "result code", f.result_name + " (healthy: " + h.result_name + ")" });
        }
        // A changed picture is noted but is no detection, since no row reports it; miss_reason()
        // uses the list. If either hash is empty there is nothing to compare.
        if (f.picture_hash != h.picture_hash && !f.picture_hash.empty() && !h.picture_hash.empty())
            pictures.push_back(f.label);
    }
    return out;
}

// Picks one line as the evidence, in rising order of preference: a title line, a changed log
// header, a test's line, and a line naming the faulty register. A screen message is used only when
// the log offers nothing better.
void attribute_register_test(FaultResult& r)
{
    // The line that names what failed: the first that is not a title line, a
    // test's line before a changed log header.
    for (auto const& line : r.new_lines) {
        if (line.find("FAILED on loop") != std::string::npos)
            continue;
        // A header line is kept only until a test's line turns up: "Chip Type: ..." followed by
        // "Register ..." ends with the latter, and the break then protects it from later lines.
        if (r.line.empty() || (row_of_line(r.line) == "start-up" && row_of_line(line) != "start-up")) {
            r.line = line;
            if (row_of_line(line) != "start-up")
                break;
        }
    }
    // A line naming the faulty register itself comes first of all.
    if (!r.fault.register_name.empty()) {
        std::string own = "Register " + r.fault.register_name + ": ";
        auto named = std::find_if(
            r.new_lines.begin(), r.new_lines.end(), [&](std::string const& line) { return line.starts_with(own); });
        if (named != r.new_lines.end())
            r.line = *named;
    }
    // Reached with an empty line only if all new lines were titles; the first of them still names
    // the row.
    if (r.line.empty() && !r.new_lines.empty())
        r.line = r.new_lines.front();
    if (!r.line.empty())
        r.row = row_of_line(r.line);
    // Only screen 0 runs the data-path and memory tests; as row 1 it comes
    // before every row that logs but the register test.
    if (!r.screen_reports.empty() && (r.line.empty() || (r.row != "Regtest" && r.row != "start-up"))) {
        r.line = r.screen_reports.front();
        r.row = "Screen0";
    }
}

namespace {

// The detections of a run that did not end in its time.
RowDetection hang_detection(FaultResult const& r, std::vector<RowRecord> const& rows)
{
    // The last row in the report is taken as the one that hung. With no rows, the detection
    // belongs to the run itself.
    std::string where = rows.empty() ? std::string("before the first row") : "in row " + rows.back().label;
    return { rows.empty() ? "run" : rows.back().label, "run hung",
        (r.run.timed_out ? "killed after the wall-time bound " : "virtual time budget exceeded ") + where };
}

// The data-path and memory tests report on screen only, at the prompts of the
// first screen row; a changed prompt is that row's detection.
RowDetection screen_detection(FaultResult const& r, std::vector<RowRecord> const& healthy_rows)
{
    // The leading blank in " Screen0" matches the label's form, index then name. Reads the first
    // screen report, so it may be called only when there is one.
    auto screen_row = std::find_if(
        healthy_rows.begin(), healthy_rows.end(), [](RowRecord const& h) { return h.label.ends_with(" Screen0"); });
    return { screen_row == healthy_rows.end() ? "Screen0" : screen_row->label, "on-screen prompt",
        r.screen_reports.front() };
}

} // namespace

void attribute_whole_pass(FaultResult& r, std::vector<RowRecord> const& healthy_rows, int healthy_exit)
{
    std::string error;
    // An unusable report counts as no rows, and its error text is dropped: the hang or the exit
    // status then has to tell what happened.
    auto rows = report_rows(r.run.report, error).value_or(std::vector<RowRecord> {});
    // Two ways to hang: killed from outside at the wall-time bound, or ended by the program itself
    // when its virtual time ran out.
    r.hung = r.run.timed_out || r.run.exit_status == exit_time_budget;
    // A changed log header (the chip identified otherwise) belongs to no row.
    auto header = std::find_if(r.new_lines.begin(), r.new_lines.end(),
        [](std::string const& line) { return row_of_line(line) == "start-up"; });
    if (header != r.new_lines.end())
        r.detections.push_back({ "start-up", "log line", *header });
    if (r.hung)
        r.detections.push_back(hang_detection(r, rows));
    // Also fills r.picture_rows, which miss_reason() needs later.
    auto by_row = compare_rows(healthy_rows, rows, r.picture_rows);
    if (!r.screen_reports.empty()) {
        // Appended last and then sorted into its row's place. As the sort is stable, a log line of
        // the same row stays ahead of the prompt.
        by_row.push_back(screen_detection(r, healthy_rows));
        sort_by_row(by_row, healthy_rows);
    }
    r.detections.insert(r.detections.end(), by_row.begin(), by_row.end());
    // Failed rows end a run with their own status; the rows tell what failed.
    bool both_normal = ended_normally(r.run.exit_status) && ended_normally(healthy_exit);
    // Two normal endings may differ in status without counting, because the rows already tell
    // which of them failed. A hang is left out as well, having its own detection.
    if (!r.hung && !both_normal && r.run.exit_status != healthy_exit)
        r.detections.push_back(
            { "run", "exit status", fmt::format("{}: {}", r.run.exit_status, trim(r.run.errors)) });
    if (r.detections.empty())
        return;
    // The first row that names what failed: a row's own line first.
    auto first = std::find_if(r.detections.begin(), r.detections.end(),
        [&](RowDetection const& d) { return d.row != "start-up" && !r.hung; });
    // For a hung run the search above matches nothing on purpose, so the first detection is taken:
    // a changed header if there is one, else the hang. A run with start-up detections alone also
    // ends here.
    if (first == r.detections.end())
        first = r.detections.begin();
    r.row = first->row;
    r.line = first->detail;
}

// Gathers reasons from the specific to the general: what the register catalogue says, then
// pictures that changed unreported, and a reason by fault class only if both gave nothing. A
// detected fault gets an empty text.
std::string miss_reason(FaultResult const& r, std::span<RegisterRow const> catalogue)
{
    if (r.detected())
        return {};
    std::string reason;
    if (!r.fault.register_name.empty() && !catalogue.empty())
        reason = invisible_reason(r.fault, catalogue);
    // Compares with the exact wording invisible_reason() returns, so rewording it there would
    // silently lose this addition.
    if (reason == "not in the register catalogue")
        reason += " (the register test never writes it)";
    std::string shown;
    for (auto const& p : r.picture_rows)
        shown += (shown.empty() ? "" : ", ") + p;
    if (!shown.empty())
        reason += (reason.empty() ? "" : "; ")
            + fmt::format(
                "visible on screen only, to the operator's eye (the picture of {} differs, no row reports it)",
                shown);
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

} // namespace host::campaign
