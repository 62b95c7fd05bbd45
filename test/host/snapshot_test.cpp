// Snapshot naming and PNG files read back.
#include "host/frontends.h"
#include "host/png_writer.h"
#include "host/snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace host {
namespace {

TEST(Snapshot, file_names_carry_the_catalogue_the_row_index_and_a_safe_name)
{
    struct Case {
        int catalogue, row;
        char const* name;
        char const* file;
    };
    for (Case const& c : {
             Case { 0, 0, "Regtest", "00_Regtest.png" },
             Case { 0, 13, "640x200 16 Color", "13_640x200_16_Color.png" },
             Case { 0, 28, "640x480 Hi-Color", "28_640x480_Hi-Color.png" },
             Case { 0, 12, "Screen0", "12_Screen0.png" },
             Case { 0, 7, "a/b\\c:d*e", "07_a_b_c_d_e.png" },
             Case { 1, 0, "screen 0", "mono_0_screen_0.png" },
             Case { 1, 5, "mvpages", "mono_5_mvpages.png" },
         })
        EXPECT_EQ(snapshot_file_name(c.catalogue, c.row, c.name), c.file) << c.name;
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
