// The 1:2 XY-expansion display-list tests: a 200 x 150 source of 1, 2 or 3
// bytes per pixel shown at 1:1 and expanded to 400 x 300 on an 800 x 600
// 256-colour screen, judged by the frame CRC.
#include "chip/crc.h"
#include "chip/driver.h"
#include "chip/output.h"
#include "chip/screen.h"
#include "pc/platform.h"
#include "shell/catalogue.h"
#include "shell/globals.h"
#include "tests/accel/accel.h"
#include "tests/catalogue_routines.h"
#include "tests/display_list/display_list.h"
#include "tests/display_list/dlist_program.h"

CRC_TRIPLE const Dspl_xy_exp_crc8 = { 0xBD9F, 0xDD1E, 0x6F66 };
CRC_TRIPLE const Dspl_xy_exp_crc16 = { 0x7A2B, 0x705C, 0x3FB6 };
CRC_TRIPLE const Dspl_xy_exp_crc24 = { 0xF2C9, 0xC8B8, 0xE15E };

namespace {

OX3REGS dl_block_view { OX3REGS_BASE };

namespace xy {

// The test's own mode records of the layouts the sources are drawn in (the
// display is the driver's Mscr).
modeDef const M256 = { 0x30, 0, 512, 300, 1, 0xA0000000 };
HCDef const Mhc = { 0x30, 0x20, 1024, 300, 1 };
HCDef const Mtc = { 0x30, 0x40, 800, 600, 1 };

OX3REGS* const oxDlRegs = &dl_block_view;

MAP_SPEC const map_spec[5] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 } };
constexpr int16_t map_count = 5;

struct TestCase {
    int16_t min_mem; // 64 KB units
    char const* title;
    CRC_TRIPLE const* expected;
    uint8_t red, green, white, black;
};

// The memory a case needs covers its list, in the 64 KB bank at D0000h
// (14 units, 896 KB): on a smaller board the engine would read other memory
// for it. The 3-byte case needs 1 MB for its source copy, which covers the
// list; the lines of its drawing beyond 1 MB are lost there, and no window
// shows them.
constexpr int16_t LIST_MEM = int16_t(ORDERED_DL_BASE >> 16) + 1;

TestCase const cases[3] = {
    { LIST_MEM, "Displaylist 1 Byte/Pixel 1:2 XY Exp", &Dspl_xy_exp_crc8, 0x2D, 0x23, 0x02, 0x00 },
    { LIST_MEM, "Displaylist 2 Byte/Pixel 1:2 XY Exp", &Dspl_xy_exp_crc16, 0x04, 0x02, 0x07, 0x00 },
    { 16, "Displaylist 3 Byte/Pixel 1:2 XY Exp", &Dspl_xy_exp_crc24, 0x04, 0x02, 0x07, 0x00 },
};

constexpr int16_t TITLE_ROW = 25;
constexpr int16_t PROMPT_ROW = 26;

// Indices 2 white; 15, 30, 60 blue; 35, 70, 140 green; 45, 90, 180 red; the
// rest one green. Index 0 keeps its colour.
void load_palette_RAM()
{
    for (int index = 1; index <= 255; ++index) {
        uint8_t r = 0x00, g = 0x5C, b = 0x00;
        switch (index) {
        case 2: r = g = b = 0x3F; break;
        case 15:
        case 30:
        case 60: r = 0x00, g = 0x00, b = 0x3F; break;
        case 35:
        case 70:
        case 140: r = 0x00, g = 0x3F, b = 0x00; break;
        case 45:
        case 90:
        case 180: r = 0x3F, g = 0x00, b = 0x00; break;
        default: break;
        }
        dos::outp(0x3C8, uint8_t(index));
        dos::outp(0x3C9, r);
        dos::outp(0x3C9, g);
        dos::outp(0x3C9, b);
    }
}

// Four bands of 34 lines, each line three 64-pixel boxes.
void plot_pattern(modeDef const* curDisp)
{
    static int32_t const box_start[3] = { 0, 68, 136 };
    static uint8_t const box_colour[3] = { 60, 140, 180 };
    for (int32_t band = 0; band < 151; band += 34 + 5)
        for (int32_t y = band; y < band + 34; ++y)
            for (int b = 0; b < 3; ++b) {
                uint32_t pixOff = 0;
                for (int32_t x = box_start[b]; x < box_start[b] + 64; ++x)
                    pixOff = plot_pixel(pixOff, curDisp, box_colour[b], y, x);
            }
}

