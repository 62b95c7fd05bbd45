// Smooth vertical panning, and horizontal pel panning with a moving split
// screen. Every register update is timed against the vertical retrace.
#include "tests/screens/screens.h"

#include "chip/bios.h"
#include "chip/regs.h"
#include "shell/config.h"
#include "shell/globals.h"
#include "tests/catalogue_routines.h"
#include "pc/platform.h"

namespace {

// Fills text memory with numbered copies of a message, then moves the visible window over it
// through the CRTC and attribute controller. For each of the two screens, a set-up routine sets
// the text mode and starting state, a step routine programs the current position before advancing
// it, and a clean-up routine programs the starting position again. The position is kept between
// calls in vpan_state or hpan_state, so the set-up has to run first.
constexpr uint16_t TEXT_SEG = 0xB800;
constexpr uint16_t TEXT_CELLS = 0x4000;

// Writes `cells` cells of `str` (NUL-terminated) repeated from B800:0000 in
// attribute 07h; the three decimal digits at `insert` count the copies.
void fill_counted_text(char* str, char* insert)
{
    insert[0] = insert[1] = insert[2] = '0';
    char const* p = str;
    for (uint16_t cell = 0; cell < TEXT_CELLS; ++cell) {
        dos::pokew(TEXT_SEG, uint16_t(cell * 2), uint16_t(0x0700 | uint8_t(*p++)));
        if (*p == '\0') {
            p = str;
            // Decimal increment with carry from the right: 099 turns both nines to 0 and ends at
            // 100, while 999 wraps to 000.
            for (int d = 2; d >= 0; --d) {
                if (insert[d] != '9') {
                    ++insert[d];
                    break;
                }
                insert[d] = '0';
            }
        }
    }
}

void set_bios_text_mode_2()
{
    dos::REGS r {};
    r.x.ax = 0x0002;
    dos::int86(0x10, &r, &r);
}

// One word write covers the index/data pair: the low byte selects the register at `port`, the high
// byte goes to `port` + 1.
void crtc_write(uint16_t port, uint8_t index, uint8_t value) { dos::outpw(port, uint16_t(value << 8 | index)); }

// Changes only the bits of `mask` in CRTC register `index`.
void crtc_modify(uint16_t port, uint8_t index, uint8_t mask, bool set)
{
    uint8_t v = uint8_t(get_internal_reg(port, index));
    v = set ? uint8_t(v | mask) : uint8_t(v & ~mask);
    set_internal_reg(port, index, v);
}

} // namespace

// ---- Vertical panning -------------------------------------------------------

namespace vpan_state {
uint16_t CURR_CRTC_ADDRESS = 0x3D4;
uint16_t INPUT_STATUS1_ADDR = 0x3DA;
uint8_t SCANCOUNT = 0;
uint8_t MAXSCANCOUNT = 0;
uint16_t STARTADDR = 0;
uint16_t EXECOUNTER = 0;
void (*SETPAN)() = nullptr;
char FVB_STRING[] = "Vertical Panning Test 000...";
char* const FVB_INSERT = &FVB_STRING[22];
}

void fill_pan_text() { fill_counted_text(vpan_state::FVB_STRING, vpan_state::FVB_INSERT); }

void set_vpan_position()
{
    using namespace vpan_state;
    // Waits for the retrace bit in one state and then the other, so each call is paced by an edge
    // and not by a level that may already hold.
    wait_display_status(INPUT_STATUS1_ADDR, 0x08, true);
    wait_display_status(INPUT_STATUS1_ADDR, 0x08, false);
    crtc_write(CURR_CRTC_ADDRESS, 0x0C, uint8_t(STARTADDR >> 8));
    crtc_write(CURR_CRTC_ADDRESS, 0x0D, uint8_t(STARTADDR));
    crtc_write(CURR_CRTC_ADDRESS, 0x08, SCANCOUNT);
}

