#include "host/campaign.h"

#include <algorithm>
#include <atomic>
#include <bit>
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
constexpr char const* fixed_board = "clock=1996-07-09T13:58:10,max_time=10min";
constexpr char const* log_name = "QUELTA.OUT";
// The header (nine lines), the two placeholder lines and two empty lines.
constexpr size_t header_lines = 13;
constexpr std::string_view closing_prefix = "QUELTA finished ";
constexpr std::string_view start_prefix = "Start time: ";

std::string read_whole(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return std::string(s);
}

std::string hex(uint32_t v)
{
    std::ostringstream s;
    s << std::hex << std::uppercase << v << "h";
    return s.str();
}

std::filesystem::path own_directory()
{
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : self.parent_path();
}

} // namespace

std::optional<Fault> parse_fault(std::string_view text)
{
    Fault f;
    f.text = trim(text);
    if (f.text.empty() || f.text.find(':') == std::string::npos)
        return std::nullopt;
    std::string_view s = f.text;
    if (s.starts_with("reg:")) {
        auto dot = s.rfind(".bit");
        auto eq = s.rfind('=');
        if (dot == std::string_view::npos || eq == std::string_view::npos || eq < dot)
            return std::nullopt;
        f.register_name = std::string(s.substr(4, dot - 4));
        std::string bit(s.substr(dot + 4, eq - dot - 4));
        std::string level(s.substr(eq + 1));
        if (bit.empty() || !std::all_of(bit.begin(), bit.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        if (level != "0" && level != "1")
            return std::nullopt;
        f.bit = unsigned(std::stoul(bit));
        f.level = level == "1";
    }
    return f;
}

std::optional<std::vector<Fault>> parse_fault_file(std::istream& in, std::string& error)
{
    std::vector<Fault> faults;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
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

std::vector<Fault> all_register_bit_faults(std::span<RegisterRow const> catalogue)
{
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
        if ((r->ones_mask & bit) && fault.level) {
            reasons.push_back(at + ": bit held at 1 in every pattern by ones_mask " + hex(r->ones_mask));
            continue;
        }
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

bool time_dependent(std::string_view line)
{
    return line.starts_with(closing_prefix) || line.starts_with(start_prefix);
}

} // namespace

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

std::vector<std::string> comparable_lines(std::string_view log)
{
    std::vector<std::string> out;
    for (auto const& line : log_lines(log))
        if (!time_dependent(line) && !trim(line).empty())
            out.push_back(line);
    return out;
}

std::vector<std::string> new_lines(std::vector<std::string> const& healthy, std::vector<std::string> const& faulty)
{
    std::multiset<std::string> left(healthy.begin(), healthy.end());
    std::vector<std::string> out;
    for (auto const& line : faulty) {
        auto at = left.find(line);
        if (at != left.end())
            left.erase(at);
        else
            out.push_back(line);
    }
    return out;
}

std::string row_of_line(std::string_view line)
{
    for (std::string_view header : { "QUELTA Version ", "Compilation Time: ", "BIOS ", "Chip Type: ", "Chip Revision ID: ",
             "Test file name: ", "Test date: " })
        if (line.starts_with(header))
            return "start-up";
    if (line.starts_with("Register ") || line.starts_with("REGISTER DIAGNOSTIC") || line.starts_with("All Register"))
        return "Regtest";
    for (std::string_view tail : { " CRC FAILED on loop", " test PASSED!", " PASSED!" })
        if (auto at = line.find(tail); at != std::string_view::npos)
            return std::string(line.substr(0, at));
    if (line.starts_with("USER ABORTED ")) {
        auto rest = line.substr(13);
        if (auto at = rest.rfind(" diagnostic"); at != std::string_view::npos)
            return std::string(rest.substr(0, at));
    }
    return "?";
}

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
            previous.clear();
            continue;
        }
        // Up to the first character that is not plain text: a faulty data path
        // can leave stray cells beside the message.
        size_t len = 0;
        while (len < line.size() && uint8_t(line[len]) >= 0x20 && uint8_t(line[len]) < 0x7F)
            ++len;
        std::string text = trim(std::string(line.substr(0, len)));
        if (!text.empty())
            previous = text;
    }
    return reports;
}

RunOutcome run_once(Options const& options, std::vector<std::string> const& faults)
{
    RunOutcome outcome;
    std::string pattern = (std::filesystem::temp_directory_path() / "quelta-campaign-XXXXXX").string();
    std::vector<char> dir_buf(pattern.begin(), pattern.end());
    dir_buf.push_back('\0');
    if (!mkdtemp(dir_buf.data())) {
        outcome.exit_status = -1;
        outcome.errors = std::string("cannot make a run directory: ") + std::strerror(errno);
        return outcome;
    }
    std::filesystem::path dir(dir_buf.data());

    std::vector<std::string> args { options.program, "--display", "none", "--quiet", "--board", fixed_board };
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
    if (options.rows == Rows::All) {
        args.push_back("--text-dump");
        args.push_back(dump_path.string());
    }
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string dir_text = dir.string();
    std::string out_path = (dir / "stdout.txt").string();
    std::string err_path = (dir / "stderr.txt").string();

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
        _exit(127);
    }
    if (pid < 0) {
        outcome.exit_status = -1;
        outcome.errors = std::string("cannot start the program: ") + std::strerror(errno);
    } else {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome.log = read_whole(dir / log_name);
        outcome.errors = read_whole(err_path);
        if (options.rows == Rows::All)
            outcome.screens = read_whole(dump_path);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return outcome;
}

