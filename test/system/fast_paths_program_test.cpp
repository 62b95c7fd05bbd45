// The host-side shortcuts change nothing a pass shows: an automatic colour
// pass with them and one with QUELTA_NO_FAST=1 leave the same exit status and
// byte-identical logs, text screens, snapshots and report (report.json,
// junit.xml, index.html and its pictures, wall times aside), and every row
// takes the same virtual time: on a healthy board and under a fault of each
// class, each breaking something a shortcut rests on (the CRC kernel, the
// engine's block work, the CPU window's plan, the held status, the render).
#include "support/sanitizers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string slurp(fs::path const& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Pass {
    int status = -1;
    std::string log, dump, rows;
    std::string json, junit, html;
    std::map<std::string, std::string> pictures, report_pictures;
};

// The report's wall times, which the shortcuts are there to change.
std::string without_wall_times(std::string text)
{
    static std::regex const wall(R"(("wall_seconds": |<td class="wall">| time=")[0-9.]+|[0-9.]+( s wall))");
    return std::regex_replace(text, wall, "$1$2");
}

std::map<std::string, std::string> files_in(fs::path const& dir)
{
    std::map<std::string, std::string> files;
    if (fs::is_directory(dir))
        for (auto const& e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file())
                files[fs::relative(e.path(), dir).string()] = slurp(e.path());
    return files;
}

// The progress lines without their wall times.
std::string virtual_rows(std::string const& err)
{
    std::istringstream in(err);
    std::string line, out;
    while (std::getline(in, line)) {
        auto wall = line.find("  wall ");
        if (line.find(" virtual ") != std::string::npos && wall != std::string::npos)
            out += line.substr(0, wall) + "\n";
    }
    return out;
}

// Under the sanitizers a case costs half a minute of a core. A fault that
// changes values only, and no access of the shortcuts', is compared by the
// plain build alone (`moves_no_access`).
enum class Sanitized { Too, PlainBuildOnly };

struct PassCase {
    char const* name;
    char const* options;
    Sanitized sanitized = Sanitized::Too;
};

class FastPathsProgram : public ::testing::TestWithParam<PassCase> {
protected:
    Pass run(bool fast)
    {
        fs::path dir = fs::temp_directory_path()
            / ("quelta-fast-" + std::to_string(::getpid()) + "-" + GetParam().name + (fast ? "-on" : "-off"));
        fs::remove_all(dir);
        fs::create_directories(dir);
        m_dirs.push_back(dir);
        std::string cmd = "cd '" + dir.string() + "' && " + (fast ? "" : "QUELTA_NO_FAST=1 ")
            + "'" QUELTA_NP_BIN
              "' --display none --keys 'F10 C X' --board clock=1996-07-09T13:58:10 --snapshots snaps"
              " --text-dump dump.txt --report report "
            + GetParam().options + " >out.txt 2>err.txt";
        int raw = std::system(cmd.c_str());
        Pass p;
        p.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        p.log = slurp(dir / "QUELTA.OUT");
        p.dump = slurp(dir / "dump.txt");
        p.rows = virtual_rows(slurp(dir / "err.txt"));
        p.pictures = files_in(dir / "snaps");
        p.json = without_wall_times(slurp(dir / "report" / "report.json"));
        p.junit = without_wall_times(slurp(dir / "report" / "junit.xml"));
        p.html = without_wall_times(slurp(dir / "report" / "index.html"));
        p.report_pictures = files_in(dir / "report" / "pictures");
        return p;
    }
    void TearDown() override
    {
        if (!HasFailure())
            for (auto const& d : m_dirs)
                fs::remove_all(d);
    }
    std::vector<fs::path> m_dirs;
};

