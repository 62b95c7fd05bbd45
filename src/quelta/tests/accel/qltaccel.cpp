// The accelerator BitBLT test: 134 screens drawn with the engine at one byte
// a pixel, each judged by the CRC triple of its displayed frame.
#include <array>
#include <cstdio>
#include <cstring>

#include "chip/bios.h"
#include "chip/crc.h"
#include "chip/driver.h"
#include "chip/output.h"
#include "chip/screen.h"
#include "shell/catalogue.h"
#include "shell/globals.h"
#include "tests/accel/accel.h"

namespace {

// ---- Expected triples ---------------------------------------------------------

struct Triple {
    // Member order matches the b, g, r columns of the table below and the index order that put()
    // writes, so the three must change together.
    uint16_t b, g, r;
};

// Direction screens: the triple depends on the pattern width and the direction
// only. Rows in the order the widths are run (4, 8, 16, 32, 64, 3, 24, 48
// bytes), columns right/down, right/up, left/down, left/up.
constexpr Triple direction_crc[8][4] = {
    { { 0x3DF8, 0x4739, 0x4739 }, { 0xCD8F, 0x4739, 0x4739 }, { 0xAD04, 0x4739, 0x4739 },
        { 0x55D8, 0x4739, 0x4739 } },
    { { 0x650A, 0xEA2F, 0x4739 }, { 0xBCA1, 0x5B7F, 0x4739 }, { 0xAA53, 0x8769, 0x4739 },
        { 0xF207, 0x476C, 0x4739 } },
    { { 0x650A, 0x12BE, 0x1B30 }, { 0xBCA1, 0x52E6, 0xA97D }, { 0xAA53, 0x1795, 0x2607 },
        { 0xF207, 0xDF3B, 0x96D8 } },
    { { 0xD9DC, 0x718B, 0x8190 }, { 0x4EBB, 0xAADE, 0xA197 }, { 0x8C3B, 0x4CE0, 0xFDF2 },
        { 0xB5BC, 0x1114, 0xCF48 } },
    { { 0xDCB5, 0x2803, 0x84F9 }, { 0xFA42, 0x7128, 0x156E }, { 0x2680, 0xDDA9, 0x5749 },
        { 0x2FFE, 0x38BF, 0x550A } },
    { { 0xFB5B, 0x4739, 0x4739 }, { 0xB007, 0x4739, 0x4739 }, { 0x2C5D, 0x4739, 0x4739 },
        { 0x8098, 0x4739, 0x4739 } },
    { { 0x8043, 0xE532, 0x862C }, { 0x784E, 0x33E1, 0x4C6D }, { 0xEB0F, 0xE667, 0xE2C9 },
        { 0xF335, 0xE1E1, 0xAAAC } },
    { { 0xCA66, 0x03D4, 0xC3D8 }, { 0x0C18, 0x04D5, 0x80EF }, { 0xF68D, 0x94E5, 0x14F3 },
        { 0x3CD1, 0xF45E, 0xB139 } },
};

// The array sits in a struct because a function cannot return a bare array, and make_crc_table has
// to return the whole table.
struct CrcTable {
    CRC_TRIPLE v[ACCEL_SCREENS];
};

// The triple is copied element by element, since an array type cannot be assigned as a whole.
constexpr void put(CRC_TRIPLE& t, Triple x)
{
    t[0] = x.b;
    t[1] = x.g;
    t[2] = x.r;
}

// Built in capture order, because the comparison pairs results with expected values by index
// alone. Screens 0 and 1 come from dest_inv, 2 to 129 from test_DIR_reg, 130 from color_lines and
// 131 to 133 from the three boxes.
constexpr CrcTable make_crc_table()
{
    CrcTable t {};
    put(t.v[0], { 0x8772, 0x8FB3, 0x2A34 });
    put(t.v[1], { 0x174B, 0xB6E9, 0x0F72 });
    // The same 32 triples serve all four heights, because load_mmu1_buf writes eight identical
    // lines and wrapping after 1, 2, 4 or 8 of them gives the same picture. The last index is 2 +
    // 32*3 + 4*7 + 3 = 129, just below the colour bars at 130.
    for (int h = 0; h < 4; ++h)
        for (int w = 0; w < 8; ++w)
            for (int d = 0; d < 4; ++d)
                put(t.v[2 + 32 * h + 4 * w + d], direction_crc[w][d]);
    put(t.v[130], { 0x4406, 0x10C2, 0xA780 });
    put(t.v[131], { 0x1146, 0x2ED6, 0xC050 });
    put(t.v[132], { 0x21DB, 0xBA43, 0x4506 });
    put(t.v[133], { 0xE9D9, 0xA139, 0xF9FF });
    return t;
}

constexpr CrcTable accel_crc_table = make_crc_table();

// ---- Descriptions -------------------------------------------------------------

constexpr int WIDTHS = 8;
// Widths and wrap codes are parallel arrays sharing the index w, which also picks the row of
// direction_crc. Reordering one means reordering all three.
constexpr uint8_t pattern_widths[WIDTHS] = { 4, 8, 16, 32, 64, 3, 24, 48 };
constexpr uint8_t pattern_wrap_codes[WIDTHS] = { 0x02, 0x03, 0x04, 0x05, 0x06, 0x0A, 0x0D, 0x0E };
// Used for the descriptions only. The engine gets the index h itself, in the high four bits of
// bPatternWrap.
constexpr uint8_t pattern_heights[4] = { 1, 2, 4, 8 };

using Description = std::array<char, 72>;

std::array<Description, ACCEL_SCREENS> make_descriptions()
{
    std::array<Description, ACCEL_SCREENS> d {};
    auto set = [&](int i, char const* text) { std::snprintf(d[size_t(i)].data(), d[0].size(), "%s", text); };
    set(0, "1024x768 Screen before the destination invert");
    set(1, "1024x768 Screen after the destination invert");
    for (int h = 0; h < 4; ++h)
        for (int w = 0; w < WIDTHS; ++w)
            for (int dir = 0; dir < 4; ++dir) {
                // dir counts screens in capture order and is not the direction register's value:
                // dir 1 is right/up, which run_DIR_regtest draws with register value 2. For h = 1,
                // w = 5, dir = 2 the slot is 2 + 32 + 20 + 2 = 56, reading 2 lines, 3 bytes, left,
                // down.
                int lines = pattern_heights[h];
                std::snprintf(d[size_t(2 + 32 * h + 4 * w + dir)].data(), d[0].size(),
                    "Y wrap = %d %s, X wrap = %d bytes, x dir = %s, y dir = %s", lines,
                    lines == 1 ? "line" : "lines", int(pattern_widths[w]), dir < 2 ? "right" : "left",
                    dir % 2 == 0 ? "down" : "up");
            }
    set(130, "X wrap = 8 bytes, Y wrap = 1 line, dual Ycount colorbar test");
    set(131, "Screen to screen");
    set(132, "Pattern copy");
    set(133, "(Destination anded with pattern) ored with screen");
    return d;
}

// Must stay defined above accel_errors. That array stores pointers into this one, and objects in
// one source file are initialised in order of definition.
std::array<Description, ACCEL_SCREENS> const description_text = make_descriptions();

std::array<char const*, ACCEL_SCREENS> make_description_pointers()
{
    std::array<char const*, ACCEL_SCREENS> p {};
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = description_text[i].data();
    return p;
}

// ---- Test state ---------------------------------------------------------------

uint8_t BytesPP = 1;
// The direction screens read their size from these two variables. dest_inv changes them to 1024 by
// 768, so qltaccel sets them back before the 800-pixel part.
uint32_t screen_width = 800;
uint32_t screen_height = 600;
// Display-memory offset of the pattern area, filled in by init_accel and different for the two
// modes.
uint32_t pattern_buf = 0;
int16_t hung_screen = -1;    // first screen not captured because the engine hung
int16_t stalled_screen = -1; // first screen whose capture found no retrace

char const test_name[] = "Accelerator";

// One capture into curr_CRC_results[*index]; none once the engine has hung
// or the display has stopped, so that screen and every later one stay unmatched.
void capture(int16_t* index)
{
    // The hang check comes first, so a hang after a display stall is still recorded, and both can
    // be reported in one run.
    if (Accel_timed_out) {
        if (hung_screen < 0)
            hung_screen = *index;
    } else if (stalled_screen < 0) {
        get_hw_crc2(config_msbyte, curr_CRC_results, *index);
        // The flag is read just after the capture, so the stalled index names the very screen
        // whose wait failed.
        if (Frame_wait_timed_out)
            stalled_screen = *index;
    }
    // The index advances even when nothing was captured. Otherwise later results would be compared
    // with the wrong expected triples.
    ++*index;
}

void print_label(int16_t row, int16_t col, char const* text)
{
    set_cur(row, col);
    dos::printf("%s", text);
}

} // namespace

