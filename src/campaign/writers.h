// What the campaign writes: the table on standard output, and the same as a
// report: index.html (from index.html.mustache), report.json and junit.xml
// (a failed test case per fault not detected).
#pragma once

#include "campaign/campaign.h"
#include "host/json_text.h"

#include <iosfwd>
#include <span>
#include <string>
#include <vector>

namespace host::campaign {

// The table: one line per fault, then the totals; with a catalogue, the reason
// for every fault that went undetected.
void write_table(
    std::ostream& out, std::vector<FaultResult> const& results, std::span<RegisterRow const> catalogue = {});

// The results (and, for a campaign run or a merge, its info) as report.json holds them.
Json campaign_json(std::vector<FaultResult> const& results, std::span<RegisterRow const> catalogue,
    CampaignInfo const* info = nullptr);
void write_campaign_html(std::ostream& out, std::vector<FaultResult> const& results,
    std::span<RegisterRow const> catalogue, CampaignInfo const* info = nullptr);
void write_campaign_junit(
    std::ostream& out, std::vector<FaultResult> const& results, std::span<RegisterRow const> catalogue);
// The three files into `dir`; false with `error` set when one cannot be written.
bool write_campaign_report(std::string const& dir, std::vector<FaultResult> const& results,
    std::span<RegisterRow const> catalogue, std::string& error, CampaignInfo const* info = nullptr);

} // namespace host::campaign
