// Whole-program runs: the built quelta / quelta_np executables run as
// subprocesses in a fresh temporary directory, with host options, and the
// test reads back QUELTA.OUT, the text dump and the exit status.
#pragma once

#include "host/exit_status.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace program_test {

inline constexpr char const* fixed_clock = "clock=1996-07-09T13:58:10";

// The exit status a pass ends with by its progress lines: 1 when a row failed.
inline int exit_for_progress(std::string const& output)
{
    return output.find(" failed  ") != std::string::npos ? host::exit_rows_failed : host::exit_ok;
}

struct RunResult {
    int status = -1; // the process exit status
    std::string log; // QUELTA.OUT as bytes on disk ("" when absent)
    bool log_exists = false;
    std::vector<std::string> screens;  // text dump, one entry per dumped screen (its heading line apart)
    std::vector<std::string> headings; // the heading of each ("colour row 1 Screen0, pass 1", "menu or prompt" ...)
    std::string output;                // the host's own stdout and stderr

    // Row `row` of screen `n` of the dump (negative n counts from the end).
    std::string row(int n, size_t row) const
    {
        std::string const& s = screens.at(n < 0 ? screens.size() + n : size_t(n));
        std::istringstream in(s);
        std::string line;
        for (size_t r = 0; std::getline(in, line); ++r)
            if (r == row)
                return line;
        return {};
    }
};

inline std::string read_file(std::filesystem::path const& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string shell_quote(std::string const& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = std::filesystem::temp_directory_path()
            / ("quelta_prog_" + std::string(info->test_suite_name()) + "_" + info->name() + "_"
                + std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override
    {
        if (!HasFailure())
            std::filesystem::remove_all(m_dir);
    }

    // Runs `binary` with the key script, board settings (the fixed clock is
    // always added first) and program arguments.
    RunResult run(char const* binary, std::string const& keys, std::string const& board = "",
        std::vector<std::string> const& program_args = {})
    {
        std::string board_opt = fixed_clock;
        if (!board.empty())
            board_opt += "," + board;
        std::string cmd = "cd " + shell_quote(m_dir.string()) + " && " + shell_quote(binary)
            + " --display none --keys " + shell_quote(keys) + " --board " + shell_quote(board_opt)
            + " --text-dump dump.txt";
        for (auto const& a : program_args)
            cmd += " " + shell_quote(a);
        cmd += " > host_output.txt 2>&1";
        // Each run starts from an empty directory: the dump is appended to.
        for (char const* f : { "dump.txt", "QUELTA.OUT", "host_output.txt" })
            std::filesystem::remove(m_dir / f);
        int raw = std::system(cmd.c_str());
        RunResult r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.log_exists = std::filesystem::exists(m_dir / "QUELTA.OUT");
        r.log = read_file(m_dir / "QUELTA.OUT");
        r.output = read_file(m_dir / "host_output.txt");
        std::string dump = read_file(m_dir / "dump.txt");
        size_t start = 0;
        for (size_t ff; (ff = dump.find("\f\n", start)) != std::string::npos; start = ff + 2) {
            std::string screen = dump.substr(start, ff - start);
            size_t eol = screen.find('\n');
            std::string head = screen.substr(0, eol);
            EXPECT_TRUE(head.starts_with("== ") && head.ends_with(" ==")) << "a dumped screen without its heading";
            r.headings.push_back(head.size() >= 6 ? head.substr(3, head.size() - 6) : head);
            r.screens.push_back(eol == std::string::npos ? std::string() : screen.substr(eol + 1));
        }
        return r;
    }

    std::filesystem::path m_dir;
};

// The log header of a run with the default board on the fixed clock, CR LF
// line ends, up to and including the two empty lines after the placeholders.
inline std::string blank78() { return std::string(78, ' '); }

inline std::string expected_header(char const* compile_time, std::string const& bios_version = "1.03",
    std::string const& bios_date = "07/09/96", std::string const& chip = "Orvik OX3200", char const* rev = "3")
{
    std::string h;
    h += "QUELTA Version 3.0  7-9-96\r\n";
    h += std::string("Compilation Time: ") + compile_time + "\r\n";
    h += "BIOS " + bios_version + " (" + bios_date + ")\r\n";
    h += "Chip Type: " + chip + "\r\n";
    h += std::string("Chip Revision ID: ") + rev + "\r\n\r\n";
    h += "Test file name: QUELTA.OUT\r\n";
    h += "Test date: 7-9-1996\r\n";
    h += "Start time: 13:58:10\r\n";
    return h;
}

inline char const* const prompting_time = "Jul  9 1996 13:58:10";
inline char const* const non_prompting_time = "Jul  9 1996 13:57:07";

} // namespace program_test
