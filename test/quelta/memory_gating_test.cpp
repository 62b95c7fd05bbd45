// Every colour row that weighs the installed video memory, at the boundary:
// with exactly the memory the row needs it goes on to its mode set (which the
// board here refuses, so the row stops there and says so), with one 64 KB unit
// less it gives its own answer: passed over silently (INVALID_TEST) when the
// BIOS refused the mode, MEM_ERROR with the need before anything changes.
#include "shell_fixture.h"

#include <ostream>
#include <string>

namespace shell_test {
namespace {

struct GateCase {
    char const* name;
    int16_t row;
    uint8_t refused; // the mode the board does not have
    int16_t need;    // 64 KB units
    int16_t with_need;
    int16_t below_need;
};

void PrintTo(GateCase const& c, std::ostream* os) { *os << c.name; }

constexpr int16_t cant(ERROR_CODES code, uint8_t mode) { return diag_result(code, mode); }
constexpr int16_t too_little(int16_t need) { return diag_result(MEM_ERROR, uint8_t(need)); }

class MemoryGate : public ShellTest, public ::testing::WithParamInterface<GateCase> { };

TEST_P(MemoryGate, memory_equal_to_the_need_runs_the_row_one_unit_less_gives_its_answer)
{
    auto const& c = GetParam();
    ox3200::CardConfig config;
    config.memory_kb = 4096;
    config.removed_modes = { c.refused };
    for (int16_t units : { c.need, int16_t(c.need - 1) }) {
        boot(config);
        Automatic = 1;
        Current_test = c.row;
        Mem_size = units;
        uint8_t const mode_before = dos::peekb(0x0040, 0x0049);
        int16_t const result = VGAcolor_tbl[c.row].setup();
        EXPECT_EQ(result, units == c.need ? c.with_need : c.below_need) << units << " units";
        if (result == too_little(c.need)) {
            EXPECT_EQ(dos::peekb(0x0040, 0x0049), mode_before) << "the check comes before the mode set";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, MemoryGate,
    ::testing::Values(
        // Graphics screens: a refused mode the memory could hold is reported.
        GateCase { "screen9e_1280x1024_16", SCREEN9E, 0x3D, 10, cant(CANT_SET_MODE, 0x3D), INVALID_TEST },
        GateCase { "screen10c_1024x768_256", SCREEN10C, 0x38, 12, cant(CANT_SET_MODE, 0x38), INVALID_TEST },
        GateCase { "screen10d_1280x1024_256", SCREEN10D, 0x3F, 20, cant(CANT_SET_MODE, 0x3F), INVALID_TEST },
        // Hi-colour and true-colour screens.
        GateCase { "hc640", HC640, 0x2E, 10, cant(CANT_SET_HC_MODE, 0x2E), INVALID_TEST },
        GateCase { "hc800", HC800, 0x30, 15, cant(CANT_SET_HC_MODE, 0x30), INVALID_TEST },
        GateCase { "hc1024", HC1024, 0x38, 24, cant(CANT_SET_HC_MODE, 0x38), INVALID_TEST },
        GateCase { "tc640", TC640, 0x2E, 15, cant(CANT_SET_TC_MODE, 0x2E), INVALID_TEST },
        GateCase { "tc800", TC800, 0x30, 22, cant(CANT_SET_TC_MODE, 0x30), INVALID_TEST },
        // The picture tests: MEM_ERROR with the need.
        GateCase { "accelerator", QLTACCEL, 0x38, 12, cant(CANT_SET_MODE, 0x38), too_little(12) },
        GateCase { "sprite", QLTSPRT, 0x30, 8, cant(CANT_SET_MODE, 0x30), too_little(8) },
        GateCase { "display_list", QLT_DSPL, 0x30, 32, cant(CANT_SET_MODE, 0x30), too_little(32) },
        // The XY rows' list lies in the 64 KB bank at D0000h: 14 units.
        GateCase { "xy_exp_1_byte", DL_XY_EXP8, 0x30, 14, cant(CANT_SET_MODE, 0x30), too_little(14) },
        GateCase { "xy_exp_2_bytes", DL_XY_EXP16, 0x30, 14, cant(CANT_SET_MODE, 0x30), too_little(14) },
        GateCase { "xy_exp_3_bytes", DL_XY_EXP24, 0x30, 16, cant(CANT_SET_MODE, 0x30), too_little(16) },
        GateCase { "line_sweep_1_byte", LINESWP_1BPP, 0x30, 8, cant(CANT_SET_MODE, 0x30), too_little(8) },
        GateCase { "line_sweep_2_bytes", LINESWP_2BPP, 0x30, 16, cant(CANT_SET_HC_MODE, 0x30), too_little(16) },
        GateCase { "line_sweep_3_bytes", LINESWP_3BPP, 0x30, 24, cant(CANT_SET_TC_MODE, 0x30), too_little(24) }),
    [](auto const& info) { return std::string(info.param.name); });

} // namespace
} // namespace shell_test
