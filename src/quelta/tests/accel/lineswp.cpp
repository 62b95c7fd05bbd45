// The accelerator line sweep: from the screen centre a line to every border
// pixel of ten growing rectangles, at one, two and three bytes a pixel, each
// rectangle judged by the CRC triple of the displayed frame.
#include <cstring>

#include "chip/bios.h"
#include "chip/crc.h"
#include "chip/driver.h"
#include "chip/output.h"
#include "chip/screen.h"
#include "shell/catalogue.h"
#include "shell/globals.h"
#include "tests/accel/accel.h"

// Entry n belongs to the frame captured after rectangle n, counted from 0. In all three tables the
// even entries have three equal words; those are the rectangles drawn with raster operation 0xFF,
// the odd ones with the pattern.
CRC_TRIPLE const Lineswp_expected_crc8[LINESWP_RECTANGLES] = {
    { 0x8FEA, 0x8FEA, 0x8FEA },
    { 0x45DC, 0x28A5, 0x8576 },
    { 0xD657, 0xD657, 0xD657 },
    { 0x0981, 0xB646, 0xBAD5 },
    { 0x3192, 0x3192, 0x3192 },
    { 0xB6FB, 0x8714, 0xC3E7 },
    { 0xD824, 0xD824, 0xD824 },
    { 0xC6F9, 0x83FE, 0x5167 },
    { 0x0D10, 0x0D10, 0x0D10 },
    { 0x2F1F, 0xCE15, 0xF413 },
};

CRC_TRIPLE const Lineswp_expected_crc16[LINESWP_RECTANGLES] = {
    { 0x494C, 0x494C, 0x494C },
    { 0x2263, 0x031B, 0xA223 },
    { 0xFAAF, 0xFAAF, 0xFAAF },
    { 0x0FD8, 0xBB4E, 0x2964 },
    { 0x5894, 0x5894, 0x5894 },
    { 0x76CB, 0xCFFF, 0x5779 },
    { 0x5C21, 0x5C21, 0x5C21 },
    { 0x067B, 0xBD7D, 0x6C63 },
    { 0x5A3F, 0x5A3F, 0x5A3F },
    { 0x5DB9, 0xE94F, 0x95E1 },
};

CRC_TRIPLE const Lineswp_expected_crc24[LINESWP_RECTANGLES] = {
    { 0x5500, 0x5500, 0x5500 },
    { 0x5110, 0xE3E9, 0x54BC },
    { 0xCB15, 0xCB15, 0xCB15 },
    { 0xE47D, 0x774D, 0x387F },
    { 0x9740, 0x9740, 0x9740 },
    { 0xE080, 0x979D, 0xCF8D },
    { 0x773F, 0x773F, 0x773F },
    { 0x2700, 0x4010, 0x6A3A },
    { 0x7744, 0x7744, 0x7744 },
    { 0x31AB, 0x2B35, 0xB0F4 },
};

