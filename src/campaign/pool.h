// The campaign's workers: the healthy run, then one run per fault over
// `options.jobs` threads, each result attributed as it comes in.
#pragma once

#include "campaign/campaign.h"

#include <optional>
#include <string>
#include <vector>

namespace host::campaign {

// Returns nullopt with `error` set when the healthy run does not end normally.
std::optional<std::vector<FaultResult>> run_campaign(Options const& options, std::vector<Fault> const& faults,
    std::string& error, std::vector<std::string>* healthy_lines = nullptr, CampaignInfo* info = nullptr);

} // namespace host::campaign
