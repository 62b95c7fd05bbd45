// A whole automatic colour pass: the snapshots of the hi-colour and
// true-colour rows against the reference pictures, pixel for pixel.
#include "host/png_writer.h"
#include "program_fixture.h"
#include "quelta/colour_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using program_test::ProgramTest;

struct Row {
    char const* snapshot;
    int width;
    bool true_colour;
    int row;
};

constexpr Row rows[] = {
    { "28_640x480_Hi-Color.png", 640, false, 28 },
    { "29_800x600_Hi-Color.png", 800, false, 29 },
    { "30_1024x768_Hi-Color.png", 1024, false, 30 },
    { "31_640x480_True_Color.png", 640, true, 31 },
    { "32_800x600_True_Color.png", 800, true, 32 },
};

struct PassCase {
    char const* name;
    char const* board;
    std::vector<int> not_shown; // rows whose mode needs more memory than the board has
};

class ColourPass : public ProgramTest, public ::testing::WithParamInterface<PassCase> { };

TEST_P(ColourPass, automatic_pass_shows_the_reference_pictures_of_rows_28_to_32)
{
    auto const& c = GetParam();
    auto r = run(QUELTA_NP_BIN, "F10 C X", c.board, { "--snapshots", "snaps" });
    ASSERT_EQ(r.status, program_test::exit_for_progress(r.output)) << r.output;
    EXPECT_NE(r.log.find("finished 1 loops"), std::string::npos) << r.log;
    for (Row const& row : rows) {
        fs::path file = m_dir / "snaps" / row.snapshot;
        ox3200::Frame got;
        ASSERT_TRUE(host::read_png(file.string(), got)) << row.snapshot;
        auto want = row.true_colour ? colour_ref::truecolour(row.width, false)
                                    : colour_ref::hicolour(row.width, false);
        if (std::find(c.not_shown.begin(), c.not_shown.end(), row.row) != c.not_shown.end()) {
            // Too little memory: the row is passed over and draws nothing; its
            // picture is whatever the row before it left.
            EXPECT_NE(colour_ref::frame_difference(got, colour_ref::dac_frame(want)), "") << row.snapshot;
            continue;
        }
        EXPECT_EQ(colour_ref::frame_difference(got, colour_ref::dac_frame(want)), "") << row.snapshot;
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, ColourPass,
    ::testing::Values(PassCase { "memory_2M", "", {} }, PassCase { "memory_1M", "memory=1M", { 30, 32 } }),
    [](auto const& info) { return std::string(info.param.name); });

} // namespace
