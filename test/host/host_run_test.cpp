// The host run in-process with small stand-in programs.
#include "host/host.h"
#include "pc/machine.h"
#include "pc/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace host {
namespace {

// Plain globals, because the programs are handed to the host as function pointers and cannot carry
// captured state. SetUp clears the arguments and the key count before each test.
std::vector<std::string> g_args;
int g_keys_read = 0;
pc::Nanos g_seen_at = 0;

// Returns 3 when argv ends with the null pointer C programs rely on and 99 when it does not, so
// the exit status alone tells a test whether that held.
int record_args(int argc, char** argv)
{
    g_args.assign(argv, argv + argc);
    return argv[argc] == nullptr ? 3 : 99;
}

int exit_through_dos(int, char**) { dos::exit(9); }

int read_keys_forever(int, char**)
{
    // The loop has no way out of its own: the run ends from inside getch. Counting after the call
    // means only delivered keys are counted.
    for (;;) {
        dos::getch();
        ++g_keys_read;
    }
}

int poll_then_read(int, char**)
{
    // The clock is read between kbhit turning true and getch, so g_seen_at is the moment a polling
    // program could see the key, not the moment it fetched it.
    while (!dos::kbhit()) { }
    g_seen_at = pc::active_machine().clock().now();
    return dos::getch();
}

int spin_on_a_status_port(int, char**)
{
    // Ends only when the port reads have used up the virtual time budget.
    for (;;)
        dos::inp(0x3DA);
}

// A failure inside the virtual machine surfaces as an exception in the program.
int fail_inside_the_machine(int, char**)
{
    dos::inp(0x3DA);
    throw std::runtime_error("bus decoder lost its tables");
}

// Tells the host of its rows through the run events; the log it writes
// names other rows, which the host must not take for them.
// What the rows of tell_rows return: TEST_FAILED and USER_ESC unless a test says otherwise.
int16_t g_row_results[2] = { 1, 2 };

// Each row is a RowStart, one key read and a RowEnd, so a script needs two keys to reach PassEnd.
// The return value is 0 whatever the rows gave; a failing exit status has to come from their
// results.
int tell_rows(int, char**)
{
    dos::FILE* f = dos::fopen("QUELTA.OUT", "w");
    int16_t index = 0;
    for (char const* name : { "Regtest", "Text 80x25" }) {
        dos::fprintf(f, "Current diag: Screen0\n");
        dos::run_event({ dos::RunEvent::Kind::RowStart, 0, index, name });
        dos::getch();
        dos::run_event({ dos::RunEvent::Kind::RowEnd, 0, index, name, g_row_results[index] });
        ++index;
    }
    dos::run_event({ dos::RunEvent::Kind::PassEnd, 0, -1, nullptr, 0, 1 });
    dos::fclose(f);
    return 0;
}

// The vector belongs to the test: the recorder is moved into the run, while the test still needs
// the events after the run has returned.
struct Recorder final : Frontend {
    std::vector<std::string>* events;
    explicit Recorder(std::vector<std::string>* e)
        : events(e)
    {
    }
    void start(pc::Machine&, ox3200::Card&) override { events->push_back("start"); }
    void key_wait() override { events->push_back("wait"); }
    void run_event(dos::RunEvent const& e) override
    {
        // Indexed by the numeric value of the kind, so the words must stay in the order of the
        // RunEvent::Kind enumerators.
        static char const* const kinds[] = { "row", "setup", "end", "skipped", "pass" };
        std::string text = kinds[int(e.kind)];
        if (e.name)
            text += std::string(" ") + e.name;
        // Appended as result/passes: a Regtest row with result 1 becomes "end Regtest 1/0", and
        // the end of the pass "pass 0/1".
        if (e.kind == dos::RunEvent::Kind::RowEnd || e.kind == dos::RunEvent::Kind::PassEnd)
            text += " " + std::to_string(e.result) + "/" + std::to_string(e.passes);
        events->push_back(text);
    }
    void finish() override { events->push_back("finish"); }
};

// Runs the host inside the test process, in a scratch directory of its own, because programs such
// as tell_rows open their log by a relative name.
class HostRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_old = std::filesystem::current_path();
        m_dir = std::filesystem::temp_directory_path()
            / ("hostrun-" + std::to_string(::getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        std::filesystem::current_path(m_dir);
        g_args.clear();
        g_keys_read = 0;
    }
    void TearDown() override
    {
        // The current directory belongs to the whole process, so it is put back before the scratch
        // directory disappears and the next test starts.
        std::filesystem::current_path(m_old);
        std::filesystem::remove_all(m_dir);
    }
    int run(std::vector<std::string> args, int (*program)(int, char**),
        std::vector<std::unique_ptr<Frontend>> extra = {})
    {
        // These inserts go to fixed places at the front, so the clock and display settings come
        // before the options of the test.
        args.insert(args.begin(), "quelta");
        args.insert(args.begin() + 1, "--board=clock=1996-07-09T13:58:10");
        args.insert(args.begin() + 2, "--display=none");
        // argv points into the strings of args, so args must not grow or shrink from here on.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::testing::internal::CaptureStderr();
        int status = run_with_frontends(int(args.size()), argv.data(), program, "QUELTA", std::move(extra));
        m_stderr = ::testing::internal::GetCapturedStderr();
        return status;
    }
    std::string m_stderr;
    std::filesystem::path m_old, m_dir;
};

TEST_F(HostRun, the_program_gets_its_own_arguments_and_its_status_is_the_exit_status)
{
    EXPECT_EQ(run({ ";d", "--keys", "C", "/D", "--speed", "max" }, record_args), 3);
    // The host options are gone together with their values C and max. The program name is the one
    // passed to run_with_frontends, not the "quelta" of the command line.
    EXPECT_EQ(g_args, (std::vector<std::string> { "QUELTA", ";d", "/D" }));
}

TEST_F(HostRun, dos_exit_status_is_the_exit_status) { EXPECT_EQ(run({}, exit_through_dos), 9); }

TEST_F(HostRun, a_dry_key_script_ends_the_run_with_65_and_a_message)
{
    EXPECT_EQ(run({ "--keys", "a b c" }, read_keys_forever), exit_keys_ran_dry);
    EXPECT_EQ(g_keys_read, 3);
    EXPECT_NE(m_stderr.find("key script ran dry"), std::string::npos) << m_stderr;
}

TEST_F(HostRun, a_bad_key_token_is_a_bad_option_named_in_the_message)
{
    EXPECT_EQ(run({ "--keys", "F10 Alt X" }, record_args), exit_bad_option);
    EXPECT_TRUE(g_args.empty()); // the program never ran
    EXPECT_NE(m_stderr.find("\"Alt\""), std::string::npos) << m_stderr;
}

TEST_F(HostRun, unknown_host_options_are_bad_options)
{
    EXPECT_EQ(run({ "--colour" }, record_args), exit_bad_option);
    EXPECT_TRUE(g_args.empty());
}

TEST_F(HostRun, a_fault_the_board_does_not_know_is_a_bad_option)
{
    EXPECT_EQ(run({ "--fault", "flux:capacitor" }, record_args), exit_bad_option);
    EXPECT_TRUE(g_args.empty());
    EXPECT_NE(m_stderr.find("flux:capacitor"), std::string::npos) << m_stderr;
}

TEST_F(HostRun, a_timed_key_reaches_a_polling_program_after_its_wait)
{
    EXPECT_EQ(run({ "--keys", "wait=3s Esc" }, poll_then_read), 0x1B);
    EXPECT_GE(g_seen_at, 3'000'000'000ull);
    // The upper bound allows one virtual millisecond between the key falling due and the poll
    // noticing it.
    EXPECT_LT(g_seen_at, 3'001'000'000ull);
}

TEST_F(HostRun, a_run_past_its_time_budget_ends_with_66)
{
    EXPECT_EQ(run({ "--board", "max_time=1s" }, spin_on_a_status_port), exit_time_budget);
    EXPECT_NE(m_stderr.find("virtual time budget"), std::string::npos) << m_stderr;
}

TEST_F(HostRun, unwritable_outputs_end_with_67_before_the_program_runs)
{
    std::filesystem::create_directories("ro");
    std::filesystem::permissions("ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Root may write in spite of the permission bits, so the read-only directory proves nothing
    // there and its check is left out.
    bool root = ::geteuid() == 0;
    EXPECT_EQ(run({ "--text-dump", "no/such/dir/screens.txt" }, record_args), exit_unwritable_output);
    EXPECT_EQ(
        run({ "--trace", "ports", "--trace-file", "no/such/dir/trace.txt" }, record_args), exit_unwritable_output);
    if (!root) {
        EXPECT_EQ(run({ "--snapshots", "ro/snaps" }, record_args), exit_unwritable_output);
    }
    // Even root cannot create a directory under /proc, so this check holds for every user.
    EXPECT_EQ(run({ "--snapshots", "/proc/no-such-dir" }, record_args), exit_unwritable_output);
    EXPECT_TRUE(g_args.empty());
    std::filesystem::permissions("ro", std::filesystem::perms::owner_all);
}

TEST_F(HostRun, an_internal_failure_ends_with_70_and_says_what_failed)
{
    EXPECT_EQ(run({}, fail_inside_the_machine), 70);
    EXPECT_NE(m_stderr.find("internal error: bus decoder lost its tables"), std::string::npos) << m_stderr;
}

TEST_F(HostRun, help_runs_nothing)
{
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run({ "--help" }, record_args), 0);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(g_args.empty());
    for (char const* text :
        { "--keys", "--board", "64", "65", "66", "67", "--report", "--quiet", "Esc 0 for F10", "F12" })
        EXPECT_NE(out.find(text), std::string::npos) << text;
    // -h is --help; the help and --version name the build as it was started.
    for (char const* option : { "-h", "--help" }) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(run({ "--keys", "X", option }, record_args), 0);
        EXPECT_TRUE(::testing::internal::GetCapturedStdout().starts_with("usage: quelta [HOST OPTIONS]")) << option;
        EXPECT_TRUE(g_args.empty()) << option;
    }
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run({ "--version" }, record_args), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "quelta: \n");
    EXPECT_TRUE(g_args.empty());
}

TEST_F(HostRun, front_ends_hear_of_rows_key_waits_and_the_end)
{
    std::vector<std::string> events;
    std::vector<std::unique_ptr<Frontend>> extra;
    extra.push_back(std::make_unique<Recorder>(&events));
    // Results 1 and 2 both count as failed rows, which is why the status is exit_rows_failed
    // although the program itself returned 0.
    EXPECT_EQ(run({ "--keys", "a b" }, tell_rows, std::move(extra)), exit_rows_failed);
    EXPECT_EQ(events,
        (std::vector<std::string> { "start", "row Regtest", "wait", "end Regtest 1/0", "row Text 80x25", "wait",
            "end Text 80x25 2/0", "pass 0/1", "finish" }));
}

TEST_F(HostRun, headless_runs_tell_each_row_on_standard_error_unless_quiet)
{
    EXPECT_EQ(run({ "--keys", "a b" }, tell_rows), exit_rows_failed);
    // The times are matched by shape only, since the wall time changes from run to run.
    std::regex line(R"(colour +0  Regtest +failed +TEST_FAILED +virtual +[0-9.]+ s  wall +[0-9.]+ s\n)");
    EXPECT_TRUE(std::regex_search(m_stderr, line)) << m_stderr;
    EXPECT_NE(m_stderr.find("colour  1  Text 80x25"), std::string::npos) << m_stderr;
    EXPECT_NE(m_stderr.find("USER_ESC"), std::string::npos) << m_stderr;
    EXPECT_EQ(run({ "--keys", "a b", "--quiet" }, tell_rows), exit_rows_failed);
    EXPECT_EQ(m_stderr.find("Regtest"), std::string::npos) << m_stderr;
}

TEST_F(HostRun, a_pass_with_failed_rows_ends_with_1_and_its_last_line_counts_them)
{
    EXPECT_EQ(run({ "--keys", "a b" }, tell_rows), exit_rows_failed);
    EXPECT_NE(
        m_stderr.find("colour pass ended: 2 of 2 rows failed, 1 colour pass(es) completed\n"), std::string::npos)
        << m_stderr;
    EXPECT_TRUE(
        m_stderr.ends_with("quelta: 2 of 2 rows failed: colour 0 Regtest, colour 1 Text 80x25 (exit status 1)\n"))
        << m_stderr;
    // tell_rows reads these globals at each RowEnd, so zeros turn the next two runs into clean
    // ones.
    g_row_results[0] = 0;
    g_row_results[1] = 0;
    EXPECT_EQ(run({ "--keys", "a b" }, tell_rows), exit_ok);
    EXPECT_TRUE(m_stderr.ends_with("quelta: 2 rows run, none failed (exit status 0)\n")) << m_stderr;
    EXPECT_EQ(run({ "--keys", "a b", "--quiet" }, tell_rows), exit_ok);
    EXPECT_EQ(m_stderr, "");
    // Other tests in this process rely on the failing defaults. The checks above are non-fatal, so
    // this point is reached even when one of them fails.
    g_row_results[0] = 1;
    g_row_results[1] = 2;
}

TEST_F(HostRun, front_ends_finish_also_when_the_machine_stops)
{
    std::vector<std::string> events;
    std::vector<std::unique_ptr<Frontend>> extra;
    extra.push_back(std::make_unique<Recorder>(&events));
    // Without a key script the first getch stops the machine before any row event, yet finish
    // still comes last.
    EXPECT_EQ(run({}, read_keys_forever, std::move(extra)), exit_keys_ran_dry);
    EXPECT_EQ(events, (std::vector<std::string> { "start", "wait", "finish" }));
}

} // namespace
} // namespace host
