// --baseline DIR: each row's picture judged against an earlier run's, from
// its report directory (DIR/pictures/NAME) or its snapshot directory
// (DIR/NAME). A row whose picture differs gets a difference picture (the
// changed pixels bright over a dimmed copy of this run's) and the count and
// bounding box of the changed pixels.
#pragma once

#include "host/report/model.h"
#include "ox3200/scanout.h"

#include <optional>
#include <string>

namespace host {

struct PictureChange {
    long changed = 0;                     // pixels that differ (every pixel when the sizes differ)
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // their bounding box, inclusive; empty when none
    bool sizes_differ = false;
};

// How `now` differs from `before`; `difference` (when given) becomes the
// difference picture, the size of `now`.
PictureChange compare_pictures(
    ox3200::Frame const& before, ox3200::Frame const& now, ox3200::Frame* difference = nullptr);

// Judges every row picture of `report` (written under `dir`) against
// `baseline_dir`, writing the difference pictures under dir/pictures/differences;
// throws OutputError.
void judge_against_baseline(Report& report, std::string const& dir, std::string const& baseline_dir);

} // namespace host
