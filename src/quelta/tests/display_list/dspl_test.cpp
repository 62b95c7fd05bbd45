// The display-list test: seven windows of 1, 2, 3 and 4 bytes per pixel
// composed over an 800 x 600 256-colour screen, judged by the frame CRC.
#include <cstring>

#include "chip/bios.h"
#include "chip/crc.h"
#include "chip/driver.h"
#include "chip/output.h"
#include "chip/screen.h"
#include "pc/platform.h"
#include "shell/catalogue.h"
#include "shell/globals.h"
#include "tests/catalogue_routines.h"
#include "tests/display_list/display_list.h"
#include "tests/display_list/dlist_program.h"

// Compared with the CRC taken while all seven windows are up, so a change to a visible pixel or to
// a window's place can call for new values.
CRC_TRIPLE const CRC_Test_values = { 0x1F72, 0x8BD3, 0x4AB7 };

namespace {

// ---- The 8 x 8 text of the graphics layouts ------------------------------------

// Eight column bytes per glyph, left to right; bit 0 is the top line.
struct PixGlyph {
    char code;
    uint8_t columns[8];
};

// A character without a row here is dropped by pix_text and takes no width, so new label wording
// may need new rows first.
PixGlyph const pix_font[] = {
    { ' ', { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 } },
    { '.', { 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00 } },
    { ':', { 0x00, 0x00, 0x00, 0x44, 0x00, 0x00, 0x00, 0x00 } },
    { '=', { 0x00, 0x00, 0x14, 0x14, 0x14, 0x00, 0x00, 0x00 } },
    { '0', { 0x3E, 0xC1, 0xA1, 0x91, 0x89, 0x85, 0x3E, 0x00 } },
    { '1', { 0x00, 0x80, 0x82, 0x82, 0xFF, 0x80, 0x80, 0x00 } },
    { '2', { 0x82, 0xC1, 0xA1, 0x91, 0x89, 0x85, 0xC2, 0x00 } },
    { '3', { 0x42, 0x81, 0x81, 0x89, 0x99, 0xA5, 0x42, 0x00 } },
    { '4', { 0x10, 0x98, 0x94, 0x92, 0xFF, 0x90, 0x90, 0x00 } },
    { '5', { 0x4F, 0x89, 0x89, 0x89, 0x89, 0x89, 0x71, 0x00 } },
    { '6', { 0x7C, 0xA2, 0x91, 0x91, 0x91, 0x91, 0x60, 0x00 } },
    { '7', { 0x03, 0x01, 0x01, 0xF1, 0x09, 0x05, 0x03, 0x00 } },
    { '8', { 0x76, 0x89, 0x89, 0x89, 0x89, 0x89, 0x76, 0x00 } },
    { '9', { 0x06, 0x89, 0x89, 0x89, 0x49, 0x29, 0x1E, 0x00 } },
    { 'B', { 0x81, 0xFF, 0x89, 0x89, 0x89, 0x89, 0x76, 0x00 } },
    { 'C', { 0x00, 0x3C, 0x42, 0x81, 0x81, 0x81, 0x42, 0x00 } },
    { 'F', { 0x81, 0xFF, 0x89, 0x09, 0x09, 0x09, 0x01, 0x00 } },
    { 'G', { 0x3C, 0x62, 0x81, 0x81, 0x91, 0x91, 0x72, 0x00 } },
    { 'H', { 0xFF, 0x10, 0x10, 0x10, 0x10, 0x10, 0xFF, 0x00 } },
    { 'K', { 0x81, 0xFF, 0x18, 0x24, 0x42, 0x81, 0x80, 0x00 } },
    { 'M', { 0xFF, 0x02, 0x04, 0x08, 0x04, 0x02, 0xFF, 0x00 } },
    { 'P', { 0x81, 0xFF, 0x89, 0x09, 0x09, 0x09, 0x06, 0x00 } },
    { 'R', { 0x81, 0xFF, 0x11, 0x11, 0x31, 0x4A, 0x84, 0x00 } },
    { 'T', { 0x03, 0x01, 0x01, 0xFF, 0x01, 0x01, 0x03, 0x00 } },
    { 'V', { 0x1F, 0x20, 0x40, 0x80, 0x40, 0x20, 0x1F, 0x00 } },
    { 'a', { 0x64, 0x94, 0x94, 0x94, 0x94, 0x78, 0x80, 0x00 } },
    { 'c', { 0x78, 0x84, 0x84, 0x84, 0x84, 0x84, 0x48, 0x00 } },
    { 'd', { 0x78, 0x84, 0x84, 0x84, 0x84, 0x48, 0xFF, 0x00 } },
    { 'e', { 0x78, 0x94, 0x94, 0x94, 0x94, 0x94, 0x58, 0x00 } },
    { 'f', { 0x90, 0x90, 0xFE, 0x91, 0x91, 0x01, 0x02, 0x00 } },
    { 'g', { 0x98, 0xA4, 0xA4, 0xA4, 0xA4, 0x7C, 0x04, 0x00 } },
    { 'h', { 0x81, 0xFF, 0x08, 0x04, 0x04, 0x04, 0xF8, 0x00 } },
    { 'i', { 0x00, 0x00, 0x84, 0xFD, 0x80, 0x00, 0x00, 0x00 } },
    { 'l', { 0x00, 0x00, 0x81, 0xFF, 0x80, 0x00, 0x00, 0x00 } },
    { 'n', { 0x84, 0xF8, 0x84, 0x04, 0x04, 0x04, 0xF8, 0x00 } },
    { 'o', { 0x78, 0x84, 0x84, 0x84, 0x84, 0x84, 0x78, 0x00 } },
    { 'q', { 0x18, 0x24, 0x24, 0x24, 0xFC, 0x80, 0x00, 0x00 } },
    { 'r', { 0x84, 0xF8, 0x84, 0x04, 0x04, 0x08, 0x00, 0x00 } },
    { 's', { 0x88, 0x94, 0x94, 0x94, 0x94, 0x94, 0x64, 0x00 } },
    { 't', { 0x04, 0x04, 0x7F, 0x84, 0x84, 0x40, 0x00, 0x00 } },
    { 'u', { 0x7C, 0x80, 0x80, 0x80, 0x80, 0x7C, 0x80, 0x00 } },
    { 'x', { 0x00, 0x84, 0x48, 0x30, 0x30, 0x48, 0x84, 0x00 } },
    { 'y', { 0x9C, 0xA0, 0xA0, 0xA0, 0xA0, 0x7C, 0x00, 0x00 } },
    { 'z', { 0x00, 0x8C, 0xC4, 0xA4, 0x94, 0x8C, 0xC4, 0x00 } },
};

uint8_t const* pix_glyph(char c)
{
    for (auto const& g : pix_font)
        if (g.code == c)
            return g.columns;
    return nullptr;
}

// ---- The test's own pictures ---------------------------------------------------
namespace dspl {

// Bank-switched writes into a line of the layout: the bank is chosen at the
// line start and again whenever the window offset wraps.
struct ByteWriter {
    int32_t line;
    int16_t bits_pp;
    int16_t hRes;
    int32_t column = 0;
    uint32_t offset = 0;

