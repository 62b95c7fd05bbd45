// Runs forked from the program's server give what runs started from the disk
// give, and a server that goes leaves the campaign on the slow path, never
// with a run lost or claimed.
#include "campaign/child.h"
#include "campaign/served_runs.h"
#include "host/exit_status.h"
#include "host/run_server.h"
#include "support/tool_runner.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace host::campaign;
namespace run_server = host::run_server;

// On the wire a request is a 4-byte length followed by the fields, each closed by a NUL. The
// length doesn't count its own four bytes, and decode takes only what follows them.
TEST(RunServerRequest, decodes_what_it_encodes_and_refuses_a_broken_message)
{
    // The empty err, the empty argument and the ones with spaces must all survive, so a field
    // can't be dropped for being empty or split at a space.
    run_server::Request r { "/tmp/a b", "out.txt", "", { "/bin/prog", "--keys", "F10 C", "", "--" } };
    std::string wire = run_server::encode(r);
    uint32_t n;
    std::memcpy(&n, wire.data(), 4);
    ASSERT_EQ(n, wire.size() - 4);
    auto back = run_server::decode(std::string_view(wire).substr(4));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->dir, r.dir);
    EXPECT_EQ(back->out, r.out);
    EXPECT_EQ(back->err, r.err);
    EXPECT_EQ(back->args, r.args);
    // The explicit sizes keep the embedded NULs, where a plain literal would end at the first. The
    // three cases are a request with no arguments, one whose last field isn't closed, and an empty
    // one.
    for (std::string_view broken :
        { std::string_view("a\0b\0c\0", 6), std::string_view("a\0b\0c\0d", 7), std::string_view("") })
        EXPECT_FALSE(run_server::decode(broken)) << broken.size();
}

// Each run on a thread of its own: a worker's server is its own.
RunOutcome run_on_a_thread(Options const& options, std::vector<std::string> const& faults)
{
    RunOutcome out;
    // The join comes before the return, so the thread's reference to out stays valid and the
    // outcome is complete when it is read.
    std::thread([&] { out = run_once(options, faults); }).join();
    return out;
}

// A run report as a run writes it, less the host's own wall time.
nlohmann::ordered_json without_wall_time(std::string const& text)
{
    // Parsing empty text would throw, so a run without a report becomes null and two such runs
    // compare equal.
    if (text.empty())
        return nullptr;
    auto j = nlohmann::ordered_json::parse(text);
    // A std::function lets the lambda call itself, which reaches wall_seconds at any depth.
    // Erasing a key that isn't there does nothing.
    std::function<void(nlohmann::ordered_json&)> strip = [&](nlohmann::ordered_json& v) {
        if (v.is_object()) {
            v.erase("wall_seconds");
            for (auto& [key, item] : v.items())
                strip(item);
        } else if (v.is_array()) {
            for (auto& item : v)
                strip(item);
        }
    };
    strip(j);
    return j;
}

struct ServedCase {
    Rows rows;
    std::vector<std::string> faults;
};

TEST(ServedRuns, a_served_run_writes_what_a_run_started_from_the_disk_writes)
{
    // The cases are a healthy board, a register fault and a graphics controller fault over all
    // rows.
    for (auto const& c : { ServedCase { Rows::Regtest, {} }, ServedCase { Rows::Regtest, { "reg:CRTC_13.bit2=1" } },
             ServedCase { Rows::All, { "gc:odd_even" } } }) {
        Options o;
        o.program = QUELTA_NP_BIN;
        o.rows = c.rows;
        RunOutcome served = run_on_a_thread(o, c.faults);
        // This is the only setting that changes between the two runs, so any difference comes from
        // how the run was started.
        o.served = false;
        RunOutcome started = run_on_a_thread(o, c.faults);
        EXPECT_EQ(served.exit_status, started.exit_status);
        EXPECT_EQ(served.log, started.log);
        EXPECT_EQ(served.errors, started.errors);
        EXPECT_EQ(served.screens, started.screens);
        // Ordered JSON compares keys in sequence, so a changed key order fails too.
        EXPECT_TRUE(without_wall_time(served.report) == without_wall_time(started.report));
        EXPECT_FALSE(served.timed_out);
        // Two runs that failed alike would pass the comparisons above; this shows the run reached
        // its end.
        EXPECT_NE(served.log.find("QUELTA finished"), std::string::npos);
    }
}

