/*
 * Draws a framed screen of coloured blocks with a header, for a mode that is already set. The
 * palette is set first, then frame, blocks and header follow, the header last so that nothing
 * drawn here covers it. Sizes come from the mode record, but character height, column count and
 * mode number are read from BIOS data, so the record must describe the mode in force.
 */
#include "tests/display_list/pat256.h"

#include <cstdio>
#include <cstring>

#include "chip/bios.h"
#include "chip/screen.h"
#include "pc/platform.h"

namespace {

constexpr uint8_t EDGE_COLOR = 75; // 4Bh

// Block width, block height and gap in pixels at 640 pixels a line and below;
// wider screens double all three.
struct BlockGeometry {
    int32_t width;
    int32_t height;
    int32_t gap;
};
constexpr BlockGeometry block_geometry { 15, 10, 2 };

} // namespace

void pat256(modeDef const* curDisp)
{
    set_palette(0x20);
    plot_edge(curDisp);
    plot_block_pattern(curDisp);
    scrn_id(curDisp);
}

void plot_edge(modeDef const* curDisp)
{
    int32_t const last_row = curDisp->vRes - 1;
    int32_t const last_col = curDisp->hRes - 1;
    for (int32_t col = 0; col <= last_col; ++col) {
        plot_pixel(0, curDisp, EDGE_COLOR, 0, col);
        plot_pixel(0, curDisp, EDGE_COLOR, last_row, col);
    }
    for (int32_t row = 1; row < last_row; ++row) {
        plot_pixel(0, curDisp, EDGE_COLOR, row, 0);
        plot_pixel(0, curDisp, EDGE_COLOR, row, last_col);
    }
}

void plot_block_pattern(modeDef const* curDisp)
{
    BlockGeometry g = block_geometry;
    if (curDisp->hRes > 640) {
        g.width *= 2;
        g.height *= 2;
        g.gap *= 2;
    }
    int32_t const hRes = curDisp->hRes;
    int32_t const vRes = curDisp->vRes;
    int32_t row_start = dos::peekw(CHAR_HEIGHT);
    uint8_t color_base = 0;
    while (row_start + g.height < vRes) {
        int32_t blocks = 0;
        for (int32_t line = 0; line < g.height; ++line) {
            // Counted afresh on each line, so after the loops it holds the blocks of one row: 22
            // at 800 pixels. Row 0 then has colours 0 to 21 and row 1 starts at 22; past 255 the
            // colour wraps to 0.
            blocks = 0;
            for (int32_t block_start = g.width; block_start + g.width < hRes - g.width / 2;
                 block_start += g.width + g.gap) {
                uint8_t const color = uint8_t(color_base + blocks);
                uint32_t pixOff = 0;
                for (int32_t x = 0; x < g.width; ++x)
                    pixOff = plot_pixel(pixOff, curDisp, color, row_start + line, block_start + x);
                ++blocks;
            }
        }
        // The next block row leaves two lines free below this one.
        row_start += g.height + 2;
        color_base = uint8_t(color_base + blocks);
    }
}

void scrn_id(modeDef const* curDisp)
{
    char header[48];
    std::snprintf(header, sizeof header, " Mode %x  %dx%d  %dHz ", unsigned(dos::peekb(CRT_MODE)),
        int(curDisp->hRes), int(curDisp->vRes), int(curDisp->vFreq));
    int16_t const len = int16_t(std::strlen(header));
    // With 100 columns and a 24-character header this gives 50 - 12, column 38.
    setCur(1, int16_t(dos::peekw(CRT_COLUMNS) / 2 - len / 2));
    dos::printf("%s", header);
}