namespace {

// The pattern aperture as bytes and as words.
constexpr dos::FarPtr MMU1_bufb = MMU1_buf;
constexpr dos::FarPtr MMU1_bufw = MMU1_buf;

uint32_t scrn_width = 800;
uint32_t scrn_height = 600;
// Inclusive borders of the current rectangle, set by lineswp and read by sweep_rectangle.
int16_t left_edge, right_edge, top_edge, bottom_edge;

char const* const test_names[3] = {
    "Accel/Line Draw 1 Byte/Pixel",
    "Accel/Line Draw 2 Bytes/Pixel",
    "Accel/Line Draw 3 Bytes/Pixel",
};

// Each of eight values is stored twice, so the colour changes at every second pixel.
constexpr uint8_t pattern8[16] = { 0xFF, 0xFF, 0x00, 0x00, 0x09, 0x09, 0x0A, 0x0A, 0x0C, 0x0C, 0x08, 0x08, 0x0B,
    0x0B, 0x0D, 0x0D };
constexpr uint16_t pattern16[16] = { 0xFFFF, 0xFFFF, 0x0000, 0x0000, 0x001F, 0x001F, 0x07E0, 0x07E0, 0xF800, 0xF800,
    0xAD55, 0xAD55, 0xF81F, 0xF81F, 0x07FF, 0x07FF };
// Eight pixels in byte order, each stored twice.
constexpr uint8_t pattern24[8][3] = {
    { 0xFF, 0x00, 0xFF },
    { 0x00, 0x00, 0x00 },
    { 0xFF, 0x00, 0x00 },
    { 0x00, 0xFF, 0x00 },
    { 0x00, 0x00, 0xFF },
    { 0xAA, 0xAA, 0xAA },
    { 0xFF, 0xFF, 0x00 },
    { 0xFF, 0xFF, 0xFF },
};

void load_pattern(int16_t depth)
{
    if (Accel_timed_out)
        return; // an aperture access would wait on the hung engine
    // The pattern itself fills only 16, 32 or 48 bytes; the rest of the 256 get a known value.
    for (uint16_t i = 0; i < 256; ++i)
        dos::pokeb(MMU1_bufb + i, 0xFE);
    switch (depth) {
    case 1:
        for (uint16_t i = 0; i < 16; ++i)
            dos::pokeb(MMU1_bufb + i, pattern8[i]);
        break;
    case 2:
        for (uint16_t i = 0; i < 16; ++i)
            dos::pokew(MMU1_bufw + 2u * i, pattern16[i]);
        break;
    default:
        // i / 2 doubles each pixel: pixels 6 and 7 both take entry 3 and fill bytes 18 to 23.
        for (uint16_t i = 0; i < 16; ++i)
            for (uint16_t b = 0; b < 3; ++b)
                dos::pokeb(MMU1_bufb + (3u * i + b), pattern24[i / 2][b]);
        break;
    }
}

// Lines from the centre to every pixel of the rectangle's border, clockwise
// from its top-left corner. Stops early when the engine has hung.
void sweep_rectangle(uint32_t bytes_pp, uint32_t pattern_buf)
{
    // The centre is 400,300. Each side includes both of its ends, so every corner gets two lines;
    // the first rectangle takes 80 + 60 + 80 + 60 = 280 lines.
    int16_t const cx = int16_t(scrn_width / 2), cy = int16_t(scrn_height / 2);
    for (int16_t x = left_edge; x <= right_edge && !Accel_timed_out; ++x)
        accel_linedraw(cx, x, cy, top_edge, bytes_pp, pattern_buf);
    for (int16_t y = top_edge; y <= bottom_edge && !Accel_timed_out; ++y)
        accel_linedraw(cx, right_edge, cy, y, bytes_pp, pattern_buf);
    for (int16_t x = right_edge; x >= left_edge && !Accel_timed_out; --x)
        accel_linedraw(cx, x, cy, bottom_edge, bytes_pp, pattern_buf);
    for (int16_t y = bottom_edge; y >= top_edge && !Accel_timed_out; --y)
        accel_linedraw(cx, left_edge, cy, y, bytes_pp, pattern_buf);
}

} // namespace

// Places the pattern behind the 800x600 frame, at 481024 for one byte a pixel and 1440768 for
// three, and hands the address back for the line calls. Wait results are not checked here: a
// timeout stays latched and makes load_pattern and accel_linedraw return at once.
void init_accel(uint32_t BytesPP, uint32_t* pattern_buf)
{
    *pattern_buf = 800 * 600 * BytesPP + (BytesPP == 3 ? 768 : 1024);

    oxRegs->bSuspendTerminate = 0x01;
    oxRegs->bSuspendTerminate = 0x10;
    accel_wait(ACCEL_QUEUE_FULL);
    oxRegs->bSuspendTerminate = 0x00;

    oxRegs->bMmuControl = 0x70;
    oxRegs->bStepInhibit = 0x00;
    oxRegs->bInterruptMask = 0x00;
    oxRegs->bOperationState = 0x10;
    oxRegs->bPowerControl = 0x00;
    // Points aperture 1 at the pattern, so this must happen before load_pattern writes through it.
    oxRegs->ulMmuMemoryBasePointer1 = *pattern_buf;

    accel_wait(ACCEL_BUSY);

    oxRegs->wPatternYOffset = 0x3F;
    oxRegs->ulPatternAddress = *pattern_buf;
    // The row length goes in minus one: 799, 1599 or 2399.
    oxRegs->wDestinationYOffset = uint16_t(800 * BytesPP - 1);
    oxRegs->bXYDirection = 0;
    // Bytes per pixel minus one in bits 4-5, so three bytes give 0x20.
    oxRegs->bPixelDepth = uint8_t((BytesPP - 1) << 4);

    oxRegs->bMixControl = 0x33;
    oxRegs->bLoaddis = 0x00;

    switch (BytesPP) {
    case 1:
        oxRegs->bPatternWrap = 0x04;
        oxRegs->bSourceWrap = 0x04;
        break;
    case 2: oxRegs->bPatternWrap = 0x05; break;
    default: oxRegs->bPatternWrap = 0x0E; break;
    }

    // Only a starting value: lineswp sets the foreground operation again for each rectangle.
    oxRegs->bForegroundRasterOperation = 0xF0;
    oxRegs->bBackgroundRasterOperation = 0x00;
}