    ByteWriter(int32_t l, int16_t b, int16_t h)
        : line(l)
        , bits_pp(b)
        , hRes(h)
    {
        // seg_sel also switches the bank, which all the drawing code shares: finish one writer's
        // line before starting another writer or calling seg_sel elsewhere, or the bytes land in
        // the wrong bank.
        offset = seg_sel(line, 0, bits_pp, hRes);
    }
    void put(uint8_t v)
    {
        dos::pokeb(0xA000, uint16_t(offset), v);
        ++column;
        // The window is 64 KB: after offset FFFFh the masked sum is 0, and the byte that follows
        // lies in the next bank.
        offset = (offset + 1) & 0xFFFF;
        if (offset == 0)
            offset = seg_sel(line, column, bits_pp, hRes);
    }
};

// Ten rows of 22 boxes, 30 x 20 pixels, colours rising by 1 across and 22 down.
void plot_pattern(modeDef const* curDisp)
{
    uint8_t base = 0;
    for (int32_t row_start = 0; row_start < 220; row_start += 22, base = uint8_t(base + 22))
        for (int32_t y = row_start; y < row_start + 20; ++y)
            for (int32_t b = 0; b < 22; ++b) {
                uint32_t pixOff = 0;
                for (int32_t x = 34 * b; x < 34 * b + 30; ++x)
                    pixOff = plot_pixel(pixOff, curDisp, uint8_t(base + b), y, x);
            }
}

int16_t basic_modes(modeDef const* curDisp)
{
    // Checks the BIOS mode byte, since qlt_dspl takes no result from setmode. On a mismatch
    // nothing is drawn.
    if (dos::peekb(CRT_MODE) != curDisp->mode)
        return 1;
    plot_pattern(curDisp);
    return 0;
}

// 5-5-5 ramps: two bands of 95 lines, the colour fields rotating per band.
void plotHC(int16_t hRes, int16_t vRes)
{
    (void)vRes;
    // At 800 pixels a line hgt is 3, so a 5-bit step lasts 3 pixels and a whole ramp 96; lastCol
    // is 8 whole ramps, 768.
    int32_t const hgt = hRes / 250;
    int32_t const lastCol = ((hRes - 1) / (hgt * 32)) * (hgt * 32);
    int shft1 = 0, shft2 = 5, shft3 = 10;
    for (int32_t y0 = 0; hgt * 31 + y0 < 194; y0 += hgt * 32) {
        // The fields rotate before use, so band 0 already has the x ramp at bit 10, y / 3 at bit 5
        // and y / 6 at bit 0.
        int t = shft1;
        shft1 = shft2;
        shft2 = shft3;
        shft3 = t;
        for (int32_t y = y0; y < y0 + hgt * 32 - 1; ++y) {
            uint32_t offset = seg_sel(y + 110, 0, 16, hRes);
            for (int32_t x = 0; x < lastCol; ++x) {
                uint16_t col1 = uint16_t((y / hgt) & 0x1F);
                uint16_t col3 = uint16_t((y / (2 * hgt)) & 0x1F);
                uint16_t col2 = uint16_t((x / hgt) & 0x1F);
                // In band 0 with hgt 3, x = 30 and y = 9 give 10 << 10, 3 << 5 and 1, together
                // 2861h.
                uint16_t value = uint16_t((col3 << shft3) | (col2 << shft2) | (col1 << shft1));
                dos::pokew(0xA000, uint16_t(offset), value);
                offset = (offset + 2) & 0xFFFF;
                if (offset == 0)
                    offset = seg_sel(y + 110, x + 1, 16, hRes);
            }
        }
    }
}

void HC_modes(HCDef const* curDisp) { plotHC(curDisp->hRes, int16_t(curDisp->vRes - 1)); }

// True-colour ramps: bands of 128 pattern lines and one black line; first
// picture line at layout line `first_line`, `bytes` bytes per pixel.
void plot_true_colour(int16_t hRes, int32_t first_line, int bytes, int16_t sel_bits, int16_t sel_hRes)
{
    int32_t const hgt = hRes / 200;
    int32_t const cols = (hRes / 256) * 256;
    // At 800 pixels hgt is 4, which puts bands at 0 and 129, each 128 lines plus a black one, 258
    // lines in all. The windows show 257 of them, so the last black line stays hidden.
    for (int32_t y0 = 0; hgt * 31 + y0 < 258; y0 += hgt * 32 + 1) {
        uint8_t const band = uint8_t((y0 + 0x40) & 0xFF);
        for (int32_t y = y0; y < y0 + hgt * 32; ++y) {
            ByteWriter w(y + first_line, sel_bits, sel_hRes);
            for (int32_t x = 0; x < cols; ++x) {
                w.put(uint8_t(x & 0xFF));
                w.put(uint8_t((y / 2) & 0xFF));
                // Steps by 40h every 256 pixels and wraps at 8 bits: 40h, 80h and C0h in the first
                // band, C1h, 01h and 41h in the band at 129.
                w.put(uint8_t(band + 0x40 * (x / 256)));
                if (bytes == 4)
                    w.put(0);
            }
        }
        ByteWriter w(y0 + hgt * 32 + first_line, sel_bits, sel_hRes);
        for (int32_t i = 0; i < cols * bytes; ++i)
            w.put(0);
    }
}

void plot_tc(int16_t hRes, int16_t vRes)
{
    (void)vRes;
    // 800 pixels of 24 bits make a 2400-byte line, and 203 such lines reach 76F20h, the 24-bit
    // window's source base.
    plot_true_colour(hRes, 203, 3, 24, hRes);
}

void plot_tc_32(int16_t hRes, int16_t vRes)
{
    (void)vRes;
    // Passed as 8-bit pixels in a line four times as long, so that a column is a byte: 346 lines
    // of 3200 bytes reach 10E500h, the 32-bit window's source base. The picture ends at address
    // 1D7E00h, exactly where the background line begins.
    plot_true_colour(hRes, 346, 4, 8, int16_t(4 * hRes));
}

void TCmodes(HCDef const* curDisp)
{
    plot_tc(curDisp->hRes, int16_t(curDisp->vRes - 1));
    plot_tc_32(curDisp->hRes, int16_t(curDisp->vRes - 1));
}

void print_mode_info(int16_t hRes)
{
    printswa(" 256 Color Mode ", 7, 0, 5, 11);
    pix_text(16, 202, 84, hRes, " Hi Color Mode ");
    pix_text(24, 327, 60, hRes, " True Color Mode ");
    pix_text(32, 470, 332, hRes, " 32 Bit Mode ");
}

constexpr int16_t LABEL_ROW = 152; // BIOS text row below the visible picture

void dsplist_line()
{
    printswa("                                  ", 7, 0, LABEL_ROW, 0);
    printswa("Displaylist Test", 7, 0, LABEL_ROW, 9);
}

char const thirty_spaces[] = "                              ";
char const twenty_eight_spaces[] = "                            ";

} // namespace dspl

} // namespace

