/*
 * Draws the main menu in text mode: a title with revision and chip data, then the choices, the
 * prompt and a note. A row counter moves down only for choices that are shown, so the list closes
 * up when one is left out.
 */
#include "shell/menu.h"

#include "chip/bios.h"
#include "chip/driver.h"
#include "chip/screen.h"
#include "pc/platform.h"
#include "shell/globals.h"
#include "shell/keys.h"

char const* mlist[4] = {
    "  C - Run Color tests",
    "  M - Run mono tests",
    "  X - Exit to DOS",
    "    Enter choice: ",
};

namespace {

char const title[] = "                        QUELTA Revision %s - %s\n"
                     "                           Chip Type : %s\n"
                     "                               Chip Rev ID : %X";

char const note[] = "\n\n\n\n        NOTE:   The first two diagnostics will blank the screen for a\n"
                    "        ****    few moments.  This is normal operation. \n";

constexpr int16_t MENU_COLUMN = 27;

} // namespace

void menu_v()
{
    setvmode(0x03);
    dos::printf(title, ver_level, ver_date, Chip_string, unsigned(Revision_id));
    int16_t y = 3 + 2;
    // With both flags zero, y runs 7, 9, 11 and 13.
    if (cga_present == 0) {
        y = int16_t(y + 2);
        prints(mlist[0], 0x0F, 0, y, MENU_COLUMN, 0x07);
    }
    if (mda_present == 0) {
        y = int16_t(y + 2);
        prints(mlist[1], 0x0F, 0, y, MENU_COLUMN, 0x07);
    }
    y = int16_t(y + 2);
    prints(mlist[2], 0x0F, 0, y, MENU_COLUMN, 0x07);
    prt_status();
    y = int16_t(y + 2);
    prints(mlist[3], 0x0F, 0, y, MENU_COLUMN, 0x07);

    int16_t row = 0;
    int16_t col = 0;
    // Keeps the place behind the prompt, so the cursor returns there after the note.
    get_cursor(0, &row, &col);
    dos::printf("%s", note);
    set_cursor(0, row, col);
}
