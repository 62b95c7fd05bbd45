// The accelerator tests on a real card, in-process: their result codes for
// too little memory and for modes that do not take, and the report of a
// table of CRC triples (log lines and the summary on text row 14).
#include "chip/bios.h"
#include "chip/driver.h"
#include "ox3200/vga/video_memory.h"
#include "shell/runner.h"
#include "shell/util.h"
#include "shell_fixture.h"
#include "tests/accel/accel.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace shell_test {
namespace {

class AccelResults : public ShellTest {
protected:
    void boot_with(uint32_t memory_kb)
    {
        ox3200::CardConfig cc;
        cc.memory_kb = memory_kb;
        boot(cc);
    }
    // Runs `body` with the log open and returns what it wrote.
    template <typename F>
    std::string logged(F body)
    {
        Data_log = 1;
        fhout = dos::fopen("QUELTA.OUT", "w");
        body();
        dos::fclose(fhout);
        fhout = nullptr;
        std::ifstream in(m_scratch.path() / "QUELTA.OUT", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    quelta::test::ScratchDir m_scratch { "quelta_accel_" };
};

struct CodeCase {
    char const* what;
    uint32_t memory_kb;
    int16_t mem_size; // as the program believes it (0: what the BIOS reports)
    int16_t (*routine)();
    int16_t result;
};

void PrintTo(CodeCase const& c, std::ostream* os) { *os << c.what; }

class AccelResultCodes : public AccelResults, public ::testing::WithParamInterface<CodeCase> { };

TEST_P(AccelResultCodes, too_little_memory_or_a_refused_mode_gives_its_code_and_datum)
{
    auto const& c = GetParam();
    boot_with(c.memory_kb);
    if (c.mem_size)
        Mem_size = c.mem_size;
    set_mode(0x03);
    uint8_t mode_before = dos::peekb(CRT_MODE);
    int16_t result = c.routine();
    EXPECT_EQ(uint16_t(result), uint16_t(c.result)) << std::hex << result;
    if (DIAG_RESULT::from(c.result).status == MEM_ERROR) {
        EXPECT_EQ(dos::peekb(CRT_MODE), mode_before) << "no mode is set before the memory check";
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, AccelResultCodes,
    ::testing::Values(CodeCase { "bitblt_512K", 512, 0, qltaccel, diag_result(MEM_ERROR, 12) },
        CodeCase { "bitblt_11_units", 2048, 11, qltaccel, diag_result(MEM_ERROR, 12) },
        CodeCase { "bitblt_mode_38h_refused", 512, 12, qltaccel, diag_result(CANT_SET_MODE, 0x38) },
        CodeCase { "sweep2_512K", 512, 0, lineswp_2bpp, diag_result(MEM_ERROR, 16) },
        CodeCase { "sweep2_15_units", 2048, 15, lineswp_2bpp, diag_result(MEM_ERROR, 16) },
        CodeCase { "sweep3_512K", 512, 0, lineswp_3bpp, diag_result(MEM_ERROR, 24) },
        CodeCase { "sweep3_1M", 1024, 0, lineswp_3bpp, diag_result(MEM_ERROR, 24) },
        CodeCase { "sweep1_7_units", 2048, 7, lineswp_1bpp, diag_result(MEM_ERROR, 8) },
        CodeCase { "sweep2_hc_mode_refused", 512, 16, lineswp_2bpp, diag_result(CANT_SET_HC_MODE, 0x30) },
        CodeCase { "sweep3_tc_mode_refused", 1024, 24, lineswp_3bpp, diag_result(CANT_SET_TC_MODE, 0x30) }),
    [](auto const& info) { return std::string(info.param.what); });

struct ManualCase {
    char const* what;
    uint32_t memory_kb;
    int16_t mem_size; // 0: as the BIOS reports it
    int16_t row;
    int text_row; // where the first text line lands
    std::vector<std::string> lines;
};

void PrintTo(ManualCase const& c, std::ostream* os) { *os << c.what; }

class AccelManualResults : public AccelResults, public ::testing::WithParamInterface<ManualCase> { };

// In manual stepping the row's failure text is shown in mode 3 and the row
// waits for a key; the runner then goes on.
TEST_P(AccelManualResults, the_row_shows_its_failure_text_and_waits_for_a_key)
{
    auto const& c = GetParam();
    boot_with(c.memory_kb);
    if (c.mem_size)
        Mem_size = c.mem_size;
    setvga2();
    Automatic = 0;
    Current_test = c.row;
    std::vector<std::pair<std::string, pc::Nanos>> key { { "Space", 1'000'000 } };
    timed_keys(key);
    EXPECT_EQ(do_test(VGAcolor_tbl, c.row), NO_ERRORS);
    EXPECT_EQ(keys_left(), 0u);
    EXPECT_EQ(dos::peekb(CRT_MODE), 3);
    for (size_t i = 0; i < c.lines.size(); ++i)
        EXPECT_EQ(screen_text(c.text_row + int(i), 0, c.lines[i].size()), c.lines[i]);
}

INSTANTIATE_TEST_SUITE_P(Boards, AccelManualResults,
    ::testing::Values(
        ManualCase { "bitblt_512K", 512, 0, QLTACCEL, 1,
            { "Insufficient memory for the 800x600 8 bit Accelerator test.", "Memory required is 768K bytes." } },
        ManualCase { "sweep2_512K", 512, 0, LINESWP_2BPP, 1,
            { "Insufficient memory for the Line Sweep 2 bpp test.", "Memory required is 1024K bytes." } },
        ManualCase { "sweep3_512K", 512, 0, LINESWP_3BPP, 1,
            { "Insufficient memory for the Line Sweep 3 bpp test.", "Memory required is 1536K bytes." } },
        ManualCase { "sweep3_1M", 1024, 0, LINESWP_3BPP, 1,
            { "Insufficient memory for the Line Sweep 3 bpp test.", "Memory required is 1536K bytes." } },
        ManualCase { "bitblt_mode_38h", 512, 12, QLTACCEL, 0,
            { "Cannot set mode 0x38 for the 800x600 8 bit Accelerator test." } },
        ManualCase { "sweep2_mode_30h", 512, 16, LINESWP_2BPP, 0,
            { "Cannot set Hi-Color mode 0x30 for the Line Sweep 2 bpp test." } },
        ManualCase { "sweep3_mode_30h", 1024, 24, LINESWP_3BPP, 0,
            { "Cannot set True Color mode 0x30 for the Line Sweep 3 bpp test." } }),
    [](auto const& info) { return std::string(info.param.what); });

// The measured table equal to the stored one but for the screens listed.
std::vector<std::array<uint16_t, 3>> measured_with_mismatches(std::vector<std::pair<int, int>> const& spoilt)
{
    std::vector<std::array<uint16_t, 3>> m(ACCEL_SCREENS);
    for (size_t i = 0; i < m.size(); ++i)
        for (int c = 0; c < 3; ++c)
            m[i][size_t(c)] = accel_CRC_values[i][c];
    for (auto [screen, component] : spoilt)
        m[size_t(screen)][size_t(component)] ^= 0x0100;
    return m;
}

TEST_F(AccelResults, a_mismatch_of_one_screen_logs_its_index_and_description)
{
    set_mode(0x03);
    auto m = measured_with_mismatches({ { 45, 2 } });
    int16_t failures = -1;
    std::string log = logged([&] {
        failures = print_CRC_results(
            accel_CRC_values, reinterpret_cast<CRC_TRIPLE*>(m.data()), 3, ACCEL_SCREENS, accel_errors.data());
    });
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(log,
        "\r\nAccelerator test 45 FAILED on loop 3"
        "\r\nY wrap = 2 lines, X wrap = 16 bytes, x dir = left, y dir = up"
        "\r\n");
    std::string summary = " Accelerator test failed 1 times. See QUELTA.OUT for results. ";
    EXPECT_EQ(screen_text(14, 50 - int(summary.size()) / 2, summary.size()), summary);
}

TEST_F(AccelResults, each_failing_screen_counts_once_whatever_its_components)
{
    set_mode(0x03);
    auto m = measured_with_mismatches({ { 0, 0 }, { 0, 1 }, { 0, 2 }, { 133, 1 }, { 131, 2 } });
    int16_t failures = -1;
    std::string log = logged([&] {
        failures = print_CRC_results(
            accel_CRC_values, reinterpret_cast<CRC_TRIPLE*>(m.data()), 0, ACCEL_SCREENS, accel_errors.data());
    });
    EXPECT_EQ(failures, 3);
    EXPECT_EQ(log,
        "\r\nAccelerator test 0 FAILED on loop 0\r\n1024x768 Screen before the destination invert"
        "\r\nAccelerator test 131 FAILED on loop 0\r\nScreen to screen"
        "\r\nAccelerator test 133 FAILED on loop 0\r\n(Destination anded with pattern) ored with screen"
        "\r\n");
}

TEST_F(AccelResults, a_clean_table_logs_the_pass_line_on_the_first_loop_only)
{
    set_mode(0x03);
    auto m = measured_with_mismatches({});
    std::string const pass = "All 134 Accelerator tests PASS! ";
    for (uint32_t loop : { 0u, 1u }) {
        int16_t failures = -1;
        std::string log = logged([&] {
            failures = print_CRC_results(accel_CRC_values, reinterpret_cast<CRC_TRIPLE*>(m.data()), loop,
                ACCEL_SCREENS, accel_errors.data());
        });
        EXPECT_EQ(failures, 0);
        EXPECT_EQ(log, loop == 0 ? "\r\n" + pass + "\r\n" : "") << loop;
        EXPECT_EQ(screen_text(14, 50 - int(pass.size()) / 2, pass.size() + 1), " " + pass);
    }
}

TEST_F(AccelResults, a_ten_row_table_reports_as_the_sprite_test)
{
    set_mode(0x03);
    CRC_TRIPLE expected[10] = {};
    CRC_TRIPLE measured[10] = {};
    char const* texts[10] = { "r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9" };
    std::string const pass = "All Sprite tests PASS! ";
    std::string log = logged([&] { EXPECT_EQ(print_CRC_results(expected, measured, 0, 10, texts), 0); });
    EXPECT_EQ(log, "\r\n" + pass + "\r\n");
    EXPECT_EQ(screen_text(14, 50 - int(pass.size()) / 2, pass.size() + 1), " " + pass);

    measured[7][1] = 1;
    log = logged([&] { EXPECT_EQ(print_CRC_results(expected, measured, 2, 10, texts), 1); });
    EXPECT_EQ(log, "\r\nSprite test 7 FAILED on loop 2\r\nr7\r\n");
}

} // namespace
} // namespace shell_test

namespace shell_test {
namespace {

// A display whose timing generator has stopped gives no retrace: the first
// capture's frame wait gives up, the row says so and fails, and no further
// capture is tried.
TEST_F(AccelResults, a_stopped_display_fails_the_rows_after_one_bounded_wait)
{
    ox3200::CardConfig cc;
    cc.faults = { "display:stopped" };
    boot(cc);
    int16_t sweep = 0, bitblt = 0;
    std::string log = logged([&] {
        sweep = lineswp_1bpp();
        bitblt = qltaccel();
    });
    EXPECT_EQ(sweep, TEST_FAILED);
    EXPECT_EQ(bitblt, TEST_FAILED);
    EXPECT_NE(
        log.find("\r\nAccel/Line Draw 1 Byte/Pixel test FAILED: no vertical retrace within 1000000 display status "
                 "reads.\r\nRectangle 0 not captured.\r\n"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("\r\nAccelerator test 0: no vertical retrace within 1000000 display status reads; screens 0 "
                       "to 133 not captured."),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("Accelerator test 133 FAILED on loop 0"), std::string::npos);
}

} // namespace
} // namespace shell_test

namespace shell_test {
namespace {

// The 1.5 s settling wait after the mode change comes only in manual
// stepping and only when the sweep's mode was not already set.
TEST_F(AccelResults, the_sweep_waits_for_the_monitor_only_when_manual_and_the_mode_changes)
{
    struct Case {
        int16_t automatic;
        uint8_t mode_before;
        bool waits;
    };
    pc::Nanos const settle = 1'500'000'000;
    pc::Nanos quickest = ~pc::Nanos(0);
    std::vector<pc::Nanos> took;
    Case const cases[] = { { 0, 0x03, true }, { 1, 0x03, false }, { 0, 0x30, false } };
    for (auto const& c : cases) {
        boot_with(2048);
        set_mode(c.mode_before);
        Automatic = c.automatic;
        pc::Nanos start = machine->clock().now();
        EXPECT_EQ(lineswp_1bpp(), NO_ERRORS);
        took.push_back(machine->clock().now() - start);
        quickest = std::min(quickest, took.back());
    }
    for (size_t i = 0; i < took.size(); ++i) {
        if (cases[i].waits)
            EXPECT_GE(took[i], quickest + settle) << i;
        else
            EXPECT_LT(took[i], quickest + settle / 2) << i;
    }
}

} // namespace
} // namespace shell_test

namespace shell_test {
namespace {

// The labels of the three raster-operation boxes are drawn with the BIOS
// font before their captures: with the ROM's 8x16 glyphs blanked (straight
// in the ROM image, as a different character set would be) exactly those
// three screens change.
TEST_F(AccelResults, only_the_labelled_screens_depend_on_the_bios_font)
{
    ASSERT_EQ(set_mode(0x30), 0);
    uint8_t* ram = machine->ram();
    uint32_t font = uint32_t(ram[0x10C] | ram[0x10D] << 8) + (uint32_t(ram[0x10E] | ram[0x10F] << 8) << 4);
    ASSERT_GE(font, 0xC0000u);
    std::fill(ram + font, ram + font + 256 * 16, uint8_t(0));

    EXPECT_EQ(qltaccel(), TEST_FAILED);
    for (int i = 0; i < ACCEL_SCREENS; ++i) {
        bool same = std::equal(curr_CRC_results[i], curr_CRC_results[i] + 3, accel_CRC_values[i]);
        EXPECT_EQ(same, i < 131) << "screen " << i;
    }
}

} // namespace
} // namespace shell_test

namespace shell_test {
namespace {

// A sweep that fails stops at the rectangle that failed: one report in the
// log, the failure box drawn over the centre (BIOS text: colour 7 on 0), and
// nothing of the next rectangle's lines.
TEST_F(AccelResults, a_failing_sweep_boxes_its_first_rectangle_and_draws_no_further)
{
    ox3200::CardConfig cc;
    cc.faults = { "accel:line_last_pixel" };
    boot(cc);
    Automatic = 1;
    int16_t result = 0;
    std::string log = logged([&] { result = lineswp_1bpp(); });
    EXPECT_EQ(result, TEST_FAILED);
    EXPECT_EQ(log,
        "\r\nAccel/Line Draw 1 Byte/Pixel CRC FAILED on loop 0\r\nBlue CRC Failed\r\nGreen CRC Failed\r\n"
        "Red CRC Failed\r\n");

    auto pixel = [&](uint32_t x, uint32_t y) { return card->vram().read(y * 800 + x); };
    // The box covers text rows 16-20 from column 35: pixels 280-527, lines 256-335.
    unsigned text_dots = 0;
    for (uint32_t y = 256; y < 336; ++y)
        for (uint32_t x = 280; x < 528; ++x) {
            uint8_t p = pixel(x, y);
            ASSERT_TRUE(p == 0 || p == 7) << x << "," << y << ": " << int(p);
            text_dots += p == 7;
        }
    EXPECT_GT(text_dots, 500u);
    // Rectangle 1 would have swept line 245 between its left and right edges.
    for (uint32_t x = 330; x <= 470; ++x)
        ASSERT_EQ(pixel(x, 245), 0) << x;
}

} // namespace
} // namespace shell_test
