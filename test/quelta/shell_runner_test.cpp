// The runner's decisions: row order in both directions, gated rows, direction
// toggles, pass counting, automatic display times, and the ways a row ends.
#include "shell/runner.h"

#include "chip/bios.h"
#include "shell/config.h"
#include "shell_fixture.h"

#include <array>
#include <utility>

namespace shell_test {
namespace {

// Replaces the setup routine of every colour row with a recorder, so the order in which the runner
// visits rows can be compared with an expected list. The recorders append to g_ran and
// g_setup_tick and return the row's entry in g_result, which is how a test makes a chosen row
// fail. Keys or automatic mode then move the runner from row to row, and the pass counter and mode
// flags are checked at the end. These lists are global, so they must be cleared before each run
// that is compared.
std::vector<int> g_ran;
// The low word of the timer at the moment each setup ran; the gap between neighbours is how long a
// row was held.
std::vector<uint16_t> g_setup_tick;
std::array<int16_t, 42> g_result {};

// A setup routine takes no arguments and so cannot be told its row. Making the row a template
// parameter gives each one a function of its own.
template <int I>
int16_t record_row()
{
    g_ran.push_back(I);
    g_setup_tick.push_back(dos::peekw(TIMER_LOW));
    return g_result[I];
}

// Expands the index sequence into one recorder per row, so that element i of the array records row
// i.
template <size_t... I>
constexpr std::array<int16_t (*)(), sizeof...(I)> make_recorders(std::index_sequence<I...>)
{
    return { record_row<int(I)>... };
}
constexpr auto recorders = make_recorders(std::make_index_sequence<42>());

// Both ends are included and the direction follows from their order: range(41, 0) yields 42 values
// from 41 down to 0.
std::vector<int> range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1)
        v.push_back(i);
    return v;
}

// Works on its own copy of the list and keeps the order of what remains, so it serves backward
// passes too.
std::vector<int> without(std::vector<int> v, std::vector<int> const& gone)
{
    std::erase_if(v, [&](int i) { return std::find(gone.begin(), gone.end(), i) != gone.end(); });
    return v;
}

class RunnerTest : public ShellTest {
protected:
    void SetUp() override
    {
        // Must come before the loop below, since the base class saves the real catalogue while
        // booting.
        ShellTest::SetUp();
        g_ran.clear();
        g_setup_tick.clear();
        g_result.fill(NO_ERRORS);
        // Every row records itself and stays one tick in automatic mode; the
        // routines of the real catalogue are not run.
        for (int i = 0; i < 42; ++i) {
            VGAcolor_tbl[i].setup = recorders[i];
            VGAcolor_tbl[i].test = nullptr;
            VGAcolor_tbl[i].cleanup = nullptr;
            // This message routine prompts in manual mode and prints nothing in automatic mode.
            VGAcolor_tbl[i].msg = display_msg;
            VGAcolor_tbl[i].delay = 0;
        }
    }

    // Manual stepping: one key per row, each typed 1 ms after the one before.
    void row_keys(std::vector<std::string> const& names)
    {
        std::vector<std::pair<std::string, pc::Nanos>> list;
        for (auto const& n : names)
            list.push_back({ n, 1'000'000 });
        timed_keys(list);
    }

    // A row waiting for a key ends on Space without changing any mode, so n of them step through n
    // rows.
    static std::vector<std::string> spaces(int n) { return std::vector<std::string>(size_t(n), "Space"); }
};

TEST_F(RunnerTest, automatic_forward_pass_runs_every_row_in_order_and_is_counted)
{
    Automatic = 1;
    EXPECT_EQ(vga_color2("QUELTA.OUT"), 1u);
    EXPECT_EQ(g_ran, range(0, 41));
    EXPECT_EQ(current_loop_cnt, 1u);
}

