// The campaign's workers: the healthy run, then one run per fault over
// `options.jobs` threads, each result attributed as it comes in.
#pragma once

#include "campaign/campaign.h"

#include <optional>
#include <string>
#include <vector>

namespace host::campaign {

// Returns nullopt with `error` set when the healthy run does not end normally.
// Once a stop signal is caught (host::catch_stop_signals) the runs under way
// are stopped, no more start, and the results are those of the runs that
// ended, in list order.
std::optional<std::vector<FaultResult>> run_campaign(Options const& options, std::vector<Fault> const& faults,
    std::string& error, std::vector<std::string>* healthy_lines = nullptr, CampaignInfo* info = nullptr);

} // namespace host::campaign