// Programs one line from its start point, its direction and its major and minor deltas. The
// destination write comes last because it starts the operation, so everything else must be in
// place by then.
void accel_linedraw(int16_t x1, int16_t x2, int16_t y1, int16_t y2, uint32_t bytes_pp, uint32_t pattern_buf)
{
    if (Accel_timed_out)
        return;
    accel_wait(ACCEL_QUEUE_FULL);

    int16_t dx = int16_t(x2 - x1);
    uint8_t x_decreasing = 0;
    if (dx < 0) {
        x_decreasing = 1;
        dx = int16_t(-dx);
        // Going left, the engine starts at the last byte of a pixel, here and in the destination:
        // 2 bytes further on at three bytes a pixel.
        oxRegs->ulPatternAddress = pattern_buf + bytes_pp - 1;
    } else {
        oxRegs->ulPatternAddress = pattern_buf;
    }
    int16_t dy = int16_t(y2 - y1);
    uint8_t y_decreasing = 0;
    if (dy < 0) {
        y_decreasing = 1;
        dy = int16_t(-dy);
    }

    // Equal deltas count as x-major.
    uint8_t x_major = dx >= dy ? 1 : 0;
    if (x_major) {
        // The x count is in bytes, the deltas in pixels: 40 pixels at three bytes give 120. The
        // minor axis gets 0xFFF, above the sweep's longest count of 1200, so the major count ends
        // the line.
        oxRegs->wXCount = uint16_t(bytes_pp * uint32_t(dx));
        oxRegs->wYCount = 0xFFF;
        oxRegs->wDeltaMinor = uint16_t(dy);
        oxRegs->wDeltaMajor = uint16_t(dx);
    } else {
        oxRegs->wXCount = 0xFFF;
        oxRegs->wYCount = uint16_t(dy);
        oxRegs->wDeltaMinor = uint16_t(dx);
        oxRegs->wDeltaMajor = uint16_t(dy);
    }
    // From 400,300 to 360,270 both axes decrease and x is major, which gives 0x97. The y direction
    // goes into bits 4 and 1.
    oxRegs->bXYDirection = uint8_t(0x80 | y_decreasing << 4 | x_major << 2 | y_decreasing << 1 | x_decreasing);

    // The centre at three bytes a pixel is (300 * 800 + 400) * 3 = 721200, or 721202 for a line
    // going left.
    uint32_t destination = (uint32_t(int32_t(y1) * 800 + x1)) * bytes_pp;
    if (x_decreasing)
        destination += bytes_pp - 1;
    oxRegs->ulDestinationAddress = destination;
}

void draw_box(int16_t x1, int16_t x2, int16_t y1, int16_t y2, uint32_t bytes_pp, uint32_t pattern_buf)
{
    int16_t top = y1 < y2 ? y1 : y2;
    // Starts from the larger y, so y1 and y2 may come in either order; both rows are included.
    for (int16_t y = y1 > y2 ? y1 : y2; y >= top; --y)
        accel_linedraw(x1, x2, y, y, bytes_pp, pattern_buf);
}

