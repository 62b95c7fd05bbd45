/*
 * Runs the test program once without a fault and once for each listed fault, and reports which
 * faults changed its output. A fault text goes from the command line, a fault file or a generated
 * list into run_once, which starts the program as a child process in a temporary directory and
 * collects its log, screens and report. run_campaign makes the healthy run first because its
 * lines, prompts and rows are the reference for the worker threads, which then share them
 * read-only while each fills its own result slots. The text helpers cut logs and screen dumps into
 * lines, take away what the healthy run also printed, and name the test row a remaining line
 * belongs to. campaign_main builds the fault list, optionally keeps one shard of it, and writes
 * the table; it can instead merge the reports of earlier shards, which it joins by fault index.
 */
#include "host/campaign.h"

#include "host/options.h"
#include "ox3200/card.h"
#include "ox3200/faults.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace host::campaign {

namespace {

// Every run starts from the same clock so that healthy and faulty logs agree
// line for line, and a run that hangs is stopped after a bounded virtual time.
constexpr char const* fixed_clock = "clock=1996-07-09T13:58:10";
constexpr char const* log_name = "QUELTA.OUT";
// The header (nine lines), the two placeholder lines and two empty lines.
constexpr size_t header_lines = 13;
constexpr std::string_view closing_prefix = "QUELTA finished ";
constexpr std::string_view start_prefix = "Start time: ";

// A file that cannot be opened gives an empty string, not an error. run_once depends on this: a
// run that died early may have left no log, dump or report, and each of those then simply reads as
// empty.
std::string read_whole(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Carriage returns and newlines are stripped at the end only, where getline and captured error
// output leave them; at the front just spaces and tabs go. The result is a copy, so it stays valid
// after the argument's buffer is gone.
std::string trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return std::string(s);
}

// Uppercase digits with an h suffix and no leading zeros: 255 becomes "FFh".
std::string hex(uint32_t v)
{
    std::ostringstream s;
    s << std::hex << std::uppercase << v << "h";
    return s.str();
}

// The directory is taken from the running executable, so the default test program is found beside
// it whatever the current directory is. If the link cannot be read, the current directory is used
// instead.
std::filesystem::path own_directory()
{
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : self.parent_path();
}

} // namespace

