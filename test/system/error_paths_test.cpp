// The host's error paths as a user meets them: the real program in a
// directory of its own, bad input or an output it cannot write, and for each
// a message on standard error and a defined exit status, never a crash or a
// silent loss of the run's log.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Who runs the program: root ignores file permissions, so the cases about a
// read-only directory or log run as this user when the suite runs as root.
constexpr uid_t unprivileged_id = 65534;

enum class Setup {
    None,
    ReadOnlyDirectory,   // the current directory may not be written
    ReadOnlyLog,         // QUELTA.OUT exists and may not be written; the directory may
    LogIsDirectory,      // QUELTA.OUT is a directory
    LogOnFullDisk,       // QUELTA.OUT is on a disk that is full (a link to /dev/full)
    KeyFileDirectory,    // keys.txt is a directory
    KeyFileControlBytes, // keys.txt holds a token of control bytes
    KeyFileLongToken,    // keys.txt holds a token of 300 bytes
    KeyFileBomComments,  // keys.txt has a byte-order mark, comments, CR LF and a zero wait
    HeldDirectory,       // another run holds the directory
    HeldReportDirectory, // another run holds rep/, this directory is free
};

struct ErrorCase {
    char const* name;
    Setup setup;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> messages; // each on standard error
    bool stdout_full = false;          // standard output is /dev/full
    char const* display = nullptr;     // "": DISPLAY and WAYLAND_DISPLAY unset; else DISPLAY set to it
    bool unprivileged = false;
    int signal = 0; // sent 1.5 s into the run (paced to the wall clock: in the second row)
};

struct Outcome {
    int status = -1; // exit status, or -signal
    std::string err;
};