void pix_text(int16_t bpPix, int32_t row_start, int32_t col_start, int16_t hRes, char const* textStr)
{
    int32_t col = col_start;
    for (char const* p = textStr; *p; ++p) {
        uint8_t const* glyph = pix_glyph(*p);
        if (glyph == nullptr)
            continue;
        for (int gc = 0; gc < 8; ++gc, ++col)
            for (int r = 0; r < 8; ++r) {
                bool set = (glyph[gc] >> r) & 1;
                int32_t line = row_start + r;
                switch (bpPix) {
                case 8: dos::pokeb(0xA000, uint16_t(seg_sel(line, col, 8, hRes)), set ? 0x07 : 0x00); break;
                case 16: dos::pokew(0xA000, uint16_t(seg_sel(line, col, 16, hRes)), set ? 0x7FFF : 0x0000); break;
                case 24:
                case 32: {
                    // A three-byte pixel can straddle two banks, so the bank is chosen for each
                    // byte; the column passed to seg_sel counts bytes here.
                    int32_t bytes = bpPix / 8;
                    for (int32_t k = 0; k < bytes; ++k)
                        dos::pokeb(
                            0xA000, uint16_t(seg_sel(line, col * bytes + k, bpPix, hRes)), set ? 0xFF : 0x00);
                    break;
                }
                default: break;
                }
            }
    }
}