int16_t basic_modes(modeDef const* curDisp)
{
    load_palette_RAM();
    plot_pattern(curDisp);
    return 1;
}

// 5-5-5 ramps in lines of hRes pixels; one band at hRes 1024.
void plotHC(int16_t hRes, int16_t vRes)
{
    (void)vRes;
    int32_t const hgt = hRes / 250;
    int32_t const lastCol = ((hRes - 1) / (hgt * 32)) * (hgt * 32);
    int shft1 = 0, shft2 = 5, shft3 = 10;
    for (int32_t y0 = 0; hgt * 31 + y0 < 194; y0 += hgt * 32) {
        int t = shft1;
        shft1 = shft2;
        shft2 = shft3;
        shft3 = t;
        for (int32_t y = y0; y < y0 + hgt * 32 - 1; ++y) {
            uint32_t offset = seg_sel(y, 0, 16, hRes);
            for (int32_t x = 0; x < lastCol; ++x) {
                uint16_t col1 = uint16_t((y / hgt) & 0x1F);
                uint16_t col3 = uint16_t((y / (2 * hgt)) & 0x1F);
                uint16_t col2 = uint16_t((x / hgt) & 0x1F);
                dos::pokew(0xA000, uint16_t(offset), uint16_t((col3 << shft3) | (col2 << shft2) | (col1 << shft1)));
                offset = (offset + 2) & 0xFFFF;
                if (offset == 0)
                    offset = seg_sel(y, x + 1, 16, hRes);
            }
        }
    }
}

void HC_modes(HCDef const* curDisp) { plotHC(curDisp->hRes, int16_t(curDisp->vRes - 1)); }

// Byte writes along one line of the 24-bit layout: the bank is chosen at the
// line start and again whenever the window offset wraps.
struct LineWriter {
    int32_t line;
    int16_t hRes;
    int32_t column = 0;
    uint32_t offset = 0;

    LineWriter(int32_t l, int16_t h)
        : line(l)
        , hRes(h)
        , offset(seg_sel(l, 0, 24, h))
    {
    }
    void put(uint8_t v)
    {
        dos::pokeb(0xA000, uint16_t(offset), v);
        ++column;
        offset = (offset + 1) & 0xFFFF;
        if (offset == 0)
            offset = seg_sel(line, column, 24, hRes);
    }
};

// The 24-bit ramps at line 219 of a 2400-byte layout: bands of 128 pattern
// lines and one black line.
void plotTC(int16_t hRes, int16_t vRes)
{
    (void)vRes;
    int32_t const hgt = hRes / 200;
    int32_t const cols = (hRes / 256) * 256;
    for (int32_t y0 = 0; hgt * 31 + y0 < 258; y0 += hgt * 32 + 1) {
        uint8_t const band = uint8_t((y0 + 0x40) & 0xFF);
        for (int32_t y = y0; y < y0 + hgt * 32; ++y) {
            LineWriter w(y + 219, hRes);
            for (int32_t x = 0; x < cols; ++x) {
                w.put(uint8_t(x & 0xFF));
                w.put(uint8_t((y / 2) & 0xFF));
                w.put(uint8_t(band + 0x40 * (x / 256)));
            }
        }
        LineWriter w(y0 + hgt * 32 + 219, hRes);
        for (int32_t i = 0; i < cols * 3; ++i)
            w.put(0);
    }
}

void TC_modes(HCDef const* curDisp) { plotTC(curDisp->hRes, int16_t(curDisp->vRes - 1)); }

void init_dl_accel(uint32_t scrn_wid, uint32_t scrn_hgt, uint8_t BytePP)
{
    (void)scrn_hgt;
    oxDlRegs->bSuspendTerminate = 0x10;
    accel_wait(ACCEL_QUEUE_FULL);
    oxDlRegs->bSuspendTerminate = 0x00;

    oxDlRegs->bMmuControl = 0x07;
    oxDlRegs->bStepInhibit = 0x00;
    oxDlRegs->bInterruptMask = 0x00;
    oxDlRegs->bOperationState = 0x10;
    oxDlRegs->bPowerControl = 0x00;
    oxDlRegs->bConfiguration = 0x00;

    accel_wait(ACCEL_BUSY);

    oxDlRegs->bSourceWrap = 0x77;
    oxDlRegs->wSourceYOffset = uint16_t(scrn_wid * BytePP - 1);
    oxDlRegs->wDestinationYOffset = 0x3FF;
    oxDlRegs->bXYDirection = 0x00;

    switch (BytePP) {
    case 1:
        oxDlRegs->bPixelDepth = 0x00;
        oxDlRegs->bPatternWrap = 0x03;
        break;
    case 2:
        oxDlRegs->bPixelDepth = 0x10;
        oxDlRegs->bPatternWrap = 0x04;
        break;
    case 3:
        oxDlRegs->bPixelDepth = 0x20;
        oxDlRegs->bPatternWrap = 0x0D;
        break;
    default: break;
    }
    oxDlRegs->bMixControl = 0x33;
    oxDlRegs->bLoaddis = 0x00;
}

