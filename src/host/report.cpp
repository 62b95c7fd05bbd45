/*
 * Gathers a run's rows, log text, signature triples and pictures into one report and writes it as
 * an HTML page, a JSON file and a JUnit file. Run events open and close rows in m_report; while a
 * row is open, m_open holds its index, and log bytes, triples and the picture go to that row. The
 * writers run from finish() and derive status, CRC findings and register findings afresh from the
 * row's results and log, so the three outputs agree. start() must come before a picture can be
 * taken, and finish() comes last.
 */
#include "host/report.h"

#include "host/frontends.h"
#include "host/snapshot.h"
#include "host/text_screen.h"
#include "ox3200/card.h"
#include "ox3200/faults.h"
#include "pc/machine.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace host {

namespace {

// Result codes as the runner knows them.
enum : int { no_errors, test_failed, user_esc, invalid_test, cant_set_mode, cant_set_hc_mode, cant_set_tc_mode, mem_error };

// Masks to one byte, so the text is two digits and an h: 5 gives 05h.
std::string hex2(unsigned v)
{
    char b[8];
    std::snprintf(b, sizeof b, "%02Xh", v & 0xFF);
    return b;
}

// The cast matches %lx whatever type uint32_t is. Leading zeros are left out, so 15 gives 0xf.
std::string hex_word(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%lx", static_cast<unsigned long>(v));
    return b;
}

// Three decimals without a unit, because the JSON writer puts the text out unquoted as a number.
std::string seconds(double s)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", s);
    return b;
}

// The views point into `text`, which must outlive them. Line ends may be LF or CR LF. "a\r\nb\n"
// gives "a", "b" and an empty last line, and an empty text gives one empty line, so callers must
// cope with empty lines.
std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    // The last line has no newline: for "ab", end becomes 2 and start 3, which is past size 2 and
    // ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// "<name> CRC FAILED on loop N"
bool parse_title(std::string_view line, CrcFinding& f)
{
    // The last marker in the line counts, so a test name holding the same words stays whole. atoi
    // gives 0 where no number follows. `f` is untouched when the line does not match.
    static constexpr std::string_view marker = " CRC FAILED on loop ";
    auto at = line.rfind(marker);
    if (at == std::string_view::npos)
        return false;
    f.test = std::string(line.substr(0, at));
    f.loop = std::atoi(std::string(line.substr(at + marker.size())).c_str());
    return true;
}

// "<name> test N FAILED on loop M"
bool parse_screen_title(std::string_view line, CrcFinding& f)
{
    static constexpr std::string_view marker = " FAILED on loop ";
    auto at = line.rfind(marker);
    if (at == std::string_view::npos)
        return false;
    // For "Accelerator test 12 FAILED on loop 3" the head is "Accelerator test 12", which splits
    // at its last " test " into the name and screen 12. The 6 is the length of " test ".
    std::string_view head = line.substr(0, at);
    auto test_at = head.rfind(" test ");
    if (test_at == std::string_view::npos)
        return false;
    std::string number(head.substr(test_at + 6));
    // Only digits may stand after " test ", so a failure line that merely has the word in its name
    // is not taken for a numbered screen.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    f.test = std::string(head.substr(0, test_at));
    f.screen = std::atoi(number.c_str());
    f.loop = std::atoi(std::string(line.substr(at + marker.size())).c_str());
    return true;
}

// The pass lines of the CRC-judged rows (written on the first pass only):
// "<name> test PASSED!", "<name> PASSED!", "All N Accelerator tests PASS!",
// "All Sprite tests PASS!". Every screen's three components matched.
bool parse_pass_line(std::string_view line, CrcFinding& f)
{
    // The comparisons below want the line's exact end, so trailing spaces would hide a pass.
    while (!line.empty() && line.back() == ' ')
        line.remove_suffix(1);
    static constexpr std::string_view all = "All ";
    static constexpr std::string_view accel = " Accelerator tests PASS!";
    if (line == "All Sprite tests PASS!") {
        f.test = "Sprite";
        f.description = "all screens";
        return true;
    }
    // The length test makes sure that the prefix and the ending do not overlap, which also keeps
    // the subtraction below from wrapping. "All 24 Accelerator tests PASS!" leaves "24" and is
    // described as "all 24 screens".
    if (starts_with(line, all) && line.size() > all.size() + accel.size()
        && line.substr(line.size() - accel.size()) == accel) {
        std::string n(line.substr(all.size(), line.size() - all.size() - accel.size()));
        if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos)
            return false;
        f.test = "Accelerator";
        f.description = "all " + n + " screens";
        return true;
    }
    static constexpr std::string_view passed = " PASSED!";
    static constexpr std::string_view test_passed = " test PASSED!";
    if (line.size() <= passed.size() || line.substr(line.size() - passed.size()) != passed)
        return false;
    // The longer ending is tried first: "Palette test PASSED!" gives "Palette", where the shorter
    // one would leave "Palette test".
    if (line.size() > test_passed.size() && line.substr(line.size() - test_passed.size()) == test_passed)
        f.test = std::string(line.substr(0, line.size() - test_passed.size()));
    else
        f.test = std::string(line.substr(0, line.size() - passed.size()));
    return !f.test.empty();
}

