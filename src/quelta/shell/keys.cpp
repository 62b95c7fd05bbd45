/*
 * Turns operator keys into menu actions and mode changes. In the menu, quelta_main passes the
 * number from get_token to m_table, runs that row's action and takes its next state. The toggles
 * share Continuous, Automatic, forward and Data_log, and redraw the status line after each change.
 * During a test chkkey polls instead, changing the flags directly.
 */
#include "shell/keys.h"

#include "chip/bios.h"
#include "chip/screen.h"
#include "pc/platform.h"
#include "shell/catalogue.h"
#include "shell/globals.h"
#include "shell/menu.h"
#include "shell/runner.h"
#include "shell/util.h"

// Rows are indexed by the numbers get_token returns, so the two must change together. Row 4, the X
// key, leads to state 12, which ends the main loop.
Tran_S m_table[11] = {
    { 3, vga_color },
    { 3, vga_mono },
    { 3, setvga },
    { -1, fault },
    { 12, skip },
    { 3, setctrl },
    { 3, setdirection },
    { 3, skip },
    { 3, setcont },
    { 3, setlog },
    { 0, nullptr },
};
int16_t m_table_len = 11;
void (*menu)() = nullptr;

MSG Fkeys[4] = { { 23, 40, "F7" }, { 23, 53, "F8" }, { 23, 64, "F9" }, { 23, 73, "F10" } };
// Both texts of a pair have equal length, padded with blanks, so the new one fully covers the old.
MSG file_log[2] = { { 24, 40, "DATA LOG OFF" }, { 24, 40, "DATA LOG ON " } };
MSG contmode[2] = { { 24, 53, "SINGLE    " }, { 24, 53, "CONTINUOUS" } };
MSG direct[2] = { { 24, 64, "BACKWARD" }, { 24, 64, "FORWARD " } };
MSG control[2] = { { 24, 73, "MANUAL" }, { 24, 73, "AUTO  " } };

namespace {

constexpr int16_t STATUS_ATTR = 0x70;
constexpr int16_t WARNING_ROW = 21;

// Logging is forced on while either mode is active, and the operator's own choice returns when
// both are off. With logging off, F10 turns it on and a second F10 turns it off again.
void apply_data_log_rule() { Data_log = (Continuous || Automatic) ? 1 : old_data_log; }

void print_msg(MSG const& m) { prints(m.msg, 0x0F, 0, m.locy, m.locx, STATUS_ATTR); }

} // namespace

void init_fsm()
{
    menu = menu_v;
    menu();
}

int16_t get_token()
{
    int16_t c = getkey();
    switch (c) {
    case 'C':
    // With a separate colour adapter present the key maps to skip, so no colour pass starts.
    case 'c': return cga_present ? 7 : 0;
    case 'M':
    case 'm': return mda_present ? 7 : 1;
    case 'X':
    case 'x': return 4;
    case KEY_F7: return 9;
    case KEY_F8: return 8;
    case KEY_F9: return 6;
    case KEY_F10: return 5;
    default: return 7;
    }
}

void skip() { }

void setdirection()
{
    forward = int16_t(1 - forward);
    prt_status();
}

void setctrl()
{
    Automatic = int16_t(1 - Automatic);
    apply_data_log_rule();
    clear_warning();
    prt_status();
}

void setcont()
{
    Continuous = int16_t(1 - Continuous);
    apply_data_log_rule();
    clear_warning();
    prt_status();
}

void setlog()
{
    if (!Continuous && !Automatic) {
        clear_warning();
        Data_log = int16_t(1 - Data_log);
        old_data_log = Data_log;
    } else if (Data_log) {
        dos::putchar(0x07);
        int16_t row = 0;
        int16_t col = 0;
        get_cursor(0, &row, &col);
        set_cursor(0, WARNING_ROW, 0);
        dos::printf("Warning: Data Log turned off in Automatic/Continuous mode");
        set_cursor(0, row, col);
        // This lasts until setctrl or setcont applies the rule again: with Automatic on, switching
        // Continuous on sets Data_log back to 1.
        Data_log = 0;
        old_data_log = 0;
    } else {
        clear_warning();
        Data_log = 1;
        old_data_log = 1;
    }
    prt_status();
}

void clear_warning()
{
    int16_t row = 0;
    int16_t col = 0;
    get_cursor(0, &row, &col);
    set_cursor(0, WARNING_ROW, 0);
    dos::printf("%61s", "");
    set_cursor(0, row, col);
}

void report() { dos::printf("State=%d,token=%d\n", state, token); }

void fault()
{
    dos::printf("Internal Error\n");
    report();
    dos::exit(1);
}

void prt_status()
{
    int16_t row = 0;
    int16_t col = 0;
    get_cursor(0, &row, &col);
    for (MSG const& m : Fkeys)
        print_msg(m);
    print_msg(file_log[Data_log ? 1 : 0]);
    print_msg(contmode[Continuous ? 1 : 0]);
    print_msg(direct[forward ? 1 : 0]);
    print_msg(control[Automatic ? 1 : 0]);
    set_cursor(0, row, col);
}

int16_t chkkey(int16_t* result)
{
    *result = NO_ERRORS;
    int16_t c = 0;
    if (!dos::kbhit())
        return 0;
    c = getkey();
    // P pauses only an automatic continuous run. The key that ends the pause is then handled as
    // usual, so P followed by Esc stops the run.
    if ((c == 'p' || c == 'P') && Automatic && Continuous)
        c = getkey();
    switch (c) {
    case KEY_ESC:
        // Clearing this along with the USER_ESC result keeps another pass from being started.
        Continuous = 0;
        *result = USER_ESC;
        break;
    case KEY_F8: Continuous = int16_t(1 - Continuous); break;
    case KEY_F9: forward = int16_t(1 - forward); break;
    case KEY_F10: Automatic = int16_t(1 - Automatic); break;
    default: break;
    }
    return c;
}