void cvpan_clear()
{
    using namespace vpan_state;
    SCANCOUNT = 0;
    uint8_t height = dos::peekb(CHAR_HEIGHT);
    if (dos::peekb(INFO_4) & 0x80)
        height = uint8_t(height * 2);
    // Last scan line of a character row: a height of 16 gives 15, hence 16 one-line steps per row.
    MAXSCANCOUNT = uint8_t(height - 1);
    fill_pan_text();
    STARTADDR = 0;
    EXECOUNTER = 0;
}

int16_t cvpan()
{
    using namespace vpan_state;
    // SETPAN starts as null, and both vpan_test and vpan_cleanup call through it.
    SETPAN = set_vpan_position;
    set_bios_text_mode_2();
    CURR_CRTC_ADDRESS = 0x3D4;
    INPUT_STATUS1_ADDR = 0x3DA;
    cvpan_clear();
    return 0;
}

int16_t vpan_test()
{
    using namespace vpan_state;
    SETPAN();
    // After the last scan line of a row, the start address moves on by one 80-cell row and the row
    // scan returns to 0, so the picture still advances by a single line.
    if (SCANCOUNT == MAXSCANCOUNT) {
        STARTADDR = uint16_t(STARTADDR + 80);
        SCANCOUNT = 0;
    } else {
        ++SCANCOUNT;
    }
    // 2688 steps are 168 rows at 16 lines each. The start address is then 13440, and the 2000
    // cells of a 25-row screen still end below TEXT_CELLS.
    if (++EXECOUNTER == 0xA80)
        cvpan_clear();
    return 0;
}

int16_t vpan_cleanup(int16_t*, int16_t, TEST_INFO*)
{
    using namespace vpan_state;
    STARTADDR = 0;
    SCANCOUNT = 0;
    SETPAN();
    return 0;
}

// ---- Horizontal panning and the split screen --------------------------------

namespace hpan_state {
uint16_t CURR_CRTC_ADDR = 0x3D4;
uint16_t INPUT_STATUS1_ADDR = 0x3DA;
uint8_t PIXELCOUNT = 0;
uint8_t MAXPIXELCOUNT = 7;
uint8_t BASEPIXELCOUNT = 0;
uint8_t ORIGPIXELCOUNT = 0;
uint16_t STARTADDR = 0;
uint16_t SCANCOUNT = 0;
uint16_t MAXSCANCOUNT = 0;
int16_t SCANINC = -2;
char FVB_STRING[] = "Panning/Split Scrn Test 000...";
char* const FVB_INSERT = &FVB_STRING[24];
}

void fill_split_text()
{
    using namespace hpan_state;
    // 480-character rows, 80 of them visible.
    set_internal_reg(CURR_CRTC_ADDR, 0x13, 0xF0);
    fill_counted_text(FVB_STRING, FVB_INSERT);
}

void walk_cursor()
{
    using namespace hpan_state;
    auto show = [](uint16_t pos) {
        set_internal_reg(CURR_CRTC_ADDR, 0x0E, uint8_t(pos >> 8));
        set_internal_reg(CURR_CRTC_ADDR, 0x0F, uint8_t(pos));
        wait_until_vb(INPUT_STATUS1_ADDR);
        wait_until_vb(INPUT_STATUS1_ADDR);
    };
    // The four loops meet at the corners 78, 12318 (78 + 4 * 3060) and 12240, so each of these is
    // shown twice. The last loop stops at 3060, as cell 0 was the first stop.
    for (uint16_t pos = 0; pos <= 78; pos = uint16_t(pos + 6))
        show(pos);
    for (uint16_t pos = 78; pos <= 12318; pos = uint16_t(pos + 3060))
        show(pos);
    for (uint16_t pos = 12318; pos >= 12240; pos = uint16_t(pos - 6))
        show(pos);
    for (uint16_t pos = 12240; pos >= 3060; pos = uint16_t(pos - 3060))
        show(pos);
}

void enable_pan_compat()
{
    uint8_t mode = ll::inatc(0x10);
    wait_until_vb(hpan_state::INPUT_STATUS1_ADDR);
    dos::_disable();
    // Bit 5 makes pel panning stop at the split line, so the lower part stays still. Interrupts
    // are off because index and data share one port, and a handler using it could upset their
    // order.
    outatc(0x10, uint8_t(mode | 0x20));
    dos::_enable();
}