CRC_TRIPLE const (&accel_CRC_values)[ACCEL_SCREENS] = accel_crc_table.v;

std::array<char const*, ACCEL_SCREENS> const accel_errors = make_description_pointers();
CRC_TRIPLE curr_CRC_results[ACCEL_SCREENS];

// ---- Engine steps ---------------------------------------------------------------

void init_accel(uint32_t scrn_wid, uint32_t scrn_hgt, uint8_t BytesPP, uint32_t* pat_buf)
{
    // The suspend register is raised, held until the queue wait returns and then cleared, all
    // before any other register is set up.
    oxRegs->bSuspendTerminate = 0x10;
    accel_wait(ACCEL_QUEUE_FULL);
    oxRegs->bSuspendTerminate = 0x00;

    oxRegs->bMmuControl = 0x07;
    oxRegs->bStepInhibit = 0x00;
    oxRegs->bInterruptMask = 0x00;
    oxRegs->bOperationState = 0x10;
    oxRegs->bPowerControl = 0x00;
    oxRegs->bConfiguration = 0x00;

    accel_wait(ACCEL_BUSY);

    // Offset registers take the line length in bytes less one: 799 for the 800-pixel screen, 1023
    // for the 1024-pixel one.
    uint16_t pitch = uint16_t(scrn_wid * BytesPP - 1);
    oxRegs->bSourceWrap = 0x77;
    oxRegs->wSourceYOffset = pitch;
    oxRegs->wDestinationYOffset = pitch;
    oxRegs->bXYDirection = 0;

    // One byte a pixel is the only depth this test draws. In mode 30h the
    // pattern area starts a further 256 bytes on.
    oxRegs->bPixelDepth = 0x00;
    // This is the wrap for 8 bytes by 1 line, the value test_DIR_reg would form from h = 0, w = 1.
    // color_lines relies on it when it fills just eight pattern bytes for each bar.
    oxRegs->bPatternWrap = 0x03;
    // The current mode is read from the BIOS data area, so the mode must be set before this
    // routine runs. At 800 by 600 the pattern area starts at 480000 + 1024 + 256 = 481280; at 1024
    // by 768 it starts at 786432 + 1024 = 787456.
    uint32_t boundary = dos::peekb(CRT_MODE) == 0x30 ? 256 : 0;

    oxRegs->bMixControl = 0x33;
    oxRegs->bLoaddis = 0x00;
    // Pattern lines are 64 bytes apart, again less one, which matches the line length
    // load_mmu1_buf writes.
    oxRegs->wPatternYOffset = 0x3F;

    *pat_buf = scrn_wid * scrn_hgt * BytesPP + 1024 + boundary;
    // Aperture base and pattern address are the same place, so bytes poked through the aperture
    // become the pattern. Hence load_mmu1_buf has to follow this call.
    oxRegs->ulMmuMemoryBasePointer1 = *pat_buf;
    oxRegs->ulPatternAddress = *pat_buf;
}

