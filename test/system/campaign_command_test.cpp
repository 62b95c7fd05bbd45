// The campaign's command as a user meets it: every bad option or input gives
// one line on standard error and the status the exit-status table gives it.
#include "host/exit_status.h"
#include "support/tool_runner.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

struct Case {
    char const* args;
    int status;
    char const* message;           // part of the one line on standard error
    char const* out = "/dev/null"; // where standard output goes
    char const* not_written = "";  // a file the campaign must not write
};

std::string tool_path() { return (fs::path(QUELTA_NP_BIN).parent_path() / "quelta_campaign").string(); }

std::string read_text(fs::path const& p)
{
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class CampaignCommand : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite()
    {
        s_dir = fs::temp_directory_path() / ("campaign-command-" + std::to_string(::getpid()));
        fs::create_directories(s_dir);
        std::ofstream(s_dir / "faults.txt") << "# one fault\nreg:CRTC_13.bit2=1\n";
        std::ofstream(s_dir / "bad.txt") << "reg:CRTC_13.bit2=2\n";
        std::ofstream(s_dir / "not-a-report.json") << "{\"faults\": 1}\n";
        // A program that never ends: the run is killed at its wall-time bound.
        std::ofstream(s_dir / "hangs.sh") << "#!/bin/sh\nexec sleep 60\n";
        fs::permissions(s_dir / "hangs.sh", fs::perms::owner_all);
        std::ofstream(s_dir / "refused.txt") << "# on a 2 MB board\nreg:CRTC_13.bit2=1\nvram:200000.bit0=1\n";
        fs::create_directory(s_dir / "a-directory");
    }
    static void TearDownTestSuite() { fs::remove_all(s_dir); }

    // Shards of one campaign, and of two others: a list of three faults split
    // in three, one shard again on another board, one of another list. Made
    // for the cases that merge only (each case is a process of its own).
    static bool make_shards()
    {
        std::ofstream(s_dir / "three.txt") << "reg:CRTC_13.bit2=1\nreg:CRTC_13.bit3=0\nreg:CRTC_13.bit4=1\n";
        std::ofstream(s_dir / "other.txt") << "reg:CRTC_13.bit2=1\nreg:CRTC_13.bit3=0\nreg:CRTC_13.bit5=1\n";
        std::string shards;
        for (auto const& [name, args] :
            { std::pair { "s1", "--shard 1/3 three.txt" }, { "s2", "--shard 2/3 three.txt" },
                { "s3", "--shard 3/3 three.txt" }, { "board3", "--board memory=1M --shard 3/3 three.txt" },
                { "other3", "--shard 3/3 other.txt" }, { "half2", "--shard 2/2 three.txt" } })
            shards += fmt::format(" && '{}' --jobs 1 --report {} {} >/dev/null 2>&1", tool_path(), name, args);
        int status = -1;
        tool_test::capture("cd '" + s_dir.string() + "'" + shards, &status);
        return status == 0;
    }

    static inline fs::path s_dir;
};

TEST_P(CampaignCommand, ends_with_its_status_and_one_line)
{
    Case const& c = GetParam();
    if (std::string_view(c.args).starts_with("--merge ")) {
        ASSERT_TRUE(make_shards()) << "the shards could not be made";
    }
    int status = -1;
    tool_test::capture(
        fmt::format("cd '{}' && '{}' {} >{} 2>stderr.txt", s_dir.string(), tool_path(), c.args, c.out), &status);
    // What the campaign says besides: how long the runs took.
    std::ifstream in(s_dir / "stderr.txt");
    std::string err;
    for (std::string line; std::getline(in, line);)
        if (line.find(" faults in ") == std::string::npos)
            err += line + "\n";
    EXPECT_EQ(status, c.status) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << "wanted \"" << c.message << "\" in: " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("quelta_campaign: ", 0), 0u) << err;
    if (*c.not_written) {
        EXPECT_FALSE(fs::exists(s_dir / c.not_written)) << c.not_written;
    }
}

// Ctrl-C (or kill -INT) during a campaign: the runs under way are stopped,
// their folders removed, and the table and the report of the faults run so
// far written, marked partial; no coverage file, which would claim the list.
TEST_F(CampaignCommand, a_signal_leaves_a_partial_table_and_no_run_folders)
{
    fs::path tmp = s_dir / "tmp";
    fs::create_directories(tmp);
    // The signal once the faulty runs are under way (a bounded wait for the
    // healthy run's folder, then half a second).
    std::string out = tool_test::capture(
        fmt::format("cd '{0}' && TMPDIR='{1}' '{2}' --jobs 2 --classes reg --report stopped --coverage stopped.md "
                    ">stopped.txt 2>stopped-err.txt & p=$!; i=0; "
                    "while [ -z \"$(ls '{1}')\" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done; "
                    "sleep 0.5; kill -INT $p; wait $p; echo $?",
            s_dir.string(), tmp.string(), tool_path()));
    EXPECT_EQ(out, "130\n") << read_text(s_dir / "stopped-err.txt");
    EXPECT_TRUE(fs::is_empty(tmp)) << "run folders left behind";
    EXPECT_FALSE(fs::exists(s_dir / "stopped.md"));
    auto report = nlohmann::json::parse(read_text(s_dir / "stopped" / "report.json"));
    size_t run = report.at("faults").get<size_t>();
    size_t total = report.at("campaign").at("total_faults").get<size_t>();
    EXPECT_TRUE(report["campaign"]["partial"].get<bool>());
    EXPECT_EQ(report["campaign"]["stopped_by"], "SIGINT");
    EXPECT_LT(run, total);
    EXPECT_EQ(report["results"].size(), run);
    std::string table = read_text(s_dir / "stopped.txt");
    EXPECT_NE(table.find(fmt::format("\n{} faults, ", run)), std::string::npos) << table;
    EXPECT_NE(table.find("partial: stopped by SIGINT before the campaign's end"), std::string::npos) << table;
    EXPECT_EQ(read_text(s_dir / "stopped-err.txt"),
        fmt::format("quelta_campaign: stopped by SIGINT: {} of {} faults run, the table is partial\n", run, total));
    // A partial shard is no shard to merge.
    int status = -1;
    tool_test::capture(
        fmt::format("cd '{}' && '{}' --merge stopped/report.json >/dev/null 2>&1", s_dir.string(), tool_path()),
        &status);
    EXPECT_EQ(status, host::exit_bad_input);
}

