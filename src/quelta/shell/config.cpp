/*
 * Finds out at start-up which adapters and monitor abilities the program has to work with, and
 * edits the BIOS data bytes that select colour or mono. get_config probes the adapters, runs the
 * build's own step, then looks up the display roles in sw, so switches must be set before the
 * lookup. The force and equipment helpers change BIOS data only and set no mode themselves.
 */
#include "shell/config.h"

#include "chip/bios.h"
#include "chip/regs.h"
#include "chip/vga_setup.h"
#include "pc/platform.h"
#include "shell/build.h"
#include "shell/globals.h"
#include "shell/keys.h"
#include "shell/util.h"

// clang-format off
SWITCH const sw[3][16] = {
    { {0,5,1}, {0,5,1}, {0,4,1}, {0,3,1}, {5,6,1}, {5,6,1}, {5,0,0}, {5,0,0},
      {4,0,0}, {3,0,0}, {6,0,0}, {6,0,0}, {0,1,1}, {0,2,1}, {1,0,0}, {2,0,0} },
    { {0,5,-1}, {0,5,-1}, {0,4,-1}, {0,3,-1}, {5,6,1}, {5,6,1}, {5,0,-1}, {5,0,-1},
      {4,0,-1}, {3,0,-1}, {6,5,0}, {6,5,0}, {6,1,1}, {6,2,1}, {1,6,0}, {2,6,0} },
    { {6,5,1}, {6,5,1}, {6,4,1}, {6,3,1}, {5,6,0}, {5,6,0}, {5,6,0}, {5,6,0},
      {4,6,0}, {3,6,0}, {6,0,-1}, {6,0,-1}, {6,1,1}, {6,2,1}, {1,6,0}, {2,6,0} },
};
// clang-format on

namespace {

// Reads keys without echo until one of "yYnN\r"; echoes it; 1 for yes or Enter.
int16_t ask(char const* question)
{
    // The question ends in Y and the backspace puts the cursor on it, so a typed letter replaces
    // the default, while Enter echoes a carriage return and leaves Y standing.
    dos::printf("%s\b", question);
    int c = 0;
    do
        c = dos::getch();
    while (!instr(char(c), "yYnN\r"));
    dos::printf("%c\n", c);
    return (c == 'n' || c == 'N') ? 0 : 1;
}

} // namespace

void ask_monitor_questions()
{
    can_do_800x600 = ask("Is your display capable of supporting the 800x600 modes? Y");
    can_do_1024x768 = ask("Is your display capable of supporting the 1024x768 modes? Y");
    can_do_1280x1024 = ask("Is your display capable of supporting the 1280x1024 interlaced modes? Y");
    switches = 15;
    old_switches = 15;
}

void read_switch_setting()
{
    // The real reading is kept for the debug print; the table index stays 15.
    old_switches = getswitches();
    switches = 15;
}

void get_config()
{
    feature_code = get_fcode();
    cga_present = is_color_present();
    mda_present = is_mono_present();
    build_config_steps();

    // A colour adapter wins when both are present. At setting 15 the primary is 2 in all three
    // tables, and the secondary is 6 with a separate adapter or 0 without.
    int i = cga_present ? 1 : mda_present ? 2 : 0;
    prim_disp = sw[i][switches].prim;
    scnd_disp = sw[i][switches].scnd;
    vga_at = sw[i][switches].vga_at;

    // Kept apart from color, which changes between passes, so that set_exit_mode can return to the
    // starting display.
    orig_color = chk_color();
    color = orig_color;

    if (debug == 1) {
        dos::printf("feature code=%X\n", feature_code);
        dos::printf("switches=%X", switches);
        if (switches != old_switches)
            dos::printf(" orignal=%X", old_switches);
        dos::printf("\ncga %s\n", cga_present ? "present" : "not present");
        dos::printf("mda %s\n", mda_present ? "present" : "not present");
        dos::printf("primary=%d,secondary=%d,vga_at=%d\n", prim_disp, scnd_disp, vga_at);
        if (getkey() == KEY_ESC)
            dos::exit(1);
    }
}

int16_t get_fcode()
{
    key_on();
    uint8_t v = dos::inp(MISC_WRITE); // input status register 0
    key_off();
    // Bits 5 and 6 become a value from 0 to 3; for example 0x40 gives 2.
    return int16_t((v & 0x60) >> 5);
}

int16_t chk_color() { return (dos::peekb(EQUIP_FLAG) & 0x30) == 0x30 ? 0 : 1; }

// CRT_ROWS holds the row count less one, so height 16 with 24 stored gives 16 * 25 = 400 lines.
int16_t get_res() { return int16_t(dos::peekw(CHAR_HEIGHT) * (dos::peekb(CRT_ROWS) + 1)); }

void force_to_color()
{
    dos::pokeb(INFO_0, uint8_t(dos::peekb(INFO_0) & 0xFD));
    dos::pokeb(INFO_1, uint8_t((dos::peekb(INFO_1) & 0xF0) | 0x09));
}

void force_to_mono()
{
    dos::pokeb(INFO_0, uint8_t(dos::peekb(INFO_0) | 0x02));
    dos::pokeb(INFO_1, uint8_t((dos::peekb(INFO_1) & 0xF0) | 0x0B));
}

void set_equip_flag(int16_t setting)
{
    // Replaces bits 4 and 5 only: 0x2D with setting 0x30 becomes 0x3D.
    dos::pokeb(EQUIP_FLAG, uint8_t((dos::peekb(EQUIP_FLAG) & 0xCF) | (setting & 0x30)));
}

int16_t set_clk_sel_2_inner(int16_t crtc, int16_t /*unused*/)
{
    uint8_t old = ll::get_internal_reg(uint16_t(crtc), 0x34);
    ll::set_internal_reg(uint16_t(crtc), 0x34, uint8_t((old | 0x03) & 0x4F));
    // The whole old byte goes back to getswitches, which hands it to restore_crtc_comp_inner after
    // the reading.
    return old;
}

int16_t restore_crtc_comp_inner(int16_t crtc, int16_t old)
{
    ll::set_internal_reg(uint16_t(crtc), 0x34, uint8_t(old));
    return 0;
}

int16_t getswitches()
{
    uint8_t miscout = dos::inp(MISC_READ);
    int16_t crtc = (miscout & 0x01) ? int16_t(COLOR_CRTC) : int16_t(MONO_CRTC);
    unprotect();
    dos::outp(MISC_WRITE, 0x0D);
    int16_t old = access_to_prot(set_clk_sel_2_inner, crtc, 0);
    set_refresh(0);
    int16_t sw = 0;
    for (int k = 0; k < 4; ++k) {
        dos::outp(MISC_WRITE, uint8_t(0x0D - 4 * k));
        uint8_t v = dos::inp(MISC_WRITE);
        // Each pass selects another clock value (0x0D, 0x09, 0x05, 0x01) and moves sense bit 4
        // down to bit k. Sense bits set on passes 0 and 3 give 1 + 8 = 9, so the result stays
        // within 0 to 15.
        sw = int16_t(sw | ((v & 0x10) >> (4 - k)));
    }
    access_to_prot(restore_crtc_comp_inner, crtc, old);
    dos::outp(MISC_WRITE, miscout);
    return sw;
}
