// How the campaign tells that a run reported its fault: the run log compared
// with a healthy run's, the screen reports of the data-path and memory
// tests, the whole pass compared row by row, and the attribution of a
// detection to the row that made it.
#pragma once

#include "campaign/campaign.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host::campaign {

// The test lines of a run log: the lines after the header and the two
// placeholder lines, without the closing line, CR LF folded to line ends.
std::vector<std::string> test_lines(std::string_view log);
// Every line of a run log that does not depend on the time of day (the header
// included: a chip the program does not recognise shows there), without the
// blank ones.
std::vector<std::string> comparable_lines(std::string_view log);
// Lines of `faulty` that `healthy` does not have, in the order of `faulty`.
std::vector<std::string> new_lines(std::vector<std::string> const& healthy, std::vector<std::string> const& faulty);
// The catalogue row a log line belongs to ("Regtest" for the register test,
// "start-up" for the log header).
std::string row_of_line(std::string_view line);

// The reports of the data-path and memory tests in a text dump: the message
// on the screen that asks whether to go on, one per prompt, in order. These
// tests report on the screen only.
std::vector<std::string> screen_reports(std::string_view dump);

// The rows of a run report; nullopt with `error` set when it is not one.
std::optional<std::vector<RowRecord>> report_rows(std::string_view report_json, std::string& error);

// Compares a faulty run's rows with the healthy run's: detections, and the
// labels of rows whose picture alone differs into `pictures`.
std::vector<RowDetection> compare_rows(std::vector<RowRecord> const& healthy, std::vector<RowRecord> const& faulty,
    std::vector<std::string>& pictures);

// Detections in the order the rows ran: the log header first, then the
// healthy run's rows, then anything else (the run as a whole).
void sort_by_row(std::vector<RowDetection>& detections, std::vector<RowRecord> const& healthy_rows);

// Fills in which rows detected `r` and the row and line that name it first:
// over the register test from its new log lines and screen reports, over the
// whole pass from its run report compared with the healthy rows.
void attribute_register_test(FaultResult& r);
void attribute_whole_pass(FaultResult& r, std::vector<RowRecord> const& healthy_rows, int healthy_exit);

// Why no row caught an undetected fault, as far as the campaign can tell.
std::string miss_reason(FaultResult const& r, std::span<RegisterRow const> catalogue);

} // namespace host::campaign
