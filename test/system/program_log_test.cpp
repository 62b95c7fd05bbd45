// QUELTA.OUT as whole runs of the two programs leave it: the header, the two
// placeholder lines rewritten in place, the closing line, and the runs that
// end before the log is complete.
#include "program_fixture.h"

#include <regex>

namespace program_test {
namespace {

// The placeholders while still blank, with the two empty lines that follow them. A test of a
// rewritten log puts two line_padded() texts in place of the first two lines and keeps the same
// ending.
std::string const placeholders = blank78() + "\r\n" + blank78() + "\r\n" + "\r\n\r\n";

// The start time the program read (the DOS clock runs from the BIOS tick count).
std::string start_time_of(std::string const& log)
{
    std::smatch m;
    // EXPECT, because ASSERT cannot be used in a function that returns a value. Without a match
    // the result is "" and the caller's comparison with the expected header still runs.
    EXPECT_TRUE(std::regex_search(log, m, std::regex("Start time: (\\d\\d:\\d\\d:\\d\\d)\r\n")));
    return m.size() > 1 ? m[1].str() : "";
}

// The start time differs from run to run, so it is copied from the log into the expected header,
// which lets the tests compare the header byte for byte.
std::string header_with_start(std::string h, std::string const& start)
{
    return std::regex_replace(h, std::regex("Start time: [0-9:]+"), "Start time: " + start);
}

// The text may have at most 78 characters, as the blank count is an unsigned difference. "Current
// loop: 0" has 15, so 63 blanks follow and the line takes 80 bytes with its line end.
std::string line_padded(std::string const& text) { return text + std::string(78 - text.size(), ' ') + "\r\n"; }

void expect_closing(std::string const& log, int loops)
{
    std::regex closing("\r\n\r\nQUELTA finished " + std::to_string(loops) + " loops at \\d\\d:\\d\\d:\\d\\d$");
    // On failure the last 80 bytes of the log are shown, or the whole log if it is shorter; the
    // size test keeps the subtraction from wrapping.
    EXPECT_TRUE(std::regex_search(log, closing)) << log.substr(log.size() > 80 ? log.size() - 80 : 0);
    EXPECT_NE(log.back(), '\n');
}

class ProgramLog : public ProgramTest { };

TEST_F(ProgramLog, an_immediate_exit_leaves_header_blank_placeholders_and_the_closing_line)
{
    struct Case {
        char const* binary;
        // The prompting build takes three Enters for its display questions before the menu sees
        // the "x".
        char const* keys;
        // Goes into the expected header, since the two builds carry different compile times.
        char const* compile_time;
    } const cases[] = {
        { QUELTA_NP_BIN, "X", non_prompting_time },
        { QUELTA_BIN, "Enter Enter Enter x", prompting_time },
    };
    for (auto const& c : cases) {
        RunResult r = run(c.binary, c.keys);
        ASSERT_EQ(r.status, 0) << r.output;
        std::string start = start_time_of(r.log);
        std::string want = header_with_start(expected_header(c.compile_time), start) + placeholders;
        // ASSERT, because the substr below throws when the log is shorter than the expected start.
        ASSERT_EQ(r.log.substr(0, want.size()), want);
        std::smatch m;
        std::string rest = r.log.substr(want.size());
        // regex_match has to consume all of the rest, so any text or line end after the time fails
        // the test.
        EXPECT_TRUE(
            std::regex_match(rest, m, std::regex("\r\n\r\nQUELTA finished 0 loops at \\d\\d:\\d\\d:\\d\\d")))
            << rest;
        // Sixteen lines: the closing line is the sixteenth and has no line end.
        EXPECT_EQ(std::count(r.log.begin(), r.log.end(), '\n'), 15);
    }
}

TEST_F(ProgramLog, placeholders_are_rewritten_in_place_whatever_the_header_texts_hold)
{
    // A short BIOS version (the ROM pads it with blanks), a line feed and a
    // NUL among the date bytes, and an unrecognised chip: the header's length
    // changes, the rewrite must still land on the placeholder lines.
    struct Case {
        // The doubled backslashes hand \x0A and \x00 to the board option as written escapes; the
        // expected BIOS line of that case holds the real line feed and NUL.
        std::string board;
        std::string keys;
        // A std::string, as one value contains a NUL that would cut a C string short.
        std::string bios_line;
        std::string chip;
    } const cases[] = {
        { "", "F7 C wait=10ms Esc X", "BIOS 1.03 (07/09/96)\r\n", "Orvik OX3200" },
        { "bios_version=V2,bios_date=07\\x0A09\\x0096", "F7 C wait=10ms Esc X",
            std::string("BIOS V2   (07\r\n09") + '\0' + "96)\r\n", "Orvik OX3200" },
        { "device_id=1234", "Space F7 C wait=10ms Esc X", "BIOS 1.03 (07/09/96)\r\n", "UNKNOWN" },
    };
    for (auto const& c : cases) {
        RunResult r = run(QUELTA_NP_BIN, c.keys, c.board);
        ASSERT_EQ(r.status, 0) << r.output;
        std::string h = header_with_start(
            expected_header(non_prompting_time, "", "", c.chip), start_time_of(r.log));
        // With an empty version and date the expected header reads "BIOS  ()". A marker takes its
        // place first, and the plain replace below then inserts the case's bytes untouched by
        // regex format rules; 6 is the marker's length.
        h = std::regex_replace(h, std::regex("BIOS  \\(\\)\r\n"), "@BIOS@");
        h.replace(h.find("@BIOS@"), 6, c.bios_line);
        // Esc stops the pass in its first row, so the diag line still names Regtest and no loop
        // has been completed.
        std::string want = h + line_padded("Current loop: 0") + line_padded("Current diag: Regtest") + "\r\n\r\n";
        EXPECT_EQ(r.log.substr(0, want.size()), want) << c.board;
        expect_closing(r.log, 0);
    }
}

TEST_F(ProgramLog, an_automatic_pass_keeps_the_placeholders_current_and_counts_one_loop)
{
    // F7 is not needed here: F10 selects automatic mode, which forces the data log on.
    RunResult r = run(QUELTA_NP_BIN, "F10 C X");
    ASSERT_EQ(r.status, 0) << r.output;
    // The loop line shows the loop that was running, still 0, while the closing line counts the
    // finished ones, 1. The diag line keeps the last row of the colour pass.
    std::string want = header_with_start(expected_header(non_prompting_time), start_time_of(r.log))
        + line_padded("Current loop: 0") + line_padded("Current diag: Line Sweep 3 bpp") + "\r\n\r\n";
    EXPECT_EQ(r.log.substr(0, want.size()), want);
    expect_closing(r.log, 1);
}

TEST_F(ProgramLog, esc_at_the_debug_print_out_ends_with_status_1_and_only_the_header)
{
    // Both prefixes and both letter cases must be accepted as the debug option.
    for (char const* arg : { ";d", "/D" }) {
        RunResult r = run(QUELTA_NP_BIN, "Esc", "", { arg });
        EXPECT_EQ(r.status, 1) << arg;
        std::string want = header_with_start(expected_header(non_prompting_time), start_time_of(r.log))
            + placeholders;
        // The whole log is compared, not just its start, so a closing line or a rewritten
        // placeholder would fail here.
        EXPECT_EQ(r.log, want) << arg;
    }
}

TEST_F(ProgramLog, an_unrecognised_chip_and_esc_end_before_the_log_exists)
{
    RunResult r = run(QUELTA_NP_BIN, "Esc", "device_id=1234");
    // Leaving at this question counts as a normal end, unlike Esc at the debug print-out, which
    // gives status 1.
    EXPECT_EQ(r.status, 0);
    // The chip question comes before QUELTA.OUT is created; at the debug print-out the header has
    // already been written.
    EXPECT_FALSE(r.log_exists);
    ASSERT_FALSE(r.screens.empty());
    EXPECT_EQ(r.row(0, 0), "");
    EXPECT_EQ(r.row(0, 1), "Video chip is not recognized as a ORVIK OX3200!");
    EXPECT_EQ(r.row(0, 2), "The byte read from CRTC 21 is f1.");
    EXPECT_EQ(r.row(0, 3), "This value will be used for all configuration space access.");
    EXPECT_EQ(r.row(0, 4), "The chip id that was read is 1234.");
    EXPECT_EQ(r.row(0, 5), "Press any key to continue, <ESC> to exit:");
}

TEST_F(ProgramLog, an_unrecognised_chip_and_another_key_run_on_as_unknown)
{
    // Space stands for a key other than Esc. The changed configuration base shows that the
    // reported CRTC 21 byte follows the board: E2 is printed as e2.
    RunResult r = run(QUELTA_NP_BIN, "Space X", "device_id=1234,config_base=E2");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.log.find("Chip Type: UNKNOWN\r\n"), std::string::npos);
    EXPECT_EQ(r.row(0, 2), "The byte read from CRTC 21 is e2.");
    ASSERT_GE(r.screens.size(), 2u);
    EXPECT_EQ(r.row(1, 1), "                           Chip Type : UNKNOWN");
}

TEST_F(ProgramLog, a_bios_without_the_memory_service_ends_the_program_with_two_lines)
{
    RunResult r = run(QUELTA_NP_BIN, "X", "memory_service=off");
    EXPECT_EQ(r.status, 0);
    // The program gives up before it creates the log, yet still exits with status 0.
    EXPECT_FALSE(r.log_exists);
    ASSERT_FALSE(r.screens.empty());
    EXPECT_EQ(r.row(-1, 1), "ERROR using the INT 10 memory call.");
    EXPECT_EQ(r.row(-1, 2), "Program ended.");
}

} // namespace
} // namespace program_test
