/*
 * Identifies the video chip, sets its modes and refresh rates through INT 10h, and reaches a few
 * VGA registers directly. get_chip_info() supplies the high byte of the configuration ports, on
 * which other chip access depends. The mode setters record the mode and its bytes per pixel in
 * globals shared with the rest of the program, and they return 0 for success and 1 for failure.
 */
#include "chip/driver.h"

#include <cstring>

#include "chip/bios.h"
#include "chip/regs.h"
#include "pc/platform.h"
#include "shell/util.h"

char Chip_string[26] = "";
uint8_t Revision_id = 0;
uint8_t config_msbyte = 0;
int16_t Mem_size = 0;
uint8_t Current_mode = 0;
uint8_t Bytes_pp = 1;

modeDef const M256 = { 0x30, 0, 800, 600, 1, 0xA0000000u };
modeDef const Mscr = { 0x30, 0, 800, 600, 1, 0xA0000000u };
HCDef const MHc = { 0x30, 0x20, 800, 600, 1 };
HCDef const M_tc = { 0x30, 0x40, 800, 600, 1 };
TCDef const Mtc[3] = { { 0x2E, 640, 480, 15 }, { 0x30, 800, 600, 22 }, { -1, -1, 0, 0 } };

namespace {

dos::REGS zero_regs()
{
    dos::REGS r;
    std::memset(&r, 0, sizeof r);
    return r;
}

} // namespace

// The caller's buffer must hold at least 13 bytes for the longest name and its terminator.
uint8_t get_chip_info(char* chip_string, uint8_t* rev_id)
{
    // Bit 0 of the miscellaneous output register tells whether the CRT controller answers at the
    // colour or the mono address.
    uint16_t crtc = (dos::inp(MISC_READ) & 0x01) ? COLOR_CRTC : MONO_CRTC;
    uint8_t kept_index = dos::inp(crtc);
    dos::outp(crtc, 0x21);
    uint8_t base = dos::inp(uint16_t(crtc + 1));
    dos::outp(crtc, kept_index);

    // A base byte of 60h puts the device id at port 6002h and the revision at 6008h.
    uint16_t device_id = dos::inpw(uint16_t((base << 8) | 0x02));
    if (device_id == OX3200_DEVICE_ID) {
        std::strcpy(chip_string, "Orvik OX3200");
    } else {
        dos::printf("\nVideo chip is not recognized as a ORVIK OX3200!");
        dos::printf("\nThe byte read from CRTC 21 is %x.", base);
        dos::printf("\nThis value will be used for all configuration space access.");
        dos::printf("\nThe chip id that was read is %x.", device_id);
        dos::printf("\nPress any key to continue, <ESC> to exit: ");
        if (getkey() == 0x1B)
            dos::exit(0);
        std::strcpy(chip_string, "UNKNOWN");
    }
    *rev_id = uint8_t(dos::inpw(uint16_t((base << 8) | 0x08)) & 0xFF);
    return base;
}

int16_t getmem()
{
    dos::REGS r = zero_regs();
    r.h.ah = 0x12;
    r.h.al = 0x03;
    r.h.bl = 0xF2;
    dos::int86(0x10, &r, &r);
    // Both the AX signature and a nonzero size are required; anything else ends the program, so
    // callers need no error check.
    if (r.x.ax != 0x1212 || r.x.bx == 0) {
        dos::printf("\nERROR using the INT 10 memory call.");
        dos::printf("\nProgram ended.");
        dos::exit(0);
    }
    return int16_t(r.x.bx);
}

int16_t set_mode(uint8_t mode)
{
    dos::REGS r = zero_regs();
    r.h.ah = 0x00;
    r.h.al = mode;
    dos::int86(0x10, &r, &r);
    // The mode call returns no status, so the mode number in the BIOS data area is compared
    // instead. On a mismatch the globals keep their old values.
    if (dos::peekb(CRT_MODE) != mode)
        return 1;
    Current_mode = mode;
    Bytes_pp = 1;
    return 0;
}

int16_t set_hc_mode(uint8_t mode)
{
    Current_mode = mode;
    Bytes_pp = 2;
    dos::REGS r = zero_regs();
    r.x.ax = 0x10F0;
    r.h.bl = mode;
    dos::int86(0x10, &r, &r);
    return r.h.ah == 0x00 ? 0 : 1;
}

int16_t set_tc_mode(uint8_t mode)
{
    Current_mode = mode;
    Bytes_pp = 3;
    dos::REGS r = zero_regs();
    r.x.ax = 0x10F0;
    // FFh in BL moves the mode number to BH, unlike set_hc_mode(), which passes it in BL.
    r.h.bl = 0xFF;
    r.h.bh = mode;
    dos::int86(0x10, &r, &r);
    return r.h.ah == 0x00 ? 0 : 1;
}

// A width of 640 and any width not listed both give 0.
uint8_t resolution_index(int16_t hRes)
{
    switch (hRes) {
    case 800: return 1;
    case 1024: return 2;
    case 1280: return 3;
    default: return 0;
    }
}

void set_freq(int16_t hRes, int16_t curFreq)
{
    dos::REGS r = zero_regs();
    r.h.ah = 0x12;
    r.h.al = 0x00;
    r.h.bl = 0xF1;
    r.h.bh = resolution_index(hRes);
    r.x.cx = uint16_t(curFreq);
    dos::int86(0x10, &r, &r);
}

void set_palette(uint8_t seed)
{
    // The index advances by itself after three data writes, so it is set once. A seed of 10h fills
    // entries F8h to FFh with greys 10h to 17h.
    dos::outp(0x3C8, 0xF8);
    for (int entry = 0; entry < 8; ++entry) {
        dos::outp(0x3C9, seed);
        dos::outp(0x3C9, seed);
        dos::outp(0x3C9, seed);
        seed = uint8_t(seed + 1);
    }
}

// Index and data share one port, and reading the status register makes the next write an index.
// The second status read is needed because the index write left the port expecting data. Putting
// the old index back also restores its bit 5, without which the screen stays blank.
uint8_t iatc(uint8_t index)
{
    (void)dos::inp(COLOR_STATUS);
    uint8_t kept = dos::inp(ATC_INDEX);
    dos::outp(ATC_INDEX, index);
    uint8_t data = dos::inp(ATC_READ);
    (void)dos::inp(COLOR_STATUS);
    dos::outp(ATC_INDEX, kept);
    return data;
}

void set_cur(int16_t row, int16_t col)
{
    dos::REGS r = zero_regs();
    r.h.ah = 0x02;
    r.h.bh = 0;
    r.h.dh = uint8_t(row);
    r.h.dl = uint8_t(col);
    dos::int86(0x10, &r, &r);
}

// Bit 5 of CRT register 0Ah hides the cursor, so state 1 turns it off. State 0 shows it again and
// sets its start line to 0; other values leave the register alone.
void cursor_switch(int16_t state)
{
    dos::outp(COLOR_CRTC, 0x0A);
    uint8_t start = dos::inp(uint16_t(COLOR_CRTC + 1));
    if (state == 1)
        dos::outp(uint16_t(COLOR_CRTC + 1), uint8_t(start | 0x20));
    else if (state == 0)
        dos::outp(uint16_t(COLOR_CRTC + 1), 0x00);
}
