/*
 * Reports failed or aborted tests to the operator and prepares the screen for the data-path tests.
 * err_msg unpacks a packed result, prints a matching message and waits in chkkey; errhandle prints
 * its own formatted text and either ends the program or asks whether to go on. Both may switch to
 * a text mode, which discards the test picture.
 */
#include "shell/failure.h"

#include <cstdarg>

#include "chip/bios.h"
#include "chip/driver.h"
#include "chip/output.h"
#include "chip/regs.h"
#include "chip/screen.h"
#include "pc/platform.h"
#include "shell/globals.h"
#include "shell/keys.h"
#include "shell/util.h"

int16_t err_msg(int16_t* result, int16_t array_index, TEST_INFO* test)
{
    static char const* const err_msg = "ERROR - Press any key to continue...";
    static char const* const abort_msg = "USER ABORT-Press any key to continue";

    // Bits 4 and 5 of the register give 0 to 3, so 0x20 yields 3 bytes per pixel.
    int16_t bytes_pp = int16_t(((iatc(0x16) & 0x30) >> 4) + 1);
    char const* msg = err_msg;
    DIAG_RESULT diag = DIAG_RESULT::from(*result);
    int16_t code = diag.status;
    unsigned data = diag.error_data;

    // An automatic run must not stop for a key, so nothing is printed and 0 is returned.
    if (Automatic)
        return 0;

    switch (code) {
    case USER_ESC:
        msg = abort_msg;
        file_printf("\nUSER ABORTED %s diagnostic.\n", VGAcolor_tbl[Current_test].name);
        break;
    case INVALID_TEST: return 0;
    case CANT_SET_MODE:
        setvmode(0x03);
        dos::printf("Cannot set mode 0x%x for the %s test.", data, test[array_index].name);
        break;
    case CANT_SET_HC_MODE:
        setvmode(0x03);
        dos::printf("Cannot set Hi-Color mode 0x%x for the %s test.", data, test[array_index].name);
        break;
    case CANT_SET_TC_MODE:
        setvmode(0x03);
        dos::printf("Cannot set True Color mode 0x%x for the %s test.", data, test[array_index].name);
        break;
    case MEM_ERROR:
        setvmode(0x03);
        dos::printf("\nInsufficient memory for the %s test.", test[array_index].name);
        // The error data counts 64K blocks: 4 is shown as 256K.
        dos::printf("\nMemory required is %dK bytes.", int(data * 64));
        break;
    default: break;
    }

    if (Current_test >= DL_XY_EXP8 && Current_test <= DL_XY_EXP24) {
        // A plain test failure prints no prompt here, yet the key wait below still happens.
        if (code != TEST_FAILED)
            print(msg, 0, 585, dos::peekb(CRT_MODE), bytes_pp);
    } else if (Current_test >= LINESWP_1BPP && Current_test <= LINESWP_3BPP) {
        print(msg, 0, 585, dos::peekb(CRT_MODE), bytes_pp);
    } else {
        prints(msg, 0x0F, 0, dos::peekb(CRT_ROWS), 0, 0x07);
    }

    int16_t key = 0;
    // Each poll overwrites *result with NO_ERRORS or USER_ESC, which is why the status was copied
    // out first. Function keys pressed here also change the run modes.
    while ((key = chkkey(result)) == 0) { }
    return key;
}

int16_t errhandle(int16_t severe, char const* fmt, ...)
{
    setvmode((dos::peekb(EQUIP_FLAG) & 0x30) == 0x30 ? 0x07 : 0x03);
    va_list ap;
    va_start(ap, fmt);
    dos::vprintf(fmt, ap);
    va_end(ap);
    if (severe)
        dos::exit(1);
    dos::printf("Hit any key to continue tests, Esc to end");
    return getkey() == KEY_ESC ? int16_t(USER_ESC) : int16_t(99);
}

void setup_test_mode()
{
    setvmode(0x0E);
    outgdc(0x05, 0x00);
    // Must follow setvmode, which reloads the sequencer; the read keeps the other clocking bits
    // while bit 5 blanks the screen.
    outseq(0x01, uint16_t(inseq(0x01) | 0x20));
}
