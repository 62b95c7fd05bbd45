// The ROM font as the monitor shows it: the register test's result box is
// framed with the double-line box characters, and its snapshot shows each
// frame cell dot for dot as the 8x16 glyph of its character.
#include "program_fixture.h"

#include "host/png_writer.h"
#include "ox3200/bios/fonts.h"
#include "ox3200/display/scanout.h"

namespace {

using program_test::ProgramTest;

// The cell at text column `col`, row `row` of a 9-dot, 16-line text screen
// matches glyph `code`: lit dots where the glyph has them, dark elsewhere; the
// ninth dot repeats the eighth for the line-drawing characters C0h-DFh.
void expect_cell_shows(ox3200::Frame const& f, int col, int row, uint8_t code)
{
    for (int r = 0; r < 16; ++r) {
        uint8_t bits = ox3200::font8x16[code * 16 + r];
        for (int d = 0; d < 9; ++d) {
            bool dot = d < 8 ? (bits >> (7 - d)) & 1 : (code >= 0xC0 && code <= 0xDF && (bits & 1));
            int x = col * 9 + d, y = row * 16 + r;
            bool lit = (f.r(x, y) | f.g(x, y) | f.b(x, y)) != 0;
            EXPECT_EQ(lit, dot) << "code " << std::hex << int(code) << std::dec << " cell " << col << "," << row
                                << " dot " << d << " row " << r;
        }
    }
}

TEST_F(ProgramTest, register_test_box_shows_its_double_line_frame)
{
    // With the data log on the row names its snapshot.
    auto r = run(QUELTA_NP_BIN, "F7 C Esc X", "", { "--snapshots", "snaps" });
    ASSERT_EQ(r.status, 0) << r.output;
    ox3200::Frame f;
    ASSERT_TRUE(host::read_png((m_dir / "snaps" / "00_Regtest.png").string(), f));
    ASSERT_EQ(f.width, 720);
    ASSERT_EQ(f.height, 400);
    // The box's frame: corner at column 17 of row 9, the double top line
    // beside it and the double side line below it.
    expect_cell_shows(f, 17, 9, 0xC9);
    expect_cell_shows(f, 18, 9, 0xCD);
    expect_cell_shows(f, 17, 10, 0xBA);
}

} // namespace
