// The program's register catalogue as the campaign reads it: as data, to
// generate a fault for every writable bit and to tell why a bit stays unseen.
#pragma once

#include "campaign/campaign.h"

#include <vector>

namespace host::campaign {

std::vector<RegisterRow> register_catalogue();

} // namespace host::campaign