int16_t qlt_dspl()
{
    using namespace dspl;
    DIAG_RESULT result { NO_ERRORS, 0 };
    // Mem_size counts 64 KB units; the list sits in unit 31, at 1F0000h, so all 32 are needed.
    if (Mem_size < 32)
        return diag_result(MEM_ERROR, 32);

    int16_t orig_vert_freq = get_freq(800);
    setfreq(800, 60);
    setmode(0x30);

    plot_8bit_line(&M256, 2416, 120);

    // Colour 120 is also the background's, so the prompt strip blends in until a prompt is
    // written.
    printswa(thirty_spaces, 0, 120, LABEL_ROW, 34);
    printswa(thirty_spaces, 0, 120, LABEL_ROW, 63);
    dsplist_line();

    // Windows 0 and 1 alone, background and title, keep the drawing that follows out of sight.
    simple_dlist_mode(2);

    if (basic_modes(&M256) == 1) {
        setfreq(800, orig_vert_freq);
        return diag_result(CANT_SET_MODE, 0x30);
    }
    HC_modes(&MHc);
    TCmodes(&M_tc);
    print_mode_info(800);

    simple_dlist_mode(7);

    // Read before any prompt goes in, because the prompt strip is part of the frame being checked.
    get_hw_crc(config_msbyte, hw_crc_array, 0);
    int16_t failures = dl_output_crc_result(
        "Displaylist Test", &CRC_Test_values, &hw_crc_array[0], LABEL_ROW, 0, 4, 0, 7);

    if (Automatic == 0) {
        if (failures == 0) {
            printswa(" Press any key to continue... ", 7, 0, LABEL_ROW, 34);
            printswa(twenty_eight_spaces, 120, 120, LABEL_ROW, 64);
        } else {
            printswa(" See QUELTA.OUT for results. Press any key to continue... ", 7, 0, LABEL_ROW, 34);
        }
    }

    setfreq(800, orig_vert_freq);

    if (failures == 0)
        dl_output_pass_result("Displaylist Test", LABEL_ROW, 0, 2, 0, 7);
    else
        result.status = TEST_FAILED;
    return result.value();
}