void accelop(uint16_t fRop, uint32_t DestAddr, uint16_t xCnt, uint16_t yCnt, uint8_t BytesPP)
{
    if (Accel_timed_out)
        return;
    accel_wait(ACCEL_BUSY);
    oxRegs->bForegroundRasterOperation = uint8_t(fRop);
    // Both counts are stored less one, and X counts bytes, not pixels: 512 by 384 becomes 511 and
    // 383. A count of zero passed in would wrap to 65535.
    oxRegs->wYCount = uint16_t(yCnt - 1);
    oxRegs->wXCount = uint16_t(BytesPP * xCnt - 1);
    accel_wait(ACCEL_QUEUE_FULL);
    // Writing the destination address starts the blit, so it comes after every other register. The
    // loops further down repeat an operation by writing this register alone.
    oxRegs->ulDestinationAddress = DestAddr;
}

void clear_screen(uint32_t scrn_wid, uint32_t scrn_hgt, uint8_t BytesPP)
{
    if (Accel_timed_out)
        return;
    accel_wait(ACCEL_QUEUE_FULL);
    oxRegs->bOperationState = 0x01;
    oxRegs->bOperationState = 0x10;

    // These four registers are saved because the direction screens set operation and counts once
    // for four screens. Without the restore, top_bottom_fill would read back the full line width
    // as its step.
    uint8_t rop = oxRegs->bForegroundRasterOperation;
    uint16_t y_count = oxRegs->wYCount;
    uint16_t x_count = oxRegs->wXCount;
    uint8_t direction = oxRegs->bXYDirection;
    // Operation 0x00 writes zeros whatever the source and pattern hold, so the pattern setup needs
    // no saving.
    oxRegs->bForegroundRasterOperation = 0x00;
    // A Y count of 0 means one line, so the loop issues one blit for each screen line.
    oxRegs->wYCount = 0;
    oxRegs->wXCount = uint16_t(scrn_wid * BytesPP - 1);
    oxRegs->bXYDirection = 0;

    for (uint32_t y = 0; y < scrn_hgt && !Accel_timed_out; ++y) {
        accel_wait(ACCEL_QUEUE_FULL);
        oxRegs->ulDestinationAddress = y * scrn_wid * BytesPP;
    }

    // The engine must be idle before the caller's values go back, so that the last line is
    // finished with the clearing values.
    accel_wait(ACCEL_BUSY);
    oxRegs->bForegroundRasterOperation = rop;
    oxRegs->wYCount = y_count;
    oxRegs->wXCount = x_count;
    oxRegs->bXYDirection = direction;
}

