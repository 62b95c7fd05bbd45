// The coverage table: per row and fault class the share of faults the row
// detects, the faults no row detects and why; as Markdown (docs/coverage.md)
// and as the campaign page's section.
#pragma once

#include "campaign/campaign.h"
#include "host/page.h"

#include <iosfwd>
#include <span>
#include <vector>

namespace host::campaign {

void write_coverage_markdown(std::ostream& out, std::vector<FaultResult> const& results, CampaignInfo const& info,
    std::span<RegisterRow const> catalogue);
// The coverage section of the campaign page (index.html.mustache).
mustache::data coverage_page_data(std::vector<FaultResult> const& results, CampaignInfo const& info);

} // namespace host::campaign
