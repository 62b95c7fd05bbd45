// One run of the program under test, as a child process in a fresh directory
// of its own, bounded in wall time.
#pragma once

#include "campaign/campaign.h"

#include <string>
#include <vector>

namespace host::campaign {

// The key script of one headless run.
std::string key_script(Rows rows);

// Runs the program once with `faults` in a fresh directory of its own.
RunOutcome run_once(Options const& options, std::vector<std::string> const& faults);

} // namespace host::campaign