void top_bottom_fill(uint32_t scrn_wid, uint32_t scrn_hgt, uint8_t BytesPP, uint8_t dir, uint16_t line_len)
{
    if (Accel_timed_out)
        return;
    accel_wait(ACCEL_QUEUE_FULL);
    oxRegs->bOperationState = 0x01;
    oxRegs->bOperationState = 0x10;
    // The step is the blit's own width, read back from the X count that test_DIR_reg wrote. A
    // 64-byte pattern over line_len 700 gives strips at 0, 64, ... 640, eleven in all, the last
    // ending at byte 703.
    uint32_t step = uint32_t(uint16_t(oxRegs->wXCount)) + 1;
    oxRegs->bXYDirection = dir;

    // The corner the blits start from.
    uint32_t start = 0;
    // On the 800 by 600 screen the starts are 0, 799, 479200 and 479999. Bit 0 of dir means
    // leftward and bit 1 upward, so the start must be the corner from which the engine moves
    // inward.
    switch (dir) {
    case 0: start = 0; break;
    case 1: start = (scrn_wid - 1) * BytesPP; break;
    case 2: start = (scrn_hgt - 1) * scrn_wid * BytesPP; break;
    case 3: start = (scrn_wid * scrn_hgt - 1) * BytesPP; break;
    }
    bool leftward = dir == 1 || dir == 3;
    // The timeout test ends the loop at the first hang, so the remaining strips do not each wait
    // on a stuck engine.
    for (uint32_t x = 0; x < line_len && !Accel_timed_out; x += step) {
        accel_wait(ACCEL_QUEUE_FULL);
        oxRegs->ulDestinationAddress = leftward ? start - x * BytesPP : start + x * BytesPP;
    }
}

void load_mmu1_buf(dos::FarPtr mmu1_buffer, uint8_t BytesPP)
{
    (void)BytesPP;
    if (Accel_timed_out)
        return; // an aperture access would wait on the hung engine
    accel_wait(ACCEL_QUEUE_FULL);
    // Eight lines of 64 bytes: groups (c, c, 0, 0) for c = 1..16.
    uint16_t at = 0;
    // The lines are alike on purpose: the picture then depends on the wrap width and not on the
    // wrap height. Sixteen groups of four make 64 bytes a line, 512 in all.
    for (int line = 0; line < 8; ++line)
        for (uint8_t c = 1; c <= 16; ++c) {
            dos::pokeb(mmu1_buffer + at++, c);
            dos::pokeb(mmu1_buffer + at++, c);
            dos::pokeb(mmu1_buffer + at++, 0x00);
            dos::pokeb(mmu1_buffer + at++, 0x00);
        }
}

// ---- Direction screens ------------------------------------------------------------

void run_DIR_regtest(uint8_t pattern_len, uint32_t pattern_buf, int16_t** CRC_array_index)
{
    // Four captures still run after a hang, to move the index past this width's screens.
    if (Accel_timed_out) {
        for (int d = 0; d < 4; ++d)
            capture(*CRC_array_index);
        return;
    }
    // 700 pixels on the 800-pixel screen, so a margin on the side opposite the start stays cleared
    // and the starting edge shows in the CRC.
    uint16_t line_len = uint16_t(screen_width - 100);

    // Right and down, from the top-left corner.
    clear_screen(screen_width, screen_height, BytesPP);
    top_bottom_fill(screen_width, screen_height, BytesPP, 0, line_len);
    accel_wait(ACCEL_QUEUE_FULL);
    capture(*CRC_array_index);

    // Right and up, from the bottom-left corner.
    clear_screen(screen_width, screen_height, BytesPP);
    top_bottom_fill(screen_width, screen_height, BytesPP, 2, line_len);
    accel_wait(ACCEL_QUEUE_FULL);
    capture(*CRC_array_index);

    // Left and down, from the top-right corner: the pattern runs from its last byte.
    clear_screen(screen_width, screen_height, BytesPP);
    accel_wait(ACCEL_BUSY);
    // Going left, the engine reads the pattern backwards, so an 8-byte pattern starts at
    // pattern_buf + 7. The address stays in place for the left/up screen as well.
    oxRegs->ulPatternAddress = pattern_buf + pattern_len - 1;
    top_bottom_fill(screen_width, screen_height, BytesPP, 1, line_len);
    accel_wait(ACCEL_QUEUE_FULL);
    capture(*CRC_array_index);

    // Left and up, from the bottom-right corner.
    clear_screen(screen_width, screen_height, BytesPP);
    top_bottom_fill(screen_width, screen_height, BytesPP, 3, line_len);
    // Waits for idle, not just for queue space, because strips still being drawn read the pattern
    // from its last byte. Only then can the address go back for the next width.
    accel_wait(ACCEL_BUSY);
    oxRegs->ulPatternAddress = pattern_buf;
    accel_wait(ACCEL_QUEUE_FULL);
    capture(*CRC_array_index);
}

