/*
 * Judges this run's row pictures against an earlier run's by file name and leaves the outcome on
 * each row. Both pictures are read back from disk and compared, and a difference picture is
 * written only when something changed. Each outcome is stored in row.baseline, where the report
 * writers find it, so this has to run before them.
 */
#include "host/report/baseline.h"

#include "host/frontends.h"
#include "host/picture.h"
#include "host/png_writer.h"

#include <fmt/format.h>

#include <filesystem>

namespace host {

void judge_against_baseline(Report& report, std::string const& dir, std::string const& baseline_dir)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(fs::path(dir) / "pictures" / "differences", ec);
    for (auto& row : report.rows) {
        if (row.picture.empty())
            continue;
        std::string name = fs::path(row.picture).filename().string();
        BaselineJudgement j;
        // The report layout is tried first: when both files exist, DIR/pictures/NAME wins over
        // DIR/NAME.
        for (fs::path const& candidate :
            { fs::path(baseline_dir) / "pictures" / name, fs::path(baseline_dir) / name })
            if (fs::is_regular_file(candidate, ec)) {
                j.baseline = candidate.string();
                break;
            }
        if (j.baseline.empty()) {
            row.baseline = j; // nothing to judge by
            continue;
        }
        ox3200::Frame before, now;
        if (!read_png(j.baseline, before))
            throw OutputError { "cannot read the baseline picture " + j.baseline };
        if (!read_png((fs::path(dir) / row.picture).string(), now))
            throw OutputError { "cannot read back the report picture " + row.picture };
        auto change = compare_pictures(before, now);
        j.compared = true;
        j.changed = change.pixels;
        j.sizes_differ = change.size_differs;
        if (change.any()) {
            // For example "10,20 to 30,40": left and top, then right and bottom.
            j.box = fmt::format("{},{} to {},{}", change.left, change.top, change.right, change.bottom);
            // Kept relative to the report directory, like row.picture, so the page can link to it.
            j.difference = "pictures/differences/" + name;
            std::string error;
            if (!write_png((fs::path(dir) / j.difference).string(), difference_picture(before, now), error))
                throw OutputError { "cannot write the difference picture " + j.difference + ": " + error };
        }
        row.baseline = j;
    }
}

} // namespace host
