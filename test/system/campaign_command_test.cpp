// The campaign's command as a user meets it: every bad option or input gives
// one line on standard error and the status the exit-status table gives it.
#include "host/exit_status.h"
#include "support/tool_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Case {
    char const* args;
    int status;
    char const* message; // part of the one line on standard error
};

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
    }
    static void TearDownTestSuite() { fs::remove_all(s_dir); }
    static inline fs::path s_dir;
};

TEST_P(CampaignCommand, ends_with_its_status_and_one_line)
{
    Case const& c = GetParam();
    std::string tool = (fs::path(QUELTA_NP_BIN).parent_path() / "quelta_campaign").string();
    int status = -1;
    tool_test::capture(
        "cd '" + s_dir.string() + "' && '" + tool + "' " + c.args + " >/dev/null 2>stderr.txt", &status);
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
}

// clang-format off
Case const cases[] = {
    { "--jobs 0 faults.txt", host::exit_bad_option, "--jobs: 0: want a whole number from 1" },
    { "--jobs many faults.txt", host::exit_bad_option, "--jobs: many: want a whole number" },
    { "--rows some faults.txt", host::exit_bad_option, "--rows: some: want regtest or all" },
    { "--shard 3/2 faults.txt", host::exit_bad_option, "--shard: 3/2: want K/N with 1 <= K <= N" },
    { "--timeout", host::exit_bad_option, "--timeout" },
    { "--frobnicate faults.txt", host::exit_bad_option, "--frobnicate" },
    { "", host::exit_bad_option, "no faults: give a fault file, --all-register-bits or --classes" },
    { "faults.txt bad.txt", host::exit_bad_option, "one fault file at most" },
    { "--classes reg,nope --list", host::exit_bad_option, "--classes: no fault kind 'nope'" },
    { "--board clock=1996-07-09T13:58:10 faults.txt", host::exit_bad_option, "the campaign sets the clock" },
    { "--board memory=3M faults.txt", host::exit_bad_option, "--board memory=3M: want 512K, 1M, 2M or 4M" },
    { "--merge", host::exit_bad_option, "--merge needs the shards' report.json files" },
    { "missing.txt", host::exit_bad_input, "cannot read missing.txt" },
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
