/*
 * Wraps the INT 10h video services in plain functions. A typical routine starts from a cleared
 * register block, fills in the function number and arguments, and passes it through video_int(),
 * which hands back the registers the BIOS left. Routines that only set something drop that result.
 * Separately, a constant table indexed by mode number gives the segment and operating mode for
 * get_video_info().
 */
#include "chip/bios.h"

#include <cstring>

namespace {

// Works on its own copy of the registers, so a caller sees the BIOS results only by assigning the
// return value.
dos::REGS video_int(dos::REGS r)
{
    dos::int86(0x10, &r, &r);
    return r;
}

// Clearing the block means that registers a routine does not set reach the BIOS as 0 rather than
// as stack leftovers.
dos::REGS zero_regs()
{
    dos::REGS r;
    std::memset(&r, 0, sizeof r);
    return r;
}

// The ranges are tested in order and the first match wins. Mode 25h misses the B800h list, which
// stops at 24h before resuming at 26h, and so gets A000h with op_mode 3. A mode in no list, such
// as 08h, gets a zero entry.
constexpr V_INFO vinfo(uint8_t mode)
{
    if (mode <= 0x06)
        return { 0xB800, 1 };
    if (mode == 0x07)
        return { 0xB000, 1 };
    if (mode >= 0x0D && mode <= 0x12)
        return { 0xA000, 3 };
    if (mode == 0x13)
        return { 0xA000, 4 };
    if ((mode >= 0x18 && mode <= 0x1A) || (mode >= 0x22 && mode <= 0x24) || mode == 0x26 || mode == 0x28
        || mode == 0x2A)
        return { 0xB800, 1 };
    if (mode == 0x25 || mode == 0x27 || mode == 0x29 || mode == 0x37)
        return { 0xA000, 3 };
    if ((mode >= 0x2D && mode <= 0x30) || mode == 0x38)
        return { 0xA000, 4 };
    return { 0, 0 };
}

} // namespace

// The position in the table is the mode number, so entries must stay in order with no gaps.
V_INFO const VINFO_TBL[0x39] = {
    vinfo(0x00),
    vinfo(0x01),
    vinfo(0x02),
    vinfo(0x03),
    vinfo(0x04),
    vinfo(0x05),
    vinfo(0x06),
    vinfo(0x07),
    vinfo(0x08),
    vinfo(0x09),
    vinfo(0x0A),
    vinfo(0x0B),
    vinfo(0x0C),
    vinfo(0x0D),
    vinfo(0x0E),
    vinfo(0x0F),
    vinfo(0x10),
    vinfo(0x11),
    vinfo(0x12),
    vinfo(0x13),
    vinfo(0x14),
    vinfo(0x15),
    vinfo(0x16),
    vinfo(0x17),
    vinfo(0x18),
    vinfo(0x19),
    vinfo(0x1A),
    vinfo(0x1B),
    vinfo(0x1C),
    vinfo(0x1D),
    vinfo(0x1E),
    vinfo(0x1F),
    vinfo(0x20),
    vinfo(0x21),
    vinfo(0x22),
    vinfo(0x23),
    vinfo(0x24),
    vinfo(0x25),
    vinfo(0x26),
    vinfo(0x27),
    vinfo(0x28),
    vinfo(0x29),
    vinfo(0x2A),
    vinfo(0x2B),
    vinfo(0x2C),
    vinfo(0x2D),
    vinfo(0x2E),
    vinfo(0x2F),
    vinfo(0x30),
    vinfo(0x31),
    vinfo(0x32),
    vinfo(0x33),
    vinfo(0x34),
    vinfo(0x35),
    vinfo(0x36),
    vinfo(0x37),
    vinfo(0x38),
};

// Takes the whole of AX: 0003h is function 00h with mode 3, while a nonzero high byte would select
// another video function.
void setvmode(int16_t ax)
{
    dos::REGS r = zero_regs();
    r.x.ax = uint16_t(ax);
    video_int(r);
}

void set_cursor(int16_t page, int16_t row, int16_t col)
{
    dos::REGS r = zero_regs();
    r.h.ah = 0x02;
    r.h.bh = uint8_t(page);
    r.h.dh = uint8_t(row);
    r.h.dl = uint8_t(col);
    video_int(r);
}

void get_cursor(int16_t page, int16_t* row, int16_t* col)
{
    dos::REGS r = zero_regs();
    r.h.ah = 0x03;
    r.h.bh = uint8_t(page);
    r = video_int(r);
    *row = r.h.dh;
    *col = r.h.dl;
}

void set_cursor_type(int16_t start, int16_t end)
{
    dos::REGS r = zero_regs();
    r.h.ah = 0x01;
    r.h.ch = uint8_t(start);
    r.h.cl = uint8_t(end);
    video_int(r);
}

