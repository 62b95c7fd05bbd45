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
    std::string log, dump, rows, err;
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

// Under the sanitizers the slow paths cost four times the fast ones, and what
// is compared is the plain build's to compare: there a case runs the fast
// paths alone (what the sanitizers watch is the shortcuts' memory use), the
// healthy board both.
struct FastPassCase {
    char const* name;
    char const* options;
};

class FastPathsProgram : public ::testing::TestWithParam<FastPassCase> {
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
        p.err = slurp(dir / "err.txt");
        p.rows = virtual_rows(p.err);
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
    Pass fast = run(true);
#ifdef QUELTA_UNDER_ASAN
    if (std::string(GetParam().name) != "healthy") {
        // A sanitizer's finding aborts the program: the pass must have ended
        // by itself, with all it writes.
        EXPECT_TRUE(fast.status >= 0 && fast.status < 128) << "status " << fast.status;
        EXPECT_EQ(fast.err.find("Sanitizer"), std::string::npos) << fast.err;
        EXPECT_FALSE(fast.log.empty());
        EXPECT_GT(fast.rows.size(), 1000u) << "no progress lines";
        EXPECT_GT(fast.pictures.size(), 30u);
        EXPECT_NE(fast.json.find("\"wall_seconds\": ,"), std::string::npos) << "no report";
        return;
    }
#endif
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

INSTANTIATE_TEST_SUITE_P(Boards, FastPathsProgram,
    ::testing::Values(FastPassCase { "healthy", "" },
        // Its status never changes again: every poll of it is read one by one.
        FastPassCase { "hung_engine", "--fault accel:hang" },
        // The raster-operation tables carry the stuck result bit.
        FastPassCase { "accel_rop_bit", "--fault accel:rop.bit2=0" },
        // A register reads back wrong; nothing else changes.
        FastPassCase { "register_bit", "--fault reg:ACL_FG_RASTER_OP.bit0=1" },
        // A stuck bit on the 800x600 screens: the engine, the render and the
        // window's reads check the addresses they touch.
        FastPassCase { "vram_stuck_bit", "--fault vram:0x1F44.bit7=1" },
        // A lost bank under the window's writes and the engine's.
        FastPassCase { "vram_lost_bank", "--fault vram:bank=3" },
        // The window's reads must not load the latches.
        FastPassCase { "gc_latches", "--fault gc:latches" },
        // No further line or retrace: the held status never changes.
        FastPassCase { "display_stopped", "--fault display:stopped" },
        FastPassCase { "sprite_x_bit", "--fault sprite:x.bit3=1" },
        FastPassCase { "dlist_x_scale", "--fault dlist:ignore_x_scale" },
        // The kept components are selected through the swapped inputs.
        FastPassCase { "crc_swap", "--fault crc:swap=RG" },
        FastPassCase { "dac_entry_bit", "--fault dac:7.bit3=1" },
        // Another dot clock: the held status follows other line times.
        FastPassCase { "clock_pll_bit", "--fault clock:pll1.bit2=0" },
        // The campaign's report: each row's hash taken from the frame the CRC
        // unit signed, under a stuck memory bit that changes what it shows.
        FastPassCase { "picture_hashes", "--report-picture-hashes --fault vram:0x1F44.bit7=1" }),
    [](auto const& info) { return std::string(info.param.name); });

} // namespace