TEST_P(FastPathsProgram, a_pass_is_the_same_with_and_without_the_shortcuts)
{
#ifdef QUELTA_UNDER_ASAN
    if (GetParam().sanitized == Sanitized::PlainBuildOnly)
        GTEST_SKIP() << "a value fault: the plain build compares it";
#endif
    Pass fast = run(true);
    Pass slow = run(false);
    EXPECT_EQ(fast.status, slow.status);
    ASSERT_FALSE(slow.log.empty());
    EXPECT_EQ(fast.log, slow.log);
    EXPECT_EQ(fast.dump, slow.dump);
    ASSERT_GT(slow.rows.size(), 1000u) << "no progress lines";
    EXPECT_EQ(fast.rows, slow.rows);
    ASSERT_GT(slow.pictures.size(), 30u);
    ASSERT_EQ(fast.pictures.size(), slow.pictures.size());
    for (auto const& [name, png] : slow.pictures)
        EXPECT_TRUE(fast.pictures[name] == png) << name << " differs";
    ASSERT_NE(slow.json.find("\"wall_seconds\": ,"), std::string::npos) << "no report";
    EXPECT_EQ(fast.json, slow.json);
    ASSERT_FALSE(slow.junit.empty());
    EXPECT_EQ(fast.junit, slow.junit);
    ASSERT_FALSE(slow.html.empty());
    EXPECT_EQ(fast.html, slow.html);
    if (std::string(GetParam().options).find("--report-picture-hashes") != std::string::npos) {
        // The rows carry their pictures' hashes (in report.json) instead.
        EXPECT_NE(slow.json.find("\"picture_hash\": \""), std::string::npos);
        EXPECT_TRUE(fast.report_pictures.empty() && slow.report_pictures.empty());
        return;
    }
    ASSERT_GT(slow.report_pictures.size(), 30u);
    ASSERT_EQ(fast.report_pictures.size(), slow.report_pictures.size());
    for (auto const& [name, png] : slow.report_pictures)
        EXPECT_TRUE(fast.report_pictures[name] == png) << "report picture " << name << " differs";
}

constexpr Sanitized moves_no_access = Sanitized::PlainBuildOnly;

INSTANTIATE_TEST_SUITE_P(Boards, FastPathsProgram,
    ::testing::Values(PassCase { "healthy", "" },
        // Its status never changes again: every poll of it is read one by one.
        PassCase { "hung_engine", "--fault accel:hang" },
        // The raster-operation tables carry the stuck result bit.
        PassCase { "accel_rop_bit", "--fault accel:rop.bit2=0", moves_no_access },
        // A register reads back wrong; nothing else changes.
        PassCase { "register_bit", "--fault reg:ACL_FG_RASTER_OP.bit0=1", moves_no_access },
        // A stuck bit on the 800x600 screens: the engine, the render and the
        // window's reads check the addresses they touch.
        PassCase { "vram_stuck_bit", "--fault vram:0x1F44.bit7=1" },
        // A lost bank under the window's writes and the engine's.
        PassCase { "vram_lost_bank", "--fault vram:bank=3" },
        // The window's reads must not load the latches.
        PassCase { "gc_latches", "--fault gc:latches" },
        // No further line or retrace: the held status never changes.
        PassCase { "display_stopped", "--fault display:stopped" },
        PassCase { "sprite_x_bit", "--fault sprite:x.bit3=1", moves_no_access },
        PassCase { "dlist_x_scale", "--fault dlist:ignore_x_scale" },
        // The kept components are selected through the swapped inputs.
        PassCase { "crc_swap", "--fault crc:swap=RG", moves_no_access },
        PassCase { "dac_entry_bit", "--fault dac:7.bit3=1", moves_no_access },
        // Another dot clock: the held status follows other line times.
        PassCase { "clock_pll_bit", "--fault clock:pll1.bit2=0", moves_no_access },
        // The campaign's report: each row's hash taken from the frame the CRC
        // unit signed, under a stuck memory bit that changes what it shows.
        PassCase { "picture_hashes", "--report-picture-hashes --fault vram:0x1F44.bit7=1" }),
    [](auto const& info) { return std::string(info.param.name); });

} // namespace