void test_DIR_reg(int16_t* CRC_array_index)
{
    accel_wait(ACCEL_BUSY);
    // Operation 0xF0 copies the pattern. It is set once for all 128 screens and survives because
    // clear_screen restores it.
    oxRegs->bForegroundRasterOperation = 0xF0;
    oxRegs->wYCount = uint16_t(screen_height - 100);

    // Height is the outer loop, width the inner one and direction innermost, the nesting that the
    // expected triples and descriptions are indexed by.
    for (uint8_t h = 0; h < 4; ++h)
        for (int w = 0; w < WIDTHS; ++w) {
            accel_wait(ACCEL_BUSY);
            // Height index in the high four bits, width code in the low four: 8 lines by 3 bytes
            // gives 0x3A.
            oxRegs->bPatternWrap = uint8_t((h << 4) | pattern_wrap_codes[w]);
            oxRegs->wXCount = uint16_t(pattern_widths[w] * BytesPP - 1);
            run_DIR_regtest(pattern_widths[w], pattern_buf, &CRC_array_index);
        }
}

// ---- Colour bars and the three raster-operation boxes ------------------------------

int16_t color_lines(uint32_t scrn_wid, uint32_t scrn_hgt, uint8_t BytesPP, dos::FarPtr mmu1_buffer,
    int16_t* CRC_array_index, int16_t* lines_in_bar)
{
    *lines_in_bar = 25; // 16 bars on the 600-line screen
    accel_wait(ACCEL_BUSY);
    // Set up afresh because the direction screens leave the engine running left and up with the
    // last wrap they used. The bars need right and down and the 8-byte pattern.
    init_accel(screen_width, screen_height, BytesPP, &pattern_buf);
    oxRegs->bForegroundRasterOperation = 0xF0;
    oxRegs->wYCount = uint16_t(*lines_in_bar);
    oxRegs->wXCount = uint16_t(scrn_wid * BytesPP - 1);

    for (int i = 0; i < 16 && !Accel_timed_out; ++i) {
        accel_wait(ACCEL_QUEUE_FULL);
        // All eight pattern bytes get the bar's colour, making the bar solid: 0x20 for the first,
        // 0x2F for the sixteenth.
        for (uint16_t b = 0; b < 8; ++b)
            dos::pokeb(mmu1_buffer + b, uint8_t(0x20 + i));
        oxRegs->ulDestinationAddress = uint32_t(i * *lines_in_bar) * scrn_wid * BytesPP;
    }

    // The grey area under the bars.
    int16_t y = int16_t(16 * *lines_in_bar);
    // The row is returned even after a hang, and the capture still uses up index 130, so the box
    // routines keep their own indices.
    if (Accel_timed_out) {
        capture(CRC_array_index);
        return y;
    }
    accel_wait(ACCEL_BUSY);
    oxRegs->wYCount = uint16_t(scrn_hgt - uint32_t(y));
    accel_wait(ACCEL_QUEUE_FULL);
    for (uint16_t b = 0; b < 8; ++b)
        dos::pokeb(mmu1_buffer + b, 0x07);
    oxRegs->ulDestinationAddress = uint32_t(y) * scrn_wid * BytesPP;

    accel_wait(ACCEL_QUEUE_FULL);
    capture(CRC_array_index);
    return y;
}

