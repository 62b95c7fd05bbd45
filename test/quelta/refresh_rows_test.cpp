// The refresh rate the picture tests choose for their captures, and what they
// leave behind: the accelerator, sprite and display-list rows save the rate
// of each resolution they use, select theirs and put the saved one back; the
// XY rows select the standard rate and leave it.
#include "chip/screen.h"
#include "crc_watch.h"
#include "shell_fixture.h"

#include <ostream>
#include <string>
#include <vector>

namespace shell_test {
namespace {

struct Rate {
    int width;
    double hz; // the rate every capture at that width runs at
};

struct RefreshCase {
    char const* name;
    int16_t row;
    uint8_t refused; // a mode the board does not have (0: none)
    std::vector<Rate> during;
    int16_t after_800, after_1024; // the selections the row leaves
};

void PrintTo(RefreshCase const& c, std::ostream* os) { *os << c.name; }

class RefreshRows : public ShellTest, public ::testing::WithParamInterface<RefreshCase> { };

TEST_P(RefreshRows, the_row_captures_at_its_rate_and_leaves_the_selection_it_should)
{
    auto const& c = GetParam();
    if (c.refused) {
        ox3200::CardConfig config;
        config.removed_modes = { c.refused };
        boot(config);
    }
    Automatic = 1;
    Current_test = c.row;
    // Rates the rows never choose themselves.
    setfreq(800, 72);
    setfreq(1024, 60);
    ASSERT_EQ(get_freq(800), 72);
    ASSERT_EQ(get_freq(1024), 60);
    quelta::test::CrcControlWatch watch(*machine, *card);
    int16_t const result = VGAcolor_tbl[c.row].setup();
    EXPECT_EQ(DIAG_RESULT::from(result).status, c.refused ? CANT_SET_MODE : NO_ERRORS);
    EXPECT_EQ(watch.enables.empty(), c.during.empty());
    size_t matched = 0;
    for (auto const& e : watch.enables)
        for (auto const& r : c.during)
            if (e.width == r.width) {
                EXPECT_NEAR(e.refresh_hz, r.hz, 0.5) << r.width;
                ++matched;
            }
    EXPECT_EQ(matched, watch.enables.size()) << "a capture at another width";
    EXPECT_EQ(get_freq(800), c.after_800);
    EXPECT_EQ(get_freq(1024), c.after_1024);
}

// The BIOS's rates: 800x600 at 60 Hz is 40 MHz over 1056 x 628 dots, 1024x768
// at 70 Hz 75 MHz over 1328 x 806.
constexpr double hz800_60 = 40e6 / (1056.0 * 628);
constexpr double hz1024_70 = 75e6 / (1328.0 * 806);

INSTANTIATE_TEST_SUITE_P(Rows, RefreshRows,
    ::testing::Values(
        RefreshCase { "accelerator", QLTACCEL, 0, { { 1024, hz1024_70 }, { 800, hz800_60 } }, 72, 60 },
        RefreshCase { "sprite", QLTSPRT, 0, { { 800, hz800_60 } }, 72, 60 },
        RefreshCase { "display_list", QLT_DSPL, 0, { { 800, hz800_60 } }, 72, 60 },
        RefreshCase { "xy_exp_1_byte", DL_XY_EXP8, 0, { { 800, hz800_60 } }, 60, 60 },
        RefreshCase { "xy_exp_3_bytes", DL_XY_EXP24, 0, { { 800, hz800_60 } }, 60, 60 },
        // A mode the BIOS refuses: the saved rates are put back all the same.
        RefreshCase { "accelerator_without_1024x768", QLTACCEL, 0x38, {}, 72, 60 },
        RefreshCase { "accelerator_without_800x600", QLTACCEL, 0x30, { { 1024, hz1024_70 } }, 72, 60 },
        RefreshCase { "sprite_without_800x600", QLTSPRT, 0x30, {}, 72, 60 },
        RefreshCase { "display_list_without_800x600", QLT_DSPL, 0x30, {}, 72, 60 },
        RefreshCase { "xy_exp_without_800x600", DL_XY_EXP16, 0x30, {}, 60, 60 }),
    [](auto const& info) { return std::string(info.param.name); });

} // namespace
} // namespace shell_test
