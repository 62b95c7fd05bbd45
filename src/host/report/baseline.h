// --baseline DIR: each row's picture judged against an earlier run's, from
// its report directory (DIR/pictures/NAME) or its snapshot directory
// (DIR/NAME). A row whose picture differs gets a difference picture (the
// changed pixels bright over a dimmed copy of this run's) and the count and
// bounding box of the changed pixels.
#pragma once

#include "host/report/model.h"

#include <optional>
#include <string>

namespace host {

// Judges every row picture of `report` (written under `dir`) against
// `baseline_dir`, writing the difference pictures under dir/pictures/differences;
// throws OutputError.
void judge_against_baseline(Report& report, std::string const& dir, std::string const& baseline_dir);

} // namespace host