std::string read_all(fs::path const& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ErrorPaths : public ::testing::TestWithParam<ErrorCase> {
protected:
    static void SetUpTestSuite()
    {
        s_root = fs::temp_directory_path() / ("error-paths-" + std::to_string(::getpid()));
        fs::create_directories(s_root);
        fs::permissions(s_root,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                | fs::perms::others_exec);
        // A copy any user may run, wherever the build tree is.
        fs::copy_file(QUELTA_NP_BIN, s_root / "quelta_np");
        fs::permissions(s_root / "quelta_np",
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                | fs::perms::others_exec);
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        for (auto const& e : fs::recursive_directory_iterator(s_root, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(s_root, ec);
    }

    void SetUp() override
    {
        m_dir = s_root / GetParam().name;
        fs::create_directories(m_dir);
        m_unprivileged = GetParam().unprivileged && ::geteuid() == 0;
        switch (GetParam().setup) {
        case Setup::None: break;
        case Setup::ReadOnlyDirectory:
            fs::permissions(m_dir,
                fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
            break;
        case Setup::ReadOnlyLog:
            std::ofstream(m_dir / "QUELTA.OUT") << "an earlier run's log\r\n";
            fs::permissions(m_dir / "QUELTA.OUT", fs::perms::owner_read | fs::perms::others_read);
            fs::permissions(m_dir, fs::perms::all);
            break;
        case Setup::LogIsDirectory: fs::create_directory(m_dir / "QUELTA.OUT"); break;
        case Setup::LogOnFullDisk: fs::create_symlink("/dev/full", m_dir / "QUELTA.OUT"); break;
        case Setup::KeyFileDirectory: fs::create_directory(m_dir / "keys.txt"); break;
        case Setup::KeyFileControlBytes:
            std::ofstream(m_dir / "keys.txt", std::ios::binary) << "F10 \x1b[31mred\x07 X\n";
            break;
        case Setup::KeyFileLongToken:
            std::ofstream(m_dir / "keys.txt", std::ios::binary) << "F10 " << std::string(300, 'A') << "\x01 X\n";
            break;
        case Setup::KeyFileBomComments:
            std::ofstream(m_dir / "keys.txt", std::ios::binary)
                << "\xEF\xBB\xBF# the pass, automatic\r\nwait=0s F10 C X # and out\n";
            break;
        case Setup::HeldDirectory: hold(m_dir); break;
        case Setup::HeldReportDirectory:
            fs::create_directory(m_dir / "rep");
            hold(m_dir / "rep");
            break;
        }
    }
    void TearDown() override
    {
        if (m_held >= 0)
            ::close(m_held);
    }

    // Locks the directory as a run does; this process stands for the other run.
    void hold(fs::path const& dir)
    {
        m_held = ::open((dir / ".quelta-run.lock").c_str(), O_RDWR | O_CREAT, 0644);
        struct flock lock { };
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(m_held, F_SETLK, &lock), 0);
    }

    // Runs the program in the case's directory; a hang is killed after two minutes.
    Outcome run()
    {
        ErrorCase const& c = GetParam();
        fs::path err_file = s_root / (std::string(c.name) + ".stderr");
        std::vector<std::string> args { "quelta_np" };
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string program = (s_root / "quelta_np").string();
        std::string dir = m_dir.string();
        std::string err_path = err_file.string();
        bool unprivileged = m_unprivileged;
        pid_t pid = ::fork();
        if (pid == 0) {
            int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            int out = ::open(c.stdout_full ? "/dev/full" : "/dev/null", O_WRONLY);
            int in = ::open("/dev/null", O_RDONLY);
            if (err < 0 || out < 0 || in < 0 || ::dup2(err, 2) < 0 || ::dup2(out, 1) < 0 || ::dup2(in, 0) < 0)
                ::_exit(120);
            if (c.display) {
                ::unsetenv("WAYLAND_DISPLAY");
                if (*c.display)
                    ::setenv("DISPLAY", c.display, 1);
                else
                    ::unsetenv("DISPLAY");
            }
            if (unprivileged
                && (::setgroups(0, nullptr) != 0 || ::setgid(unprivileged_id) != 0
                    || ::setuid(unprivileged_id) != 0))
                ::_exit(121);
            if (::chdir(dir.c_str()) != 0)
                ::_exit(122);
            ::alarm(120);
            ::execv(program.c_str(), argv.data());
            ::_exit(123);
        }
        if (pid > 0 && c.signal) {
            ::usleep(1'500'000);
            ::kill(pid, c.signal);
        }
        Outcome o;
        int raw = 0;
        if (pid > 0 && ::waitpid(pid, &raw, 0) == pid)
            o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
        o.err = read_all(err_file);
        return o;
    }

    // What the run wrote is whole: the report parses and says how the run
    // ended, and QUELTA.OUT holds what the program wrote, with its closing
    // line only where the program ended itself.
    void check_outputs(Outcome const& o)
    {
        ErrorCase const& c = GetParam();
        bool host_stop = o.status == 65 || o.status == 66 || o.status > 128;
        if (fs::exists(m_dir / "rep" / "index.html")) {
            auto report = nlohmann::json::parse(read_all(m_dir / "rep" / "report.json"));
            EXPECT_EQ(report.at("ending").at("interrupted").get<bool>(), host_stop);
            std::string junit = read_all(m_dir / "rep" / "junit.xml");
            EXPECT_EQ(junit.find("<error message=\"interrupted: ") != std::string::npos, host_stop) << junit;
        }
        bool pass = std::find(c.args.begin(), c.args.end(), "F10 C X") != c.args.end()
            || c.setup == Setup::KeyFileBomComments;
        if (!pass || c.status == 67 || c.status == 75)
            return;
        std::string log = read_all(m_dir / "QUELTA.OUT");
        if (c.signal) {
            EXPECT_NE(log.find("All Register Tests PASS!"), std::string::npos) << "row 0's lines lost:\n" << log;
        }
        EXPECT_EQ(log.find("QUELTA finished") != std::string::npos, !host_stop) << log;
    }

    static inline fs::path s_root;
    fs::path m_dir;
    bool m_unprivileged = false;
    int m_held = -1;
};

TEST_P(ErrorPaths, each_ends_with_its_status_and_a_message)
{
    ErrorCase const& c = GetParam();
    Outcome o = run();
    ASSERT_TRUE(o.status < 120 || o.status > 128) << "the test could not start the program (" << o.status << ")";
    EXPECT_EQ(o.status, c.status) << o.err;
    for (auto const& m : c.messages)
        EXPECT_NE(o.err.find(m), std::string::npos) << "wanted \"" << m << "\" in:\n" << o.err;
    // What reaches the terminal is text: no byte of a bad input shows raw.
    EXPECT_TRUE(std::all_of(o.err.begin(), o.err.end(), [](char ch) {
        auto b = static_cast<unsigned char>(ch);
        return b == '\n' || (b >= 0x20 && b < 0x7F);
    })) << o.err;
    for (char const* crash : { "terminate called", "internal error", "AddressSanitizer", "runtime error" })
        EXPECT_EQ(o.err.find(crash), std::string::npos) << o.err;
    // A log that cannot be written still lets the program run its pass with
    // the log closed, and nothing else of the run is lost.
    if (c.status == 67 && !c.stdout_full) {
        EXPECT_NE(o.err.find("colour pass ended"), std::string::npos) << o.err;
        EXPECT_GT(std::count(o.err.begin(), o.err.end(), '\n'), 40) << "a progress line for every row: " << o.err;
    }
    check_outputs(o);
    if (c.setup == Setup::HeldDirectory || c.setup == Setup::HeldReportDirectory) {
        EXPECT_NE(o.err.find("(process " + std::to_string(::getpid()) + ")"), std::string::npos) << o.err;
        EXPECT_FALSE(fs::exists(m_dir / "QUELTA.OUT")) << "a refused run writes nothing";
        EXPECT_FALSE(fs::exists(m_dir / "rep" / "report.json")) << "a refused run writes nothing";
    }
    if (c.setup == Setup::ReadOnlyLog) {
        EXPECT_EQ(read_all(m_dir / "QUELTA.OUT"), "an earlier run's log\r\n");
    }
}

std::string const pass = "F10 C X";

// clang-format off
ErrorCase const error_cases[] = {
    // The virtual time budget, wherever in the run it ends: in the BIOS power-on
    // self test, during the menu and in the middle of the pass.
    { "budget_in_power_on", Setup::None, { "--board", "max_time=5ms", "--keys", "X" }, 66,
        { "virtual time budget of 5 ms exceeded" } },
    { "budget_at_1ms", Setup::None, { "--board", "max_time=1ms", "--keys", "X" }, 66,
        { "virtual time budget of 1 ms exceeded" } },
    { "budget_in_the_menu", Setup::None, { "--board", "max_time=2s", "--keys", "wait=10s X" }, 66,
        { "virtual time budget of 2 s exceeded" } },
    { "budget_in_the_pass", Setup::None, { "--board", "max_time=40s", "--keys", pass, "--report", "rep" }, 66,
        { "virtual time budget of 40 s exceeded" } },
    // A signal in the middle of a row, every output on.
    { "sigterm_in_a_row", Setup::None,
        { "--speed", "real", "--keys", pass, "--report", "rep", "--text-dump", "screens.txt", "--snapshots", "snaps" },
        143, { "stopped by SIGTERM" }, false, nullptr, false, SIGTERM },
    { "sigint_in_a_row", Setup::None, { "--speed", "real", "--keys", pass, "--report", "rep" }, 130,
        { "stopped by SIGINT" }, false, nullptr, false, SIGINT },
    // Options and board settings.
    { "flag_given_a_value", Setup::None, { "--quiet=no", "--keys", "X" }, 64, { "--quiet takes no value" } },
    { "clock_on_no_date", Setup::None, { "--board", "clock=2026-02-29T00:00:00", "--keys", "X" }, 64,
        { "2026-02-29 is not a date" } },
    { "bad_escape", Setup::None, { "--board", "bios_date=\\xZZ", "--keys", "X" }, 64, { "bad escape \"\\xZZ\"" } },
    // Key scripts.
    { "script_runs_dry", Setup::None, { "--keys", "F10" }, 65, { "key script ran dry" } },
    { "key_file_with_bom_comments_and_zero_wait", Setup::KeyFileBomComments, { "--keys-file", "keys.txt", "--report",
        "rep" }, 0, {} },
    { "key_file_of_endless_bytes", Setup::None, { "--keys-file", "/dev/zero" }, 64,
        { "--keys-file /dev/zero: longer than 1 MB" } },
    { "key_file_is_a_directory", Setup::KeyFileDirectory, { "--keys-file", "keys.txt" }, 64,
        { "--keys-file keys.txt: cannot read it: is a directory" } },
    { "key_file_missing", Setup::None, { "--keys-file", "none.txt" }, 64,
        { "--keys-file none.txt: cannot read it: no such file or directory" } },
    { "key_file_of_control_bytes", Setup::KeyFileControlBytes, { "--keys-file", "keys.txt" }, 64,
        { "bad key script token \"\\x1b[31mred\\x07\"" } },
    { "key_file_of_a_long_token", Setup::KeyFileLongToken, { "--keys-file", "keys.txt" }, 64,
        { "bad key script token \"" + std::string(32, 'A') + "...\"" } },
    // The run log, whichever way it cannot be written.
    { "read_only_directory", Setup::ReadOnlyDirectory, { "--keys", pass }, 67,
        { "QUELTA.OUT could not be written in", ": Permission denied" }, false, nullptr, true },
    { "read_only_log", Setup::ReadOnlyLog, { "--keys", pass }, 67,
        { "QUELTA.OUT could not be written in", ": Permission denied" }, false, nullptr, true },
    { "log_is_a_directory", Setup::LogIsDirectory, { "--keys", pass }, 67,
        { "QUELTA.OUT could not be written in", ": Is a directory" } },
    { "log_on_a_full_disk", Setup::LogOnFullDisk, { "--keys", pass }, 67,
        { "QUELTA.OUT could not be written in", ": No space left on device" } },
    // The trace.
    { "trace_of_no_such_class", Setup::None, { "--trace", "ports,disk", "--keys", "X" }, 64,
        { "--trace ports,disk: no trace class 'disk' (unclaimed, ports, mmio, int10 or all)" } },
    { "trace_on_a_full_disk", Setup::None, { "--trace", "unclaimed,int10", "--trace-file", "/dev/full", "--keys", pass },
        67, { "cannot write the trace /dev/full" } },
    // The screen's outputs.
    { "help_on_a_full_output", Setup::None, { "--help" }, 67,
        { "cannot write to standard output: No space left on device" }, true },
    { "terminal_on_a_full_output", Setup::None, { "--display", "term", "--keys", pass }, 67,
        { "cannot show the screen on standard output: No space left on device" }, true },
#ifdef QUELTA_HAVE_WINDOW
    { "window_without_a_display", Setup::None, { "--display", "window", "--keys", "X" }, 64,
        { "--display window: no display for a window (DISPLAY is not set)" }, false, "" },
    { "window_on_a_display_nobody_serves", Setup::None, { "--display", "window", "--keys", "X" }, 64,
        { "--display window: no display for a window (no X11 or Wayland server answers" }, false, ":97" },
#endif
    { "automatic_display_without_a_desktop", Setup::None, { "--keys", "X" }, 0, {}, false, "" },
    { "automatic_display_on_a_display_nobody_serves", Setup::None, { "--keys", "X" }, 0, {}, false, ":97" },
    // Two runs in one directory.
    { "directory_in_use", Setup::HeldDirectory, { "--keys", pass }, 75,
        { "is in use by another run (process" } },
    { "report_directory_in_use", Setup::HeldReportDirectory, { "--report", "rep", "--keys", pass }, 75,
        { "rep is in use by another run (process" } },
    // A board or fault given twice.
    { "board_key_twice_in_a_list", Setup::None, { "--board", "memory=1M,memory=2M", "--keys", "X" }, 64,
        { "--board memory=2M: the key memory is given twice" } },
    { "board_key_twice_in_two_lists", Setup::None, { "--board", "memory=1M", "--board", "memory=1M", "--keys", "X" },
        64, { "--board memory=1M: the key memory is given twice" } },
    { "opposite_levels_on_one_bit", Setup::None,
        { "--fault", "reg:CRTC_13.bit2=1", "--fault", "reg:CRTC_13.bit2=0", "--keys", "X" }, 64,
        { "--fault reg:CRTC_13.bit2=0: the board refused it: 'reg:CRTC_13.bit2=1' is already given for the same bit" } },
    { "one_memory_bit_spelt_two_ways", Setup::None,
        { "--fault", "vram:0x1F0.bit7=1", "--fault", "vram:1f0.bit7=0", "--keys", "X" }, 64,
        { "two faults on the same bit" } },
    { "one_fault_twice", Setup::None, { "--fault", "accel:hang", "--fault", "accel:hang", "--keys", "X" }, 64,
        { "a fault given twice", "--fault accel:hang: the board refused it" } },
    { "one_data_path_element_twice", Setup::None,
        { "--fault", "gc:write_mode=1", "--fault", "gc:write_mode=2", "--keys", "X" }, 64,
        { "the write_mode already has a fault" } },
    { "one_of_many_faults_refused", Setup::None,
        { "--fault", "reg:CRTC_13.bit2=1", "--fault", "vram:200000.bit0=1", "--keys", "X" }, 64,
        { "--fault vram:200000.bit0=1: the board refused it: address 200000 is beyond the installed memory" } },
    { "two_bits_of_one_register", Setup::None,
        { "--fault", "reg:CRTC_13.bit2=1", "--fault", "reg:CRTC_13.bit3=0", "--keys", "X" }, 0,
        { "fault in force: reg:CRTC_13.bit2=1", "fault in force: reg:CRTC_13.bit3=0" } },
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Host, ErrorPaths, ::testing::ValuesIn(error_cases),
    [](auto const& info) { return std::string(info.param.name); });

} // namespace