namespace {
constexpr int16_t BOX_WIDTH = 125;
// Five bars of 25 lines make a 125-line box, square with BOX_WIDTH, so a copy from the screen's
// top-left corner shows the first five bar colours.
int16_t box_height(int16_t lines_in_bar) { return int16_t(5 * lines_in_bar); }
int16_t label_row(int16_t gray_line_start, int16_t lines_in_bar)
{
    // Text rows are taken as 16 scan lines high: (400 + 125) / 16 gives 32, and the labels go on
    // rows 33 and 34.
    return int16_t((gray_line_start + box_height(lines_in_bar)) / 16);
}
} // namespace

void scr_to_scr(uint32_t scrn_wid, uint32_t scrn_hgt, uint8_t BytesPP, int16_t* CRC_array_index,
    int16_t gray_line_start, int16_t lines_in_bar)
{
    if (Accel_timed_out) {
        capture(CRC_array_index);
        return;
    }
    (void)scrn_hgt;
    constexpr int16_t x = 96;
    accel_wait(ACCEL_BUSY);
    oxRegs->ulSourceAddress = 0;
    oxRegs->wYCount = uint16_t(box_height(lines_in_bar) - 1);
    oxRegs->wXCount = uint16_t(BytesPP * BOX_WIDTH - 1);
    oxRegs->bForegroundRasterOperation = 0xCC;
    accel_wait(ACCEL_QUEUE_FULL);
    oxRegs->ulDestinationAddress = (uint32_t(gray_line_start) * scrn_wid + x) * BytesPP;

    int16_t row = label_row(gray_line_start, lines_in_bar);
    // Labels are drawn before the capture and so are part of the CRC. Changing their text or
    // position changes the expected triple, here and in the next two boxes.
    print_label(int16_t(row + 1), x / 8 - 1, " screen to screen ");
    print_label(int16_t(row + 2), x / 8 + 1, " Source copy ");
    accel_wait(ACCEL_QUEUE_FULL);
    capture(CRC_array_index);
}

void src_pat(uint32_t scrn_wid, uint32_t scrn_hgt, uint8_t BytesPP, int16_t* CRC_array_index,
    int16_t gray_line_start, int16_t lines_in_bar, uint32_t pat_buf)
{
    if (Accel_timed_out) {
        capture(CRC_array_index);
        return;
    }
    (void)scrn_hgt;
    constexpr int16_t x = 310;

    // The top-left box, inverted, packed into the pattern area.
    accel_wait(ACCEL_BUSY);
    oxRegs->ulSourceAddress = 0;
    oxRegs->wYCount = uint16_t(box_height(lines_in_bar) - 1);
    oxRegs->wXCount = uint16_t(BytesPP * BOX_WIDTH - 1);
    // A destination offset of 124 packs the box's lines end to end, 125 * 125 = 15625 bytes,
    // instead of a screen line apart.
    oxRegs->wDestinationYOffset = uint16_t(BOX_WIDTH - 1);
    // Operation 0x33 writes the inverted source, so bar colour 0x20 is stored as 0xDF.
    oxRegs->bForegroundRasterOperation = 0x33;
    accel_wait(ACCEL_QUEUE_FULL);
    oxRegs->ulDestinationAddress = pat_buf;

    // Copied back as one rectangular pattern.
    accel_wait(ACCEL_BUSY);
    oxRegs->bPatternWrap = 0x77;
    oxRegs->wPatternYOffset = uint16_t(BOX_WIDTH - 1);
    // Back to the screen's line length, since the copy lands on the display. The X and Y counts
    // carry over from the first blit.
    oxRegs->wDestinationYOffset = uint16_t(scrn_wid * BytesPP - 1);
    oxRegs->bForegroundRasterOperation = 0xF0;
    accel_wait(ACCEL_QUEUE_FULL);
    oxRegs->ulDestinationAddress = (uint32_t(gray_line_start) * scrn_wid + x) * BytesPP;

    int16_t row = label_row(gray_line_start, lines_in_bar);
    print_label(int16_t(row + 1), x / 8 + 1, " pattern copy ");
    accel_wait(ACCEL_QUEUE_FULL);
    capture(CRC_array_index);
}

