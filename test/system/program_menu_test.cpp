// The menu screen and the operator keys of whole runs, read from the text
// dump taken whenever the program waits for a key.
#include "program_fixture.h"

namespace program_test {
namespace {

class ProgramMenu : public ProgramTest { };

// Rows in the dump can be shorter than the column asked for, and substr would throw there; such a
// row gives "" and the comparison fails in the ordinary way.
std::string at(std::string const& row, size_t col, size_t len)
{
    return row.size() > col ? row.substr(col, len) : "";
}

TEST_F(ProgramMenu, the_choices_stand_at_their_rows_for_each_adapter_configuration)
{
    struct Case {
        char const* board;
        // The prompt must be the last entry, because the position of the note is worked out from
        // it.
        std::vector<std::pair<size_t, std::string>> rows; // row, text from column 27
    } const cases[] = {
        { "adapter=none",
            { { 7, "  C - Run Color tests" }, { 9, "  M - Run mono tests" }, { 11, "  X - Exit to DOS" },
                { 13, "    Enter choice:" } } },
        { "adapter=cga",
            { { 7, "  M - Run mono tests" }, { 9, "  X - Exit to DOS" }, { 11, "    Enter choice:" } } },
        { "adapter=mda",
            { { 7, "  C - Run Color tests" }, { 9, "  X - Exit to DOS" }, { 11, "    Enter choice:" } } },
    };
    for (auto const& c : cases) {
        RunResult r = run(QUELTA_NP_BIN, "X", c.board);
        ASSERT_EQ(r.status, 0) << c.board << r.output;
        ASSERT_GE(r.screens.size(), 1u);
        EXPECT_EQ(r.row(0, 0), "                        QUELTA Revision 3.0 - 7-9-96");
        EXPECT_EQ(r.row(0, 1), "                           Chip Type : Orvik OX3200");
        EXPECT_EQ(r.row(0, 2), "                               Chip Rev ID : 3");
        // Each text carries its own indentation on top of the 27 blanks. A separate colour adapter
        // removes the "C" choice and a mono one removes "M"; the remaining entries move up two
        // rows, so no gap is left.
        for (auto const& [row, text] : c.rows)
            EXPECT_EQ(r.row(0, row), std::string(27, ' ') + text) << c.board << " row " << row;
        // The rows between the heading and the first choice must stay empty in each configuration.
        for (size_t row = 3; row < 7; ++row)
            EXPECT_EQ(r.row(0, row), "") << c.board << " row " << row;
        // The note starts four lines below the prompt.
        size_t prompt_row = c.rows.back().first;
        // With no second adapter the prompt is on row 13 and the note on rows 17 and 18; with one
        // they are on row 11 and rows 15 and 16.
        EXPECT_EQ(
            r.row(0, prompt_row + 4), "        NOTE:   The first two diagnostics will blank the screen for a");
        EXPECT_EQ(r.row(0, prompt_row + 5), "        ****    few moments.  This is normal operation.");
        EXPECT_EQ(r.row(0, 23), std::string(40, ' ').append("F7           F8         F9       F10"));
        EXPECT_EQ(r.row(0, 24), std::string(40, ' ').append("DATA LOG OFF SINGLE     FORWARD  MANUAL"));
    }
}

TEST_F(ProgramMenu, function_keys_change_the_status_texts_by_the_data_log_rule)
{
    // Screens: 0 start, then one after each key.
    RunResult r = run(QUELTA_NP_BIN, "F10 F10 F8 F10 F8 F9 F10 X");
    ASSERT_EQ(r.status, 0) << r.output;
    // Eight keys and the start make nine screens. The count is exact because the checks below go
    // by screen number, and an extra or lost screen would shift them all; the screen after X is
    // not checked.
    ASSERT_EQ(r.screens.size(), 9u);
    // The status texts start at column 40, under the key labels of row 23.
    auto status = [&](int n) { return r.row(n, 24).substr(40); };
    EXPECT_EQ(status(0), "DATA LOG OFF SINGLE     FORWARD  MANUAL");
    // F10 turns the log on without F7, since automatic mode forces it.
    EXPECT_EQ(status(1), "DATA LOG ON  SINGLE     FORWARD  AUTO");
    EXPECT_EQ(status(2), "DATA LOG OFF SINGLE     FORWARD  MANUAL"); // the saved choice comes back
    // Continuous mode forces the log on by itself, even with the mode back at MANUAL.
    EXPECT_EQ(status(3), "DATA LOG ON  CONTINUOUS FORWARD  MANUAL");
    EXPECT_EQ(status(4), "DATA LOG ON  CONTINUOUS FORWARD  AUTO");
    EXPECT_EQ(status(5), "DATA LOG ON  SINGLE     FORWARD  AUTO"); // automatic still forces it
    // F9 changes the direction and leaves the log alone.
    EXPECT_EQ(status(6), "DATA LOG ON  SINGLE     BACKWARD AUTO");
    // Neither automatic nor continuous mode is left, so the log returns to the operator's own
    // choice, OFF.
    EXPECT_EQ(status(7), "DATA LOG OFF SINGLE     BACKWARD MANUAL");
}

TEST_F(ProgramMenu, f7_in_automatic_mode_warns_on_row_21_and_f7_again_clears_it)
{
    // Screen 1 follows F10, with the log forced on. The three F7s then turn it off, on and off
    // again, giving screens 2, 3 and 4.
    RunResult r = run(QUELTA_NP_BIN, "F10 F7 F7 F7 X");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_GE(r.screens.size(), 5u);
    std::string const warning = "Warning: Data Log turned off in Automatic/Continuous mode";
    EXPECT_EQ(r.row(2, 21), warning);
    EXPECT_EQ(at(r.row(2, 24), 40, 12), "DATA LOG OFF");
    EXPECT_EQ(r.row(3, 21), "");
    // The trailing blank matters: "ON " is as wide as "OFF", so the old text is fully overwritten.
    EXPECT_EQ(at(r.row(3, 24), 40, 12), "DATA LOG ON ");
    EXPECT_EQ(r.row(4, 21), warning);
    // The cursor went back after the prompt: the next text is not disturbed.
    EXPECT_EQ(r.row(4, 13), std::string(27, ' ') + "    Enter choice:");
}

TEST_F(ProgramMenu, lower_case_letters_act_and_a_refused_choice_does_nothing)
{
    // With a separate colour adapter "c" is refused: no pass runs, so the
    // data log's placeholders stay blank; "x" ends the program.
    RunResult refused = run(QUELTA_NP_BIN, "F7 c C x", "adapter=cga");
    ASSERT_EQ(refused.status, 0) << refused.output;
    EXPECT_EQ(refused.log.find("Current diag"), std::string::npos);
    EXPECT_NE(refused.log.find("QUELTA finished 0 loops"), std::string::npos);

    // The same lower-case letter on the default board starts a pass, and Esc ends it during the
    // first row. This is the counterpart that shows the check above can fail.
    RunResult taken = run(QUELTA_NP_BIN, "F7 c wait=10ms Esc x");
    ASSERT_EQ(taken.status, 0) << taken.output;
    EXPECT_NE(taken.log.find("Current diag: Regtest"), std::string::npos);
}

TEST_F(ProgramMenu, the_prompting_build_asks_three_questions_and_ignores_other_keys)
{
    // Screen 0 is taken before any key, then one follows each key: 1 after "q", 2 after "n", 3
    // after the ignored "7", 4 after "y" and 5 after Enter.
    RunResult r = run(QUELTA_BIN, "q n 7 y Enter X");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_GE(r.screens.size(), 5u);
    EXPECT_EQ(r.row(0, 0), "Is your display capable of supporting the 800x600 modes? Y");
    EXPECT_EQ(r.row(1, 0), "Is your display capable of supporting the 800x600 modes? Y"); // "q" ignored
    // An answer is shown in the case it was typed, while the untouched default is a capital Y. The
    // next question appears below it on the same screen.
    EXPECT_EQ(r.row(2, 0), "Is your display capable of supporting the 800x600 modes? n");
    EXPECT_EQ(r.row(2, 1), "Is your display capable of supporting the 1024x768 modes? Y");
    EXPECT_EQ(r.row(4, 1), "Is your display capable of supporting the 1024x768 modes? y");
    EXPECT_EQ(r.row(4, 2), "Is your display capable of supporting the 1280x1024 interlaced modes? Y");
    // Enter leaves the shown "Y"; then the menu.
    EXPECT_EQ(r.row(5, 0), "                        QUELTA Revision 3.0 - 7-9-96");
}

TEST_F(ProgramMenu, the_non_prompting_build_asks_nothing)
{
    RunResult r = run(QUELTA_NP_BIN, "X");
    ASSERT_EQ(r.status, 0);
    ASSERT_GE(r.screens.size(), 1u);
    // The very first wait for a key is already the menu, so no answers have to precede X.
    EXPECT_EQ(r.row(0, 0), "                        QUELTA Revision 3.0 - 7-9-96");
}

TEST_F(ProgramMenu, the_debug_print_out_of_each_build)
{
    // Space leaves the print-out and X then leaves the menu.
    RunResult np = run(QUELTA_NP_BIN, "Space X", "switches=9,feature=2", { ";d" });
    ASSERT_EQ(np.status, 0) << np.output;
    EXPECT_EQ(np.row(0, 0), "feature code=2");
    // The second value is printed when the board's switches are not F, as with 9 here; the run
    // below with F shows the short form. The spelling is the program's own output and has to
    // match.
    EXPECT_EQ(np.row(0, 1), "switches=F orignal=9");
    EXPECT_EQ(np.row(0, 2), "cga not present");
    EXPECT_EQ(np.row(0, 3), "mda not present");
    EXPECT_EQ(np.row(0, 4), "primary=2,secondary=0,vga_at=0");

    RunResult np_f = run(QUELTA_NP_BIN, "Space X", "switches=F", { ";d" });
    EXPECT_EQ(np_f.row(0, 1), "switches=F");

    // Three Enters answer the questions, which fill screens 0 to 2 and rows 0 to 2. The print-out
    // is therefore on screen 3 and starts at row 3 instead of row 0.
    RunResult p = run(QUELTA_BIN, "Enter Enter Enter Space X", "adapter=mda", { "/D" });
    ASSERT_EQ(p.status, 0) << p.output;
    EXPECT_EQ(p.row(3, 3), "feature code=0");
    EXPECT_EQ(p.row(3, 4), "switches=F");
    EXPECT_EQ(p.row(3, 5), "cga not present");
    EXPECT_EQ(p.row(3, 6), "mda present");
    // With the mono adapter present the secondary value is 6, against 0 in the first run, which
    // has no second adapter.
    EXPECT_EQ(p.row(3, 7), "primary=2,secondary=6,vga_at=0");

    // "-d" is not an option: straight to the menu.
    RunResult dash = run(QUELTA_NP_BIN, "X", "", { "-d" });
    EXPECT_EQ(dash.row(0, 0), "                        QUELTA Revision 3.0 - 7-9-96");
}

} // namespace
} // namespace program_test