TEST(ServedRuns, a_served_run_past_its_time_is_killed_and_counts_as_hung)
{
    Options o;
    o.program = QUELTA_NP_BIN;
    o.rows = Rows::All;
    o.timeout_seconds = 0.05;
    RunOutcome run = run_on_a_thread(o, {});
    EXPECT_TRUE(run.timed_out);
    // A death by signal is reported as 128 plus the signal number, 137 for SIGKILL.
    EXPECT_EQ(run.exit_status, 128 + SIGKILL);
}

bool running(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself contain one, so the last is sought;
    // the state letter is two characters on. A process that is gone gives empty text and counts as
    // not running, as does a zombie.
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

TEST(ServedRuns, a_server_killed_during_a_run_loses_that_run_and_serves_no_more)
{
    auto server = ServedRuns::start(QUELTA_NP_BIN, 10'000);
    ASSERT_TRUE(server);
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char dir[] = "/tmp/served-runs-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string d = dir;
    pid_t pid = server->begin({ d, d + "/out", d + "/err",
        { QUELTA_NP_BIN, "--display", "none", "--quiet", "--keys", "Space F10 C Space Space Space X" } });
    ASSERT_GT(pid, 0);
    // The server dies right after the run begins, so no end status can come from it and wait_end
    // has to report Lost.
    kill(server->server_pid(), SIGKILL);
    int status = 0;
    ServedRuns::Wait w = ServedRuns::Wait::Running;
    for (int i = 0; i < 100 && w == ServedRuns::Wait::Running; ++i)
        w = server->wait_end(100, status);
    EXPECT_EQ(w, ServedRuns::Wait::Lost);
    // Once the server is lost, even a trivial request is refused with -1.
    EXPECT_EQ(server->begin({ d, d + "/out", d + "/err", { QUELTA_NP_BIN, "--version" } }), -1);
    // The run went with its server (a zombie until whoever adopted it reaps it).
    for (int i = 0; i < 100 && running(pid); ++i)
        usleep(10'000);
    // The loop above allows about a second, 100 sleeps of 10 ms, for the run to die.
    EXPECT_FALSE(running(pid));
    std::filesystem::remove_all(d);
}

TEST(ServedRuns, a_server_started_from_a_terminal_refuses_with_one_line)
{
    REQUIRE_TOOL("script");
    int status = -1;
    // script runs the command on a pseudo-terminal even when the tests have none, and its -e
    // option passes on the command's exit status.
    std::string out = tool_test::capture(
        std::string("script -qec '") + QUELTA_NP_BIN + " --serve-runs' /dev/null < /dev/null 2>&1", &status);
    EXPECT_EQ(status, host::exit_bad_option) << out;
    EXPECT_NE(out.find("--serve-runs: the campaign's server reads its runs on a pipe"), std::string::npos) << out;
    // The refusal must come before the server announces itself.
    EXPECT_EQ(out.find("ready"), std::string::npos) << out;
}

TEST(ServedRuns, a_program_that_cannot_serve_is_not_taken_for_a_server)
{
    // A program that exits at once, one that doesn't exist and one that stays silent all give no
    // server. The silent one uses up its whole time limit, hence the short one.
    EXPECT_FALSE(ServedRuns::start("/bin/false", 10'000));
    EXPECT_FALSE(ServedRuns::start("/nonexistent/quelta_np", 10'000));
    EXPECT_FALSE(ServedRuns::start("/bin/cat", 200)); // says nothing
}

} // namespace
