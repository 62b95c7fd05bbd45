// A booted machine with an OX3200 card on which the shell's routines run
// in-process, with the shell's globals put back to their start-up values.
#pragma once

#include "board_fixture.h"
#include "chip/crc.h"
#include "chip/driver.h"
#include "chip/regs.h"
#include "ox3200/card.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/platform.h"
#include "shell/catalogue.h"
#include "shell/globals.h"
#include "shell/keys.h"
#include "shell/menu.h"
#include "shell/util.h"
#include "test_build.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace shell_test {

// The start-up values of every global the shell's routines read.
inline void reset_shell_globals()
{
    debug = 0;
    fhout = nullptr;
    Loopcount_file_pos = 0;
    Current_diag_file_pos = 0;
    Loopcount = 0;
    Current_test = 0;
    current_loop_cnt = 0;
    Automatic = 0;
    Continuous = 0;
    forward = 1;
    Data_log = 0;
    color = 1;
    vega = 0;
    Running_mono = 0;
    // The three resolution gates start open, so no catalogue row is skipped until a test closes
    // one.
    can_do_800x600 = 1;
    can_do_1024x768 = 1;
    can_do_1280x1024 = 1;
    feature_code = 0;
    cga_present = 0;
    mda_present = 0;
    switches = 15;
    old_switches = 15;
    prim_disp = scnd_disp = vga_at = 0;
    orig_color = 1;
    state = 0;
    token = 0;
    old_data_log = 0;
    menu = menu_v;
    optind = 0;
    opterr = 1;
    new_arg = 1;
    test_build_kind = TestBuild::prompting;
    display_wait_reset();
    Frame_wait_timed_out = false;
}

class ShellTest : public quelta::test::BoardFixture {
protected:
    void SetUp() override { boot(ox3200::CardConfig {}); }
    void TearDown() override
    {
        // Tests overwrite rows of these global tables, and without the copy back their handlers
        // would leak into later tests.
        std::memcpy(VGAcolor_tbl, m_saved_color, sizeof m_saved_color);
        std::memcpy(VGAmono_tbl, m_saved_mono, sizeof m_saved_mono);
        BoardFixture::TearDown();
    }

    void boot(ox3200::CardConfig config, uint8_t initial_video = 2)
    {
        pc::MachineConfig mc;
        mc.initial_video = initial_video;
        // The board comes first because the values set below are read from its card. Resetting
        // afterwards clears whatever an earlier test left in the globals.
        boot_board(std::move(config), mc);
        reset_shell_globals();
        // The snapshot is taken at every boot, so tables must be changed after the last boot; a
        // change made earlier would be saved as if it were the original.
        std::memcpy(m_saved_color, VGAcolor_tbl, sizeof m_saved_color);
        std::memcpy(m_saved_mono, VGAmono_tbl, sizeof m_saved_mono);
        // Memory in 64K units: 2048K gives 32.
        Mem_size = int16_t(card->config().memory_kb / 64);
        std::strcpy(Chip_string, "Orvik OX3200");
        Revision_id = 3;
        config_msbyte = card->config().config_base;
    }

    // The character at text row `row`, column `col` of page 0 (80 columns).
    char screen_char(int row, int col) const { return char(dos::peekb(0xB800, uint16_t((row * 80 + col) * 2))); }
    uint8_t screen_attr(int row, int col) const { return dos::peekb(0xB800, uint16_t((row * 80 + col) * 2 + 1)); }
    // Cells are read in memory order, so a length that passes column 79 continues in the next row.
    std::string screen_text(int row, int col, size_t len) const
    {
        std::string s;
        for (size_t i = 0; i < len; ++i)
            s += screen_char(row, int(col + i));
        return s;
    }

    // The low word of the BIOS tick count. It wraps at 65536, so differences must be cut back to
    // uint16_t.
    uint16_t ticks() const { return dos::peekw(0x0000, 0x046C); }

private:
    // The sizes must match the catalogues, because the copies in both directions take their length
    // from these arrays.
    TEST_INFO m_saved_color[42];
    TEST_INFO m_saved_mono[6];
};

} // namespace shell_test
