// The campaign's shards and their merge, and the coverage table made from
// the results, through the command itself.
#include "host/exit_status.h"
#include "support/tool_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a comparison of two files needs a
// separate check that they hold something.
std::string read(fs::path const& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Without the line that gives the wall time and the shard.
std::string without_time(std::string text)
{
    std::istringstream in(text);
    std::string line, out;
    // getline drops the newline and each kept line gets one back, so a missing newline at the end
    // of the text makes no difference.
    while (std::getline(in, line))
        if (line.find("wall time") == std::string::npos)
            out += line + "\n";
    return out;
}

TEST(CoverageCampaign, shards_merged_give_the_table_of_one_run)
{
    fs::path dir = fs::temp_directory_path() / ("quelta-shards-" + std::to_string(::getpid()));
    // A folder left by an earlier process with the same id would mix its reports with these; a
    // failed ASSERT below returns before the removal at the end.
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        // The block closes the stream, so the whole list is on disk before the first run reads it.
        std::ofstream list(dir / "faults.txt");
        for (char const* f : { "reg:CRTC_13.bit2=1", "reg:DEVICE_COMMAND.bit0=1", "reg:ACL_X_COUNT.bit12=0",
                 "reg:CLK0_PLL3.bit9=1", "reg:TS_2.bit1=1", "clock:pll1.bit0=1", "reg:CRTC_13.bit3=0" })
            list << f << "\n";
    }
    std::string tool = (fs::path(QUELTA_NP_BIN).parent_path() / "quelta_campaign").string();
    std::string common = tool + " --jobs 3 --rows regtest ";
    // Returns the table from standard output and keeps a copy in `out`. Each call overwrites
    // stderr.txt, so the failure message quotes that run alone.
    auto run = [&](std::string const& args, fs::path const& out) {
        int status = -1;
        std::string text = tool_test::capture(args + " 2>" + (dir / "stderr.txt").string(), &status);
        EXPECT_EQ(status, 0) << args << ": " << read(dir / "stderr.txt");
        std::ofstream(out) << text;
        return text;
    };
    std::string whole = run(common + "--report " + (dir / "whole").string() + " --coverage "
            + (dir / "whole.md").string() + " " + (dir / "faults.txt").string(),
        dir / "whole.txt");
    ASSERT_NE(whole.find("7 faults, "), std::string::npos) << whole;
    for (int k = 1; k <= 3; ++k)
        run(common + "--shard " + std::to_string(k) + "/3 --report " + (dir / ("s" + std::to_string(k))).string()
                + " " + (dir / "faults.txt").string(),
            dir / ("s" + std::to_string(k) + ".txt"));
    // Seven faults do not divide evenly by three: the shards differ in size, and the second holds
    // two.
    EXPECT_NE(read(dir / "s2.txt").find("2 faults, "), std::string::npos) << read(dir / "s2.txt");
    // The shards are given as 3, 1, 2, so the merge has to restore the list's order itself.
    std::string merged = run(tool + " --merge --coverage " + (dir / "merged.md").string() + " "
            + (dir / "s3/report.json").string() + " " + (dir / "s1/report.json").string() + " "
            + (dir / "s2/report.json").string(),
        dir / "merged.txt");
    // Compared unfiltered: the printed table may hold nothing that varies between runs, such as a
    // time.
    EXPECT_EQ(merged, whole);
    EXPECT_EQ(without_time(read(dir / "merged.md")), without_time(read(dir / "whole.md")));
    // Two empty files would also compare equal above; this shows that the table has content.
    EXPECT_NE(read(dir / "whole.md").find("reg:DEVICE_COMMAND.bit0=1"), std::string::npos);
    // A fault in two shards is refused.
    int status = 0;
    tool_test::capture(tool + " --merge " + (dir / "s1/report.json").string() + " "
            + (dir / "s1/report.json").string() + " 2>/dev/null",
        &status);
    EXPECT_EQ(status, host::exit_bad_input);
    fs::remove_all(dir);
}

} // namespace