std::optional<std::vector<FaultResult>> run_campaign(Options const& options, std::vector<Fault> const& faults,
    std::string& error, std::vector<std::string>* healthy_lines)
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

    std::vector<FaultResult> results(faults.size());
    std::atomic<size_t> next { 0 };
    auto worker = [&] {
        for (size_t i = next++; i < faults.size(); i = next++) {
            FaultResult& r = results[i];
            r.fault = faults[i];
            r.run = run_once(options, { faults[i].text });
            r.new_lines = new_lines(reference, comparable_lines(r.run.log));
            r.screen_reports = new_lines(healthy_reports, screen_reports(r.run.screens));
            // The line that names what failed: the first that is not a title
            // line, a test's line before a changed log header.
            for (auto const& line : r.new_lines) {
                if (line.find("FAILED on loop") != std::string::npos)
                    continue;
                if (r.line.empty() || (row_of_line(r.line) == "start-up" && row_of_line(line) != "start-up")) {
                    r.line = line;
                    if (row_of_line(line) != "start-up")
                        break;
                }
            }
            // A line naming the faulty register itself comes first of all.
            if (!r.fault.register_name.empty()) {
                std::string own = "Register " + r.fault.register_name + ": ";
                for (auto const& line : r.new_lines)
                    if (std::string_view(line).starts_with(own)) {
                        r.line = line;
                        break;
                    }
            }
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
    unsigned jobs = std::max(1u, std::min<unsigned>(options.jobs, unsigned(std::max<size_t>(1, faults.size()))));
    std::vector<std::thread> pool;
    for (unsigned j = 0; j < jobs; ++j)
        pool.emplace_back(worker);
    for (auto& t : pool)
        t.join();
    return results;
}

void write_table(std::ostream& out, std::vector<FaultResult> const& results, std::span<RegisterRow const> catalogue)
{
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
        std::string own = "Register " + r.fault.register_name + ": ";
        if (std::string_view(r.line).starts_with(own))
            ++named;
        if (std::any_of(r.new_lines.begin(), r.new_lines.end(), [&](std::string const& l) {
                return std::string_view(l).starts_with("Register ") && !std::string_view(l).starts_with(own);
            }))
            ++wider;
    }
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
        std::string reason = catalogue.empty() ? std::string() : invisible_reason(r.fault, catalogue);
        out << "  " << r.fault.text << ": " << (reason.empty() ? "no reason in the catalogue" : reason) << "\n";
    }
}

int campaign_main(int argc, char** argv, std::span<RegisterRow const> catalogue)
{
    Options options;
    options.jobs = std::max(1u, std::thread::hardware_concurrency());
    options.program = (own_directory() / "quelta_np").string();
    bool all_bits = false;
    bool list_only = false;
    std::string file;
    std::string report_dir;
    auto usage = [] {
        std::cerr << "usage: quelta_campaign [--jobs N] [--rows regtest|all] [--board KEY=VALUE,...]...\n"
                     "                       [--program PATH] [--all-register-bits] [--list] [--report DIR] [FILE]\n"
                     "FILE holds one fault (as --fault takes it) per line. --report DIR writes the table\n"
                     "also as DIR/index.html, DIR/report.json and DIR/junit.xml.\n";
        return 64;
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc)
                return std::nullopt;
            return std::string(argv[++i]);
        };
        if (a == "--jobs") {
            auto v = value();
            if (!v || v->empty() || !std::all_of(v->begin(), v->end(), ::isdigit) || std::stoul(*v) == 0)
                return usage();
            options.jobs = unsigned(std::stoul(*v));
        } else if (a == "--rows") {
            auto v = value();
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
        } else if (a == "--all-register-bits") {
            all_bits = true;
        } else if (a == "--list") {
            list_only = true;
        } else if (a == "--help") {
            usage();
            return 0;
        } else if (a.starts_with("--") || !file.empty()) {
            return usage();
        } else {
            file = a;
        }
    }
    std::vector<Fault> faults;
    if (all_bits) {
        auto generated = all_register_bit_faults(catalogue);
        faults.insert(faults.end(), generated.begin(), generated.end());
    }
    if (!file.empty()) {
        std::ifstream in(file);
        if (!in) {
            std::cerr << "quelta_campaign: cannot read " << file << "\n";
            return 66;
        }
        std::string error;
        auto read = parse_fault_file(in, error);
        if (!read) {
            std::cerr << "quelta_campaign: " << file << ": " << error << "\n";
            return 65;
        }
        faults.insert(faults.end(), read->begin(), read->end());
    }
    if (!all_bits && file.empty())
        return usage();
    if (list_only) {
        for (auto const& f : faults)
            std::cout << f.text << "\n";
        return 0;
    }
    std::string error;
    auto results = run_campaign(options, faults, error);
    if (!results) {
        std::cerr << "quelta_campaign: " << error << "\n";
        return 1;
    }
    write_table(std::cout, *results, catalogue);
    if (!report_dir.empty() && !write_campaign_report(report_dir, *results, catalogue, error)) {
        std::cerr << "quelta_campaign: " << error << "\n";
        return 67;
    }
    return 0;
}

} // namespace host::campaign