// Function 03h returns position and shape together; get_cursor() takes DH and DL from it, this
// routine CH and CL.
void get_cursor_type(int16_t* start, int16_t* end)
{
    dos::REGS r = zero_regs();
    r.h.ah = 0x03;
    r.h.bh = 0;
    r = video_int(r);
    *start = r.h.ch;
    *end = r.h.cl;
}

void select_vpage(int16_t page)
{
    dos::REGS r = zero_regs();
    r.h.ah = 0x05;
    r.h.al = uint8_t(page);
    video_int(r);
}

int16_t set_refresh(int16_t on)
{
    dos::REGS r = zero_regs();
    r.h.ah = 0x12;
    r.h.bl = 0x36;
    // The BIOS counts the other way round: AL=0 turns the screen on and AL=1 turns it off. Only
    // bit 0 of the argument matters.
    r.h.al = (on & 1) ? 0 : 1;
    r = video_int(r);
    return r.h.al == 0x12 ? 1 : 0;
}

void set_extpal(int16_t reg, int16_t dx, int16_t green, int16_t blue)
{
    dos::REGS r = zero_regs();
    r.x.ax = 0x1010;
    r.x.bx = uint16_t(reg);
    // Red travels in DH, so the caller passes it in the high byte of dx: a red of 3Fh is 3F00h.
    r.x.dx = uint16_t(dx);
    r.h.ch = uint8_t(green);
    r.h.cl = uint8_t(blue);
    video_int(r);
}

void setblk_extpal(int16_t first, int16_t count, uint8_t const* table)
{
    uint32_t bytes = uint32_t(count) * 3;
    // The BIOS reads the table through ES:DX, so it needs a real-mode address. A count of 0 still
    // allocates one byte, to avoid asking for an empty block.
    dos::FarPtr block = dos::far_alloc(bytes ? bytes : 1);
    for (uint32_t i = 0; i < bytes; ++i)
        dos::pokeb(block + i, table[i]);
    dos::REGS r = zero_regs();
    r.x.ax = 0x1012;
    r.x.bx = uint16_t(first);
    r.x.cx = uint16_t(count);
    r.x.es = block.seg;
    r.x.dx = block.off;
    video_int(r);
    // The block can go now, because the BIOS has finished reading it when the interrupt returns.
    dos::far_free(block);
}

// The choice takes effect at the next mode set, not on the current picture.
void set_scanline(int16_t code)
{
    dos::REGS r = zero_regs();
    r.h.ah = 0x12;
    r.h.bl = 0x30;
    r.h.al = uint8_t(code);
    video_int(r);
}

void set_dcc(int16_t to_vga)
{
    dos::REGS r = zero_regs();
    r.x.ax = 0x1A00;
    r = video_int(r);
    uint8_t active = r.h.bl;
    if (to_vga == 0) {
        // Swaps the active display code between VGA and EGA while keeping colour or mono: 08h and
        // 04h are colour, 07h and 05h mono. Other codes pass through unchanged.
        if (active == 0x08)
            active = 0x04;
        else if (active == 0x07)
            active = 0x05;
    } else {
        if (active == 0x04)
            active = 0x08;
        else if (active == 0x05)
            active = 0x07;
    }
    // Saved before the registers are cleared, because the write call sets both codes and would
    // otherwise lose the alternate one.
    uint8_t alternate = r.h.bh;
    r = zero_regs();
    r.x.ax = 0x1A01;
    r.h.bl = active;
    r.h.bh = alternate;
    video_int(r);
}

void get_font_info(int16_t which, FN_INFO* info)
{
    dos::REGS r = zero_regs();
    r.x.ax = 0x1130;
    r.h.bh = uint8_t(which);
    r = video_int(r);
    info->fn_points = int16_t(r.x.cx);
    info->fn_rows = r.h.dl;
    info->fn_addr = dos::FarPtr { r.x.es, r.x.bp };
}

// The result points into the constant table and must not be freed. A mode below 39h that is not
// supported gives a zero entry, not nullptr, so callers have to check for both.
V_INFO const* get_video_info(int16_t mode)
{
    if (mode < 0 || mode >= 0x39)
        return nullptr;
    return &VINFO_TBL[mode];
}

// Only the low byte of n selects the interrupt, and the registers left by the call are dropped
// apart from what int86 returns.
uint16_t call_int(int16_t n, int16_t ax, int16_t bx, int16_t cx, int16_t dx)
{
    dos::REGS r = zero_regs();
    r.x.ax = uint16_t(ax);
    r.x.bx = uint16_t(bx);
    r.x.cx = uint16_t(cx);
    r.x.dx = uint16_t(dx);
    return dos::int86(uint8_t(n), &r, &r);
}
