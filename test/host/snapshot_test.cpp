// Snapshot naming, the row tracker behind it, and PNG files read back.
#include "host/frontends.h"
#include "host/png_writer.h"
#include "host/snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace host {
namespace {

TEST(Snapshot, file_names_carry_the_row_index_and_a_safe_name)
{
    EXPECT_EQ(snapshot_file_name(0, "Regtest"), "00_Regtest.png");
    EXPECT_EQ(snapshot_file_name(13, "640x200 16 Color"), "13_640x200_16_Color.png");
    EXPECT_EQ(snapshot_file_name(28, "640x480 Hi-Color"), "28_640x480_Hi-Color.png");
    EXPECT_EQ(snapshot_file_name(25, "Two_fonts"), "25_Two_fonts.png");
    EXPECT_EQ(snapshot_file_name(7, "a/b\\c:d*e"), "07_a_b_c_d_e.png");
}

TEST(Snapshot, a_forward_pass_resolves_every_row_including_the_repeated_name)
{
    RowTracker rows;
    for (int i = 0; i < 42; ++i)
        EXPECT_EQ(rows.resolve(colour_row_names[size_t(i)]), i) << colour_row_names[size_t(i)];
    // The next pass starts again at row 0.
    EXPECT_EQ(rows.resolve("Regtest"), 0);
    EXPECT_EQ(rows.resolve("Screen0"), 1);
}

TEST(Snapshot, a_backward_pass_resolves_the_repeated_name_in_its_direction)
{
    RowTracker rows;
    for (int i = 41; i >= 0; --i)
        EXPECT_EQ(rows.resolve(colour_row_names[size_t(i)]), i) << colour_row_names[size_t(i)];
}

TEST(Snapshot, a_direction_change_within_the_pass_follows_the_neighbour)
{
    RowTracker rows;
    EXPECT_EQ(rows.resolve("Regtest"), 0);
    EXPECT_EQ(rows.resolve("Screen0"), 1);
    EXPECT_EQ(rows.resolve("Screen1"), 2);
    EXPECT_EQ(rows.resolve("Screen0"), 1); // F9 pressed on row 2: back to row 1, not on to 12
    EXPECT_EQ(rows.resolve("Regtest"), 0);
    EXPECT_EQ(rows.resolve("Line Sweep 3 bpp"), 41); // a new backward pass
    EXPECT_EQ(rows.resolve("unknown row"), -1);
}

TEST(Snapshot, png_round_trip_keeps_size_and_pixels)
{
    ox3200::Frame f;
    f.width = 7;
    f.height = 5;
    f.rgb.resize(7 * 5 * 3);
    for (size_t i = 0; i < f.rgb.size(); ++i)
        f.rgb[i] = uint8_t(i * 37 + 11);
    auto path = std::filesystem::temp_directory_path() / ("snapshot_rt_" + std::to_string(getpid()) + ".png");
    std::string error;
    ASSERT_TRUE(write_png(path.string(), f, error)) << error;
    ox3200::Frame back;
    ASSERT_TRUE(read_png(path.string(), back));
    EXPECT_EQ(back.width, 7);
    EXPECT_EQ(back.height, 5);
    EXPECT_EQ(back.rgb, f.rgb);
    std::filesystem::remove(path);
}

TEST(Snapshot, a_directory_that_cannot_be_made_is_an_output_error)
{
    auto file = std::filesystem::temp_directory_path() / ("snapshot_file_" + std::to_string(getpid()));
    std::ofstream(file) << "x";
    EXPECT_THROW(make_snapshot_frontend(file.string()), OutputError);
    EXPECT_THROW(make_snapshot_frontend((file / "sub").string()), OutputError);
    std::filesystem::remove(file);
}

} // namespace
} // namespace host