void pat_src_dest(uint32_t scrn_wid, uint32_t scrn_hgt, uint8_t BytesPP, int16_t* CRC_array_index,
    int16_t gray_line_start, int16_t lines_in_bar, uint32_t pat_buf)
{
    if (Accel_timed_out) {
        capture(CRC_array_index);
        return;
    }
    (void)scrn_hgt;
    (void)pat_buf;
    constexpr int16_t x = 528;
    accel_wait(ACCEL_BUSY);
    // Counts, wrap, pattern offset and the inverted box are all as src_pat left them, so this must
    // run straight after it.
    oxRegs->ulSourceAddress = 0;
    // Operation 0xEC is (pattern AND destination) OR source. Over the grey 0x07, source 0x21 has
    // pattern 0xDE, and (0xDE AND 0x07) OR 0x21 = 0x27. The five bar colours 0x20 to 0x24 all come
    // out as 0x27.
    oxRegs->bForegroundRasterOperation = 0xEC;
    accel_wait(ACCEL_QUEUE_FULL);
    oxRegs->ulDestinationAddress = (uint32_t(gray_line_start) * scrn_wid + x) * BytesPP;

    int16_t row = label_row(gray_line_start, lines_in_bar);
    print_label(int16_t(row + 1), x / 8 - 5, " (pattern AND destination) ");
    print_label(int16_t(row + 2), x / 8, " ORed with source ");
    accel_wait(ACCEL_QUEUE_FULL);
    capture(CRC_array_index);
}

// ---- Destination invert at 1024 x 768 ------------------------------------------------

void plotword(int16_t hRes)
{
    // Rows 0-383, columns 512-1023: words counting up from (row + 1) mod 256.
    for (int32_t row = 0; row < 384; ++row) {
        uint32_t off = seg_sel(row, 512, 8, hRes);
        // Row 0 starts at 1 and row 255 at 0. Only the start wraps at 256; the words then count on
        // past 255, so high bytes can be 1.
        uint16_t value = uint16_t((row + 1) % 256);
        for (int32_t col = 512; col < 1024; col += 2) {
            // Zero in the low 16 bits means the offset has entered a new 64K segment, so seg_sel
            // is asked again before the write.
            if ((off & 0xFFFF) == 0)
                off = seg_sel(row, col, 8, hRes);
            dos::pokew(0xA000, uint16_t(off), value);
            off += 2;
            value = uint16_t(value + 1);
        }
    }
}

uint32_t plot_8bit_pixel(uint32_t pixOff, int16_t scrn_width, char color, int32_t row, int32_t col)
{
    // An offset of 0 also serves as "not yet selected", which is how plot_8bit_pat starts each box
    // row.
    if ((pixOff & 0xFFFF) == 0)
        pixOff = seg_sel(row, col, 8, scrn_width);
    dos::pokeb(0xA000, uint16_t(pixOff), uint8_t(color));
    return pixOff + 1;
}

void plot_8bit_pat(int16_t hRes)
{
    // Bands of 22 rows two rows apart from row 386, each with 16 boxes 30
    // pixels wide on a 32-pixel step.
    int n = 0;
    // Sixteen bands fit: the last starts at 386 + 24 * 15 = 746 and ends on row 767, the bottom
    // line.
    for (int32_t band = 386; band < 768; band += 24, ++n)
        for (int32_t row = band; row < band + 22; ++row)
            for (int k = 0; k < 16; ++k) {
                // The colour wraps within a byte: band 15, box 15 gives 260, stored as 4.
                char colour = char((5 + 16 * n + k) % 256);
                uint32_t off = 0;
                for (int32_t col = 32 * k; col < 32 * k + 30; ++col)
                    off = plot_8bit_pixel(off, hRes, colour, row, col);
            }
}

void dest_inv(int16_t* CRC_array_index)
{
    screen_width = 1024;
    screen_height = 768;
    // The processor draws its half of the picture before the engine is set up. The engine then
    // adds the other two quadrants, and all four are later inverted together.
    set_palette(0x20);
    plotword(1024);
    plot_8bit_pat(1024);
    init_accel(screen_width, screen_height, BytesPP, &pattern_buf);
    load_mmu1_buf(MMU1_buf, BytesPP);
    set_palette(0x38);

    // The top-left quadrant all ones, then a 64-byte pattern over the bottom right.
    accelop(0xFF, 0, 512, 384, BytesPP);
    accel_wait(ACCEL_BUSY);
    // Wrap 0x06 is 64 bytes by one line, replacing the 8 bytes from init_accel so that a whole
    // line of the loaded pattern is used.
    oxRegs->bPatternWrap = 0x06;
    // The destination is row 384, column 516, and 508 pixels from there end at column 1023, the
    // right edge.
    accelop(0xF0, 1024 * 384 + 516, 508, 384, BytesPP);
    accel_wait(ACCEL_QUEUE_FULL);
    capture(CRC_array_index);

    // Operation 0x55 inverts the destination and reads neither source nor pattern, so this screen
    // depends on what the first one left in display memory.
    accelop(0x55, 0, 1024, 768, BytesPP);
    accel_wait(ACCEL_QUEUE_FULL);
    capture(CRC_array_index);
}

// ---- The test ---------------------------------------------------------------------------

