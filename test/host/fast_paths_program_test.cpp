// The host-side shortcuts change nothing a pass shows: an automatic colour
// pass with them and one with QUELTA_NO_FAST=1 leave byte-identical logs,
// text screens and pictures, and every row takes the same virtual time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a caller that needs its contents has
// to check for emptiness itself.
std::string slurp(fs::path const& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Pass {
    // Stays -1 when the shell did not exit normally, a value no exit status can take.
    int status = -1;
    std::string log, dump, rows;
    std::map<std::string, std::string> pictures;
};

// The progress lines without their wall times.
std::string virtual_rows(std::string const& err)
{
    std::istringstream in(err);
    std::string line, out;
    while (std::getline(in, line)) {
        // Cutting at the two spaces before "wall" keeps the virtual time and drops the host time,
        // which differs from run to run.
        auto wall = line.find("  wall ");
        if (line.find(" virtual ") != std::string::npos && wall != std::string::npos)
            out += line.substr(0, wall) + "\n";
    }
    return out;
}

struct PassCase {
    char const* name;
    char const* options;
};

class FastPathsProgram : public ::testing::TestWithParam<PassCase> {
protected:
    Pass run(bool fast)
    {
        fs::path dir = fs::temp_directory_path()
            / ("quelta-fast-" + std::to_string(::getpid()) + "-" + GetParam().name + (fast ? "-on" : "-off"));
        // Leftovers under the same name would otherwise be read back as pictures of this pass.
        fs::remove_all(dir);
        fs::create_directories(dir);
        m_dirs.push_back(dir);
        // The assignment stands directly before the binary, so the shell sets it for that one
        // command; after the cd, the relative output names land in dir.
        std::string cmd = "cd '" + dir.string() + "' && " + (fast ? "" : "QUELTA_NO_FAST=1 ") + "'" QUELTA_NP_BIN
            "' --display none --keys 'F10 C X' --board clock=1996-07-09T13:58:10 --snapshots snaps"
              " --text-dump dump.txt "
            + GetParam().options + " >out.txt 2>err.txt";
        int raw = std::system(cmd.c_str());
        Pass p;
        p.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        p.log = slurp(dir / "QUELTA.OUT");
        p.dump = slurp(dir / "dump.txt");
        p.rows = virtual_rows(slurp(dir / "err.txt"));
        // Keying by file name makes the comparison independent of the unspecified order in which a
        // directory is listed.
        for (auto const& e : fs::directory_iterator(dir / "snaps"))
            p.pictures[e.path().filename().string()] = slurp(e.path());
        return p;
    }
    void TearDown() override
    {
        // After a failure both directories stay behind, so the differing files can be looked at.
        if (!HasFailure())
            for (auto const& d : m_dirs)
                fs::remove_all(d);
    }
    std::vector<fs::path> m_dirs;
};

TEST_P(FastPathsProgram, a_pass_is_the_same_with_and_without_the_shortcuts)
{
    Pass fast = run(true);
    Pass slow = run(false);
    EXPECT_EQ(fast.status, slow.status);
    // Two empty logs would compare equal, so there must be a log before equality means anything.
    ASSERT_FALSE(slow.log.empty());
    EXPECT_EQ(fast.log, slow.log);
    EXPECT_EQ(fast.dump, slow.dump);
    ASSERT_GT(slow.rows.size(), 1000u) << "no progress lines";
    EXPECT_EQ(fast.rows, slow.rows);
    ASSERT_GT(slow.pictures.size(), 30u);
    // Equal counts rule out extra pictures in the fast pass. This has to come before the loop,
    // where operator[] adds an empty entry for a missing name.
    ASSERT_EQ(fast.pictures.size(), slow.pictures.size());
    for (auto const& [name, png] : slow.pictures)
        EXPECT_TRUE(fast.pictures[name] == png) << name << " differs";
}

INSTANTIATE_TEST_SUITE_P(Boards, FastPathsProgram,
    ::testing::Values(PassCase { "healthy", "" },
        // Its status never changes again: every poll of it is read one by one.
        PassCase { "hung_engine", "--fault accel:hang" }),
    [](auto const& info) { return std::string(info.param.name); });

} // namespace
