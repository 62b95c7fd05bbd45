// The text-mode screens drawn on the virtual board, checked at chosen cells.
#include "vga_core_fixture.h"

#include "param_names.h"
#include "shell/catalogue.h"
#include "tests/catalogue_routines.h"
#include "tests/screens/screens.h"

#include <cstdio>
#include <cstring>

namespace {

using quelta::test::BoardTest;
using quelta::test::COLOUR;
using quelta::test::MONO;

// Runs the text screen routines on the virtual board and then reads display memory back, so a test
// judges what reached the screen rather than what a routine reported. The fixture splits the
// 16-bit word from cell() into the character in its low byte and the attribute in its high byte,
// and the two parameterised suites below build on it. Globals such as color, Mem_size, cga_present
// and mda_present are inputs to screen0, so a test sets them after any boot and before it draws.
class TextScreens : public BoardTest {
protected:
    // Reads the BIOS data area byte at 0x449, which holds the current video mode number.
    uint8_t mode() { return machine->peek8(0x449); }
    // cols must be the row width of the mode on display. With the default of 80 on a 40-column
    // screen the lookup would land in a different row.
    uint8_t ch(uint16_t seg, int row, int col, int cols = 80) { return uint8_t(cell(seg, row, col, cols)); }
    uint8_t at(uint16_t seg, int row, int col, int cols = 80) { return uint8_t(cell(seg, row, col, cols) >> 8); }
};

// ---- Screen 0 ----------------------------------------------------------------

TEST_F(TextScreens, screen0_draws_the_summary_frame_labels_and_the_chip_values)
{
    color = 0; // the mono pass: no core tests
    EXPECT_EQ(screen0(), NO_ERRORS);
    EXPECT_EQ(mode(), 0x03);
    // In code page 437 these codes form a double-line frame: 0xC9 and 0xBB are the top corners at
    // columns 16 and 65, 0xC8 and 0xBC the bottom ones in row 23. The blanks expected at column 66
    // and in row 24 catch a frame drawn one cell too large.
    EXPECT_EQ(ch(COLOUR, 0, 16), 0xC9);
    EXPECT_EQ(ch(COLOUR, 0, 17), 0xCD);
    EXPECT_EQ(ch(COLOUR, 0, 65), 0xBB);
    EXPECT_EQ(ch(COLOUR, 0, 66), 0x20);
    // The title box has single lines and spans rows 2 to 5 and columns 26 to 54.
    EXPECT_EQ(ch(COLOUR, 2, 26), 0xDA);
    EXPECT_EQ(ch(COLOUR, 2, 54), 0xBF);
    EXPECT_EQ(ch(COLOUR, 5, 26), 0xC0);
    EXPECT_EQ(ch(COLOUR, 5, 54), 0xD9);
    EXPECT_EQ(text_at(COLOUR, 3, 37, 6), "OX3200");
    EXPECT_EQ(text_at(COLOUR, 4, 30, 21), "CONFIGURATION SUMMARY");
    // 0xC7 and 0xB6 join a single horizontal line to the double sides, so the divider in row 7
    // must meet the frame without a gap.
    EXPECT_EQ(ch(COLOUR, 7, 16), 0xC7);
    EXPECT_EQ(ch(COLOUR, 7, 40), 0xC4);
    EXPECT_EQ(ch(COLOUR, 7, 65), 0xB6);
    EXPECT_EQ(ch(COLOUR, 21, 65), 0xBA);
    EXPECT_EQ(ch(COLOUR, 23, 16), 0xC8);
    EXPECT_EQ(ch(COLOUR, 23, 65), 0xBC);
    EXPECT_EQ(ch(COLOUR, 24, 16), 0x20);
    EXPECT_EQ(text_at(COLOUR, 9, 19, 28), "BIOS Version 1.03 (07/09/96)");
    EXPECT_EQ(text_at(COLOUR, 11, 19, 20), "Primary display: VGA");
    EXPECT_EQ(text_at(COLOUR, 13, 19, 30), "Secondary display: Not present");
    EXPECT_EQ(text_at(COLOUR, 15, 19, 29), "Installed memory: 2048K bytes");
    EXPECT_EQ(text_at(COLOUR, 17, 19, 22), "Bus Configuration: PCI");
    EXPECT_EQ(text_at(COLOUR, 19, 19, 17), "Memory Type: DRAM");
    for (int col = 16; col < 66; ++col)
        EXPECT_EQ(at(COLOUR, 15, col), 0x07) << col;
}

struct MemoryCase {
    unsigned memory_kb;
    // Counted in units of 64K: 32 stands for 2048K.
    int16_t mem_size;
    char const* field; // from column 37
};

class SummaryMemory : public TextScreens, public ::testing::WithParamInterface<MemoryCase> { };

TEST_P(SummaryMemory, shows_the_size_in_kilobytes_with_the_unit_right_after_the_digits)
{
    ox3200::CardConfig config;
    config.memory_kb = GetParam().memory_kb;
    boot(config);
    // Set after the boot so that the text has to follow this global. The case with 512K fitted and
    // a size of 1 must show 64K, which proves the card's real memory is not what gets printed.
    Mem_size = GetParam().mem_size;
    color = 0;
    screen0();
    // The label starts at column 19 and takes 18 cells with its trailing space, which puts the
    // digits at column 37. The unit has no fixed column, since 64K is two digits long and 1024K
    // four.
    std::string field = GetParam().field;
    EXPECT_EQ(text_at(COLOUR, 15, 37, field.size()), field);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SummaryMemory,
    ::testing::Values(MemoryCase { 512, 8, "512K bytes" }, MemoryCase { 1024, 16, "1024K bytes" },
        MemoryCase { 2048, 32, "2048K bytes" }, MemoryCase { 4096, 64, "4096K bytes" },
        MemoryCase { 512, 1, "64K bytes" }),
    [](auto const& info) { return test_names::identifier(info.param.field); });

TEST_F(TextScreens, screen0_names_a_separate_colour_adapter_as_primary)
{
    color = 0;
    cga_present = 1;
    screen0();
    // The two labels differ in length, so the names start at columns 36 and 38.
    EXPECT_EQ(text_at(COLOUR, 11, 36, 3), "CGA");
    EXPECT_EQ(text_at(COLOUR, 13, 38, 3), "VGA");
}

TEST_F(TextScreens, screen0_on_a_mono_start_draws_in_mode_7)
{
    boot(ox3200::CardConfig {}, 3);
    color = 0;
    mda_present = 1;
    screen0();
    // Mode 7 keeps its text in the monochrome segment, so the cells are read from there.
    EXPECT_EQ(mode(), 0x07);
    EXPECT_EQ(ch(MONO, 0, 16), 0xC9);
    EXPECT_EQ(text_at(MONO, 13, 38, 3), "MDA");
}

TEST_F(TextScreens, screen0_runs_the_core_tests_only_on_the_colour_pass)
{
    // The fault is in place for both passes. Silence in the first one therefore shows that the
    // core tests did not run, not that they passed.
    fault("gc:write_mode=2");
    keys({ "Space" });
    color = 0;
    screen0();
    // Leaving out the first letter matches both "Error" and "error".
    EXPECT_EQ(printed("rror"), 0u);
    color = 1;
    EXPECT_EQ(screen0(), NO_ERRORS); // the test's failure does not change the screen's result
    EXPECT_EQ(printed("Error 6: Write mode 2 error\n"), 1u) << console;
    EXPECT_EQ(mode(), 0x03);
    EXPECT_EQ(text_at(COLOUR, 3, 37, 6), "OX3200");
}

// ---- Attributes and colours --------------------------------------------------

TEST_F(TextScreens, screen1_loads_its_palette_and_draws_the_attribute_lines_and_intensities)
{
    EXPECT_EQ(screen1(), NO_ERRORS);
    EXPECT_EQ(mode(), 0x01);
    constexpr uint8_t pram[17] = { 0x00, 0x08, 0x01, 0x09, 0x10, 0x02, 0x12, 0x07, 0x38, 0x20, 0x04, 0x24, 0x00,
        0x00, 0x00, 0x3F, 0x00 };
    // These are the sixteen palette registers of the attribute controller. Register 0x11 is the
    // overscan colour and is checked by itself after the loop.
    for (uint8_t i = 0; i < 16; ++i)
        EXPECT_EQ(atc(i), pram[i]) << int(i);
    EXPECT_EQ(atc(0x11), 0x00);
    EXPECT_EQ(text_at(COLOUR, 1, 0, 18, 40), "DISPLAY ATTRIBUTES");
    // Bits 0 to 3 select the foreground, bits 4 to 6 the background, and bit 7 blinks. So 0x70 is
    // reversed text, and 0x00 hides its text because both colours are the same.
    EXPECT_EQ(at(COLOUR, 5, 0, 40), 0x0F);
    EXPECT_EQ(at(COLOUR, 6, 0, 40), 0x70);
    EXPECT_EQ(at(COLOUR, 7, 0, 40), 0x00);
    EXPECT_EQ(text_at(COLOUR, 8, 0, 22, 40), "THIS LINE IS BLINKING.");
    EXPECT_EQ(at(COLOUR, 8, 0, 40), 0x80);
    // The attributes 9, 0x0A and 0x0B go through the palette loaded above to 0x20, 0x04 and 0x24:
    // the weak red bit, the strong one, then both. That gives three rising intensities of red from
    // full-block characters.
    EXPECT_EQ(cell(COLOUR, 10, 0, 40), 0x09DB);
    EXPECT_EQ(cell(COLOUR, 10, 9, 40), 0x0ADB);
    EXPECT_EQ(cell(COLOUR, 10, 14, 40), 0x0BDB);
    EXPECT_EQ(cell(COLOUR, 10, 15, 40), 0x0720);
    EXPECT_EQ(text_at(COLOUR, 10, 16, 3, 40), "red");
    EXPECT_EQ(cell(COLOUR, 16, 5, 40), 0x07DB);
    EXPECT_EQ(text_at(COLOUR, 16, 16, 4, 40), "gray");
}

TEST_F(TextScreens, screen1m_adds_the_underlined_line_in_mode_7)
{
    EXPECT_EQ(screen1m(), NO_ERRORS);
    EXPECT_EQ(mode(), 0x07);
    EXPECT_EQ(text_at(MONO, 4, 0, 33), "THIS LINE IS AT NORMAL INTENSITY.");
    EXPECT_EQ(at(MONO, 8, 0), 0x87);
    EXPECT_EQ(text_at(MONO, 9, 0, 24), "THIS LINE IS UNDERLINED.");
    // On a monochrome display foreground 1 means underlined, not blue.
    EXPECT_EQ(at(MONO, 9, 0), 0x01);
}

TEST_F(TextScreens, screen2_draws_seven_half_block_colour_bars_with_their_names)
{
    EXPECT_EQ(screen2(), NO_ERRORS);
    EXPECT_EQ(mode(), 0x01);
    EXPECT_EQ(at(COLOUR, 8, 0, 40), 0x87);
    char const* names[] = { "BLUE", "GREEN", "CYAN", "RED", "MAGENTA", "BROWN", "WHITE" };
    for (int n = 1; n <= 7; ++n) {
        int row = 8 + 2 * n;
        // The background is colour n and the lower half block on top of it is the bright version,
        // n + 8. For n = 1 this is 0x19DC in row 10, for n = 7 it is 0x7FDC in row 22.
        EXPECT_EQ(cell(COLOUR, row, 4, 40), uint16_t((n * 0x10 + n + 8) << 8 | 0xDC)) << n;
        EXPECT_EQ(cell(COLOUR, row, 5, 40), 0x0720);
        EXPECT_EQ(text_at(COLOUR, row, 6, std::strlen(names[n - 1]), 40), names[n - 1]);
    }
}

// ---- Character set -----------------------------------------------------------

TEST_F(TextScreens, screen3_and_screen3m_show_all_256_codes_and_the_alternating_block_row)
{
    struct Case {
        int16_t (*screen)();
        uint8_t mode;
        uint16_t segment;
    };
    for (Case c : { Case { screen3, 0x03, COLOUR }, Case { screen3m, 0x07, MONO } }) {
        SCOPED_TRACE(int(c.mode));
        EXPECT_EQ(c.screen(), NO_ERRORS);
        EXPECT_EQ(mode(), c.mode);
        EXPECT_EQ(text_at(c.segment, 1, 0, 13), "CHARACTER SET");
        // Each row holds 32 codes, with a blank column and a blank row between neighbours. Code c
        // sits in row 3 + 2 * (c / 32), column 2 + 2 * (c % 32): 0x91 is 145, which gives row 11
        // and column 36.
        EXPECT_EQ(cell(c.segment, 3, 2), 0x0F00);
        EXPECT_EQ(cell(c.segment, 3, 3), 0x0720);
        EXPECT_EQ(cell(c.segment, 3, 64), 0x0F1F);
        EXPECT_EQ(cell(c.segment, 5, 2), 0x0F20);
        EXPECT_EQ(cell(c.segment, 11, 36), 0x0F91);
        EXPECT_EQ(cell(c.segment, 17, 64), 0x0FFF);
        EXPECT_EQ(cell(c.segment, 4, 2), 0x0720);
        // Even columns are bright and odd ones normal, right up to the last pair in the row.
        EXPECT_EQ(cell(c.segment, 19, 0), 0x0FDB);
        EXPECT_EQ(cell(c.segment, 19, 1), 0x07DB);
        EXPECT_EQ(cell(c.segment, 19, 78), 0x0FDB);
        EXPECT_EQ(cell(c.segment, 19, 79), 0x07DB);
    }
}

// ---- Character pages ---------------------------------------------------------

struct PageCase {
    int16_t (*screen)();
    uint8_t mode;
    uint16_t segment;
    char const* title;
    // The first row of the filled block, the number of rows in it, and the characters per row.
    int first, rows, width;
    uint8_t attr;
};

// GoogleTest finds this overload by name and uses it to describe a failing case in place of a dump
// of its bytes.
void PrintTo(PageCase const& c, std::ostream* os) { *os << c.title << " mode " << int(c.mode); }

class CharPages : public TextScreens, public ::testing::WithParamInterface<PageCase> { };

TEST_P(CharPages, fill_their_rows_with_a_shifted_run_of_characters)
{
    auto const& c = GetParam();
    EXPECT_EQ(c.screen(), NO_ERRORS);
    EXPECT_EQ(mode(), c.mode);
    // The column count is a word in the BIOS data area, but its low byte is enough for widths up
    // to 132.
    EXPECT_EQ(machine->peek8(0x44A), c.width);
    EXPECT_EQ(text_at(c.segment, 1, 0, std::strlen(c.title), c.width), c.title);
    // Samples the first two and the last row and column, which shows both the shift by one per row
    // and the full extent. In the 132x44 case the last cell is 0x20 + 40 + 131 = 0xCB.
    for (int k : { 0, 1, c.rows - 1 })
        for (int j : { 0, 1, c.width - 1 })
            EXPECT_EQ(cell(c.segment, c.first + k, j, c.width), uint16_t(c.attr << 8 | uint8_t(0x20 + k + j)))
                << "row " << c.first + k << " column " << j;
    // The rows around the filled block keep the mode's blanks.
    EXPECT_EQ(cell(c.segment, c.first + c.rows, 0, c.width), 0x0720);
    // A block starting at row 2 has the title directly above it, so that cell holds the title's
    // first letter. The mode 7 page starts at row 3 and has a blank row there.
    EXPECT_EQ(cell(c.segment, c.first - 1, 0, c.width), c.first == 2 ? uint16_t(0x0700 | c.title[0]) : 0x0720);
}

INSTANTIATE_TEST_SUITE_P(Geometries, CharPages,
    ::testing::Values(PageCase { screen4, 0x02, COLOUR, "80X25 DISPLAY", 2, 22, 80, 0x70 },
        PageCase { screen4m, 0x07, MONO, "80X25 DISPLAY", 3, 18, 80, 0x0F },
        PageCase { screen5, 0x00, COLOUR, "40X25 DISPLAY", 2, 22, 40, 0x0F },
        PageCase { screen5a, 0x23, COLOUR, "132X25 DISPLAY", 2, 22, 132, 0x0F },
        PageCase { screen5b, 0x22, COLOUR, "132X44 DISPLAY", 2, 41, 132, 0x0F },
        PageCase { screen5c, 0x26, COLOUR, "80X60 DISPLAY", 2, 57, 80, 0x0F }),
    [](auto const& info) {
        // The mode is part of the test name because two cases share the title "80X25 DISPLAY", and
        // names within a suite must be unique.
        char mode[8];
        std::snprintf(mode, sizeof mode, "%02Xh", unsigned(info.param.mode));
        return test_names::identifier(info.param.title) + "_mode_" + mode;
    });

} // namespace
