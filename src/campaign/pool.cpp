/*
 * Runs the program once without a fault and then once per fault on several threads, keeping for
 * each fault what its run says beyond the healthy one. The healthy run has to succeed first: its
 * lines, screen reports and rows are the yardstick, which the workers then read without changing.
 * Workers draw list positions from one atomic counter and write to the result slot of the position
 * drawn, so they need no lock. Slots without an ended run are dropped after the threads are
 * joined.
 */
#include "campaign/pool.h"

#include "campaign/child.h"
#include "campaign/detection.h"
#include "host/exit_status.h"
#include "host/signals.h"
#include "host/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace host::campaign {

namespace {

// What every faulty run is compared with.
struct Healthy {
    RunOutcome run;
    std::vector<std::string> lines;   // its comparable log lines
    std::vector<std::string> reports; // its screen reports
    std::vector<RowRecord> rows;      // the whole pass: its rows
};

std::optional<Healthy> healthy_run(Options const& options, std::string& error)
{
    Healthy h;
    h.run = run_once(options, {});
    if (h.run.stopped) {
        error = "stopped before the healthy run ended";
        return std::nullopt;
    }
    // A normal status with an empty log is refused too: with no lines to compare, whatever a
    // faulty run logs would look new.
    if (!ended_normally(h.run.exit_status) || h.run.log.empty()) {
        error = fmt::format("the healthy run ended with status {}{}{}", h.run.exit_status,
            h.run.log.empty() ? " and left no run log" : "", h.run.errors.empty() ? "" : ": " + trim(h.run.errors));
        return std::nullopt;
    }
    h.lines = comparable_lines(h.run.log);
    h.reports = screen_reports(h.run.screens);
    if (options.rows == Rows::All) {
        auto rows = report_rows(h.run.report, error);
        if (!rows) {
            error = "the healthy run's report: " + error;
            return std::nullopt;
        }
        h.rows = std::move(*rows);
    }
    return h;
}

} // namespace

std::optional<std::vector<FaultResult>> run_campaign(Options const& options, std::vector<Fault> const& faults,
    std::string& error, std::vector<std::string>* healthy_lines, CampaignInfo* info)
{
    auto healthy = healthy_run(options, error);
    if (!healthy)
        return std::nullopt;
    if (healthy_lines)
        *healthy_lines = healthy->lines;
    if (info)
        info->healthy = healthy->rows;

    // Sized before the threads start, so that no slot moves while a worker holds a reference to
    // it.
    std::vector<FaultResult> results(faults.size());
    std::atomic<size_t> next { 0 };
    auto worker = [&] {
        // Each draw gives a different position. With 3 faults the draw that gets 3 fails the test
        // and ends its worker.
        for (size_t i = next++; i < faults.size(); i = next++) {
            FaultResult& r = results[i];
            r.fault = faults[i];
            r.index = i;
            r.run = run_once(options, { faults[i].text });
            if (r.run.stopped)
                break;
            r.new_lines = new_lines(healthy->lines, comparable_lines(r.run.log));
            r.screen_reports = new_lines(healthy->reports, screen_reports(r.run.screens));
            if (options.rows == Rows::All)
                attribute_whole_pass(r, healthy->rows, healthy->run.exit_status);
            else
                attribute_register_test(r);
        }
    };
    // At least one thread, and no more than there are faults: 8 jobs for 3 faults give 3 threads.
    unsigned jobs = std::max(1u, std::min<unsigned>(options.jobs, unsigned(std::max<size_t>(1, faults.size()))));
    std::vector<std::thread> pool;
    for (unsigned j = 0; j < jobs; ++j)
        pool.emplace_back(worker);
    for (auto& t : pool)
        t.join();
    // Stopped by a signal: the faults whose runs ended, in list order.
    std::erase_if(results, [](FaultResult const& r) { return r.fault.text.empty() || r.run.stopped; });
    return results;
}

} // namespace host::campaign
