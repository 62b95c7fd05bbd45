// The run log written in-process (header arithmetic, the in-place rewrite
// with any loop count, lines appended by a row), the exit modes, and the
// build-specific sprite-motion hook.
#include "chip/bios.h"
#include "chip/output.h"
#include "shell/build.h"
#include "shell/log.h"
#include "shell/runner.h"
#include "shell_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace shell_test {
namespace {

class LogTest : public ShellTest {
protected:
    std::vector<std::string> lines()
    {
        std::ifstream in(m_dir / "QUELTA.OUT", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), {});
        std::vector<std::string> out;
        size_t start = 0;
        for (size_t at; (at = all.find("\r\n", start)) != std::string::npos; start = at + 2)
            out.push_back(all.substr(start, at - start));
        out.push_back(all.substr(start));
        return out;
    }
    quelta::test::ScratchDir m_scratch { "quelta_log_" };
    std::filesystem::path const m_dir = m_scratch.path();
};

TEST_F(LogTest, the_placeholder_offsets_point_at_the_first_byte_of_each_line)
{
    for (char const* chip : { "Orvik OX3200", "UNKNOWN", "A much longer chip name than usual" }) {
        time_info start {};
        EXPECT_EQ(print_file_header("QUELTA.OUT", &start, chip), nullptr);
        std::ifstream in(m_dir / "QUELTA.OUT", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), {});
        size_t first = all.find(std::string(78, ' '));
        EXPECT_EQ(size_t(Loopcount_file_pos + 1), first) << chip;
        EXPECT_EQ(size_t(Current_diag_file_pos + 1), first + 80) << chip;
        EXPECT_EQ(all.substr(first - 2, 2), "\r\n");
        EXPECT_EQ(all.size(), first + 160 + 4);
    }
}

TEST_F(LogTest, a_pass_with_the_log_on_rewrites_the_placeholders_and_keeps_the_rows_lines)
{
    time_info start {};
    print_file_header("QUELTA.OUT", &start, "Orvik OX3200");
    for (auto& row : VGAcolor_tbl) {
        row.setup = [] { return int16_t(NO_ERRORS); };
        row.test = nullptr;
        row.cleanup = nullptr;
        row.delay = 0;
    }
    VGAcolor_tbl[7].setup = [] {
        file_printf("row %d wrote this\n", 7);
        return int16_t(NO_ERRORS);
    };
    Automatic = 1;
    Data_log = 1;
    Loopcount = 123456789;
    forward = 0; // the last row run is row 0
    vga_color2("QUELTA.OUT");
    auto l = lines();
    ASSERT_EQ(l.size(), 15u);
    EXPECT_EQ(l[8].substr(0, 12), "Start time: ");
    EXPECT_EQ(l[9], "Current loop: 123456789" + std::string(78 - 23, ' '));
    EXPECT_EQ(l[10], "Current diag: Regtest" + std::string(78 - 21, ' '));
    EXPECT_EQ(l[11], "");
    EXPECT_EQ(l[12], "");
    EXPECT_EQ(l[13], "row 7 wrote this");
    EXPECT_EQ(l[14], "");
    EXPECT_EQ(fhout, nullptr); // closed after the pass
}

TEST_F(LogTest, the_exit_mode_fits_the_configuration_found_at_start)
{
    struct Case {
        int16_t orig_color, cga, mda;
        uint8_t mode;
        uint8_t equip_video;
    } const cases[] = {
        { 1, 1, 0, 3, 0x20 }, // colour VGA beside a colour adapter: colour set-up again
        { 1, 0, 0, 3, 0x20 },
        { 0, 0, 1, 7, 0x30 }, // "mode mono" gives the display back to the mono adapter
        { 0, 0, 0, 7, 0x30 },
    };
    for (auto const& c : cases) {
        setvmode(0x13);
        dos::pokeb(EQUIP_FLAG, uint8_t((dos::peekb(EQUIP_FLAG) & 0xCF) | (c.orig_color ? 0x20 : 0x30)));
        orig_color = c.orig_color;
        cga_present = c.cga;
        mda_present = c.mda;
        color = 0;
        set_exit_mode();
        EXPECT_EQ(dos::peekb(CRT_MODE), c.mode) << c.orig_color << c.cga << c.mda;
        EXPECT_EQ(dos::peekb(EQUIP_FLAG) & 0x30, c.equip_video) << c.orig_color << c.cga << c.mda;
        // Only the colour set-up beside a colour adapter takes the colour found at start.
        EXPECT_EQ(color, c.cga ? c.orig_color : 0) << c.orig_color << c.cga << c.mda;
    }
}

TEST_F(LogTest, only_the_non_prompting_build_lets_a_key_stop_the_sprite_motion)
{
    timed_keys({ { "F9", 1000 } });
    machine->clock().advance(10'000);
    test_build_kind = TestBuild::prompting;
    EXPECT_EQ(sprite_motion_key(), 0);
    EXPECT_EQ(dos::kbhit() != 0, true);
    test_build_kind = TestBuild::non_prompting;
    EXPECT_EQ(sprite_motion_key(), 1);
    EXPECT_EQ(dos::kbhit(), 0); // both codes of the extended key consumed
    EXPECT_EQ(sprite_motion_key(), 0);
}

} // namespace
} // namespace shell_test