// Keeps the order of the pairs and writes each value as a string, even one that looks like a
// number. A repeated key would be written twice.
void write_key_values_json(std::ostream& out, std::vector<std::pair<std::string, std::string>> const& kv)
{
    out << "{";
    for (size_t i = 0; i < kv.size(); ++i)
        out << (i ? ", " : "") << "\"" << json_escape(kv[i].first) << "\": \"" << json_escape(kv[i].second) << "\"";
    out << "}";
}

// The label is the catalogue and the row's index within it, such as "colour 7"; the pass is added
// by the caller.
std::string row_label(ReportRow const& r)
{
    char b[32];
    std::snprintf(b, sizeof b, r.catalogue == 0 ? "colour %d" : "mono %d", r.index);
    return b;
}

// The order is the index order of `differs`, `expected` and `measured`: 0 blue, 1 green, 2 red.
// The names are matched against the log as well as shown as column heads, so rewording one for
// display would stop parse_crc_findings from recognising it.
char const* component_names[3] = { "Blue", "Green", "Red" };

} // namespace

// The low byte indexes the table, so the names must stay in the order of the result enum above.
// 0x1204 has the low byte 4 and gives CANT_SET_MODE; a low byte of 8 is past the table and gives
// "code 8".
std::string result_code_name(int result)
{
    static char const* const names[] = { "NO_ERRORS", "TEST_FAILED", "USER_ESC", "INVALID_TEST", "CANT_SET_MODE",
        "CANT_SET_HC_MODE", "CANT_SET_TC_MODE", "MEM_ERROR" };
    int code = result & 0xFF;
    if (code < int(std::size(names)))
        return names[code];
    return "code " + std::to_string(code);
}

// The low byte is the code and the next byte its data, whose meaning depends on the code: a mode
// number for the three mode failures, a count of 64 KB units for mem_error. 0x1204 reads "setting
// standard mode 12h failed"; 0x1007 asks for 16 * 64 = 1024 KB.
std::string result_meaning(int result)
{
    int code = result & 0xFF;
    unsigned data = unsigned(result >> 8) & 0xFF;
    switch (code) {
    case no_errors: return "passed, or nothing to report";
    case test_failed: return "the test found a fault";
    case user_esc: return "the operator pressed Esc";
    case invalid_test: return "the test does not apply";
    case cant_set_mode: return "setting standard mode " + hex2(data) + " failed";
    case cant_set_hc_mode: return "setting hi-colour mode " + hex2(data) + " failed";
    case cant_set_tc_mode: return "setting true-colour mode " + hex2(data) + " failed";
    case mem_error: return "too little video memory: " + std::to_string(data * 64) + " KB needed";
    default: return "unknown result code";
    }
}

// Tries three line shapes in turn and passes over lines that fit none. A finding may use up the
// lines after its title, so `i` is moved along with them. After a CRC title or a pass line the
// three `differs` values are known; after a screen title they are left as constructed, since that
// line does not say which component failed.
std::vector<CrcFinding> parse_crc_findings(std::string_view log)
{
    std::vector<CrcFinding> found;
    auto lines = split_lines(log);
    for (size_t i = 0; i < lines.size(); ++i) {
        CrcFinding f;
        if (parse_title(lines[i], f)) {
            // The log names just the failing components, so all three start as equal and the lines
            // that follow set the others.
            for (auto& d : f.differs)
                d = false;
            // The differing components follow, one line each, blue first.
            while (i + 1 < lines.size()) {
                // Looks ahead without consuming: the first line that is not a component line stays
                // for the outer loop, which may find another title there. "Blue CRC Failed" then
                // "Red CRC Failed" leaves blue true, green false, red true.
                std::string_view next = lines[i + 1];
                int c = -1;
                for (int k = 0; k < 3; ++k)
                    if (next == std::string(component_names[k]) + " CRC Failed")
                        c = k;
                if (c < 0)
                    break;
                f.differs[c] = true;
                ++i;
            }
            found.push_back(f);
        } else if (parse_screen_title(lines[i], f)) {
            // The screen's description is the next line.
            if (i + 1 < lines.size() && !lines[i + 1].empty()) {
                // An empty next line, or the end of the log, leaves the finding without a
                // description; the title alone still counts.
                f.description = std::string(lines[i + 1]);
                ++i;
            }
            found.push_back(f);
        } else if (parse_pass_line(lines[i], f)) {
            for (auto& d : f.differs)
                d = false;
            found.push_back(f);
        }
    }
    return found;
}