// test_case is also the bytes per pixel. Memory is checked before the mode changes, and a failed
// set-up returns its code with a datum: too little memory for case 3 gives 0x1807.
int16_t lineswp(int16_t test_case)
{
    DIAG_RESULT result {};
    // Must be read before the mode is set, which changes the mode byte.
    bool wait_after_mode_set = Automatic == 0 && dos::peekb(CRT_MODE) != 0x30;
    CRC_TRIPLE const* expected = Lineswp_expected_crc8;

    switch (test_case) {
    case 1:
        // Units of 64 KB: 8 are 524288 bytes, enough for the frame and the 256 pattern bytes,
        // which end at 481280.
        if (Mem_size < 8)
            return diag_result(MEM_ERROR, 8);
        set_palette(0xF8);
        if (set_mode(0x30) != 0 || dos::peekb(CRT_MODE) != 0x30)
            return diag_result(CANT_SET_MODE, 0x30);
        expected = Lineswp_expected_crc8;
        break;
    case 2:
        if (Mem_size < 16)
            return diag_result(MEM_ERROR, 16);
        if (set_hc_mode(0x30) != 0)
            return diag_result(CANT_SET_HC_MODE, 0x30);
        expected = Lineswp_expected_crc16;
        break;
    case 3:
        if (Mem_size < 24)
            return diag_result(MEM_ERROR, 24);
        if (set_tc_mode(0x30) != 0)
            return diag_result(CANT_SET_TC_MODE, 0x30);
        expected = Lineswp_expected_crc24;
        break;
    default: return INVALID_TEST;
    }
    uint32_t bytes_pp = uint32_t(test_case);
    char const* test_name = test_names[test_case - 1];

    if (wait_after_mode_set)
        delay_ms(1500);
    setfreq(800, 60);

    // A timeout left by an earlier row would otherwise suppress every wait and line of this one.
    accel_reset_timeout();
    uint32_t pattern_buf = 0;
    init_accel(bytes_pp, &pattern_buf);
    load_pattern(test_case);

    // Starts as an empty rectangle, each right or bottom edge one less than its opposite. The
    // first step gives 360..439 by 270..329 and the tenth 0..799 by 0..599, where left_edge
    // reaches 0 and the loop ends, matching the ten table entries.
    left_edge = 400;
    right_edge = 399;
    top_edge = 300;
    bottom_edge = 299;
    bool failed = false;
    for (int n = 0; left_edge > 0 && !failed; ++n) {
        left_edge = int16_t(left_edge - 40);
        right_edge = int16_t(right_edge + 40);
        top_edge = int16_t(top_edge - 30);
        bottom_edge = int16_t(bottom_edge + 30);

        // The previous rectangle's lines must finish before the raster operation changes under
        // them.
        accel_wait(ACCEL_BUSY);
        oxRegs->bForegroundRasterOperation = n % 2 == 0 ? 0xFF : 0xF0;
        sweep_rectangle(bytes_pp, pattern_buf);

        CRC_TRIPLE triple {};
        // Cleared just before the capture, so that a true value afterwards belongs to this frame.
        Frame_wait_timed_out = false;
        get_hw_crc(config_msbyte, &triple, 0);
        if (Frame_wait_timed_out) {
            file_printf("\n%s test FAILED: no vertical retrace within %lu display status reads.\n", test_name,
                static_cast<unsigned long>(FRAME_WAIT_LIMIT));
            file_printf("Rectangle %d not captured.\n", n);
            // Keeps check_display_waits from logging a second line for the same failure.
            Display_wait_reported = true;
            output_crc_result(test_name, &expected[n], &triple);
            failed = true;
        } else if (Accel_timed_out) {
            // The rectangle was cut short: report the hang and its picture.
            accel_timeout_result(test_name);
            file_printf("Rectangle %d not finished.\n", n);
            output_crc_result(test_name, &expected[n], &triple);
            // A cut-short rectangle fails whatever its triple says.
            failed = true;
        } else {
            // The first mismatch ends the sweep, so larger rectangles are not drawn after it.
            failed = output_crc_result(test_name, &expected[n], &triple) != 0;
        }
    }

    if (failed)
        result.status = TEST_FAILED;
    else
        output_pass_result(test_name, nullptr);
    return result.value();
}

int16_t lineswp_1bpp() { return lineswp(1); }
int16_t lineswp_2bpp() { return lineswp(2); }
int16_t lineswp_3bpp() { return lineswp(3); }
