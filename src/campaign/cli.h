// The command: quelta_campaign [OPTIONS] [FILE], quelta_campaign --merge
// REPORT.json..., quelta_campaign --fault-doc. Its options are defined once,
// here; --help and the README's list are made from them.
#pragma once

#include "campaign/campaign.h"

#include <span>
#include <string>

namespace host::campaign {

// What --help prints.
std::string help_text();

// Runs the command; returns its exit status (host/exit_status.h).
int campaign_main(int argc, char** argv, std::span<RegisterRow const> catalogue);

} // namespace host::campaign