// A line such as "Register X: FAILED. Wrote 0xff, Read 0xf0" gives the name X, wrote 255 and read
// 240. Lines lacking one of the three fixed parts are passed over.
std::vector<RegisterFinding> parse_register_findings(std::string_view log)
{
    std::vector<RegisterFinding> found;
    for (std::string_view line : split_lines(log)) {
        static constexpr std::string_view head = "Register ";
        static constexpr std::string_view mid = ": FAILED. Wrote 0x";
        static constexpr std::string_view tail = ", Read 0x";
        if (!starts_with(line, head))
            continue;
        auto m = line.find(mid);
        auto t = line.find(tail);
        // The written value must come before the read one; otherwise the length taken between them
        // below would wrap round.
        if (m == std::string_view::npos || t == std::string_view::npos || t < m)
            continue;
        RegisterFinding f;
        f.name = std::string(line.substr(head.size(), m - head.size()));
        // strtoul needs a terminated string, hence the copy of the view. It stops at the first
        // character that is not a hex digit, so text after the number does no harm.
        f.wrote = uint32_t(std::strtoul(std::string(line.substr(m + mid.size(), t - m - mid.size())).c_str(), nullptr, 16));
        f.read = uint32_t(std::strtoul(std::string(line.substr(t + tail.size())).c_str(), nullptr, 16));
        found.push_back(f);
    }
    return found;
}

// The words may stand anywhere in a line, and case matters, which is why both spellings are looked
// for: titles and register lines say FAILED, component lines say Failed. ReportRow::status uses
// this to fail a row whose code is 0.
bool log_reports_failure(std::string_view log)
{
    for (std::string_view line : split_lines(log))
        if (line.find("FAILED") != std::string_view::npos || line.find("Failed") != std::string_view::npos
            || line.find("USER ABORTED") != std::string_view::npos)
            return true;
    return false;
}

// These words are also the CSS classes of the HTML rows and the status values in the JSON, so a
// change here must be carried into html_style and to readers of the JSON.
char const* status_name(RowStatus status)
{
    switch (status) {
    case RowStatus::Passed: return "passed";
    case RowStatus::Failed: return "failed";
    case RowStatus::Skipped: return "skipped";
    }
    return "?";
}

// Once a setup result is recorded it decides, unless the row ended with Esc. A setup result of
// 0x1204 stands even if the row ended with 0, while an end result of 2 (user_esc) wins over it. A
// setup result of 0 likewise hides an end result of 1, and status() then rests on the log.
int ReportRow::judged_result() const
{
    if ((result & 0xFF) == user_esc || !setup_result)
        return result;
    return *setup_result;
}

// The order of the tests matters. A gated row did not run, so its result is not looked at;
// invalid_test counts as skipped whatever the log says; after that a nonzero code or a failure
// line in the log is enough to fail the row.
RowStatus ReportRow::status() const
{
    if (gated)
        return RowStatus::Skipped;
    int code = judged_result() & 0xFF;
    if (code == invalid_test)
        return RowStatus::Skipped;
    if (code != no_errors || log_reports_failure(log))
        return RowStatus::Failed;
    return RowStatus::Passed;
}

// The first line is the code and its meaning, then comes the log without its blank lines. The text
// is not escaped; the JUnit writer does that.
std::string ReportRow::failure_text() const
{
    std::string text = result_code_name(judged_result()) + ": " + result_meaning(judged_result()) + "\n";
    for (std::string_view line : split_lines(log))
        if (!line.empty())
            text += std::string(line) + "\n";
    return text;
}

// Status is worked out again from the results and the log on each call, so the totals cannot drift
// from the rows, at the cost of scanning the logs again.
int Report::count(RowStatus s) const
{
    int n = 0;
    for (auto const& r : rows)
        n += r.status() == s;
    return n;
}

// Double quotes are escaped because the result also goes into attributes such as href and alt.
// Single quotes are not, so an attribute filled with this text must be written in double quotes.
std::string html_escape(std::string_view s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // The log is DOS text: bytes above 7Fh are code page 437.
            if (uint8_t(c) >= 0x80)
                append_cp437(out, uint8_t(c));
            else
                out += c;
        }
    }
    return out;
}

// One raw control byte would make the whole document ill-formed, so byte 1Bh, for instance,
// becomes a question mark. Newline, tab and carriage return are legal and kept, which preserves
// the lines of the failure text.
std::string xml_escape(std::string_view s)
{
    std::string out;
    for (char c : s) {
        unsigned char u = uint8_t(c);
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (u < 0x20 && c != '\n' && c != '\t' && c != '\r')
            out += '?'; // not allowed in XML 1.0 at all
        else if (u >= 0x80)
            append_cp437(out, u); // DOS text: code page 437
        else
            out += c;
    }
    return out;
}

