// err_msg's texts and prompts, errhandle, and the operator keys of the test
// phase and of the menu.
#include "shell/failure.h"

#include "chip/bios.h"
#include "chip/output.h"
#include "chip/screen.h"
#include "shell/config.h"
#include "shell/runner.h"
#include "shell_fixture.h"

#include <fstream>

namespace shell_test {
namespace {

// Drives the shell's failure messages, key handling and menu in-process, then checks the text left
// on the screen together with the result codes and globals. A test scripts its keys first, calls
// one routine, and reads the outcome from display memory, the BIOS data area or the console
// capture. Result codes are passed by pointer and rewritten by err_msg according to the key
// pressed, so a test checks both the returned key and the changed result. Catalogue rows may be
// replaced freely, because the base fixture restores them at the end.
class FailureTest : public ShellTest {
protected:
    void SetUp() override
    {
        // The base class has to boot the machine first, as setvga2 sets a mode on it.
        ShellTest::SetUp();
        setvga2(); // 80x25 colour text, as the runner leaves it
    }

    // Schedules the keys by machine time, 1,000,000 ns or 1 ms for each entry, instead of having
    // them ready before the call.
    void after_ms(std::vector<std::string> const& names)
    {
        std::vector<std::pair<std::string, pc::Nanos>> list;
        for (auto const& n : names)
            list.push_back({ n, 1'000'000 });
        timed_keys(list);
    }
};

TEST_F(FailureTest, mode_failures_show_their_text_at_the_top_and_the_prompt_on_the_last_row)
{
    // data is the mode number that could not be set. diag_result packs it with the code into one
    // value, and err_msg has to take it out again for the text.
    struct Case {
        int16_t code;
        uint8_t data;
        int16_t row;
        std::string text;
    } const cases[] = {
        { CANT_SET_MODE, 0x6A, SCREEN9C, "Cannot set mode 0x6a for the 800x600 16 Color test." },
        { CANT_SET_HC_MODE, 0x30, HC800, "Cannot set Hi-Color mode 0x30 for the 800x600 Hi-Color test." },
        { CANT_SET_TC_MODE, 0x2E, TC640, "Cannot set True Color mode 0x2e for the 640x480 True Color test." },
    };
    for (auto const& c : cases) {
        setvmode(0x13); // the test's own mode; err_msg must leave it for mode 3
        Current_test = c.row;
        int16_t result = diag_result(c.code, c.data);
        after_ms({ "Space" });
        EXPECT_EQ(err_msg(&result, c.row, VGAcolor_tbl), ' ');
        // Any key other than Esc accepts the failure and lets the run go on, so the result is
        // cleared.
        EXPECT_EQ(result, NO_ERRORS);
        EXPECT_EQ(dos::peekb(CRT_MODE), 3);
        EXPECT_EQ(screen_text(0, 0, c.text.size()), c.text);
        EXPECT_EQ(screen_text(24, 0, 36), "ERROR - Press any key to continue...");
        EXPECT_EQ(screen_attr(24, 0), 0x07);
    }
}

TEST_F(FailureTest, a_memory_failure_gives_the_need_in_kilobytes_on_the_next_line)
{
    Current_test = SCREEN10C;
    // The data value counts 64K units: 12 * 64 = 768, the figure expected in the message.
    int16_t result = diag_result(MEM_ERROR, 12);
    after_ms({ "Esc" });
    EXPECT_EQ(err_msg(&result, SCREEN10C, VGAcolor_tbl), KEY_ESC);
    // Esc replaces the memory failure with a user abort, which the caller can tell from a cleared
    // result.
    EXPECT_EQ(result, USER_ESC);
    EXPECT_EQ(screen_text(1, 0, 52), "Insufficient memory for the 1024x768 256 Color test.");
    EXPECT_EQ(screen_text(2, 0, 30), "Memory required is 768K bytes.");
}

TEST_F(FailureTest, a_user_abort_is_logged_only_while_the_data_log_is_on)
{
    quelta::test::ScratchDir scratch("quelta_err_");
    for (int16_t log_on : { 1, 0 }) {
        Data_log = log_on;
        // Mode "w" empties the file, so the second round cannot pass or fail on text from the
        // first.
        fhout = dos::fopen("ABORT.OUT", "w");
        Current_test = SCREEN4;
        int16_t result = USER_ESC;
        after_ms({ "Space" });
        err_msg(&result, SCREEN4, VGAcolor_tbl);
        // Closing comes before the read below so that buffered text has reached the file.
        dos::fclose(fhout);
        fhout = nullptr;
        EXPECT_EQ(screen_text(24, 0, 36), "USER ABORT-Press any key to continue");
        // Opened in binary so that the carriage returns written by the log stay visible to the
        // comparison.
        std::ifstream in("ABORT.OUT", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(bytes, log_on ? "\r\nUSER ABORTED Screen4 diagnostic.\r\n" : "") << "log " << log_on;
    }
}

// An abort leaves the row's own text screen: the prompt goes to its last row,
// which is row 49 with the 8-line font.
TEST_F(FailureTest, the_abort_prompt_goes_to_the_last_row_of_a_50_row_screen)
{
    dos::REGS r {};
    r.x.ax = 0x1112; // 8x8 ROM font, text rows recalculated
    dos::int86(0x10, &r, &r);
    // This BIOS byte holds the number of the last row, one less than the row count: 400 lines / 8
    // = 50 rows, hence 49.
    ASSERT_EQ(dos::peekb(CRT_ROWS), 49);
    Current_test = SCREEN4;
    int16_t result = USER_ESC;
    after_ms({ "Space" });
    EXPECT_EQ(err_msg(&result, SCREEN4, VGAcolor_tbl), ' ');
    EXPECT_EQ(screen_text(49, 0, 36), "USER ABORT-Press any key to continue");
    // Row 24 is the last row of an ordinary screen and must stay blank here.
    EXPECT_EQ(screen_text(24, 0, 36), std::string(36, ' '));
}

TEST_F(FailureTest, automatic_mode_and_invalid_tests_return_at_once)
{
    // A marker on the row where the prompt would go. Its survival shows that neither call below
    // drew or cleared anything.
    prints("untouched", 0x0F, 0, 24, 0, 0x07);
    keys({}); // a key read would stop the machine
    Automatic = 1;
    int16_t result = diag_result(CANT_SET_HC_MODE, 0x30);
    EXPECT_EQ(err_msg(&result, HC800, VGAcolor_tbl), 0);
    // The failure stays in the result, so an unattended run does not lose it.
    EXPECT_EQ(result, diag_result(CANT_SET_HC_MODE, 0x30));
    Automatic = 0;
    // This second call runs in manual mode, so the return without a key comes from the result code
    // alone.
    result = INVALID_TEST;
    EXPECT_EQ(err_msg(&result, HC800, VGAcolor_tbl), 0);
    EXPECT_EQ(screen_text(24, 0, 9), "untouched");
    EXPECT_EQ(dos::peekb(CRT_MODE), 3);
}

TEST_F(FailureTest, a_failed_xy_expansion_row_shows_no_prompt_but_waits_for_a_key)
{
    Current_test = DL_XY_EXP8;
    int16_t result = TEST_FAILED;
    after_ms({ "Space" });
    EXPECT_EQ(err_msg(&result, DL_XY_EXP8, VGAcolor_tbl), ' ');
    EXPECT_EQ(keys_left(), 0u);
    EXPECT_EQ(screen_text(24, 0, 5), "     ");
}

TEST_F(FailureTest, errhandle_prints_the_message_and_asks_whether_to_go_on)
{
    // One key for each of the two calls that may continue: Esc ends the tests, Space gives 99
    // below.
    keys({ "Esc", "Space" });
    EXPECT_EQ(errhandle(0, "Error %d: %s\n", 5, "Write mode 1 error"), USER_ESC);
    EXPECT_EQ(dos::peekb(CRT_MODE), 3);
    EXPECT_EQ(screen_text(0, 0, 27), "Error 5: Write mode 1 error");
    EXPECT_EQ(screen_text(1, 0, 41), "Hit any key to continue tests, Esc to end");
    EXPECT_EQ(errhandle(0, "again\n"), 99);
    // Bits 4 and 5 both set mean a monochrome display, so the fatal message must appear in mode 7.
    set_equip_flag(0x30);
    keys({});
    EXPECT_THROW(errhandle(1, "fatal\n"), pc::ProgramExit);
    EXPECT_EQ(dos::peekb(CRT_MODE), 7);
    // The search starts at the fatal text because the console still holds the prompts of the two
    // earlier calls.
    EXPECT_EQ(console.find("Hit any key", console.find("fatal")), std::string::npos);
}

TEST_F(FailureTest, setup_test_mode_enters_mode_0e_with_the_screen_blanked)
{
    setup_test_mode();
    EXPECT_EQ(dos::peekb(CRT_MODE), 0x0E);
    // Bit 5 of sequencer register 1 turns the display off.
    dos::outp(0x3C4, 1);
    EXPECT_TRUE(dos::inp(0x3C5) & 0x20);
    // In graphics controller register 5, bits 0 and 1 are the write mode and bit 3 is the read
    // mode. The mask 0x0B checks that all of them are zero.
    dos::outp(0x3CE, 5);
    EXPECT_EQ(dos::inp(0x3CF) & 0x0B, 0);
}

// ---- Keys ----------------------------------------------------------------

TEST_F(FailureTest, get_token_maps_keys_to_the_transition_table)
{
    // Letters count in either case, and a key without an entry of its own yields 7.
    struct Case {
        char const* key;
        int16_t token;
    } const cases[] = {
        { "C", 0 },
        { "c", 0 },
        { "M", 1 },
        { "m", 1 },
        { "X", 4 },
        { "x", 4 },
        { "F7", 9 },
        { "F8", 8 },
        { "F9", 6 },
        { "F10", 5 },
        { "q", 7 },
        { "F1", 7 },
        { "Enter", 7 },
    };
    for (auto const& c : cases) {
        keys({ c.key });
        EXPECT_EQ(get_token(), c.token) << c.key;
    }
    // With both adapters fitted neither display can be chosen, so C and M fall back to the token
    // for an unknown key.
    cga_present = 1;
    mda_present = 1;
    keys({ "c", "M" });
    EXPECT_EQ(get_token(), 7);
    EXPECT_EQ(get_token(), 7);
}

// The whole-program runs cover each single adapter; with both fitted only the
// exit choice and the prompt are left, and the cursor waits after the prompt.
TEST_F(FailureTest, menu_with_both_separate_adapters_shows_only_the_exit_choice)
{
    cga_present = 1;
    mda_present = 1;
    menu_v();
    EXPECT_EQ(screen_text(7, 27, 17), "  X - Exit to DOS");
    EXPECT_EQ(screen_text(9, 27, 18), "    Enter choice: ");
    for (int16_t row : { 10, 11, 12 })
        EXPECT_EQ(screen_text(row, 0, 80), std::string(80, ' ')) << row;
    EXPECT_EQ(screen_text(13, 0, 16), "        NOTE:   ");
    int16_t row = 0;
    int16_t col = 0;
    get_cursor(0, &row, &col);
    EXPECT_EQ(row, 9);
    // The prompt starts at column 27 and is 18 characters long with its trailing space.
    EXPECT_EQ(col, 27 + 18);
}

TEST_F(FailureTest, the_forced_data_log_beeps_and_warns_when_turned_off)
{
    menu_v();
    setctrl(); // automatic: the log is forced on
    EXPECT_EQ(Data_log, 1);
    // Emptied so that the first character found below is the beep of setlog itself.
    console.clear();
    setlog();
    EXPECT_EQ(Data_log, 0);
    EXPECT_EQ(console.front(), '\a');
    EXPECT_EQ(screen_text(21, 0, 57), "Warning: Data Log turned off in Automatic/Continuous mode");
    EXPECT_EQ(screen_text(24, 40, 12), "DATA LOG OFF");
    EXPECT_EQ(screen_attr(24, 40), 0x70);
    setlog();
    EXPECT_EQ(Data_log, 1);
    // Turning the log on again has to wipe the whole warning, hence a check wider than its 57
    // characters.
    EXPECT_EQ(screen_text(21, 0, 61), std::string(61, ' '));
    // F8, F10, F8: automatic still forces the log.
    reset_shell_globals();
    setcont();
    setctrl();
    setcont();
    EXPECT_EQ(Data_log, 1);
    // Automatic was the last mode holding the log on, so leaving it releases the log.
    setctrl();
    EXPECT_EQ(Data_log, 0);
}

TEST_F(FailureTest, p_pauses_an_automatic_continuous_row_until_the_next_key)
{
    VGAcolor_tbl[5].setup = [] { return int16_t(NO_ERRORS); };
    VGAcolor_tbl[5].delay = 0;
    Automatic = 1;
    Continuous = 1;
    // Esc comes 1,000,000,000 ns, one second, after P. The timer runs at about 18.2 ticks a
    // second, so a real pause shows up as at least 18.
    timed_keys({ { "P", 1'000'000 }, { "Esc", 1'000'000'000 } });
    uint16_t start = ticks();
    EXPECT_EQ(do_test(VGAcolor_tbl, 5), USER_ESC);
    EXPECT_GE(uint16_t(ticks() - start), 18); // held for the second until Esc
    EXPECT_EQ(Continuous, 0);

    // In manual mode "P" is an ordinary key: it ends the row.
    reset_shell_globals();
    timed_keys({ { "P", 1'000'000 } });
    EXPECT_EQ(do_test(VGAcolor_tbl, 5), NO_ERRORS);
    EXPECT_EQ(keys_left(), 0u);
}

// ---- Configuration ------------------------------------------------------

TEST_F(FailureTest, monitor_answers_set_the_gates)
{
    // "q" answers nothing and the question stands. Then n refuses 800x600, y accepts 1024x768, and
    // Enter counts as yes for 1280x1024.
    keys({ "q", "n", "y", "Enter" });
    ask_monitor_questions();
    EXPECT_EQ(can_do_800x600, 0);
    EXPECT_EQ(can_do_1024x768, 1);
    EXPECT_EQ(can_do_1280x1024, 1);
    EXPECT_EQ(keys_left(), 0u);
}

TEST_F(FailureTest, bios_data_area_helpers)
{
    EXPECT_EQ(get_res(), 400);
    dos::pokeb(EQUIP_FLAG, 0x3D);
    EXPECT_EQ(chk_color(), 0);
    // Only the two display bits are replaced: 0x3D without 0x30, plus 0x20, gives 0x2D.
    set_equip_flag(0x20);
    EXPECT_EQ(dos::peekb(EQUIP_FLAG), 0x2D);
    EXPECT_EQ(chk_color(), 1);
    dos::pokeb(INFO_0, 0x60);
    dos::pokeb(INFO_1, 0xF5);
    // Going to mono sets bit 1 of INFO_0 and puts 0xB in the low half of INFO_1. Going to colour
    // clears that bit and writes 9, so the original 5 does not come back.
    force_to_mono();
    EXPECT_EQ(dos::peekb(INFO_0), 0x62);
    EXPECT_EQ(dos::peekb(INFO_1), 0xFB);
    force_to_color();
    EXPECT_EQ(dos::peekb(INFO_0), 0x60);
    EXPECT_EQ(dos::peekb(INFO_1), 0xF9);
}

TEST_F(FailureTest, feature_bits_and_switch_sense_read_from_the_board)
{
    // The low two bits of these values are 0, 1, 2 and 3, so the four possible feature codes all
    // occur.
    for (uint8_t sense : { 0x0, 0x9, 0x6, 0xF }) {
        ox3200::CardConfig config;
        config.switch_sense = sense;
        config.feature_bits = uint8_t(sense & 3);
        boot(config);
        EXPECT_EQ(get_fcode(), sense & 3);
        EXPECT_EQ(getswitches(), sense) << int(sense);
    }
}

} // namespace
} // namespace shell_test