// Only the "reg:" form is taken apart here. Any other text with a colon in it is accepted as it
// stands, with register_name left empty, and callers use that emptiness to tell the two sorts
// apart. Nothing checks the register name against the catalogue.
std::optional<Fault> parse_fault(std::string_view text)
{
    Fault f;
    f.text = trim(text);
    if (f.text.empty() || f.text.find(':') == std::string::npos)
        return std::nullopt;
    // This is a view into f.text, so f.text must not change while s is in use.
    std::string_view s = f.text;
    if (s.starts_with("reg:")) {
        // Both marks are searched from the right, so the last ".bit" and the last "=" count. For
        // "reg:AB.bit3=1" dot is 6 and eq is 11: the name is the 2 characters from 4, the bit
        // number the 1 character from 10, the level what follows 11.
        auto dot = s.rfind(".bit");
        auto eq = s.rfind('=');
        if (dot == std::string_view::npos || eq == std::string_view::npos || eq < dot)
            return std::nullopt;
        f.register_name = std::string(s.substr(4, dot - 4));
        std::string bit(s.substr(dot + 4, eq - dot - 4));
        std::string level(s.substr(eq + 1));
        // Signs and spaces must be refused before std::stoul, which would accept them. An empty
        // bit number has to be tested separately because all_of is true for an empty range.
        if (bit.empty() || !std::all_of(bit.begin(), bit.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        if (level != "0" && level != "1")
            return std::nullopt;
        f.bit = unsigned(std::stoul(bit));
        f.level = level == "1";
    }
    return f;
}

// All or nothing: the first bad line sets error and drops the faults read so far. An input with
// only blank lines and # comments is valid and gives an empty list.
std::optional<std::vector<Fault>> parse_fault_file(std::istream& in, std::string& error)
{
    std::vector<Fault> faults;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Skipped lines are counted too, so the number in the message is the line's real place in
        // the file.
        ++number;
        std::string t = trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        auto f = parse_fault(t);
        if (!f) {
            error = "line " + std::to_string(number) + ": not a fault: " + t;
            return std::nullopt;
        }
        faults.push_back(*f);
    }
    return faults;
}

// Makes a stuck-at-0 and a stuck-at-1 fault for each writable bit. A register that appears in
// several catalogue rows is handled once, with its write masks ORed together, so no fault is
// listed twice. A combined mask of 05h has bits 0 and 2 set and gives four faults.
std::vector<Fault> all_register_bit_faults(std::span<RegisterRow const> catalogue)
{
    // The map sorts by name, so this vector keeps the order of first appearance in the catalogue.
    // The order must be repeatable: a fault's position in the list becomes its index, by which
    // shards are cut and merged.
    std::vector<std::string> order;
    std::map<std::string, uint32_t> masks;
    for (auto const& r : catalogue) {
        if (!r.read_write || r.write_mask == 0)
            continue;
        if (!masks.contains(r.name))
            order.push_back(r.name);
        masks[r.name] |= r.write_mask;
    }
    std::vector<Fault> faults;
    for (auto const& name : order) {
        uint32_t mask = masks[name];
        for (unsigned bit = 0; bit < 32; ++bit) {
            if (!(mask >> bit & 1))
                continue;
            for (int level = 0; level <= 1; ++level) {
                Fault f;
                f.register_name = name;
                f.bit = bit;
                f.level = level == 1;
                f.text = "reg:" + name + ".bit" + std::to_string(bit) + "=" + std::to_string(level);
                faults.push_back(f);
            }
        }
    }
    return faults;
}

// Tells why the register test cannot show a fault. An empty result means either that at least one
// row could show it or that the fault is not of the register form; otherwise the text joins one
// reason for each row of that register.
std::string invisible_reason(Fault const& fault, std::span<RegisterRow const> catalogue)
{
    if (fault.register_name.empty())
        return {};
    std::vector<RegisterRow const*> rows;
    for (auto const& r : catalogue)
        if (r.name == fault.register_name)
            rows.push_back(&r);
    if (rows.empty())
        return "not in the register catalogue";
    uint32_t bit = 1u << fault.bit;
    std::vector<std::string> reasons;
    // One row able to show the fault is enough. The reasons collected from the other rows are then
    // thrown away.
    bool visible = false;
    for (auto const* r : rows) {
        std::string at = "row " + std::to_string(r->row);
        if (!r->read_write) {
            reasons.push_back(at + " is read-only");
            continue;
        }
        if (!(r->read_mask & bit)) {
            reasons.push_back(at + ": bit outside read_mask " + hex(r->read_mask));
            continue;
        }
        // A bit stuck at 1 cannot be told from a bit that the test writes as 1 each time. Stuck at
        // 0 the same bit would differ, so that level passes this check.
        if ((r->ones_mask & bit) && fault.level) {
            reasons.push_back(at + ": bit held at 1 in every pattern by ones_mask " + hex(r->ones_mask));
            continue;
        }
        // The opposite case: a bit in neither mask is written as 0, so stuck at 0 changes nothing,
        // while stuck at 1 reads back wrong and counts as visible. With write_mask 0Fh and no
        // ones_mask, bit 6 at level 0 ends here and bit 6 at level 1 does not.
        if (!(r->write_mask & bit) && !(r->ones_mask & bit) && !fault.level) {
            reasons.push_back(at + ": bit outside write_mask " + hex(r->write_mask) + ", always written 0");
            continue;
        }
        visible = true;
    }
    if (visible)
        return {};
    std::string all;
    for (auto const& r : reasons)
        all += (all.empty() ? "" : "; ") + r;
    return all;
}

std::string key_script(Rows rows)
{
    // Space: answers the start-up question a chip the program does not
    // recognise asks, and does nothing at the menu. F10: automatic stepping
    // (which turns the data log on); C: the colour pass. The register test does
    // not poll the keyboard, so an Esc typed just after the pass starts waits in
    // the buffer and ends the pass when row 0 is shown.
    if (rows == Rows::Regtest)
        return "Space F10 C wait=1ms Esc X";
    // The Spaces after C answer the prompts of the data-path and memory tests
    // of screen 0 (which wait even in automatic mode); at the menu they do nothing.
    return "Space F10 C Space Space Space X";
}

namespace {

// Empty lines are kept because test_lines skips the header by line position; dropping them here
// would shift that count. Text after the last newline still becomes a line, so the end of a log
// cut short by a crash or a kill is not lost.
std::vector<std::string> log_lines(std::string_view log)
{
    std::vector<std::string> lines;
    std::string current;
    for (char c : log) {
        if (c == '\r')
            continue;
        if (c == '\n') {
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

// These lines carry times, which can differ between two runs without a test result having changed.
bool time_dependent(std::string_view line)
{
    return line.starts_with(closing_prefix) || line.starts_with(start_prefix);
}

} // namespace

// The header is skipped by position, before blank lines are filtered out, since header_lines
// counts the blank ones as well. A log of 13 lines or fewer gives an empty result.
std::vector<std::string> test_lines(std::string_view log)
{
    auto lines = log_lines(log);
    std::vector<std::string> body;
    for (size_t i = header_lines; i < lines.size(); ++i) {
        if (std::string_view(lines[i]).starts_with(closing_prefix))
            continue;
        if (trim(lines[i]).empty())
            continue;
        body.push_back(lines[i]);
    }
    return body;
}

// Unlike test_lines this keeps the header apart from its start time, so that a fault which alters
// how the chip is identified shows up as a changed line.
std::vector<std::string> comparable_lines(std::string_view log)
{
    std::vector<std::string> out;
    for (auto const& line : log_lines(log))
        if (!time_dependent(line) && !trim(line).empty())
            out.push_back(line);
    return out;
}

// A difference that counts repeats: if the healthy log has a line once and the faulty log has it
// twice, the second one is new. The order of the faulty log is kept. Lines that only the healthy
// log has are not reported.
std::vector<std::string> new_lines(std::vector<std::string> const& healthy, std::vector<std::string> const& faulty)
{
    std::multiset<std::string> left(healthy.begin(), healthy.end());
    std::vector<std::string> out;
    for (auto const& line : faulty) {
        // Erasing through the iterator removes a single copy. Erasing by value would remove all
        // equal lines at once, and later legitimate repeats would then look new.
        auto at = left.find(line);
        if (at != left.end())
            left.erase(at);
        else
            out.push_back(line);
    }
    return out;
}

// Works from the wording of the line alone. Header lines map to "start-up", lines of the register
// test to "Regtest", and the rest to the text in front of a known ending. "?" means that no
// pattern fitted.
std::string row_of_line(std::string_view line)
{
    for (std::string_view header : { "QUELTA Version ", "Compilation Time: ", "BIOS ", "Chip Type: ", "Chip Revision ID: ",
             "Test file name: ", "Test date: " })
        if (line.starts_with(header))
            return "start-up";
    if (line.starts_with("Register ") || line.starts_with("REGISTER DIAGNOSTIC") || line.starts_with("All Register"))
        return "Regtest";
    // The longer ending has to be tried before the shorter one that it contains. "Screen0 test
    // PASSED!" gives "Screen0"; with " PASSED!" first it would give "Screen0 test".
    for (std::string_view tail : { " CRC FAILED on loop", " test PASSED!", " PASSED!" })
        if (auto at = line.find(tail); at != std::string_view::npos)
            return std::string(line.substr(0, at));
    if (line.starts_with("USER ABORTED ")) {
        // 13 is the length of "USER ABORTED " with its trailing space.
        auto rest = line.substr(13);
        if (auto at = rest.rfind(" diagnostic"); at != std::string_view::npos)
            return std::string(rest.substr(0, at));
    }
    return "?";
}

// Walks the dump line by line, remembering the last line with text on it, and takes that line as
// the report whenever the prompt appears at the start of a line. The prompt is thus the marker and
// the message is what stood above it.
std::vector<std::string> screen_reports(std::string_view dump)
{
    constexpr std::string_view prompt = "Hit any key to continue tests, Esc to end";
    std::vector<std::string> reports;
    std::string previous; // the last non-blank line before the current one
    size_t start = 0;
    while (start < dump.size()) {
        size_t end = dump.find('\n', start);
        if (end == std::string_view::npos)
            end = dump.size();
        std::string_view line = dump.substr(start, end - start);
        start = end + 1;
        if (line.starts_with(prompt)) {
            if (!previous.empty())
                reports.push_back(previous);
            // Forgetting the message here keeps it from being reported again at the next prompt. A
            // prompt with no text since the one before adds nothing.
            previous.clear();
            continue;
        }
        // Up to the first character that is not plain text: a faulty data path
        // can leave stray cells beside the message.
        size_t len = 0;
        while (len < line.size() && uint8_t(line[len]) >= 0x20 && uint8_t(line[len]) < 0x7F)
            ++len;
        // A line that begins with a stray cell is cut to nothing and counts as blank, so the
        // message before it is still remembered.
        std::string text = trim(std::string(line.substr(0, len)));
        if (!text.empty())
            previous = text;
    }
    return reports;
}

// Starts the program in a fresh directory, waits for it, and reads back what it left there. The
// log has a fixed name and is read from that directory, so separate directories are what let
// several workers run at the same time. An exit_status of -1 means the run could not be started at
// all, with the reason in errors.
RunOutcome run_once(Options const& options, std::vector<std::string> const& faults)
{
    RunOutcome outcome;
    std::string pattern = (std::filesystem::temp_directory_path() / "quelta-campaign-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable, zero-terminated buffer;
    // the real directory name is read back from that same buffer.
    std::vector<char> dir_buf(pattern.begin(), pattern.end());
    dir_buf.push_back('\0');
    if (!mkdtemp(dir_buf.data())) {
        outcome.exit_status = -1;
        outcome.errors = std::string("cannot make a run directory: ") + std::strerror(errno);
        return outcome;
    }
    std::filesystem::path dir(dir_buf.data());

    std::string board = std::string(fixed_clock) + ",max_time=" + options.virtual_budget;
    std::vector<std::string> args { options.program, "--display", "none", "--quiet", "--board", board };
    for (auto const& b : options.board) {
        args.push_back("--board");
        args.push_back(b);
    }
    for (auto const& f : faults) {
        args.push_back("--fault");
        args.push_back(f);
    }
    args.push_back("--keys");
    args.push_back(key_script(options.rows));
    // The data-path and memory tests of the whole pass report on the screen only.
    std::filesystem::path dump_path = dir / "screens.txt";
    // The rows' results, log lines and pictures come from the run report.
    std::filesystem::path report_dir = dir / "report";
    // Only the whole pass asks for the screen dump and the report. In a register-test run
    // outcome.screens and outcome.report stay empty, and the comparisons built on them find
    // nothing.
    if (options.rows == Rows::All) {
        args.push_back("--text-dump");
        args.push_back(dump_path.string());
        args.push_back("--report");
        args.push_back(report_dir.string());
        args.push_back("--report-picture-hashes");
    }
    // These pointers refer to the characters inside args, so args must not grow or change from
    // here until execv. The array and the path strings are made before the fork because the child
    // of a threaded process must not allocate: another thread may have held the allocator's lock.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string dir_text = dir.string();
    std::string out_path = (dir / "stdout.txt").string();
    std::string err_path = (dir / "stderr.txt").string();

    auto started = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (chdir(dir_text.c_str()) != 0)
            _exit(127);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(argv[0], argv.data());
        // _exit ends the child without running exit handlers or flushing stdio buffers copied from
        // the parent. The parent sees 127, a nonzero status, so a failed start does not pass for a
        // normal run.
        _exit(127);
    }
    if (pid < 0) {
        outcome.exit_status = -1;
        outcome.errors = std::string("cannot start the program: ") + std::strerror(errno);
    } else {
        // Bounded in wall time: a run past the bound is killed and counts as hung.
        int status = 0;
        // Polls every 20 ms instead of blocking, so that the time bound can be checked between
        // polls. After the kill the loop goes on until waitpid has collected the child; leaving at
        // once would keep a zombie and give no final status.
        for (;;) {
            pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid || (done < 0 && errno != EINTR))
                break;
            double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            // The timed_out test makes sure the signal is sent only once.
            if (!outcome.timed_out && elapsed > options.timeout_seconds) {
                outcome.timed_out = true;
                kill(pid, SIGKILL);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        outcome.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // A run ended by a signal gets 128 plus the signal number, so a killed run (SIGKILL is 9)
        // shows as 137 and cannot be mistaken for status 0.
        outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // The files have to be read before the directory is removed below.
        outcome.log = read_whole(dir / log_name);
        outcome.errors = read_whole(err_path);
        if (options.rows == Rows::All) {
            outcome.screens = read_whole(dump_path);
            outcome.report = read_whole(report_dir / "report.json");
        }
    }
    std::error_code ec;
    // The error_code form does not throw on a filesystem error, so a directory that cannot be
    // removed does not cost the result of the run.
    std::filesystem::remove_all(dir, ec);
    return outcome;
}

namespace {

// The whole pass: every row whose report differs from the healthy run's.
void attribute_whole_pass(FaultResult& r, std::vector<RowRecord> const& healthy_rows, int healthy_exit)
{
    std::string error;
    std::vector<RowRecord> rows;
    // A report that cannot be parsed, as after an early crash, leaves rows empty and its error
    // text unused. The comparison then works with no rows, and a hang is placed before the first
    // row.
    if (auto parsed = report_rows(r.run.report, error))
        rows = std::move(*parsed);
    // Two ways to hang: the parent killed the run on wall time, or the program itself stopped with
    // status 66, which is reported below as the virtual time budget running out.
    r.hung = r.run.timed_out || r.run.exit_status == 66;
    // A changed log header (the chip identified otherwise) belongs to no row.
    for (auto const& line : r.new_lines)
        if (row_of_line(line) == "start-up") {
            r.detections.push_back({ "start-up", "log line", line });
            break;
        }
    if (r.hung) {
        std::string where = rows.empty() ? std::string("before the first row") : "in row " + rows.back().label;
        // The last row in the report is taken as the one that was running when the run stopped.
        r.detections.push_back({ rows.empty() ? "run" : rows.back().label, "run hung",
            (r.run.timed_out ? "killed after the wall-time bound " : "virtual time budget exceeded ") + where });
    }
    auto by_row = compare_rows(healthy_rows, rows, r.picture_rows);
    // The data-path and memory tests report on screen only, at the prompts of
    // the first screen row; a changed prompt is that row's detection.
    if (!r.screen_reports.empty()) {
        // Used as it stands only if no healthy row label ends in " Screen0".
        std::string screen_row = "Screen0";
        for (auto const& h : healthy_rows)
            if (h.label.ends_with(" Screen0")) {
                screen_row = h.label;
                break;
            }
        by_row.push_back({ screen_row, "on-screen prompt", r.screen_reports.front() });
        // In the order the rows ran.
        auto place = [&](RowDetection const& d) {
            for (size_t k = 0; k < healthy_rows.size(); ++k)
                if (healthy_rows[k].label == d.row)
                    return k;
            // A row the healthy run does not have sorts behind all the known ones.
            return healthy_rows.size();
        };
        // The prompt detection was added last, and the stable sort leaves it behind the other
        // detections of its own row while moving it ahead of later rows.
        std::stable_sort(by_row.begin(), by_row.end(),
            [&](RowDetection const& a, RowDetection const& b) { return place(a) < place(b); });
    }
    r.detections.insert(r.detections.end(), by_row.begin(), by_row.end());
    // Left out for a hung run, whose exit status only repeats the hang already recorded.
    if (!r.hung && r.run.exit_status != healthy_exit) {
        r.detections.push_back({ "run", "exit status", std::to_string(r.run.exit_status) + ": " + trim(r.run.errors) });
    }
    if (!r.detections.empty()) {
        // The first row that names what failed: a row's own line first.
        auto const& first = r.detections.front();
        r.row = first.row;
        r.line = first.detail;
        // A changed log header often comes first but says little about the failing part, so the
        // first detection from elsewhere replaces it. With only a header change "start-up" stays,
        // and for a hung run the first detection is left in place.
        for (auto const& d : r.detections)
            if (d.row != "start-up" && !r.hung) {
                r.row = d.row;
                r.line = d.detail;
                break;
            }
    }
}

} // namespace

// Fails only when the healthy run is unusable, since without a reference no difference means
// anything. A faulty run that crashes or hangs is a result, not an error. Results come back in the
// order of faults, whichever worker finished first.
std::optional<std::vector<FaultResult>> run_campaign(Options const& options, std::vector<Fault> const& faults,
    std::string& error, std::vector<std::string>* healthy_lines, CampaignInfo* info)
{
    RunOutcome healthy = run_once(options, {});
    if (healthy.exit_status != 0 || healthy.log.empty()) {
        error = "the healthy run ended with status " + std::to_string(healthy.exit_status)
            + (healthy.log.empty() ? " and left no run log" : "") + (healthy.errors.empty() ? "" : ": " + trim(healthy.errors));
        return std::nullopt;
    }
    auto reference = comparable_lines(healthy.log);
    auto healthy_reports = screen_reports(healthy.screens);
    if (healthy_lines)
        *healthy_lines = reference;
    std::vector<RowRecord> healthy_rows;
    if (options.rows == Rows::All) {
        auto rows = report_rows(healthy.report, error);
        if (!rows) {
            error = "the healthy run's report: " + error;
            return std::nullopt;
        }
        healthy_rows = std::move(*rows);
    }
    if (info)
        info->healthy = healthy_rows;

    // Sized in full before the threads start, so the vector never reallocates and each worker can
    // write to its own element without a lock.
    std::vector<FaultResult> results(faults.size());
    std::atomic<size_t> next { 0 };
    auto worker = [&] {
        // The atomic increment gives each index to one worker only. Workers take the next fault as
        // they become free, so a few slow runs do not hold up the rest.
        for (size_t i = next++; i < faults.size(); i = next++) {
            FaultResult& r = results[i];
            r.fault = faults[i];
            r.index = i;
            r.run = run_once(options, { faults[i].text });
            r.new_lines = new_lines(reference, comparable_lines(r.run.log));
            r.screen_reports = new_lines(healthy_reports, screen_reports(r.run.screens));
            if (options.rows == Rows::All) {
                attribute_whole_pass(r, healthy_rows, healthy.exit_status);
                continue;
            }
            // The line that names what failed: the first that is not a title
            // line, a test's line before a changed log header.
            for (auto const& line : r.new_lines) {
                if (line.find("FAILED on loop") != std::string::npos)
                    continue;
                // Takes the first usable line, then lets one later line replace it if the first
                // was from the log header. With "Chip Type: ..." followed by a "Register ..."
                // line, the register line is the one kept.
                if (r.line.empty() || (row_of_line(r.line) == "start-up" && row_of_line(line) != "start-up")) {
                    r.line = line;
                    if (row_of_line(line) != "start-up")
                        break;
                }
            }
            // A line naming the faulty register itself comes first of all.
            if (!r.fault.register_name.empty()) {
                // The colon and space belong to the match, so a register whose name is the
                // beginning of another's does not claim the other's lines.
                std::string own = "Register " + r.fault.register_name + ": ";
                for (auto const& line : r.new_lines)
                    if (std::string_view(line).starts_with(own)) {
                        r.line = line;
                        break;
                    }
            }
            // Reached when all new lines were title lines: the first of them is better than
            // leaving a changed log without a line.
            if (r.line.empty() && !r.new_lines.empty())
                r.line = r.new_lines.front();
            if (!r.line.empty())
                r.row = row_of_line(r.line);
            // Only screen 0 runs the data-path and memory tests; as row 1 it
            // comes before every row that logs but the register test.
            if (!r.screen_reports.empty() && (r.line.empty() || (r.row != "Regtest" && r.row != "start-up"))) {
                r.line = r.screen_reports.front();
                r.row = "Screen0";
            }
        }
    };
    // No more threads than faults, and at least one: 8 jobs with 3 faults start 3 threads. With no
    // faults the single worker finds nothing to take and ends.
    unsigned jobs = std::max(1u, std::min<unsigned>(options.jobs, unsigned(std::max<size_t>(1, faults.size()))));
    std::vector<std::thread> pool;
    for (unsigned j = 0; j < jobs; ++j)
        pool.emplace_back(worker);
    // All threads must be joined before returning, as they use this function's locals by
    // reference.
    for (auto& t : pool)
        t.join();
    return results;
}

// Goes through the results several times: for the column widths, for the rows and totals, for the
// register counts, and last for the undetected faults with their reasons.
void write_table(std::ostream& out, std::vector<FaultResult> const& results, std::span<RegisterRow const> catalogue)
{
    // The starting widths are the lengths of the headings "fault" and "row", so the columns stay
    // aligned when the entries are shorter.
    size_t fault_width = 5;
    size_t row_width = 3;
    for (auto const& r : results) {
        fault_width = std::max(fault_width, r.fault.text.size());
        row_width = std::max(row_width, r.row.size());
    }
    out << std::left << std::setw(int(fault_width)) << "fault" << "  detected  " << std::setw(int(row_width)) << "row"
        << "  log line\n";
    size_t detected = 0;
    size_t abnormal = 0;
    for (auto const& r : results) {
        if (r.detected())
            ++detected;
        if (r.run.exit_status != 0)
            ++abnormal;
        out << std::setw(int(fault_width)) << r.fault.text << "  " << std::setw(8) << (r.detected() ? "yes" : "no")
            << "  " << std::setw(int(row_width)) << (r.row.empty() ? "-" : r.row) << "  " << (r.line.empty() ? "-" : r.line);
        if (r.new_lines.size() > 2)
            out << "  (+" << (r.new_lines.size() - 1) << " more lines)";
        if (r.run.exit_status != 0)
            out << "  [exit " << r.run.exit_status << (r.run.errors.empty() ? "" : ": " + trim(r.run.errors)) << "]";
        out << "\n";
    }
    size_t named = 0;
    size_t wider = 0;
    for (auto const& r : results) {
        if (r.fault.register_name.empty() || !r.detected())
            continue;
        // Counts how precisely detected register faults were reported. One fault can add to both
        // numbers, when its own register is named in the chosen line and other registers' lines
        // changed too.
        std::string own = "Register " + r.fault.register_name + ": ";
        if (std::string_view(r.line).starts_with(own))
            ++named;
        if (std::any_of(r.new_lines.begin(), r.new_lines.end(), [&](std::string const& l) {
                return std::string_view(l).starts_with("Register ") && !std::string_view(l).starts_with(own);
            }))
            ++wider;
    }
    // An empty list counts as 100 percent, which avoids dividing by zero.
    double percent = results.empty() ? 100.0 : 100.0 * double(detected) / double(results.size());
    out << "\n" << results.size() << " faults, " << detected << " detected (" << std::fixed << std::setprecision(2)
        << percent << "%), " << results.size() - detected << " not detected";
    if (named || wider)
        out << "; " << named << " reported under the faulty register's own name, " << wider
            << " also fail other registers' rows";
    if (abnormal)
        out << ", " << abnormal << " runs ended abnormally";
    out << "\n";
    bool header = false;
    for (auto const& r : results) {
        if (r.detected())
            continue;
        if (!header) {
            out << "\nNot detected:\n";
            header = true;
        }
        out << "  " << r.fault.text << ": " << miss_reason(r, catalogue) << "\n";
    }
}

namespace {

// At most 9 digits, so the largest value is 999999999; it fits a 32-bit unsigned, and the
// std::stoul calls after this check cannot throw. Signs and spaces are refused too.
bool whole_number(std::string const& v)
{
    return !v.empty() && v.size() < 10 && std::all_of(v.begin(), v.end(), ::isdigit);
}

bool write_text_file(std::string const& path, std::string const& text, std::string& error)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Closing before the test flushes the buffer, so a write that fails only at that point, as on
    // a full disk, is reported as well.
    out.close();
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace

// Parses the options, then takes one of four paths: print the fault forms, merge reports, list the
// faults, or run them. It returns 64 for bad usage, 65 for bad input data, 66 for an unreadable
// file, 67 for a failed write and 1 when the campaign could not run. Undetected faults do not
// change the status.
int campaign_main(int argc, char** argv, std::span<RegisterRow const> catalogue)
{
    Options options;
    options.jobs = std::max(1u, std::thread::hardware_concurrency());
    options.program = (own_directory() / "quelta_np").string();
    bool all_bits = false;
    bool list_only = false;
    bool fault_doc = false;
    std::string file;
    std::string report_dir;
    std::string coverage_file;
    std::string classes;
    std::vector<std::string> merge_files;
    unsigned shard_k = 0, shard_n = 0;
    ox3200::FaultSampling sampling;
    auto usage = [] {
        std::cerr << "usage: quelta_campaign [--jobs N] [--rows regtest|all] [--board KEY=VALUE,...]...\n"
                     "                       [--program PATH] [--all-register-bits] [--classes all|KIND,...]\n"
                     "                       [--seed N] [--vram-addresses N] [--shard K/N] [--timeout SECONDS]\n"
                     "                       [--list] [--report DIR] [--coverage FILE] [FILE]\n"
                     "       quelta_campaign --merge [--report DIR] [--coverage FILE] REPORT.json...\n"
                     "       quelta_campaign --fault-doc\n"
                     "FILE holds one fault (as --fault takes it) per line. --classes adds the generated\n"
                     "fault list of each kind (docs/faults.md); --shard K/N runs every N-th of the list from\n"
                     "the K-th. --report DIR writes the table also as DIR/index.html, DIR/report.json and\n"
                     "DIR/junit.xml; --coverage FILE the coverage table as Markdown. --merge reads the\n"
                     "report.json of shards and writes the merged table.\n";
        return 64;
    };
    bool merging = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read the value as an
        // option. It must be called once per option; a second call would swallow another argument.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc)
                return std::nullopt;
            return std::string(argv[++i]);
        };
        if (a == "--jobs") {
            auto v = value();
            if (!v || !whole_number(*v) || std::stoul(*v) == 0)
                return usage();
            options.jobs = unsigned(std::stoul(*v));
        } else if (a == "--rows") {
            auto v = value();
            // An empty optional is unequal to any string, so a missing value falls through to the
            // usage message.
            if (v == "regtest" || v == "0")
                options.rows = Rows::Regtest;
            else if (v == "all")
                options.rows = Rows::All;
            else
                return usage();
        } else if (a == "--board") {
            auto v = value();
            if (!v)
                return usage();
            options.board.push_back(*v);
        } else if (a == "--program") {
            auto v = value();
            if (!v)
                return usage();
            options.program = *v;
        } else if (a == "--report") {
            auto v = value();
            if (!v || v->empty())
                return usage();
            report_dir = *v;
        } else if (a == "--coverage") {
            auto v = value();
            if (!v || v->empty())
                return usage();
            coverage_file = *v;
        } else if (a == "--classes") {
            auto v = value();
            if (!v || v->empty())
                return usage();
            classes = *v;
        } else if (a == "--seed") {
            auto v = value();
            if (!v || !whole_number(*v))
                return usage();
            sampling.seed = std::stoull(*v);
        } else if (a == "--vram-addresses") {
            auto v = value();
            if (!v || !whole_number(*v))
                return usage();
            sampling.vram_addresses = unsigned(std::stoul(*v));
        } else if (a == "--timeout") {
            auto v = value();
            if (!v || !whole_number(*v) || std::stoul(*v) == 0)
                return usage();
            options.timeout_seconds = double(std::stoul(*v));
        } else if (a == "--shard") {
            auto v = value();
            auto slash = v ? v->find('/') : std::string::npos;
            if (slash == std::string::npos || !whole_number(v->substr(0, slash)) || !whole_number(v->substr(slash + 1)))
                return usage();
            shard_k = unsigned(std::stoul(v->substr(0, slash)));
            shard_n = unsigned(std::stoul(v->substr(slash + 1)));
            // K counts from 1. N of 0 is refused here as well, since K is then larger than N; a
            // shard_n of 0 later on therefore means that no shard was asked for.
            if (shard_k == 0 || shard_k > shard_n)
                return usage();
        } else if (a == "--merge") {
            merging = true;
        } else if (a == "--all-register-bits") {
            all_bits = true;
        } else if (a == "--list") {
            list_only = true;
        } else if (a == "--fault-doc") {
            fault_doc = true;
        } else if (a == "--help") {
            usage();
            return 0;
        } else if (a.starts_with("--")) {
            return usage();
        } else if (merging) {
            merge_files.push_back(a);
        } else if (!file.empty()) {
            return usage();
        } else {
            file = a;
        }
    }
    if (fault_doc) {
        std::cout << ox3200::fault_forms_markdown();
        return 0;
    }
    std::string error;
    // Shared by the normal and the merged path so that both write the same outputs. The table goes
    // to standard output first, so it is already printed if writing one of the files fails.
    auto write_outputs = [&](std::vector<FaultResult> const& results, CampaignInfo const& info) {
        write_table(std::cout, results, catalogue);
        if (!report_dir.empty() && !write_campaign_report(report_dir, results, catalogue, error, &info)) {
            std::cerr << "quelta_campaign: " << error << "\n";
            return 67;
        }
        if (!coverage_file.empty()) {
            std::ostringstream md;
            write_coverage_markdown(md, results, info, catalogue);
            if (!write_text_file(coverage_file, md.str(), error)) {
                std::cerr << "quelta_campaign: " << error << "\n";
                return 67;
            }
        }
        return 0;
    };
    // Every run gets the campaign's own clock and budget; the lists the user
    // gives must parse and leave those two keys alone.
    HostOptions board_options;
    {
        try {
            // Settings are gathered in one object, whose card part is also used further down to
            // build the card that the generated fault lists are made for.
            for (auto const& b : options.board)
                apply_board_settings(b, board_options);
        } catch (OptionError const& e) {
            std::cerr << "quelta_campaign: " << e.message << "\n";
            return 64;
        }
        for (auto const& key : board_options.board_keys)
            if (key == "clock" || key == "max_time") {
                std::cerr << "quelta_campaign: --board " << key
                          << ": the campaign sets the clock and the time budget of every run itself\n";
                return 64;
            }
    }
    if (merging) {
        if (merge_files.empty())
            return usage();
        CampaignInfo info;
        std::vector<FaultResult> all;
        // Indexes are positions in the whole fault list, so an index met twice means that two
        // reports cover the same fault. Merging them would count it twice, so this ends the merge.
        std::set<size_t> seen;
        for (auto const& f : merge_files) {
            std::ifstream in(f, std::ios::binary);
            if (!in) {
                std::cerr << "quelta_campaign: cannot read " << f << "\n";
                return 66;
            }
            std::ostringstream text;
            text << in.rdbuf();
            auto results = read_campaign_json(text.str(), info, error);
            if (!results) {
                std::cerr << "quelta_campaign: " << f << ": " << error << "\n";
                return 65;
            }
            for (auto& r : *results) {
                if (!seen.insert(r.index).second) {
                    std::cerr << "quelta_campaign: " << f << ": fault " << r.index << " (" << r.fault.text
                              << ") is in two shards\n";
                    return 65;
                }
                all.push_back(std::move(r));
            }
        }
        // Restores the order of the whole list, as each shard holds only every N-th fault.
        std::sort(all.begin(), all.end(), [](FaultResult const& a, FaultResult const& b) { return a.index < b.index; });
        // A missing shard gives only a warning, and the table is still written for the faults at
        // hand.
        if (info.total_faults && all.size() != info.total_faults)
            std::cerr << "quelta_campaign: warning: " << all.size() << " of " << info.total_faults
                      << " faults in the merged shards\n";
        info.shard.clear();
        return write_outputs(all, info);
    }
    // The sources are joined in a fixed order: register bits, then classes, then the file. An
    // index is a position in this joined list, so the shards of one campaign must be started with
    // the same sources to fit together. Repeats between sources are not removed here.
    std::vector<Fault> faults;
    if (all_bits) {
        auto generated = all_register_bit_faults(catalogue);
        faults.insert(faults.end(), generated.begin(), generated.end());
    }
    if (!classes.empty()) {
        ox3200::Card card(board_options.card);
        std::vector<std::string_view> kinds;
        if (classes == "all") {
            kinds = ox3200::fault_kinds();
        } else {
            std::string_view rest = classes;
            while (!rest.empty()) {
                auto comma = rest.find(',');
                // Without a comma left, substr takes the whole rest. The pieces are views into
                // classes, which outlives them. A comma at the very end is harmless, because the
                // loop stops when nothing remains.
                auto k = rest.substr(0, comma);
                auto known = ox3200::fault_kinds();
                if (std::find(known.begin(), known.end(), k) == known.end()) {
                    std::cerr << "quelta_campaign: --classes: no fault kind '" << k << "'\n";
                    return 64;
                }
                kinds.push_back(k);
                rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            }
        }
        for (auto k : kinds)
            for (auto const& text : ox3200::fault_instances(card, sampling, k))
                faults.push_back(*parse_fault(text));
    }
    if (!file.empty()) {
        std::ifstream in(file);
        if (!in) {
            std::cerr << "quelta_campaign: cannot read " << file << "\n";
            return 66;
        }
        auto read = parse_fault_file(in, error);
        if (!read) {
            std::cerr << "quelta_campaign: " << file << ": " << error << "\n";
            return 65;
        }
        faults.insert(faults.end(), read->begin(), read->end());
    }
    // Only the absence of any source is a usage error. A file that holds no faults still leads to
    // a campaign, with the healthy run alone.
    if (!all_bits && file.empty() && classes.empty())
        return usage();
    CampaignInfo info;
    info.seed = sampling.seed;
    info.vram_addresses = sampling.vram_addresses;
    // Counted before the list is cut to a shard, so that a later merge can tell whether all the
    // parts are present.
    info.total_faults = faults.size();
    info.jobs = options.jobs;
    std::vector<size_t> indexes(faults.size());
    for (size_t i = 0; i < faults.size(); ++i)
        indexes[i] = i;
    if (shard_n) {
        info.shard = std::to_string(shard_k) + "/" + std::to_string(shard_n);
        std::vector<size_t> kept;
        // With 10 faults and shard 2/4 this keeps positions 1, 5 and 9. It has to pick the same
        // faults in the same order as shard_of, because indexes and results are matched by
        // position after the run.
        for (size_t i = 0; i < faults.size(); ++i)
            if (i % shard_n == shard_k - 1)
                kept.push_back(i);
        faults = shard_of(faults, shard_k, shard_n);
        indexes = kept;
    }
    if (list_only) {
        for (auto const& f : faults)
            std::cout << f.text << "\n";
        return 0;
    }
    auto start = std::chrono::steady_clock::now();
    auto results = run_campaign(options, faults, error, nullptr, &info);
    if (!results) {
        std::cerr << "quelta_campaign: " << error << "\n";
        return 1;
    }
    // run_campaign numbers its results from 0 within the list it was given. This puts back the
    // positions in the whole list, which the merge needs to order shards and find overlaps.
    for (size_t i = 0; i < results->size(); ++i)
        (*results)[i].index = indexes[i];
    info.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Progress and errors go to standard error, so standard output holds just the table.
    std::cerr << "quelta_campaign: " << results->size() << " faults in " << std::fixed << std::setprecision(1)
              << info.wall_seconds << " s on " << options.jobs << " workers\n";
    return write_outputs(*results, info);
}

} // namespace host::campaign