std::string json_escape(std::string_view s)
{
    std::string out;
    for (char c : s) {
        unsigned char u = uint8_t(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u >= 0x80) {
            append_cp437(out, u); // DOS text: code page 437
        } else if (u < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", u);
            out += b;
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// The row classes passed, failed and skipped must match status_name, and differs, same and unknown
// the cells that html_triples and html_findings write.
char const html_style[] = R"(body{font-family:sans-serif;margin:1em;background:#fafafa;color:#222}
h1{font-size:1.4em;margin:0 0 .5em}
table{border-collapse:collapse}
td,th{border:1px solid #ccc;padding:4px 6px;vertical-align:top;text-align:left}
.summary td:first-child{font-weight:bold;background:#eee}
tr.passed td.status{background:#c8f0c8}
tr.failed td.status{background:#f6c0c0}
tr.skipped td.status{background:#e4e4e4;color:#555}
pre{margin:0;font-size:.85em;white-space:pre-wrap;max-width:48em}
img.thumb{width:160px;border:1px solid #888;image-rendering:pixelated}
td.differs{background:#f6c0c0;font-weight:bold}
td.same{background:#c8f0c8}
td.unknown{background:#f6e8b0}
.crc td,.crc th{font-size:.85em;padding:2px 4px}
.sig{font-family:monospace}mark.differs{background:#f4b6b6}
)";

// Marks each picture when it has loaded (data-loaded="yes") or failed ("error"),
// and the page when all have settled, so that a headless browser can tell.
char const html_script[] = R"(function settle(){var imgs=document.images,done=0,bad=0;
for(var i=0;i<imgs.length;i++){var s=imgs[i].getAttribute('data-loaded');if(s)done++;if(s==='error')bad++;}
if(done===imgs.length){document.body.setAttribute('data-pictures',bad?'broken':'loaded');}}
function mark(img,ok){img.setAttribute('data-loaded',ok?'yes':'error');settle();}
window.addEventListener('load',function(){var imgs=document.images;
for(var i=0;i<imgs.length;i++){var im=imgs[i];if(im.complete){mark(im,im.naturalWidth>0);}
else{im.onload=function(){mark(this,true)};im.onerror=function(){mark(this,false)};}}settle();});
)";

// Four digits with leading zeros, so that signatures line up in the monospace cells: 0x2F gives
// 002F.
std::string hex4(uint16_t v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", unsigned(v));
    return buf;
}

// Stored and measured triples side by side; a component that differs is marked.
void html_triples(std::ostream& out, ReportRow const& r)
{
    if (r.triples.empty())
        return;
    // Counts triples, not components: one with both blue and red wrong adds 1.
    int differing = 0;
    for (auto const& t : r.triples)
        differing += t.differs(0) || t.differs(1) || t.differs(2);
    // The list starts unfolded when something differs and folded when all agree, so long runs of
    // matches do not fill the page.
    out << "<details" << (differing ? " open" : "") << "><summary>signatures: " << r.triples.size() << " compared, "
        << differing << " differ</summary>\n<table class=\"crc triples\"><tr><th>screen</th><th>stored B G R</th>"
        << "<th>measured B G R</th></tr>\n";
    for (auto const& t : r.triples) {
        // A negative screen means that there is no number to show. The label falls back to the
        // test's name when there is no description.
        out << "<tr><td>" << (t.screen >= 0 ? std::to_string(t.screen) + ": " : std::string())
            << html_escape(t.description.empty() ? t.test : t.description) << "</td><td class=\"sig\">";
        for (int c = 0; c < 3; ++c)
            out << (c ? " " : "") << hex4(t.expected[c]);
        out << "</td><td class=\"sig\">";
        for (int c = 0; c < 3; ++c)
            out << (c ? " " : "") << (t.differs(c) ? "<mark class=\"differs\">" : "<span class=\"same\">")
                << hex4(t.measured[c]) << (t.differs(c) ? "</mark>" : "</span>");
        out << "</td></tr>\n";
    }
    out << "</table></details>\n";
}

// Writes up to three tables: the measured triples, then what the CRC lines and the register lines
// of the log tell. A row without such data adds nothing to its cell.
void html_findings(std::ostream& out, ReportRow const& r)
{
    html_triples(out, r);
    auto crc = parse_crc_findings(r.log);
    if (!crc.empty()) {
        out << "<table class=\"crc\"><tr><th>CRC check</th><th>screen</th>";
        for (auto const* c : component_names)
            out << "<th>" << c << "</th>";
        out << "</tr>\n";
        for (auto const& f : crc) {
            out << "<tr><td>" << html_escape(f.test) << " (loop " << f.loop << ")</td><td>";
            // Screen 3 with the description "lines" prints "3: lines", and without one just "3".
            // With neither a number nor a description the cell reads "the screen".
            if (f.screen >= 0)
                out << f.screen << (f.description.empty() ? "" : ": ");
            out << (f.description.empty() && f.screen < 0 ? std::string("the screen") : html_escape(f.description));
            out << "</td>";
            // Three states: unset means that the log did not name the component, which must not be
            // shown as a match; otherwise the value says whether it differs.
            for (auto const& d : f.differs) {
                if (!d)
                    out << "<td class=\"unknown\">a component differs</td>";
                else if (*d)
                    out << "<td class=\"differs\">stored &ne; measured</td>";
                else
                    out << "<td class=\"same\">stored = measured</td>";
            }
            out << "</tr>\n";
        }
        out << "</table>\n";
    }
    auto regs = parse_register_findings(r.log);
    if (!regs.empty()) {
        out << "<table class=\"crc\"><tr><th>register</th><th>wrote</th><th>read</th><th>bits that differ</th></tr>\n";
        // The exclusive or leaves the bits that did not read back as written: 0xff against 0xf0
        // shows 0xf.
        for (auto const& f : regs)
            out << "<tr><td>" << html_escape(f.name) << "</td><td>" << hex_word(f.wrote) << "</td><td>"
                << hex_word(f.read) << "</td><td class=\"differs\">" << hex_word(f.wrote ^ f.read) << "</td></tr>\n";
        out << "</table>\n";
    }
}

} // namespace

// Style and script are written into the page, so it needs no other file than the pictures. Text
// from the run passes through html_escape; the names from status_name and result_code_name are
// fixed words or numbers and go out as they are.
void write_report_html(std::ostream& out, Report const& report)
{
    auto const& s = report.summary;
    out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>" << html_escape(s.program)
        << " run report</title>\n<style>" << html_style << "</style>\n<script>" << html_script
        << "</script>\n</head>\n<body>\n<h1>" << html_escape(s.program) << " run report</h1>\n";
    out << "<table class=\"summary\">\n";
    std::string board;
    for (auto const& [k, v] : s.board)
        board += (board.empty() ? "" : ", ") + k + "=" + v;
    out << "<tr><td>board</td><td>" << html_escape(board) << "</td></tr>\n";
    std::string faults;
    for (auto const& f : s.faults)
        faults += (faults.empty() ? "" : ", ") + f;
    out << "<tr><td>faults in force</td><td>" << (faults.empty() ? "none" : html_escape(faults)) << "</td></tr>\n";
    out << "<tr><td>passes</td><td>" << s.colour_passes << " colour pass(es) completed, " << s.passes_run
        << " pass(es) run</td></tr>\n";
    out << "<tr><td>rows</td><td id=\"totals\">" << report.count(RowStatus::Passed) << " passed, "
        << report.count(RowStatus::Failed) << " failed, " << report.count(RowStatus::Skipped) << " skipped</td></tr>\n";
    out << "<tr><td>time</td><td>" << seconds(s.virtual_seconds) << " s virtual, " << seconds(s.wall_seconds)
        << " s wall</td></tr>\n";
    out << "<tr><td>exit status</td><td>" << s.exit_status << "</td></tr>\n";
    if (!s.data_log_seen)
        out << "<tr><td>run log</td><td>no row wrote to QUELTA.OUT (data log off?)</td></tr>\n";
    out << "</table>\n<h2>Rows</h2>\n<table class=\"rows\">\n<tr><th>row</th><th>name</th><th>result</th>"
           "<th>picture</th><th>log lines</th><th>time</th></tr>\n";
    for (auto const& r : report.rows) {
        RowStatus st = r.status();
        // The status class selects the row's colour, and data-row, such as "0:7" for colour row 7,
        // lets a script find the row. It does not tell passes apart: the same row in a second pass
        // has the same value.
        out << "<tr class=\"row " << status_name(st) << "\" data-row=\"" << r.catalogue << ":" << r.index << "\">";
        // The pass is stored from 0 and shown from 1, and a first pass is not mentioned: a stored
        // 1 reads "(pass 2)".
        out << "<td>" << row_label(r) << (r.pass ? " (pass " + std::to_string(r.pass + 1) + ")" : "") << "</td>";
        out << "<td>" << html_escape(r.name) << "</td>";
        out << "<td class=\"status\"><b>" << status_name(st) << "</b><br>";
        if (r.gated)
            out << "not run: the display cannot show it";
        else
            out << result_code_name(r.judged_result()) << ": " << html_escape(result_meaning(r.judged_result()));
        out << "</td><td>";
        // The stored path is relative to the report's directory, so the link still works after
        // that directory is moved as a whole. A gated row has no picture and gets an empty cell.
        if (!r.picture.empty())
            out << "<a href=\"" << html_escape(r.picture) << "\"><img class=\"thumb\" src=\"" << html_escape(r.picture)
                << "\" alt=\"" << html_escape(r.name) << "\"></a>";
        out << "</td><td>";
        if (!r.log.empty())
            out << "<pre>" << html_escape(r.log) << "</pre>";
        html_findings(out, r);
        out << "</td><td>" << seconds(r.virtual_seconds) << " s</td></tr>\n";
    }
    out << "</table>\n</body></html>\n";
}

// Commas are written before an element when it is not the first, so empty lists come out as valid
// JSON. Text goes through json_escape, while numbers, booleans and null stand unquoted.
void write_report_json(std::ostream& out, Report const& report)
{
    auto const& s = report.summary;
    out << "{\n  \"program\": \"" << json_escape(s.program) << "\",\n  \"board\": ";
    write_key_values_json(out, s.board);
    out << ",\n  \"faults\": [";
    for (size_t i = 0; i < s.faults.size(); ++i)
        out << (i ? ", " : "") << "\"" << json_escape(s.faults[i]) << "\"";
    out << "],\n  \"colour_passes\": " << s.colour_passes << ",\n  \"passes_run\": " << s.passes_run
        << ",\n  \"passed\": " << report.count(RowStatus::Passed) << ",\n  \"failed\": "
        << report.count(RowStatus::Failed) << ",\n  \"skipped\": " << report.count(RowStatus::Skipped)
        << ",\n  \"virtual_seconds\": " << seconds(s.virtual_seconds) << ",\n  \"wall_seconds\": "
        << seconds(s.wall_seconds) << ",\n  \"exit_status\": " << s.exit_status << ",\n  \"rows\": [";
    for (size_t i = 0; i < report.rows.size(); ++i) {
        auto const& r = report.rows[i];
        // Here the pass is the stored number, starting at 0, unlike in the HTML and JUnit names.
        // "result" is the whole judged value with its data byte, so 0x1204 appears as 4612 beside
        // the name CANT_SET_MODE.
        out << (i ? "," : "") << "\n    {\"catalogue\": \"" << (r.catalogue == 0 ? "colour" : "mono")
            << "\", \"index\": " << r.index << ", \"name\": \"" << json_escape(r.name) << "\", \"pass\": " << r.pass
            << ", \"status\": \"" << status_name(r.status()) << "\", \"gated\": " << (r.gated ? "true" : "false")
            << ", \"result\": " << r.judged_result() << ", \"result_name\": \"" << result_code_name(r.judged_result())
            << "\", \"meaning\": \"" << json_escape(result_meaning(r.judged_result())) << "\", \"picture\": \""
            << json_escape(r.picture) << "\", \"virtual_seconds\": " << seconds(r.virtual_seconds)
            << ", \"wall_seconds\": " << seconds(r.wall_seconds) << ", \"log\": \"" << json_escape(r.log)
            << "\", \"crc\": [";
        auto crc = parse_crc_findings(r.log);
        for (size_t k = 0; k < crc.size(); ++k) {
            out << (k ? ", " : "") << "{\"test\": \"" << json_escape(crc[k].test) << "\", \"screen\": " << crc[k].screen
                << ", \"loop\": " << crc[k].loop << ", \"description\": \"" << json_escape(crc[k].description) << "\"";
            // An unset component becomes null, so a reader can tell "not known" from "equal".
            for (int c = 0; c < 3; ++c) {
                auto const& d = crc[k].differs[c];
                out << ", \"" << (c == 0 ? "blue" : c == 1 ? "green" : "red")
                    << "_differs\": " << (!d ? "null" : *d ? "true" : "false");
            }
            out << "}";
        }
        out << "], \"triples\": [";
        // The signatures are plain decimal numbers here, blue first, where the HTML shows them as
        // four hex digits: 002F there is 47 here.
        for (size_t k = 0; k < r.triples.size(); ++k) {
            auto const& t = r.triples[k];
            out << (k ? ", " : "") << "{\"test\": \"" << json_escape(t.test) << "\", \"screen\": " << t.screen
                << ", \"description\": \"" << json_escape(t.description) << "\", \"stored\": [" << t.expected[0]
                << ", " << t.expected[1] << ", " << t.expected[2] << "], \"measured\": [" << t.measured[0] << ", "
                << t.measured[1] << ", " << t.measured[2] << "], \"differs\": [" << (t.differs(0) ? "true" : "false")
                << ", " << (t.differs(1) ? "true" : "false") << ", " << (t.differs(2) ? "true" : "false") << "]}";
        }
        out << "], \"registers\": [";
        auto regs = parse_register_findings(r.log);
        for (size_t k = 0; k < regs.size(); ++k)
            out << (k ? ", " : "") << "{\"name\": \"" << json_escape(regs[k].name) << "\", \"wrote\": " << regs[k].wrote
                << ", \"read\": " << regs[k].read << "}";
        out << "]}";
    }
    out << "\n  ]\n}\n";
}

// One suite per catalogue that has rows. The tests count includes skipped rows, as the skipped
// attribute is a part of it, and the times are virtual seconds, so they do not depend on the speed
// of the host.
void write_report_junit(std::ostream& out, Report const& report)
{
    auto const& s = report.summary;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<testsuites name=\"" << xml_escape(s.program) << "\" tests=\"" << report.rows.size() << "\" failures=\""
        << report.count(RowStatus::Failed) << "\" skipped=\"" << report.count(RowStatus::Skipped) << "\" time=\""
        << seconds(s.virtual_seconds) << "\">\n";
    for (int cat = 0; cat < 2; ++cat) {
        std::vector<ReportRow const*> rows;
        for (auto const& r : report.rows)
            if (r.catalogue == cat)
                rows.push_back(&r);
        // A run of one catalogue gets no empty suite for the other.
        if (rows.empty())
            continue;
        int failures = 0, skipped = 0;
        double time = 0;
        for (auto const* r : rows) {
            failures += r->status() == RowStatus::Failed;
            skipped += r->status() == RowStatus::Skipped;
            time += r->virtual_seconds;
        }
        std::string suite = s.program + (cat == 0 ? ".colour" : ".mono");
        out << "  <testsuite name=\"" << xml_escape(suite) << "\" tests=\"" << rows.size() << "\" failures=\""
            << failures << "\" errors=\"0\" skipped=\"" << skipped << "\" time=\"" << seconds(time) << "\">\n";
        for (auto const* r : rows) {
            // The two-digit index keeps names in catalogue order when a viewer sorts them: row 5
            // begins with "05 ". The pass suffix keeps a repeated row's name distinct from its
            // first run.
            char idx[16];
            std::snprintf(idx, sizeof idx, "%02d ", r->index);
            std::string name = idx + r->name + (r->pass ? " (pass " + std::to_string(r->pass + 1) + ")" : "");
            out << "    <testcase classname=\"" << xml_escape(suite) << "\" name=\"" << xml_escape(name)
                << "\" time=\"" << seconds(r->virtual_seconds) << "\"";
            // The opening tag above is left unclosed, so each case must end it: a passed row with
            // "/>", the others with ">" followed by a child element and the closing tag.
            switch (r->status()) {
            case RowStatus::Passed: out << "/>\n"; break;
            case RowStatus::Skipped:
                out << "><skipped message=\""
                    << xml_escape(r->gated ? std::string("the display cannot show it")
                                           : result_code_name(r->judged_result()) + ": "
                                + result_meaning(r->judged_result()))
                    << "\"/></testcase>\n";
                break;
            case RowStatus::Failed:
                out << "><failure message=\"" << xml_escape(result_code_name(r->judged_result())) << "\" type=\""
                    << xml_escape(result_code_name(r->judged_result())) << "\">" << xml_escape(r->failure_text())
                    << "</failure></testcase>\n";
                break;
            }
        }
        out << "  </testsuite>\n";
    }
    out << "</testsuites>\n";
}

// The files are written one after the other, and the first that fails throws, which leaves the
// later ones unwritten. The directory must exist; ReportFrontend's constructor sees to that.
void write_report_files(std::string const& dir, Report const& report)
{
    namespace fs = std::filesystem;
    // The writers share one signature, so a plain function pointer is enough. Binary mode keeps
    // the line ends as the writers give them on any platform.
    auto write = [&](char const* name, void (*fn)(std::ostream&, Report const&)) {
        fs::path p = fs::path(dir) / name;
        std::ofstream out(p, std::ios::binary);
        if (out)
            fn(out, report);
        // Closed before the check, because buffered bytes may reach the disk only now and a full
        // disk would show up here. A file that did not open fails the same check.
        out.close();
        if (!out)
            throw OutputError { "cannot write the report " + p.string() };
    };
    write("index.html", write_report_html);
    write("report.json", write_report_json);
    write("junit.xml", write_report_junit);
}

// Makes the directories before the run starts, so a path that cannot be used stops the program at
// once and not after the last row.
ReportFrontend::ReportFrontend(std::string dir, std::string program)
    : m_dir(std::move(dir))
{
    m_report.summary.program = std::move(program);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(m_dir) / "pictures", ec);
    // The check looks at the directory itself and not at the error from creating it, so one left
    // by an earlier run is accepted. `dir` has been moved from, hence m_dir.
    if (!std::filesystem::is_directory(std::filesystem::path(m_dir) / "pictures", ec))
        throw OutputError { "cannot write the report into " + m_dir };
    m_start_wall = std::chrono::steady_clock::now();
}

// Keeps pointers to the machine and the card, so both must live until finish() has run. The
// board's settings are turned into text here, in the order in which the reports list them.
void ReportFrontend::start(pc::Machine& machine, ox3200::Card& card)
{
    m_machine = &machine;
    m_card = &card;
    auto const& c = card.config();
    char b[16];
    auto& board = m_report.summary.board;
    board.emplace_back("memory", std::to_string(c.memory_kb) + "K");
    std::snprintf(b, sizeof b, "%04X", c.vendor_id);
    board.emplace_back("vendor_id", b);
    std::snprintf(b, sizeof b, "%04X", c.device_id);
    board.emplace_back("device_id", b);
    std::snprintf(b, sizeof b, "%02X", c.revision);
    board.emplace_back("revision", b);
    std::snprintf(b, sizeof b, "%02X", c.config_base);
    board.emplace_back("config_base", b);
    board.emplace_back("bios_version", c.bios_version);
    board.emplace_back("bios_date", c.bios_date);
    board.emplace_back("bus", c.bus == ox3200::Bus::Pci ? "pci" : "vl");
    board.emplace_back("memory_type", c.memory_type == ox3200::MemoryType::Dram ? "dram" : "mdram");
    board.emplace_back("adapter", c.separate == ox3200::SeparateAdapter::None ? "none"
            : c.separate == ox3200::SeparateAdapter::Mda                      ? "mda"
                                                                              : "cga");
    // Taken once at the start: a fault switched on or off later in the run is not shown in the
    // summary.
    m_report.summary.faults = card.faults().active();
}

// Takes at most one picture per row, at the first key wait, or at RowEnd or finish() if the row
// did not wait. It needs an open row and the card from start(), and does nothing otherwise.
void ReportFrontend::take_picture()
{
    if (!m_open || !m_picture_pending || !m_card)
        return;
    // Cleared before the write, so a snapshot that throws is not tried again for this row.
    m_picture_pending = false;
    auto& row = m_report.rows[*m_open];
    std::string file = snapshot_file_name(row.catalogue, row.index, row.name);
    // The same row in a later pass would get the same file name and overwrite the earlier picture;
    // in the second pass the name starts with "pass2_".
    if (row.pass)
        file = "pass" + std::to_string(row.pass + 1) + "_" + file;
    // The row keeps the path relative to the report, with a forward slash, as the page's links
    // need it; the directory is put in front just for writing.
    std::string rel = "pictures/" + file;
    write_snapshot(*m_card, (std::filesystem::path(m_dir) / rel).string());
    row.picture = rel;
}

void ReportFrontend::key_wait() { take_picture(); }

// Turns the event stream into rows. RowStart opens one, RowSetupDone, CrcCompared and RowEnd act
// on the open row and are ignored when there is none, and PassEnd moves the catalogue's pass
// number on for the rows that follow.
void ReportFrontend::run_event(dos::RunEvent const& e)
{
    using Kind = dos::RunEvent::Kind;
    uint64_t now = m_machine ? m_machine->clock().now() : 0;
    switch (e.kind) {
    case Kind::RowStart:
    case Kind::RowSkipped: {
        // A skipped row is added complete and is not opened, so it takes no log, picture or
        // result. For a started row the index is kept and not a reference, as a later push_back
        // may move the rows.
        ReportRow row;
        row.catalogue = e.catalogue;
        row.index = e.index;
        row.name = e.name ? e.name : "";
        row.pass = m_passes[e.catalogue & 1];
        row.gated = e.kind == Kind::RowSkipped;
        m_report.rows.push_back(row);
        if (e.kind == Kind::RowStart) {
            m_open = m_report.rows.size() - 1;
            m_picture_pending = true;
            m_row_start_ns = now;
            m_row_wall = std::chrono::steady_clock::now();
        }
        break;
    }
    case Kind::RowSetupDone:
        if (m_open)
            m_report.rows[*m_open].setup_result = e.result;
        break;
    case Kind::RowEnd:
        if (m_open) {
            // The picture must come before m_open is reset, since take_picture() finds its row
            // through it.
            take_picture();
            auto& row = m_report.rows[*m_open];
            row.result = e.result;
            row.virtual_seconds = double(now - m_row_start_ns) / 1e9;
            row.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_row_wall).count();
            m_open.reset();
        }
        break;
    case Kind::CrcCompared:
        if (m_open) {
            // The event's names may be null and become empty strings. The values are copied into
            // the row, so the triple does not depend on the event afterwards.
            CrcTriple t;
            t.test = e.name ? e.name : "";
            t.screen = e.screen;
            t.description = e.description ? e.description : "";
            for (int c = 0; c < 3; ++c)
                t.expected[c] = e.expected[c], t.measured[c] = e.measured[c];
            m_report.rows[*m_open].triples.push_back(t);
        }
        break;
    case Kind::PassEnd:
        // Counted after the pass, so rows of the first pass carry 0. The two catalogues count
        // separately, while passes_run adds both; colour_passes is the runner's own figure and not
        // a count made here.
        m_passes[e.catalogue & 1] += 1;
        m_report.summary.passes_run += 1;
        if (e.catalogue == 0)
            m_report.summary.colour_passes = e.passes;
        break;
    }
}

// The name and the offset are ignored: bytes are appended in the order in which they are written,
// so a rewrite inside a row would add to the log, not replace a part of it.
void ReportFrontend::file_write(std::string const&, long, std::string_view bytes)
{
    // Only the rows' own lines: the runner rewrites its placeholder lines
    // before a row starts, and the closing line comes after the last.
    if (!m_open)
        return;
    // Carriage returns are dropped, so the log has plain newlines in the HTML, JSON and JUnit
    // output, even when a CR LF pair is split between two writes.
    auto& log = m_report.rows[*m_open].log;
    for (char c : bytes)
        if (c != '\r')
            log += c;
    m_report.summary.data_log_seen = true;
}

// Call it once the run is over and while the machine and the card still exist, since it reads the
// clock and may take a last picture. It throws OutputError when a report file cannot be written.
void ReportFrontend::finish()
{
    if (m_open) {
        // The run stopped inside a row.
        take_picture();
        // No RowEnd came, so the row keeps the result and times it was constructed with; its log,
        // triples and any setup result are still reported.
        m_open.reset();
    }
    auto& s = m_report.summary;
    s.virtual_seconds = m_machine ? double(m_machine->clock().now()) / 1e9 : 0;
    // Wall time runs from the constructor, so it includes the set-up before start(); virtual time
    // is the machine's clock, or 0 if start() was not called.
    s.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start_wall).count();
    write_report_files(m_dir, m_report);
}

} // namespace host