// 151 lines of 200 pixels from picture pixel (155, 52) of the 24-bit drawing
// to address 0, 1024 bytes per line.
void src_to_scr(uint32_t scrn_wid, uint32_t scrn_hgt, uint8_t BytePP)
{
    (void)scrn_wid;
    (void)scrn_hgt;
    uint16_t const box_hgt = 151;
    uint16_t const box_wid = 200;
    accel_wait(ACCEL_BUSY);
    oxDlRegs->ulSourceAddress = 0x0009EE71;
    oxDlRegs->wYCount = uint16_t(box_hgt - 1);
    oxDlRegs->wXCount = uint16_t(BytePP * box_wid - 1);
    oxDlRegs->bForegroundRasterOperation = 0xCC;
    accel_wait(ACCEL_QUEUE_FULL);
    oxDlRegs->ulDestinationAddress = 0;
}

void dsplist_line(int16_t test_case)
{
    printswa("                                                     ", 2, 0, TITLE_ROW, 0);
    printswa(cases[test_case - 1].title, test_case == ONE_BYTE_PP ? 2 : 7, 0, TITLE_ROW, 9);
}

char const thirty_spaces[] = "                              ";
char const twenty_eight_spaces[] = "                            ";

} // namespace xy

} // namespace

int16_t dspl_XY_exp(int16_t test_case)
{
    using namespace xy;
    DIAG_RESULT result { NO_ERRORS, 0 };
    if (test_case < ONE_BYTE_PP || test_case > THREE_BYTE_PP)
        return INVALID_TEST;
    TestCase const& tc = cases[test_case - 1];
    if (Mem_size < tc.min_mem)
        return diag_result(MEM_ERROR, uint8_t(tc.min_mem));

    set_freq(800, 1);
    if (set_mode(0x30) != 0)
        return diag_result(CANT_SET_MODE, 0x30);

    plot_8bit_line(&Mscr, 448, 120);

    printswa(thirty_spaces, 0, 120, PROMPT_ROW, 34);
    printswa(thirty_spaces, 0, 120, PROMPT_ROW, 63);

    switch (test_case) {
    case ONE_BYTE_PP: basic_modes(&xy::M256); break;
    case TWO_BYTE_PP: HC_modes(&xy::Mhc); break;
    default:
        TC_modes(&xy::Mtc);
        accel_reset_timeout();
        init_dl_accel(800, 600, 3);
        src_to_scr(800, 600, 3);
        if (Accel_timed_out)
            accel_timeout_result(tc.title);
        break;
    }

    dsplist_line(test_case);

    create_dlist_mode(map_spec, map_count, test_case);

    get_hw_crc(config_msbyte, hw_crc_array, 0);
    int16_t test_failures = dl_output_crc_result(
        tc.title, tc.expected, &hw_crc_array[0], TITLE_ROW, 0, char(tc.red), char(tc.black), char(tc.white));

    if (Automatic == 0) {
        if (test_failures == 0) {
            printswa(" Press any key to continue... ", tc.white, tc.black, PROMPT_ROW, 34);
            printswa(twenty_eight_spaces, 120, 120, PROMPT_ROW, 64);
        } else {
            printswa(
                " See QUELTA.OUT for results. Press any key to continue... ", tc.white, tc.black, PROMPT_ROW, 34);
            result.status = TEST_FAILED;
        }
    }

    if (test_failures == 0)
        dl_output_pass_result(tc.title, TITLE_ROW, 0, char(tc.green), char(tc.black), char(tc.white));

    return result.value();
}

int16_t dl_xy_exp8() { return dspl_XY_exp(ONE_BYTE_PP); }
int16_t dl_xy_exp16() { return dspl_XY_exp(TWO_BYTE_PP); }
int16_t dl_xy_exp24() { return dspl_XY_exp(THREE_BYTE_PP); }
