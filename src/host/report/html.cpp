#include "host/page.h"
#include "host/report/log_findings.h"
#include "host/report/writers.h"
#include "host/text.h"

#include <fmt/format.h>

#include <ostream>

namespace host {

extern char const report_page_template[];

namespace {

std::string seconds(double s) { return fmt::format("{:.3f}", s); }

// Stored and measured triples side by side; a component that differs is marked.
mustache::data signatures(ReportRow const& r)
{
    auto triples = page_list();
    int differing = 0;
    for (auto const& t : r.triples) {
        differing += t.differs(0) || t.differs(1) || t.differs(2);
        auto measured = page_list();
        for (int c = 0; c < 3; ++c) {
            mustache::data m;
            m.set("value", fmt::format("{:04X}", t.measured[c]));
            m.set("differs", t.differs(c));
            m.set("last", c == 2);
            measured.push_back(m);
        }
        mustache::data d;
        d.set("screen",
            dos_text((t.screen >= 0 ? fmt::format("{}: ", t.screen) : std::string())
                + (t.description.empty() ? t.test : t.description)));
        d.set("stored", fmt::format("{:04X} {:04X} {:04X}", t.expected[0], t.expected[1], t.expected[2]));
        d.set("measured", measured);
        triples.push_back(d);
    }
    mustache::data d;
    d.set("differing", differing > 0);
    d.set("compared", std::to_string(r.triples.size()));
    d.set("differ", std::to_string(differing));
    d.set("triples", triples);
    return d;
}

mustache::data crc_checks(std::vector<CrcFinding> const& found)
{
    auto checks = page_list();
    for (auto const& f : found) {
        std::string screen = f.screen >= 0 ? fmt::format("{}{}", f.screen, f.description.empty() ? "" : ": ") : "";
        screen += f.description.empty() && f.screen < 0 ? std::string("the screen") : f.description;
        auto components = page_list();
        for (auto const& d : f.differs) {
            mustache::data c;
            c.set("unknown", !d.has_value());
            c.set("differs", d.value_or(false));
            c.set("same", d.has_value() && !*d);
            components.push_back(c);
        }
        mustache::data d;
        d.set("test", dos_text(f.test));
        d.set("loop", std::to_string(f.loop));
        d.set("screen", dos_text(screen));
        d.set("components", components);
        checks.push_back(d);
    }
    return mustache::data("checks", checks);
}

mustache::data register_findings(std::vector<RegisterFinding> const& found)
{
    auto findings = page_list();
    for (auto const& f : found) {
        mustache::data d;
        d.set("register", dos_text(f.name));
        d.set("wrote", fmt::format("{:#x}", f.wrote));
        d.set("read", fmt::format("{:#x}", f.read));
        d.set("bits", fmt::format("{:#x}", f.wrote ^ f.read));
        findings.push_back(d);
    }
    return mustache::data("findings", findings);
}

mustache::data row_data(ReportRow const& r)
{
    mustache::data d;
    d.set("status", status_name(r.status()));
    d.set("catalogue", std::to_string(r.catalogue));
    d.set("index", std::to_string(r.index));
    d.set("label",
        fmt::format("{} {}{}", r.catalogue == 0 ? "colour" : "mono", r.index,
            r.pass ? fmt::format(" (pass {})", r.pass + 1) : ""));
    d.set("name", dos_text(r.name));
    d.set("gated", r.gated);
    d.set("result", dos_text(r.result_text()));
    d.set("picture", r.picture.empty() ? mustache::data(false) : mustache::data("path", r.picture));
    d.set("log", r.log.empty() ? mustache::data(false) : mustache::data("text", dos_text(r.log)));
    d.set("signatures", r.triples.empty() ? mustache::data(false) : signatures(r));
    auto crc = parse_crc_findings(r.log);
    d.set("crc", crc.empty() ? mustache::data(false) : crc_checks(crc));
    auto registers = parse_register_findings(r.log);
    d.set("registers", registers.empty() ? mustache::data(false) : register_findings(registers));
    d.set("seconds", seconds(r.virtual_seconds));
    return d;
}

std::string joined(std::vector<std::string> const& parts)
{
    std::string out;
    for (auto const& p : parts)
        out += (out.empty() ? "" : ", ") + p;
    return out;
}

} // namespace

void write_report_html(std::ostream& out, Report const& report)
{
    auto const& s = report.summary;
    std::vector<std::string> board;
    for (auto const& [key, value] : s.board)
        board.push_back(key + "=" + value);
    auto rows = page_list();
    for (auto const& r : report.rows)
        rows.push_back(row_data(r));
    mustache::data page;
    page.set("program", dos_text(s.program));
    page.set("board", dos_text(joined(board)));
    page.set("faults", s.faults.empty() ? std::string("none") : dos_text(joined(s.faults)));
    page.set("colour_passes", std::to_string(s.colour_passes));
    page.set("passes_run", std::to_string(s.passes_run));
    page.set("passed", std::to_string(report.count(RowStatus::Passed)));
    page.set("failed", std::to_string(report.count(RowStatus::Failed)));
    page.set("skipped", std::to_string(report.count(RowStatus::Skipped)));
    int cut_off = report.count(RowStatus::Interrupted);
    page.set("cut_off", cut_off ? mustache::data("count", std::to_string(cut_off)) : mustache::data(false));
    page.set("virtual_seconds", seconds(s.virtual_seconds));
    page.set("wall_seconds", seconds(s.wall_seconds));
    page.set("exit_status", std::to_string(s.exit_status));
    page.set("ending", ending_text(s));
    page.set("interrupted", s.interrupted);
    page.set("data_log_seen", s.data_log_seen);
    page.set("rows", rows);
    out << render_page(report_page_template, page);
}

} // namespace host
