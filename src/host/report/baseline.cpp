#include "host/report/baseline.h"

#include "host/frontends.h"
#include "host/png_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

namespace host {

PictureChange compare_pictures(ox3200::Frame const& before, ox3200::Frame const& now, ox3200::Frame* difference)
{
    PictureChange c;
    c.sizes_differ = before.width != now.width || before.height != now.height;
    if (difference) {
        difference->width = now.width;
        difference->height = now.height;
        difference->rgb.resize(now.rgb.size());
    }
    for (int y = 0; y < now.height; ++y)
        for (int x = 0; x < now.width; ++x) {
            size_t at = (size_t(y) * now.width + x) * 3;
            bool changed = c.sizes_differ || x >= before.width || y >= before.height
                || !std::equal(now.rgb.begin() + long(at), now.rgb.begin() + long(at) + 3,
                    before.rgb.begin() + long((size_t(y) * before.width + x) * 3));
            if (changed) {
                if (c.changed == 0)
                    c.x0 = c.x1 = x, c.y0 = c.y1 = y;
                c.x0 = std::min(c.x0, x), c.x1 = std::max(c.x1, x);
                c.y0 = std::min(c.y0, y), c.y1 = std::max(c.y1, y);
                ++c.changed;
            }
            if (difference) {
                // Changed pixels in magenta over a copy dimmed to a quarter.
                uint8_t* d = difference->rgb.data() + at;
                if (changed)
                    d[0] = 0xFF, d[1] = 0x00, d[2] = 0xFF;
                else
                    for (int k = 0; k < 3; ++k)
                        d[k] = uint8_t(now.rgb[at + size_t(k)] / 4);
            }
        }
    return c;
}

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
        ox3200::Frame before, now, difference;
        if (!read_png(j.baseline, before))
            throw OutputError { "cannot read the baseline picture " + j.baseline };
        if (!read_png((fs::path(dir) / row.picture).string(), now))
            throw OutputError { "cannot read back the report picture " + row.picture };
        auto change = compare_pictures(before, now, &difference);
        j.compared = true;
        j.changed = change.changed;
        if (change.changed) {
            j.box = fmt::format("{},{} to {},{}", change.x0, change.y0, change.x1, change.y1);
            j.difference = "pictures/differences/" + name;
            std::string error;
            if (!write_png((fs::path(dir) / j.difference).string(), difference, error))
                throw OutputError { "cannot write the difference picture " + j.difference + ": " + error };
        }
        j.sizes_differ = change.sizes_differ;
        row.baseline = j;
    }
}

} // namespace host
