// The graphics rows in whole-program passes: the snapshots of an automatic
// colour pass and of a mono pass against the reference pictures, the cost of
// a pass, and a board without a mode reporting it in manual stepping.
#include "host/exit_status.h"
#include "host/png_writer.h"
#include "ox3200/card.h"
#include "quelta/graphics_reference.h"
#include "support/sanitizers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs the built program through the shell in a fresh directory per test, then judges it by its
// exit status and the files it left there. The fixture's run() fills a PassRun; the picture tests
// decode the PNGs under snaps and compare them with references drawn from the default card's ROM
// image, while the stepping test searches the text dump. Snapshots are read from disk on demand,
// so they must be looked up before TearDown removes the directory.
struct PassRun {
    int status = -1;
    fs::path dir;
    double wall_s = 0, cpu_s = 0; // the child's own processor time
    std::string dump;

    // Finds a picture by the start of its file name, such as "07_". With no match the frame stays
    // default-constructed, and with several the last one listed wins.
    ox3200::Frame snapshot(std::string const& prefix) const
    {
        ox3200::Frame f;
        for (auto const& e : fs::directory_iterator(dir / "snaps")) {
            if (e.path().filename().string().rfind(prefix, 0) == 0) {
                EXPECT_TRUE(host::read_png(e.path().string(), f)) << e.path();
            }
        }
        return f;
    }
};

// User plus system time of the children already waited for, summed since this process began; one
// run's cost is therefore the difference of two readings.
double child_cpu_seconds()
{
    rusage u {};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class GraphicsProgram : public ::testing::Test {
protected:
    // The options go into the shell command unquoted, so a value with spaces, such as a key
    // script, must bring its own quotes.
    PassRun run(std::string const& options)
    {
        PassRun r;
        r.dir = fs::temp_directory_path()
            / ("quelta-graphics-" + std::to_string(::getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(r.dir);
        fs::create_directories(r.dir);
        m_dirs.push_back(r.dir);
        std::string cmd = "cd '" + r.dir.string()
            + "' && '" QUELTA_NP_BIN "' --display none --text-dump dump.txt --board clock=1996-07-09T13:58:10 "
            + options + " >out.txt 2>&1";
        // Read before the start; system() waits for the shell, so the second reading includes the
        // finished run.
        double cpu0 = child_cpu_seconds();
        auto t0 = std::chrono::steady_clock::now();
        int raw = std::system(cmd.c_str());
        r.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        r.cpu_s = child_cpu_seconds() - cpu0;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::ifstream in(r.dir / "dump.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        r.dump = s.str();
        return r;
    }
    void TearDown() override
    {
        // A failed test keeps its directories, whose path the status assertions print.
        if (!HasFailure())
            for (auto const& d : m_dirs)
                fs::remove_all(d);
    }
    std::vector<uint8_t> rom() const { return ox3200::Card(ox3200::CardConfig {}).bios().rom_image(); }

    std::vector<fs::path> m_dirs;
};

TEST_F(GraphicsProgram, an_automatic_colour_pass_shows_every_graphics_row_as_its_reference_and_is_quick)
{
    PassRun r = run("--snapshots snaps --keys 'F10 C X'");
    ASSERT_EQ(r.status, 0) << r.dir;
    std::printf("automatic colour pass: %.2f s wall, %.2f s processor\n", r.wall_s, r.cpu_s);
#if !defined(QUELTA_UNDER_ASAN)
    // The limit is on processor time, since wall time also grows with whatever else the machine is
    // running.
    EXPECT_LT(r.cpu_s, 2.0);
#endif
    auto font = rom();
    for (auto const& s : graphics_ref::screens()) {
        // A negative row has no numbered snapshot to look up.
        if (s.row < 0)
            continue;
        char prefix[16];
        // Row 7 gives "07_"; the underscore ends the number, so a longer one cannot match.
        std::snprintf(prefix, sizeof prefix, "%02d_", s.row);
        auto f = r.snapshot(prefix);
        auto diff = graphics_ref::compare(f, graphics_ref::reference(s, font), s.palette);
        EXPECT_EQ(diff.count, 0u) << s.name << ":" << diff.where;
    }
}

TEST_F(GraphicsProgram, a_mono_pass_shows_the_monochrome_graphics_row_as_its_reference)
{
    PassRun r = run("--snapshots snaps --keys 'F10 M X'");
    ASSERT_EQ(r.status, 0) << r.dir;
    auto const& s = graphics_ref::screen("screen8m");
    auto ref = graphics_ref::reference(s, rom());
    int found = 0;
    for (auto const& e : fs::directory_iterator(r.dir / "snaps")) {
        ox3200::Frame f;
        ASSERT_TRUE(host::read_png(e.path().string(), f));
        // The row's picture is picked out by its size, not its number.
        if (f.width != 640 || f.height != 350)
            continue;
        ++found;
        auto diff = graphics_ref::compare(f, ref, s.palette);
        EXPECT_EQ(diff.count, 0u) << e.path() << ":" << diff.where;
    }
    // Without this count, a pass that wrote no 640x350 picture would compare nothing and still
    // succeed.
    EXPECT_EQ(found, 1);
}

// Manual stepping on a 1 MB board without mode 3Dh: the 1280x1024 16-colour
// row reports the mode; the 1280x1024 256-colour row does not apply (too little
// memory) and reports nothing.
TEST_F(GraphicsProgram, a_board_without_a_mode_reports_it_in_manual_stepping)
{
    // One C, then 60 presses of Space to step through the rows, and a final X.
    std::string keys = "C";
    for (int i = 0; i < 60; ++i)
        keys += " Space";
    PassRun r = run("--board memory=1M,no_modes=3D --keys '" + keys + " X'");
    ASSERT_EQ(r.status, host::exit_rows_failed) << r.dir;
    EXPECT_NE(r.dump.find("Cannot set mode 0x3d for the 1280x1024 16 Color test."), std::string::npos);
    EXPECT_EQ(r.dump.find("Cannot set mode 0x3f"), std::string::npos);
    EXPECT_EQ(r.dump.find("Cannot set mode 0x38"), std::string::npos);
}

} // namespace
