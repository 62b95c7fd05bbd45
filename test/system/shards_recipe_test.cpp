// The campaign split over machines as the README shows it: GNU parallel runs
// scripts/campaign-shards.sh's shards on this machine and on two "ssh hosts"
// (a stand-in for ssh that runs the command here, in the home folder, as ssh
// would), and the merged table equals a single run's.
#include "support/tool_runner.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string read_text(fs::path const& p)
{
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The campaign the recipes split: a sampled list (its seed is the shards' to
// share) and a fault of another kind, short enough for the suite.
constexpr char const* options = "--jobs 2 --seed 7 --vram-addresses 4 --classes vram,display";

// ssh as parallel calls it: options, the host, "--", the command for the
// host's shell, run in the home folder with SHELL set as sshd sets it (the
// worker parallel sends runs the job with $SHELL). The host's name is noted,
// so that the test sees both used.
constexpr char const* ssh_stand_in = R"(#!/bin/sh
while [ $# -gt 0 ]; do
  case "$1" in
    -l|-p|-o|-i|-S) shift 2 ;;
    -*) shift ;;
    *) break ;;
  esac
done
echo "$1" >> "$SSH_HOSTS_LOG"
shift
[ "${1:-}" != "--" ] || shift
cd "$HOME" || exit 255
export SHELL=/bin/sh
exec sh -c "$*"
)";

TEST(ShardsRecipe, parallel_over_local_and_ssh_hosts_merges_to_a_single_runs_table)
{
    ASSERT_TRUE(tool_test::have_tool("parallel")) << "GNU parallel is missing (scripts/deps.sh installs it)";
    fs::path dir = fs::temp_directory_path() / ("shards-recipe-" + std::to_string(::getpid()));
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "tmp");
    {
        std::ofstream ssh(dir / "ssh");
        ssh << ssh_stand_in;
    }
    fs::permissions(dir / "ssh", fs::perms::owner_all);
    std::string campaign = (fs::path(QUELTA_NP_BIN).parent_path() / "quelta_campaign").string();
    std::string script = std::string(QUELTA_SOURCE_DIR) + "/scripts/campaign-shards.sh";
    std::string env = fmt::format("cd '{0}' && HOME='{0}/home' TMPDIR='{0}/tmp' SSH_HOSTS_LOG='{0}/hosts.log' "
                                  "QUELTA_SSH='{0}/ssh' QUELTA_CAMPAIGN='{1}'",
        dir.string(), campaign);
    int status = -1;
    std::string out = tool_test::capture(
        fmt::format("{} '{}' 1/:,1/hostA,1/hostB 5 shards {} 2>&1", env, script, options), &status);
    ASSERT_EQ(status, 0) << out;
    std::string merged = tool_test::capture(
        fmt::format("{} '{}' --merge --report merged shards/shard*.json 2>&1", env, campaign), &status);
    ASSERT_EQ(status, 0) << merged;
    std::string single = tool_test::capture(
        fmt::format("{} '{}' {} --report single 2>/dev/null", env, campaign, options), &status);
    ASSERT_EQ(status, 0) << single;
    EXPECT_EQ(merged, single);
    EXPECT_NE(single.find(" faults, "), std::string::npos) << single;
    auto results = [&](char const* name) {
        return nlohmann::json::parse(read_text(dir / name / "report.json")).at("results");
    };
    EXPECT_EQ(results("merged"), results("single"));
    // Both ssh hosts ran shards; nothing was left on any host or in the shards' folder.
    std::string hosts = read_text(dir / "hosts.log");
    EXPECT_NE(hosts.find("hostA"), std::string::npos) << hosts;
    EXPECT_NE(hosts.find("hostB"), std::string::npos) << hosts;
    for (auto const& e : fs::directory_iterator(dir / "home"))
        EXPECT_EQ(e.path().filename(), ".parallel") << "left in the home folder (parallel keeps its own notes)";
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    size_t files = 0;
    for (auto const& e : fs::directory_iterator(dir / "shards")) {
        auto ext = e.path().extension();
        EXPECT_TRUE(ext == ".json" || ext == ".err") << e.path();
        ++files;
    }
    EXPECT_EQ(files, 10u);
    // A shard that fails fails the script.
    out = tool_test::capture(
        fmt::format("{} '{}' 1/:,1/hostA 2 failed --jobs 2 missing.txt 2>&1", env, script), &status);
    EXPECT_NE(status, 0) << out;
    // So does a host whose job ran nothing and ended with 0 (no SHELL there).
    {
        std::string bare = ssh_stand_in;
        bare.replace(bare.find("export SHELL=/bin/sh"), 20, "unset SHELL");
        std::ofstream ssh(dir / "ssh");
        ssh << bare;
    }
    out = tool_test::capture(fmt::format("{} '{}' 1/hostA 1 empty {} 2>&1", env, script, options), &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("shard 1/1 wrote no report"), std::string::npos) << out;
    fs::remove_all(dir);
}

// The README's text between `from` and the quote that ends it.
std::string quoted_after(std::string const& text, std::string const& from)
{
    auto start = text.find(from);
    if (start == std::string::npos)
        return {};
    start += from.size();
    return text.substr(start, text.find('\'', start) - start);
}

// The Slurm recipe's two commands, each run by the shell as its tasks would
// be (SLURM_ARRAY_TASK_ID 1..12) in a folder where ./build is the build.
TEST(ShardsRecipe, the_slurm_array_recipe_merges_to_a_single_runs_table)
{
    std::string readme = read_text(fs::path(QUELTA_SOURCE_DIR) / "README.md");
    std::string task = quoted_after(readme, "--array=1-12 --exclusive --wrap '");
    std::string merge = quoted_after(readme, "--dependency=afterok:$job --wrap '");
    std::string const whole = "--rows all --classes all";
    ASSERT_NE(task.find(whole), std::string::npos) << task;
    ASSERT_NE(merge.find("--merge"), std::string::npos) << merge;
    task.replace(task.find(whole), whole.size(), options);
    fs::path dir = fs::temp_directory_path() / ("slurm-recipe-" + std::to_string(::getpid()));
    fs::create_directories(dir / "shards");
    fs::create_directories(dir / "docs");
    fs::create_directories(dir / "tmp");
    fs::create_directory_symlink(fs::path(QUELTA_NP_BIN).parent_path(), dir / "build");
    std::ofstream(dir / "task.sh") << task;
    std::ofstream(dir / "merge.sh") << merge;
    std::string env = fmt::format("cd '{0}' && TMPDIR='{0}/tmp'", dir.string());
    int status = -1;
    std::string out = tool_test::capture(
        env + " && for k in $(seq 12); do SLURM_ARRAY_TASK_ID=$k sh task.sh 2>&1 || exit 1; done", &status);
    ASSERT_EQ(status, 0) << out;
    std::string merged = tool_test::capture(env + " && sh merge.sh 2>&1", &status);
    ASSERT_EQ(status, 0) << merged;
    std::string single = tool_test::capture(
        fmt::format("{} && ./build/quelta_campaign {} --report single 2>/dev/null", env, options), &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(merged, single);
    EXPECT_TRUE(fs::exists(dir / "docs" / "coverage.md"));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    auto results = [&](char const* name) {
        return nlohmann::json::parse(read_text(dir / name / "report.json")).at("results");
    };
    EXPECT_EQ(results("coverage-report"), results("single"));
    fs::remove_all(dir);
}

} // namespace
