// Shards: every N-th fault of the list for one machine, and the shards'
// report.json merged back into the table of one run.
#pragma once

#include "campaign/campaign.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::campaign {

// The faults of shard K of N (1-based): every N-th of `faults` from the K-th.
std::vector<Fault> shard_of(std::vector<Fault> const& faults, unsigned k, unsigned n);
// The places of those faults in the whole list.
std::vector<size_t> shard_indexes(size_t faults, unsigned k, unsigned n);

// A shard's report.json is read whole; far past the largest campaign's.
constexpr size_t max_report_bytes = 256 * 1024 * 1024;

// Reads a campaign report.json back (results and info); nullopt with
// `error` set.
std::optional<std::vector<FaultResult>> read_campaign_json(
    std::string_view text, CampaignInfo& info, std::string& error);

// The shards' report.json files merged: results in fault-list order, each
// fault once; nullopt with `error` set ("FILE: why") when a shard is missing,
// was stopped before its end, or is not of the same campaign as the first
// (fault list, seed, rows, board, number of shards).
std::optional<std::vector<FaultResult>> merge_shards(
    std::vector<std::string> const& files, CampaignInfo& info, std::string& error);

} // namespace host::campaign