void set_hpan_position()
{
    using namespace hpan_state;
    ll::wait_until_not_vb(INPUT_STATUS1_ADDR);
    dos::_disable();
    crtc_write(CURR_CRTC_ADDR, 0x0C, uint8_t(STARTADDR >> 8));
    crtc_write(CURR_CRTC_ADDR, 0x0D, uint8_t(STARTADDR));
    // Expects port 3C0h to be waiting for an index. Writing index 13h with bit 5 clear cuts the
    // display off from the palette; the closing 20h connects it again.
    dos::outp(0x3C0, 0x13);
    dos::outp(0x3C0, PIXELCOUNT);
    dos::outp(0x3C0, 0x20);
    dos::_enable();
}

void set_split_line()
{
    using namespace hpan_state;
    wait_until_vb(INPUT_STATUS1_ADDR);
    dos::_disable();
    set_internal_reg(CURR_CRTC_ADDR, 0x18, uint8_t(SCANCOUNT));
    crtc_modify(CURR_CRTC_ADDR, 0x07, 0x10, SCANCOUNT & 0x100);
    crtc_modify(CURR_CRTC_ADDR, 0x09, 0x40, SCANCOUNT & 0x200);
    crtc_modify(CURR_CRTC_ADDR, 0x25, 0x10, SCANCOUNT & 0x400);
    dos::_enable();
}

int16_t chpan()
{
    using namespace hpan_state;
    set_bios_text_mode_2();
    CURR_CRTC_ADDR = 0x3D4;
    INPUT_STATUS1_ADDR = 0x3DA;
    // With nine-dot characters a pel panning value of 8 means no shift, so the cycle runs 8, 0, 1
    // ... 7; otherwise it runs 0 ... 7.
    if (vega != 0) {
        PIXELCOUNT = 8;
        BASEPIXELCOUNT = 8;
        MAXPIXELCOUNT = 8;
    } else {
        PIXELCOUNT = 0;
        BASEPIXELCOUNT = 0;
        MAXPIXELCOUNT = 7;
    }
    SCANCOUNT = uint16_t(get_res());
    MAXSCANCOUNT = 0;
    SCANINC = -2;
    fill_split_text();
    walk_cursor();
    ORIGPIXELCOUNT = PIXELCOUNT;
    STARTADDR = 0;
    enable_pan_compat();
    return 0;
}

int16_t hpan_test()
{
    using namespace hpan_state;
    set_hpan_position();
    PIXELCOUNT = PIXELCOUNT == MAXPIXELCOUNT ? 0 : uint8_t(PIXELCOUNT + 1);
    // Back at the unshifted value, a whole character has gone by, so the start address takes over:
    // 7 to 8 in the nine-dot cycle, 7 to 0 in the other.
    if (PIXELCOUNT == BASEPIXELCOUNT)
        STARTADDR = uint16_t(STARTADDR + 1);
    set_split_line();
    // MAXSCANCOUNT is the next turning point, not a maximum: 0 on the way up the screen, get_res()
    // on the way down. The test is for equality, so steps of 2 need an even get_res().
    if (SCANCOUNT == MAXSCANCOUNT) {
        SCANINC = int16_t(-SCANINC);
        MAXSCANCOUNT = SCANINC < 0 ? 0 : uint16_t(get_res());
    }
    SCANCOUNT = uint16_t(SCANCOUNT + SCANINC);
    return 0;
}

int16_t hpan_cleanup(int16_t*, int16_t, TEST_INFO*)
{
    using namespace hpan_state;
    STARTADDR = 0;
    PIXELCOUNT = ORIGPIXELCOUNT;
    set_hpan_position();
    set_internal_reg(CURR_CRTC_ADDR, 0x13, 0x28);
    SCANCOUNT = 0x1FF;
    set_split_line();
    return 0;
}