// clang-format off
Case const cases[] = {
    { "--jobs 0 faults.txt", host::exit_bad_option, "--jobs: 0: want a whole number from 1" },
    { "--jobs many faults.txt", host::exit_bad_option, "--jobs: many: want a whole number" },
    { "--rows some faults.txt", host::exit_bad_option, "--rows: some: want regtest or all" },
    { "--shard 3/2 faults.txt", host::exit_bad_option, "--shard: 3/2: want K/N with 1 <= K <= N" },
    { "--timeout", host::exit_bad_option, "--timeout" },
    { "--timeout 0 faults.txt", host::exit_bad_option, "--timeout: 0: want a whole number from 1" },
    { "--shard 4/3 faults.txt", host::exit_bad_option, "--shard: 4/3: want K/N with 1 <= K <= N" },
    { "--list=yes faults.txt", host::exit_bad_option, "--list takes no value" },
    { "--frobnicate faults.txt", host::exit_bad_option, "--frobnicate" },
    { "", host::exit_bad_option, "no faults: give a fault file, --all-register-bits or --classes" },
    { "faults.txt bad.txt", host::exit_bad_option, "one fault file at most" },
    { "--classes reg,nope --list", host::exit_bad_option, "--classes: no fault kind 'nope'" },
    { "--board clock=1996-07-09T13:58:10 faults.txt", host::exit_bad_option, "the campaign sets the clock" },
    { "--board memory=3M faults.txt", host::exit_bad_option, "--board memory=3M: want 512K, 1M, 2M or 4M" },
    { "--merge", host::exit_bad_option, "--merge needs the shards' report.json files" },
    { "missing.txt", host::exit_bad_input, "cannot read missing.txt: no such file or directory" },
    { "a-directory", host::exit_bad_input, "cannot read a-directory: is a directory" },
    { "/dev/zero", host::exit_bad_input, "cannot read /dev/zero: longer than 16 MB" },
    // Each fault is tried on the campaign's board before any run.
    { "refused.txt", host::exit_bad_option,
        "refused.txt: line 3: the board refused vram:200000.bit0=1: address 200000 is beyond the installed memory" },
    { "--board memory=1M refused.txt", host::exit_bad_option, "refused.txt: line 3: the board refused" },
    // Shards are merged only whole and of one campaign.
    { "--merge --coverage merged.md s1/report.json s2/report.json", host::exit_bad_input,
        "the shards hold 2 of the campaign's 3 faults: a shard is missing", "/dev/null", "merged.md" },
    { "--merge --coverage merged.md s1/report.json s2/report.json board3/report.json", host::exit_bad_input,
        "board3/report.json: its board (--board memory=1M) is not the first shard's (--board none)", "/dev/null",
        "merged.md" },
    { "--merge --coverage merged.md s1/report.json s2/report.json other3/report.json", host::exit_bad_input,
        "other3/report.json: it is a shard of another fault list", "/dev/null", "merged.md" },
    { "--merge --coverage merged.md s1/report.json half2/report.json", host::exit_bad_input,
        "half2/report.json: it is shard 2/2, the first shard is 1/3", "/dev/null", "merged.md" },
    { "--merge --coverage merged.md s1/report.json s1/report.json", host::exit_bad_input, "is in two shards",
        "/dev/null", "merged.md" },
    { "--merge a-directory", host::exit_bad_input, "cannot read a-directory: is a directory" },
    // Standard output that takes nothing.
    { "--help", host::exit_unwritable_output, "cannot write to standard output: No space left on device",
        "/dev/full" },
    { "--fault-doc", host::exit_unwritable_output, "cannot write to standard output", "/dev/full" },
    { "--list --classes reg", host::exit_unwritable_output, "cannot write to standard output", "/dev/full" },
    { "--jobs 1 faults.txt", host::exit_unwritable_output, "cannot write to standard output", "/dev/full" },
    { "bad.txt", host::exit_bad_input, "bad.txt: line 1: not a fault: reg:CRTC_13.bit2=2" },
    { "--merge missing.json", host::exit_bad_input, "cannot read missing.json" },
    { "--merge not-a-report.json", host::exit_bad_input, "not-a-report.json: not a campaign report" },
    { "--readme missing.md", host::exit_bad_input, "--readme missing.md: cannot read it" },
    { "--program /bin/false faults.txt", host::exit_healthy_run_failed, "the healthy run ended with status 1" },
    { "--timeout 1 --program \"$PWD/hangs.sh\" faults.txt", host::exit_healthy_run_failed,
        "the healthy run ended with status 137" },
    { "--jobs 1 --report /proc/no/such/dir faults.txt", host::exit_unwritable_output, "cannot write the report" },
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Campaign, CampaignCommand, ::testing::ValuesIn(cases),
    [](auto const& info) { return "case" + std::to_string(info.index); });

} // namespace