int16_t qltaccel()
{
    if (Mem_size < 12)
        return diag_result(MEM_ERROR, 12);

    // The timeout flags outlive a run. Left set by an earlier one, they would make the engine
    // steps return at once.
    accel_reset_timeout();
    Frame_wait_timed_out = false;
    hung_screen = -1;
    stalled_screen = -1;
    // Zeroed so that a screen not captured this time cannot pass on a result kept from an earlier
    // loop.
    std::memset(curr_CRC_results, 0, sizeof curr_CRC_results);
    int16_t CRC_array_index = 0;

    int16_t freq_1024 = get_freq(1024);
    // The refresh rate is chosen before the mode set, and the old rate is put back on each way out
    // that follows.
    setfreq(1024, 70);
    setmode(0x38);
    if (dos::peekb(CRT_MODE) != 0x38) {
        setfreq(1024, freq_1024);
        return diag_result(CANT_SET_MODE, 0x38);
    }
    dest_inv(&CRC_array_index);
    setfreq(1024, freq_1024);

    int16_t freq_800 = get_freq(800);
    setfreq(800, 60);
    setmode(0x30);
    if (dos::peekb(CRT_MODE) != 0x30) {
        setfreq(800, freq_800);
        return diag_result(CANT_SET_MODE, 0x30);
    }

    // Needed before init_accel, because dest_inv left the 1024 by 768 size here and the pattern
    // area's place is worked out from it.
    screen_width = 800;
    screen_height = 600;
    int16_t lines_in_bar = 0;
    init_accel(screen_width, screen_height, BytesPP, &pattern_buf);
    load_mmu1_buf(MMU1_buf, BytesPP);
    test_DIR_reg(&CRC_array_index);
    // Supplies both the grey area's first row, 400, and the bar height, 25, from which the three
    // boxes take their positions.
    int16_t gray_line_start = color_lines(
        screen_width, screen_height, BytesPP, MMU1_buf, &CRC_array_index, &lines_in_bar);
    scr_to_scr(screen_width, screen_height, BytesPP, &CRC_array_index, gray_line_start, lines_in_bar);
    src_pat(screen_width, screen_height, BytesPP, &CRC_array_index, gray_line_start, lines_in_bar, pattern_buf);
    pat_src_dest(
        screen_width, screen_height, BytesPP, &CRC_array_index, gray_line_start, lines_in_bar, pattern_buf);

    int16_t result = NO_ERRORS;
    // Both failure reports come before the comparison, so the log gives the cause ahead of the
    // mismatches it leads to.
    if (Accel_timed_out) {
        // A hung engine: say where, then every screen not captured fails below.
        file_printf("\n%s test %d: the accelerator stayed busy (status %02Xh) for %lu status reads; "
                    "screens %d to %d not captured.",
            test_name, int(hung_screen), unsigned(oxRegs->bAcceleratorStatus),
            static_cast<unsigned long>(ACCEL_WAIT_LIMIT), int(hung_screen), int(ACCEL_SCREENS - 1));
        result = TEST_FAILED;
    }
    if (stalled_screen >= 0) {
        file_printf("\n%s test %d: no vertical retrace within %lu display status reads; screens %d to %d not "
                    "captured.",
            test_name, int(stalled_screen), static_cast<unsigned long>(FRAME_WAIT_LIMIT), int(stalled_screen),
            int(ACCEL_SCREENS - 1));
        Display_wait_reported = true;
        result = TEST_FAILED;
    }
    // Runs after a hang or stall too, and can only turn the result into a failure, never back to
    // NO_ERRORS.
    if (print_CRC_results(accel_CRC_values, curr_CRC_results, Loopcount, ACCEL_SCREENS, accel_errors.data()) != 0)
        result = TEST_FAILED;
    if (Accel_timed_out) {
        char hung_text[48];
        std::snprintf(hung_text, sizeof hung_text, " Accelerator hung at test %d. ", int(hung_screen));
        // Centred on column 50 of the 100-column screen: a 30-character message starts at column
        // 35.
        setCur(16, int16_t(50 - int(std::strlen(hung_text)) / 2));
        dos::printf("%s", hung_text);
    } else if (stalled_screen >= 0) {
        char stall_text[48];
        std::snprintf(stall_text, sizeof stall_text, " Display stopped at test %d. ", int(stalled_screen));
        setCur(16, int16_t(50 - int(std::strlen(stall_text)) / 2));
        dos::printf("%s", stall_text);
    }

    // Restored last, after the messages, and on the hang and stall paths as well.
    setfreq(800, freq_800);
    return result;
}
