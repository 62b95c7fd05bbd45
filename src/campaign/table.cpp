// The campaign's table on standard output.
#include "campaign/detection.h"
#include "campaign/writers.h"
#include "host/exit_status.h"
#include "host/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <ostream>

namespace host::campaign {

namespace {

// Faults reported under their own register's name, and those that also fail
// other registers' rows.
std::pair<size_t, size_t> register_naming(std::vector<FaultResult> const& results)
{
    // A fault can count in both: `named` looks at r.line alone, `wider` at all of new_lines.
    size_t named = 0;
    size_t wider = 0;
    for (auto const& r : results) {
        if (r.fault.register_name.empty() || !r.detected())
            continue;
        // The colon and blank close the name, so that "Register A: " does not match a line of
        // "Register AB: ".
        std::string own = "Register " + r.fault.register_name + ": ";
        named += r.line.starts_with(own);
        wider += std::any_of(r.new_lines.begin(), r.new_lines.end(),
            [&](std::string const& l) { return l.starts_with("Register ") && !l.starts_with(own); });
    }
    return { named, wider };
}

void write_totals(std::ostream& out, std::vector<FaultResult> const& results)
{
    size_t detected = std::count_if(results.begin(), results.end(), [](auto const& r) { return r.detected(); });
    // Counted apart from detection: a run that ended abnormally may belong to a detected fault or
    // to a missed one.
    size_t abnormal = std::count_if(
        results.begin(), results.end(), [](auto const& r) { return !ended_normally(r.run.exit_status); });
    // An empty list counts as 100%, which also avoids dividing zero by zero; 3 detected of 4 give
    // 75.00%.
    double percent = results.empty() ? 100.0 : 100.0 * double(detected) / double(results.size());
    out << fmt::format("\n{} faults, {} detected ({:.2f}%), {} not detected", results.size(), detected, percent,
        results.size() - detected);
    auto [named, wider] = register_naming(results);
    if (named || wider)
        out << fmt::format(
            "; {} reported under the faulty register's own name, {} also fail other registers' rows", named, wider);
    if (abnormal)
        out << fmt::format(", {} runs ended abnormally", abnormal);
    out << "\n";
}

} // namespace

// Goes over the results once to measure the columns and once to print them, as the widths have to
// be known before the heading is written.
void write_table(std::ostream& out, std::vector<FaultResult> const& results, std::span<RegisterRow const> catalogue)
{
    // The widths start at the lengths of the headings "fault" and "row", so short entries still
    // line up under them.
    size_t fault_width = 5;
    size_t row_width = 3;
    for (auto const& r : results) {
        fault_width = std::max(fault_width, r.fault.text.size());
        row_width = std::max(row_width, r.row.size());
    }
    out << fmt::format("{:<{}}  detected  {:<{}}  log line\n", "fault", fault_width, "row", row_width);
    for (auto const& r : results) {
        out << fmt::format("{:<{}}  {:<8}  {:<{}}  {}", r.fault.text, fault_width, r.detected() ? "yes" : "no",
            r.row.empty() ? "-" : r.row, row_width, r.line.empty() ? "-" : r.line);
        // Three new lines give "(+2 more lines)"; one or two give no note.
        if (r.new_lines.size() > 2)
            out << fmt::format("  (+{} more lines)", r.new_lines.size() - 1);
        if (!ended_normally(r.run.exit_status))
            out << fmt::format(
                "  [exit {}{}]", r.run.exit_status, r.run.errors.empty() ? "" : ": " + trim(r.run.errors));
        out << "\n";
    }
    write_totals(out, results);
    // The heading waits for the first miss, so a table with all faults detected ends at the
    // totals.
    bool header = false;
    for (auto const& r : results) {
        if (r.detected())
            continue;
        if (!header)
            out << "\nNot detected:\n";
        header = true;
        out << "  " << r.fault.text << ": " << miss_reason(r, catalogue) << "\n";
    }
}

} // namespace host::campaign
