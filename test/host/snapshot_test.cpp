// Snapshot naming and PNG files read back.
#include "host/frontends.h"
#include "host/png_queue.h"
#include "host/png_writer.h"
#include "host/snapshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace {

// Catalogue 0 gives the row index padded to two digits, so 7 becomes 07, while catalogue 1 gives
// mono_ and the index unpadded. A space, slash, backslash, colon or star becomes one underscore
// each, and the hyphen of Hi-Color stays.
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
    // 37 is odd, so the 105 bytes all differ modulo 256. A swapped channel, a shifted row or a
    // lost byte therefore shows up in the comparison.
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

// The seed is added to every byte, so two frames of one size with different seeds, such as 5 and
// 6, differ in each byte and cannot pass for a repeat of one another.
ox3200::Frame test_frame(uint8_t seed, int width = 9, int height = 4)
{
    ox3200::Frame f;
    f.width = width;
    f.height = height;
    f.rgb.resize(size_t(width) * height * 3);
    for (size_t i = 0; i < f.rgb.size(); ++i)
        f.rgb[i] = uint8_t(i * 29 + seed);
    return f;
}

// A file that cannot be opened gives an empty string, so compare against a file whose writing has
// been asserted. Otherwise two missing files would count as equal.
std::string bytes_of(std::filesystem::path const& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each case with one worker and with several, where a repeat may be taken
// while the picture before it is still being deflated.
class PngQueue : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { set_png_workers(GetParam()); }
    void TearDown() override { set_png_workers(0); }
};

TEST_P(PngQueue, queued_pictures_are_the_bytes_write_png_makes_and_a_repeat_is_linked_not_encoded)
{
    auto dir = std::filesystem::temp_directory_path() / ("png_queue_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Large enough that the repeats are taken while the first is deflated.
    ox3200::Frame a = test_frame(3, 1024, 768), b = test_frame(200);
    queue_png((dir / "a.png").string(), a, "the snapshot");
    queue_png((dir / "a_again.png").string(), a, "the snapshot");
    queue_png((dir / "a_third.png").string(), a, "the snapshot");
    queue_png((dir / "b.png").string(), b, "the snapshot");
    // The picture queued just before this one is b, so this copy of a has to be encoded afresh
    // although the same pixels were queued earlier.
    queue_png((dir / "a_after_b.png").string(), a, "the snapshot");
    EXPECT_EQ(wait_pngs(), "");
    std::string error;
    ASSERT_TRUE(write_png((dir / "a_ref.png").string(), a, error)) << error;
    ASSERT_TRUE(write_png((dir / "b_ref.png").string(), b, error)) << error;
    for (char const* f : { "a.png", "a_again.png", "a_third.png", "a_after_b.png" })
        EXPECT_EQ(bytes_of(dir / f), bytes_of(dir / "a_ref.png")) << f;
    EXPECT_EQ(bytes_of(dir / "b.png"), bytes_of(dir / "b_ref.png"));
    struct stat first {
    }, again {}, third {}, later {};
    ASSERT_EQ(stat((dir / "a.png").c_str(), &first), 0);
    ASSERT_EQ(stat((dir / "a_again.png").c_str(), &again), 0);
    ASSERT_EQ(stat((dir / "a_third.png").c_str(), &third), 0);
    ASSERT_EQ(stat((dir / "a_after_b.png").c_str(), &later), 0);
    // Equal bytes cannot tell a link from a second encoding, since encoding the same frame again
    // gives the same bytes. Only a shared inode number shows that the file was linked.
    EXPECT_EQ(first.st_ino, again.st_ino) << "the repeat was encoded again";
    EXPECT_EQ(first.st_ino, third.st_ino) << "the second repeat was encoded again";
    EXPECT_NE(first.st_ino, later.st_ino) << "only the picture just before is reused";
    EXPECT_FALSE(std::filesystem::exists(dir / "a_again.png.part"));
    std::filesystem::remove_all(dir);
}

TEST_P(PngQueue, a_picture_that_cannot_be_written_is_told_once_and_the_others_are_whole)
{
    auto dir = std::filesystem::temp_directory_path() / ("png_queue_err_" + std::to_string(getpid()));
    // The directory makes the write fail even for a user whom file permissions would not stop.
    std::filesystem::create_directories(dir / "taken.png"); // a directory where the picture goes
    ox3200::Frame a = test_frame(5);
    queue_png((dir / "before.png").string(), a, "the snapshot");
    queue_png((dir / "taken.png").string(), test_frame(6), "the snapshot");
    // Told once: by the next picture queued when the worker has met the
    // failure by then (a busy machine), else by the wait.
    std::string line;
    try {
        queue_png((dir / "after.png").string(), test_frame(7), "the snapshot");
    } catch (OutputError const& e) {
        line = e.message;
        // The test does not rely on a throwing call having queued its picture, so it queues
        // after.png again. This call must not throw, because the failure has already been told.
        queue_png((dir / "after.png").string(), test_frame(7), "the snapshot");
    }
    std::string const waited = wait_pngs();
    if (line.empty())
        line = waited;
    else
        EXPECT_EQ(waited, "") << "told twice";
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The words passed as the third argument of queue_png appear in the message, and the
    // system's reason after the colon is left open.
    EXPECT_EQ(line.rfind("cannot write the snapshot " + (dir / "taken.png").string() + ": ", 0), 0u) << line;
    EXPECT_EQ(wait_pngs(), "") << "told twice";
    ox3200::Frame back;
    ASSERT_TRUE(read_png((dir / "before.png").string(), back));
    EXPECT_EQ(back.rgb, a.rgb);
    EXPECT_TRUE(read_png((dir / "after.png").string(), back));
    // A failure the worker met is told to the next picture queued, so that
    // the run stops near where it happened.
    queue_png((dir / "taken.png").string(), test_frame(8), "the snapshot");
    bool told = false;
    // The worker meets the failure at a time the test cannot fix, so it keeps queueing for up to
    // 200 tries, 5 ms apart, which is at least a second. The exception that names taken.png ends
    // the loop.
    for (int i = 0; i < 200 && !told; ++i) {
        try {
            queue_png((dir / "later.png").string(), test_frame(9), "the snapshot");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } catch (OutputError const& e) {
            told = e.message.find("taken.png") != std::string::npos;
        }
    }
    EXPECT_TRUE(told);
    EXPECT_EQ(wait_pngs(), "");
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Workers, PngQueue, ::testing::Values(1, 3));

TEST(Snapshot, a_directory_that_cannot_be_made_is_an_output_error)
{
    auto file = std::filesystem::temp_directory_path() / ("snapshot_file_" + std::to_string(getpid()));
    // The temporary stream is closed at the end of this statement, so a regular file is in place
    // before the front ends are made. The first path is then taken by a file, and the second lies
    // below something that is not a directory.
    std::ofstream(file) << "x";
    EXPECT_THROW(make_snapshot_frontend(file.string()), OutputError);
    EXPECT_THROW(make_snapshot_frontend((file / "sub").string()), OutputError);
    std::filesystem::remove(file);
}

} // namespace
} // namespace host
