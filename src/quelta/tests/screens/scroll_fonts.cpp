// Scrolling text and two fonts on one screen.
#include "tests/screens/screens.h"

#include "chip/screen.h"
#include "tests/catalogue_routines.h"
#include "pc/platform.h"

namespace {

// Writes text straight into the buffer at B800h for two screens. The scrolling screen is filled
// once by scroll; each scroll_aux call then moves it up a line and writes a new bottom row piece
// by piece. NEXT_CHAR carries the place in the message from one row to the next, so scroll has to
// run first. The two-font screen is drawn in one call.
constexpr uint16_t TEXT_SEG = 0xB800;
constexpr uint16_t PATTERN_LENGTH = 36;

// 18 cells in attribute 07h: "Scroll Testing... ".
constexpr uint8_t S5D_SCRL_MSG[PATTERN_LENGTH] = {
    'S',
    7,
    'c',
    7,
    'r',
    7,
    'o',
    7,
    'l',
    7,
    'l',
    7,
    ' ',
    7,
    'T',
    7,
    'e',
    7,
    's',
    7,
    't',
    7,
    'i',
    7,
    'n',
    7,
    'g',
    7,
    '.',
    7,
    '.',
    7,
    '.',
    7,
    ' ',
    7,
};

// 0.1 s through the system BIOS wait.
void pause_tenth()
{
    dos::REGS r {};
    // CX:DX holds microseconds: 000186A0h is 100,000.
    r.h.ah = 0x86;
    r.x.cx = 0x0001;
    r.x.dx = 0x86A0;
    dos::int86(0x15, &r, &r);
}

// Copies pattern bytes [from, from + n) to the text buffer at `dest`, as words.
void copy_words(uint16_t from, uint16_t dest, uint16_t n)
{
    for (uint16_t i = 0; i + 1 < n; i = uint16_t(i + 2))
        dos::pokew(
            TEXT_SEG, uint16_t(dest + i), uint16_t(S5D_SCRL_MSG[from + i] | S5D_SCRL_MSG[from + i + 1] << 8));
}

} // namespace

uint16_t NEXT_CHAR = 0;
uint8_t LOOP_0 = 0;

uint16_t copy_pattern(uint16_t pattern_start, uint16_t pattern_length, uint16_t dest, uint16_t count)
{
    uint16_t whole = uint16_t(count / pattern_length);
    uint16_t rest = uint16_t(count % pattern_length);
    // Every whole copy starts at pattern_start and reads pattern_length bytes, so the two together
    // must stay within the 36-byte message.
    for (uint16_t i = 0; i < whole; ++i) {
        copy_words(pattern_start, dest, pattern_length);
        dest = uint16_t(dest + pattern_length);
        if (LOOP_0 == 1)
            pause_tenth();
    }
    copy_words(pattern_start, dest, rest);
    if (LOOP_0 == 1)
        pause_tenth();
    // Byte offset at which the next call continues: 4000 bytes are 111 copies and 4 bytes over, so
    // the first fill returns 4.
    return uint16_t(pattern_start + rest);
}

int16_t scroll()
{
    set_bios_mode(0x03);
    dos::outp(0x3D4, 0x0A);
    dos::outp(0x3D5, uint8_t(dos::inp(0x3D5) | 0x20));
    LOOP_0 = 0;
    NEXT_CHAR = copy_pattern(0, PATTERN_LENGTH, 0x0000, 4000);
    // Turns the pauses on only after the fill, which would otherwise wait after each of its
    // copies.
    LOOP_0 = 1;
    return 0;
}

int16_t scroll_aux()
{
    dos::REGS r {};
    r.x.ax = 0x0601;
    r.h.bh = 0x07;
    r.x.cx = 0x0000;
    r.x.dx = 0x184F;
    dos::int86(0x10, &r, &r);

    // Finishes the message cut off on the row above. With NEXT_CHAR at 4, 32 bytes go to the start
    // of row 24 (0F00h); the other 128 take three copies and 20 bytes, so the next row starts at
    // 20.
    uint16_t copied = uint16_t(PATTERN_LENGTH - NEXT_CHAR);
    copy_words(NEXT_CHAR, 0x0F00, copied);
    pause_tenth();
    NEXT_CHAR = copy_pattern(0, PATTERN_LENGTH, uint16_t(0x0F00 + copied), uint16_t(160 - copied));
    return 0;
}

int16_t two_fonts()
{
    set_bios_mode(0x10);
    set_bios_mode(0x03);

    dos::REGS r {};
    r.x.ax = 0x1102; // ROM 8x8 font into character block 1
    r.h.bl = 0x01;
    dos::int86(0x10, &r, &r);
    r = {};
    r.x.ax = 0x1103; // attribute bit 3 set: block 1; clear: block 0
    r.h.bl = 0x04;
    dos::int86(0x10, &r, &r);

    // Rows 1 to 23, leaving row 0 for the title. Even cells have attribute 0Ah, with bit 3 set,
    // and so use the 8x8 font; odd cells use block 0.
    for (uint16_t cell = 0; cell < 23 * 80; ++cell)
        dos::pokew(TEXT_SEG, uint16_t(0x00A0 + cell * 2), uint16_t((cell & 1 ? 0x02 : 0x0A) << 8 | 'A'));
    prints("DISPLAYING 2 SIMULTANEOUS FONTS", 0x0F, 0, 0, 0, 0x07);
    return 0;
}