TEST_F(RunnerTest, automatic_backward_pass_starts_at_the_last_row_and_is_counted)
{
    Automatic = 1;
    forward = 0;
    EXPECT_EQ(vga_color2("QUELTA.OUT"), 1u);
    EXPECT_EQ(g_ran, range(41, 0));
}

TEST_F(RunnerTest, rows_of_a_resolution_the_monitor_cannot_show_are_skipped_in_both_directions)
{
    struct Case {
        int16_t* flag;
        std::vector<int> skipped;
    } const cases[] = {
        { &can_do_800x600, { 16, 29, 32, 33, 35 } },
        { &can_do_1024x768, { 17, 21, 30 } },
        { &can_do_1280x1024, { 18, 22 } },
    };
    Automatic = 1;
    for (auto const& c : cases) {
        for (int16_t dir : { 1, 0 }) {
            // Reopens the gate closed in the previous round. It also clears Automatic, which is
            // why that is set again on the next line.
            reset_shell_globals();
            Automatic = 1;
            forward = dir;
            *c.flag = 0;
            g_ran.clear();
            vga_color2("QUELTA.OUT");
            EXPECT_EQ(g_ran, without(dir ? range(0, 41) : range(41, 0), c.skipped)) << "direction " << dir;
            // Skipped rows do not stop the pass from being counted as complete.
            EXPECT_EQ(current_loop_cnt, 1u);
        }
    }
}

TEST_F(RunnerTest, the_prompting_builds_answers_n_y_enter_skip_only_the_800x600_rows)
{
    test_build_kind = TestBuild::prompting;
    keys({ "n", "y", "Enter" });
    get_config();
    Automatic = 1;
    vga_color2("QUELTA.OUT");
    EXPECT_EQ(g_ran, without(range(0, 41), { 16, 29, 32, 33, 35 }));

    // The non-prompting build asks nothing and runs every row.
    reset_shell_globals();
    test_build_kind = TestBuild::non_prompting;
    // No key is supplied, so a question asked here could not be answered.
    keys({});
    get_config();
    // The current switch value keeps its start-up setting, while the old one takes what was read
    // from the card.
    EXPECT_EQ(switches, 15);
    EXPECT_EQ(old_switches, card->config().switch_sense);
    Automatic = 1;
    g_ran.clear();
    vga_color2("QUELTA.OUT");
    EXPECT_EQ(g_ran, range(0, 41));
}

TEST_F(RunnerTest, direction_toggled_during_row_20_applies_at_once_and_the_pass_is_not_counted)
{
    // Twenty spaces end rows 0 to 19 and F9 ends row 20 while reversing the direction. The next
    // row is then 19, and twenty more spaces bring the pass down to row 0.
    auto k = spaces(20);
    k.push_back("F9");
    auto rest = spaces(20);
    k.insert(k.end(), rest.begin(), rest.end());
    row_keys(k);
    vga_color2("QUELTA.OUT");
    auto want = range(0, 20);
    auto back = range(19, 0);
    want.insert(want.end(), back.begin(), back.end());
    EXPECT_EQ(g_ran, want);
    EXPECT_EQ(current_loop_cnt, 0u);
    EXPECT_EQ(forward, 0);
    EXPECT_EQ(keys_left(), 0u);
}

TEST_F(RunnerTest, esc_ends_the_pass_and_the_continuous_run)
{
    Continuous = 1;
    // Five spaces finish rows 0 to 4, so Esc arrives in row 5.
    auto k = spaces(5);
    k.push_back("Esc");
    row_keys(k);
    vga_color2("QUELTA.OUT");
    EXPECT_EQ(g_ran, range(0, 5));
    EXPECT_EQ(Continuous, 0);
    EXPECT_EQ(current_loop_cnt, 0u);
}

