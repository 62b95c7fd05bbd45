/*
 * Runs the catalogue's rows one at a time and in whole passes. A pass sets up colour or mono VGA,
 * walks its table in the direction of `forward`, sends rows through do_test and reports progress
 * through dos::run_event. do_test calls a row's setup, then polls the timer, the keyboard and the
 * row's own test until something ends it. The functions share state through globals such as
 * Current_test, Running_mono and the log handle fhout.
 */
#include "shell/runner.h"

#include "chip/bios.h"
#include "chip/driver.h"
#include "chip/output.h"
#include "chip/regs.h"
#include "chip/screen.h"
#include "chip/vga_setup.h"
#include "pc/platform.h"
#include "shell/config.h"
#include "shell/globals.h"
#include "shell/keys.h"

namespace {

char const press_any_key[] = "Press any key to continue...";

void write_blanks(dos::FILE* f, int count)
{
    for (int i = 0; i < count; ++i)
        dos::fputs(" ", f);
}

// Rewrites the two placeholder lines of the log in place and leaves the
// stream at its end, open for the row's own lines.
void update_placeholders(char const* testfile)
{
    fhout = dos::fopen(testfile, "r+");
    dos::fseek(fhout, Current_diag_file_pos + 1, 0);
    // Opening with "r+" keeps the old text, so blanks must erase a longer earlier name before the
    // new one goes in.
    write_blanks(fhout, 49);
    dos::fseek(fhout, Current_diag_file_pos + 1, 0);
    dos::fprintf(fhout, "Current diag: %s", VGAcolor_tbl[Current_test].name);
    dos::fseek(fhout, Loopcount_file_pos + 1, 0);
    write_blanks(fhout, 49);
    dos::fseek(fhout, Loopcount_file_pos + 1, 0);
    dos::fprintf(fhout, "Current loop: %lu", static_cast<unsigned long>(Loopcount));
    dos::fseek(fhout, 0, 2);
}

void close_log()
{
    // Clearing the handle lets vga_color2 call this before, during and after its loop without
    // closing a file twice.
    if (fhout) {
        dos::fclose(fhout);
        fhout = nullptr;
    }
}

// A row during which a display wait gave up fails; unless the row has said
// why itself, one log line says so.
int16_t check_display_waits(int16_t result, char const* name)
{
    if (!Display_wait_failed)
        return result;
    if (!Display_wait_reported) {
        file_printf("\n%s FAILED: no vertical retrace in %lu status reads, the display has stopped.\n", name,
            static_cast<unsigned long>(DISPLAY_WAIT_LIMIT));
        Display_wait_reported = true;
    }
    // An existing failure code is kept with its datum: 0x3004 stays 0x3004, while 0 becomes 1.
    return DIAG_RESULT::from(result).status == NO_ERRORS ? int16_t(TEST_FAILED) : result;
}

// Tells the host that a row starts or is skipped (a no-op on real DOS), and
// how many rows of the pass come after it.
void tell_row(dos::RunEvent::Kind kind, uint8_t catalogue, int16_t index, char const* name, int16_t rows)
{
    dos::RunEvent event { kind, catalogue, index, name };
    // In a table of 10 rows, index 3 has 6 rows after it going forward and 3 going backward; gated
    // rows count too.
    event.rows_after = int16_t(forward ? rows - 1 - index : index);
    dos::run_event(event);
}

} // namespace

// The setup pointer must be set; msg, test and cleanup may be null. cleanup receives the result by
// pointer, so it can change what is returned.
int16_t do_test(TEST_INFO* tab, int16_t i)
{
    display_wait_reset();
    int16_t result = check_display_waits(tab[i].setup(), tab[i].name);
    dos::run_event({ dos::RunEvent::Kind::RowSetupDone, uint8_t(Running_mono ? 1 : 0), i, tab[i].name, result });
    if (result != 0) {
        if (i == QLT_DSPL && result == TEST_FAILED && Automatic == 0) {
            while (chkkey(&result) == 0) { }
            return result;
        }
        // Without a cleanup, a non-zero setup result is carried into the loop below.
        if (tab[i].cleanup) {
            tab[i].cleanup(&result, i, VGAcolor_tbl);
            return result;
        }
    }
    if (tab[i].msg)
        tab[i].msg(tab[i].attr);
    uint16_t orig_time = dos::peekw(TIMER_LOW);
    for (;;) {
        if (time_up(orig_time, uint16_t(tab[i].delay)))
            return result;
        if (chkkey(&result) != 0)
            return result;
        // A non-zero return only ends the row; the value handed back is still `result`.
        if (tab[i].test && tab[i].test() != 0)
            return result;
        if (Display_wait_failed) {
            result = check_display_waits(result, tab[i].name);
            if (tab[i].cleanup)
                tab[i].cleanup(&result, i, VGAcolor_tbl);
            return result;
        }
    }
}

