// Every command the README shows runs as written, from a directory laid out
// as the top of the tree, and exits as its comment says (0 unless it says
// "# exits N"). A block after "<!-- needs " (ssh hosts, Slurm) is left out.
#include "host/files.h"
#include "support/sanitizers.h"
#include "support/tool_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Command {
    std::string text;
    int status = 0;
};

// The indented lines of the README's code blocks that run a program of the
// build (or write a file one of them reads), continuation lines joined.
std::vector<Command> readme_commands(std::string const& readme)
{
    std::vector<Command> out;
    std::istringstream in(readme);
    std::string line, pending;
    bool skip_block = false, in_block = false;
    static std::regex const exits(R"(#\s*exits (\d+))");
    while (std::getline(in, line)) {
        if (line.starts_with("<!-- needs "))
            skip_block = true;
        bool code = line.starts_with("    ");
        if (!code) {
            if (in_block)
                skip_block = false;
            in_block = false;
            continue;
        }
        in_block = true;
        if (skip_block)
            continue;
        std::string text = pending + line.substr(4);
        pending.clear();
        if (text.ends_with("\\")) {
            pending = text.substr(0, text.size() - 1) + " ";
            continue;
        }
        if (!text.starts_with("./build/") && !text.starts_with("printf "))
            continue;
        Command c { text, 0 };
        std::smatch m;
        if (std::regex_search(text, m, exits))
            c.status = std::stoi(m[1]);
        out.push_back(c);
    }
    return out;
}

TEST(ReadmeCommands, every_command_runs_as_written_and_exits_as_the_readme_says)
{
#ifdef QUELTA_UNDER_ASAN
    // What the commands run is run under the sanitizers by the whole-program
    // tests; here they would take minutes to say what the plain build says.
    GTEST_SKIP() << "the README's commands are checked by the plain build";
#endif
    auto readme = host::read_file(std::string(QUELTA_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(readme);
    auto commands = readme_commands(*readme);
    ASSERT_GE(commands.size(), 8u);
    // A directory like the top of the tree: build/ holds the programs.
    fs::path dir = fs::temp_directory_path() / ("quelta-readme-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::create_symlink(fs::path(QUELTA_NP_BIN).parent_path(), dir / "build");
    for (auto const& c : commands) {
        int status = -1;
        std::string output = tool_test::capture("cd '" + dir.string() + "' && timeout 300 sh -c '"
                + std::regex_replace(c.text, std::regex("'"), "'\\''") + "' </dev/null 2>&1",
            &status);
        EXPECT_EQ(status, c.status) << c.text << "\n"
                                    << output.substr(output.size() > 2000 ? output.size() - 2000 : 0);
    }
    // What the commands promise is there.
    EXPECT_TRUE(fs::exists(dir / "report" / "index.html"));
    EXPECT_TRUE(fs::exists(dir / "QUELTA.OUT"));
    fs::remove_all(dir);
}

} // namespace