TEST_F(RunnerTest, a_pass_counts_when_esc_comes_in_its_last_two_rows)
{
    struct Case {
        int16_t forward;
        int esc_row;
        uint32_t counted;
    } const cases[] = {
        { 1, 41, 1 },
        { 1, 40, 1 },
        { 1, 39, 0 },
        { 0, 0, 1 },
        { 0, 1, 1 },
        { 0, 2, 0 },
    };
    for (auto const& c : cases) {
        reset_shell_globals();
        forward = c.forward;
        // The number of rows to step through before the one that gets Esc. Backward passes start
        // at 41, so Esc in row 1 needs 40 spaces first.
        int rows_before = c.forward ? c.esc_row : 41 - c.esc_row;
        auto k = spaces(rows_before);
        k.push_back("Esc");
        row_keys(k);
        g_ran.clear();
        vga_color2("QUELTA.OUT");
        EXPECT_EQ(g_ran.back(), c.esc_row);
        EXPECT_EQ(current_loop_cnt, c.counted) << "forward " << c.forward << " Esc in row " << c.esc_row;
    }
}

TEST_F(RunnerTest, automatic_rows_stay_delay_plus_one_ticks)
{
    Automatic = 1;
    VGAcolor_tbl[0].delay = 10;
    VGAcolor_tbl[1].delay = 30;
    VGAcolor_tbl[2].delay = 10;
    vga_color2("QUELTA.OUT");
    ASSERT_GE(g_setup_tick.size(), 4u);
    // Needs the setup of the following row as the end point. The subtraction is cut to 16 bits so
    // that it survives a wrap of the counter.
    auto held = [](size_t i) { return uint16_t(g_setup_tick[i + 1] - g_setup_tick[i]); };
    EXPECT_GE(held(0), 11);
    EXPECT_LE(held(0), 12);
    EXPECT_GE(held(1), 31);
    EXPECT_LE(held(1), 32);
    EXPECT_GE(held(2), 11);
    EXPECT_LE(held(2), 12);
}

TEST_F(RunnerTest, time_up_takes_the_tick_difference_modulo_65536)
{
    struct Case {
        uint16_t orig, now, len;
        int16_t want;
    } const cases[] = {
        { 100, 110, 10, 0 }, { 100, 111, 10, 1 }, { 0xFFFE, 0x0008, 10, 0 }, { 0xFFFE, 0x0009, 10, 1 },
        { 0x0010, 0x0005, 10, 1 }, // the counter went back (midnight): a huge difference
    };
    Automatic = 1;
    for (auto const& c : cases) {
        dos::pokew(TIMER_LOW, c.now);
        EXPECT_EQ(time_up(c.orig, c.len), c.want) << c.orig << " " << c.now;
    }
    Automatic = 0;
    dos::pokew(TIMER_LOW, 0x1000);
    // In manual mode time does not run out, even with 0x1000 ticks gone against a length of 1.
    EXPECT_EQ(time_up(0, 1), 0);
}

TEST_F(RunnerTest, function_keys_end_a_manual_row_while_toggling_their_modes)
{
    row_keys({ "F8", "F10" });
    // Row 0 ends on F8 (continuous on), row 1 on F10 (automatic on); from
    // then on the rows end by time.
    vga_color2("QUELTA.OUT");
    EXPECT_EQ(Continuous, 1);
    EXPECT_EQ(Automatic, 1);
    EXPECT_EQ(g_ran, range(0, 41));
}

TEST_F(RunnerTest, a_failing_row_goes_to_its_cleanup_with_the_colour_catalogue)
{
    // Static because a lambda stored in the catalogue must convert to a plain function pointer and
    // so cannot capture locals.
    static TEST_INFO* seen_table = nullptr;
    static int16_t seen_index = -1;
    static int16_t seen_result = 0;
    VGAcolor_tbl[3].cleanup = [](int16_t* result, int16_t index, TEST_INFO* table) -> int16_t {
        seen_result = *result;
        seen_index = index;
        seen_table = table;
        *result = NO_ERRORS;
        return 0;
    };
    // The cleanup above has already cleared the result, yet the message must still be left out for
    // this row.
    VGAcolor_tbl[3].msg = [](int16_t) { FAIL() << "no message after a cleanup"; };
    g_result[3] = diag_result(CANT_SET_MODE, 0x6A);
    Automatic = 1;
    vga_color2("QUELTA.OUT");
    EXPECT_EQ(seen_index, 3);
    EXPECT_EQ(seen_table, VGAcolor_tbl);
    EXPECT_EQ(seen_result, diag_result(CANT_SET_MODE, 0x6A));
}