int16_t time_up(uint16_t orig_time, uint16_t len)
{
    if (Automatic == 0)
        return 0;
    // The 16-bit subtraction survives a counter wrap: from 0xFFF0 to 0x0010 gives 0x20, or 32
    // ticks. The row ends only when the elapsed ticks exceed len, not when they equal it.
    uint16_t elapsed = uint16_t(dos::peekw(TIMER_LOW) - orig_time);
    return elapsed > len ? 1 : 0;
}

void display_msg(int16_t attr)
{
    if (Automatic != 0)
        return;
    if (Running_mono == 0 && Current_test >= LINESWP_1BPP && Current_test <= LINESWP_3BPP) {
        // Bits 4-5 hold the bytes per pixel minus one, so 0x20 gives 3.
        int16_t bytes_pp = int16_t(((iatc(0x16) & 0x30) >> 4) + 1);
        print(press_any_key, 0, 585, dos::peekb(CRT_MODE), bytes_pp);
    } else {
        prints(press_any_key, 0x0F, 0, dos::peekb(CRT_ROWS), 0, attr);
    }
}

bool row_is_gated_off(int16_t index)
{
    // These are colour catalogue indices; the mono pass does not ask.
    switch (index) {
    case SCREEN9C:
    case HC800:
    case TC800:
    case QLTACCEL:
    case QLT_DSPL: return can_do_800x600 != 1;
    case SCREEN9D:
    case SCREEN10C:
    case HC1024: return can_do_1024x768 != 1;
    case SCREEN9E:
    case SCREEN10D: return can_do_1280x1024 != 1;
    default: return false;
    }
}

uint32_t vga_color2(char const* testfile)
{
    // Must precede setvga2, which reads `color` to choose the adapter set-up.
    color = 1;
    setvga2();
    int16_t index;
    int16_t forward_dir;
    if (forward == 0) {
        index = int16_t(VCT_len - 1);
        forward_dir = 0;
    } else {
        index = 0;
        forward_dir = 1;
    }
    int16_t step = forward ? 1 : -1;
    int16_t retval = NO_ERRORS;
    // update_placeholders stores a new handle in fhout, so one still open would be lost.
    close_log();

    do {
        Current_test = index;
        if (Data_log)
            update_placeholders(testfile);
        if (row_is_gated_off(index)) {
            tell_row(dos::RunEvent::Kind::RowSkipped, 0, index, VGAcolor_tbl[index].name, VCT_len);
            index = int16_t(index + step);
        } else {
            tell_row(dos::RunEvent::Kind::RowStart, 0, index, VGAcolor_tbl[index].name, VCT_len);
            retval = do_test(VGAcolor_tbl, index);
            dos::run_event({ dos::RunEvent::Kind::RowEnd, 0, index, VGAcolor_tbl[index].name, retval });
            // Read again after the row, so a change of `forward` made while it ran turns the pass
            // around from here.
            step = forward ? 1 : -1;
            index = int16_t(index + step);
        }
        if (Data_log)
            close_log();
    } while (index >= 0 && index < VCT_len && retval != USER_ESC);
    // A row may have turned the data log off while the log was open.
    close_log();

    // A full pass leaves index at VCT_len or -1. The starting direction decides, so a pass that
    // turned around and left by its starting end is not counted.
    if ((forward_dir == 1 && index >= VCT_len - 1) || (forward_dir == 0 && index <= 0))
        current_loop_cnt += 1;
    dos::run_event({ dos::RunEvent::Kind::PassEnd, 0, -1, nullptr, retval, current_loop_cnt });
    return current_loop_cnt;
}

void vga_color()
{
    do
        Loopcount = vga_color2(outfile_name);
    while (Continuous);
    menu();
}

void vga_mono2()
{
    // do_test and display_msg read this flag, so it must hold for the whole pass and be cleared
    // afterwards.
    Running_mono = 1;
    color = 0;
    setvga2();
    int16_t i = forward ? 0 : int16_t(VMT_len - 1);
    int16_t retval = NO_ERRORS;
    while (i >= 0 && i < VMT_len) {
        tell_row(dos::RunEvent::Kind::RowStart, 1, i, VGAmono_tbl[i].name, VMT_len);
        retval = do_test(VGAmono_tbl, i);
        dos::run_event({ dos::RunEvent::Kind::RowEnd, 1, i, VGAmono_tbl[i].name, retval });
        if (retval == USER_ESC)
            break;
        i = int16_t(i + (forward ? 1 : -1));
    }
    Running_mono = 0;
    dos::run_event({ dos::RunEvent::Kind::PassEnd, 1, -1, nullptr, retval, 0 });
}

void vga_mono()
{
    do
        vga_mono2();
    while (Continuous);
    menu();
}

// The caller sets `color` first: 0 selects mono, anything else colour.
void setvga2()
{
    vega = 1;
    if (color == 0) {
        force_to_mono();
        set_equip_flag(0x30);
        set_vga_m();
    } else {
        force_to_color();
        set_equip_flag(0x20);
        set_vga();
    }
}

void setvga()
{
    setvga2();
    menu();
}
