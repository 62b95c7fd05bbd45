// Video pages: each of the eight BIOS text pages is shown in turn, titled and
// filled with its own digit, so the operator sees page flipping work.
#include "tests/vga_core/vga_core.h"

#include "chip/bios.h"
#include "chip/screen.h"
#include "shell/globals.h"
#include "shell/util.h"
#include "tests/catalogue_routines.h"
#include "pc/platform.h"

namespace {

// The page layout, which vpages or mvpages must set before vpages_test runs.
uint16_t video_segment;
uint16_t page_length;
uint16_t page_offset;
uint16_t num_bytes;

char page_title[13] = "VIDEO PAGE 0";
char* const page_no = &page_title[11];
char typekey[35] = "TYPE ANY KEY TO DISPLAY NEXT PAGE ";
char clear_prompt_str[35] = "                                  ";

constexpr int16_t ESC = 0x1B;

uint8_t crt_rows() { return dos::peekb(CRT_ROWS); }

} // namespace

void vpageup(int16_t i)
{
    select_vpage(i);
    prints(page_title, 0x0F, i, 1, 0, 0x07);
    // The fill word has attribute 0x07 above the page's digit, so page 3 is filled with 0x0733.
    // The offset skips the first three rows.
    setdata(1, video_segment, uint16_t(i * page_length + page_offset), uint16_t(0x0700 + uint8_t(*page_no)), 0,
        num_bytes);
    prints(typekey, 0x0F, i, crt_rows(), 0, 0x07);
}

void vpages_test()
{
    for (int16_t i = 0; i < 8; ++i) {
        vpageup(i);
        if (Automatic) {
            uint16_t start = dos::peekw(TIMER_LOW);
            // The 16-bit difference stays right when the tick counter wraps. The wait lasts just
            // over 200 ticks, about 11 seconds.
            while (uint16_t(dos::peekw(TIMER_LOW) - start) <= 0xC8) { }
        } else if (getkey() == ESC) {
            break;
        }
        // The digit moves on only after its page was shown; vpages_cleanup sets it back to 0 for
        // the next run.
        ++*page_no;
    }
}

void vpages_cleanup()
{
    *page_no = '0';
    vpageup(0);
    // vpageup has just drawn the key prompt again, so the blanks must follow it.
    prints(clear_prompt_str, 0x0F, 0, crt_rows(), 0, 0x07);
}

int16_t vpages()
{
    setvmode(0);
    video_segment = 0xB800;
    page_length = 0x0800;
    page_offset = 0x00F0;
    num_bytes = 0x0320;
    vpages_test();
    vpages_cleanup();
    return 0;
}

int16_t mvpages()
{
    setvmode(7);
    video_segment = 0xB000;
    page_length = 0x1000;
    page_offset = 0x01E0;
    num_bytes = 0x0640;
    vpages_test();
    vpages_cleanup();
    return 0;
}