TEST_F(RunnerTest, the_display_list_row_waits_for_a_key_after_drawing_its_own_failure)
{
    VGAcolor_tbl[QLT_DSPL].cleanup = [](int16_t*, int16_t, TEST_INFO*) -> int16_t {
        // ADD_FAILURE is used since FAIL returns without a value, which a function returning
        // int16_t does not allow.
        ADD_FAILURE() << "cleanup must not run";
        return 0;
    };
    g_result[QLT_DSPL] = TEST_FAILED;
    row_keys({ "Space" });
    // The row reports a failure but the call still returns NO_ERRORS, and the Space must have been
    // consumed.
    EXPECT_EQ(do_test(VGAcolor_tbl, QLT_DSPL), NO_ERRORS);
    EXPECT_EQ(keys_left(), 0u);
}

TEST_F(RunnerTest, a_mono_pass_walks_the_mono_catalogue_without_touching_the_colour_state)
{
    static std::vector<int> mono_ran;
    // A static list keeps its contents when the test is repeated in one process.
    mono_ran.clear();
    VGAmono_tbl[0].setup = [] {
        mono_ran.push_back(0);
        // Ties the result to Running_mono being set while the row runs; after the pass the flag is
        // expected to be 0 again.
        return int16_t(Running_mono == 1 ? 0 : 1);
    };
    VGAmono_tbl[1].setup = [] {
        mono_ran.push_back(1);
        return int16_t(0);
    };
    VGAmono_tbl[2].setup = [] {
        mono_ran.push_back(2);
        return int16_t(0);
    };
    VGAmono_tbl[3].setup = [] {
        mono_ran.push_back(3);
        return int16_t(0);
    };
    VGAmono_tbl[4].setup = [] {
        mono_ran.push_back(4);
        return int16_t(0);
    };
    VGAmono_tbl[5].setup = [] {
        mono_ran.push_back(5);
        return int16_t(0);
    };
    for (auto& row : VGAmono_tbl)
        row.delay = 0;
    Automatic = 1;
    // An arbitrary position in the colour catalogue, which the mono pass has to leave or put back
    // as it was.
    Current_test = 17;
    forward = 0;
    vga_mono2();
    EXPECT_EQ(mono_ran, (std::vector<int> { 5, 4, 3, 2, 1, 0 }));
    EXPECT_EQ(Running_mono, 0);
    EXPECT_EQ(Current_test, 17);
    // Only colour passes count here, so a complete mono pass leaves the counter at zero.
    EXPECT_EQ(current_loop_cnt, 0u);
    EXPECT_EQ(dos::peekb(CRT_MODE), 7);
    EXPECT_EQ(dos::peekb(EQUIP_FLAG) & 0x30, 0x30);
}

TEST_F(RunnerTest, display_msg_prompts_on_the_last_text_row_only_in_manual_mode)
{
    setvga2();
    display_msg(0x07);
    EXPECT_EQ(screen_text(24, 0, 28), "Press any key to continue...");
    EXPECT_EQ(screen_attr(24, 0), 0x07);
    // Setting the mode again clears the prompt of the first call, which would otherwise still be
    // in row 24.
    setvga2();
    Automatic = 1;
    display_msg(0x07);
    EXPECT_EQ(screen_text(24, 0, 5), "     ");
}

} // namespace
} // namespace shell_test
