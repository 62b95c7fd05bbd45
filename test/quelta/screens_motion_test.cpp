// Scrolling, two fonts, panning with the split screen, and the video pages on
// the virtual board: what each step leaves in the registers and the text, and
// how long the steps take in virtual time.
#include "vga_core_fixture.h"

#include "param_names.h"
#include "shell/catalogue.h"
#include "tests/catalogue_routines.h"
#include "tests/screens/screens.h"
#include "tests/vga_core/vga_core.h"

#include "ox3200/display/scanout.h"

#include <cstring>

namespace {

using quelta::test::BoardTest;
using quelta::test::COLOUR;
using quelta::test::MONO;

class MotionScreens : public BoardTest {
protected:
    double seconds() { return double(machine->clock().now()) / 1e9; }
    uint16_t start_address() { return uint16_t(crtc(0x0C) << 8 | crtc(0x0D)); }
    uint16_t line_compare() { return uint16_t(crtc(0x18) | (crtc(0x07) & 0x10) << 4 | (crtc(0x09) & 0x40) << 3); }
    // The displayed picture, as the snapshots show it.
    ox3200::Frame frame()
    {
        ox3200::Frame f;
        card->scanout().render_into(f);
        return f;
    }
    // Lines compared from column 1 on: the blinking cursor sits in cell 0.
    static bool same_line(ox3200::Frame const& a, int ya, ox3200::Frame const& b, int yb)
    {
        size_t skip = 9 * 3;
        return a.width == b.width
            && std::memcmp(&a.rgb[size_t(ya) * a.width * 3 + skip], &b.rgb[size_t(yb) * b.width * 3 + skip],
                   size_t(a.width) * 3 - skip)
            == 0;
    }
    char pattern_char(unsigned cell_index) { return "Scroll Testing... "[cell_index % 18]; }
};

// ---- Scrolling -----------------------------------------------------------------

TEST_F(MotionScreens, scroll_fills_the_screen_with_the_pattern_and_hides_the_cursor)
{
    EXPECT_EQ(scroll(), 0);
    EXPECT_EQ(machine->peek8(0x449), 0x03);
    EXPECT_EQ(NEXT_CHAR, 4);
    EXPECT_EQ(LOOP_0, 1);
    EXPECT_TRUE(crtc(0x0A) & 0x20);
    for (unsigned i : { 0u, 1u, 17u, 18u, 1000u, 1998u, 1999u })
        EXPECT_EQ(cell(COLOUR, int(i / 80), int(i % 80)), uint16_t(0x0700 | uint8_t(pattern_char(i)))) << i;
}

TEST_F(MotionScreens, each_scroll_step_moves_up_a_line_and_continues_the_pattern_in_half_a_second)
{
    scroll();
    double t0 = seconds();
    EXPECT_EQ(scroll_aux(), 0);
    double step = seconds() - t0;
    EXPECT_GT(step, 0.5);
    EXPECT_LT(step, 0.52);
    // Row 0 now holds what row 1 held.
    EXPECT_EQ(cell(COLOUR, 0, 0), uint16_t(0x0700 | uint8_t(pattern_char(80))));
    // The new bottom line starts two cells into the pattern ("r" of Scroll) ...
    for (int col = 0; col < 80; ++col)
        EXPECT_EQ(char(cell(COLOUR, 24, col)), pattern_char(unsigned(2 + col))) << col;
    EXPECT_EQ(NEXT_CHAR, 20);
    // ... and the next continues where it stopped.
    scroll_aux();
    EXPECT_EQ(char(cell(COLOUR, 24, 0)), pattern_char(82));
    EXPECT_EQ(char(cell(COLOUR, 23, 79)), pattern_char(81));
}

TEST_F(MotionScreens, scroll_step_moves_the_picture_up_one_text_row)
{
    scroll();
    auto before = frame();
    scroll_aux();
    auto after = frame();
    ASSERT_EQ(after.height, 400);
    for (int y = 0; y < 384; ++y)
        EXPECT_TRUE(same_line(after, y, before, y + 16)) << y;
    EXPECT_FALSE(same_line(after, 390, before, 390));
}

// ---- Two fonts -----------------------------------------------------------------

TEST_F(MotionScreens, two_fonts_loads_the_8x8_font_into_block_1_and_selects_it_by_attribute_bit_3)
{
    EXPECT_EQ(two_fonts(), 0);
    EXPECT_EQ(machine->peek8(0x449), 0x03);
    machine->out8(0x3C4, 0x03);
    EXPECT_EQ(machine->in8(0x3C5), 0x04);
    EXPECT_EQ(text_at(COLOUR, 0, 0, 31), "DISPLAYING 2 SIMULTANEOUS FONTS");
    EXPECT_EQ(cell(COLOUR, 1, 0), 0x0A41);
    EXPECT_EQ(cell(COLOUR, 1, 1), 0x0241);
    EXPECT_EQ(cell(COLOUR, 23, 78), 0x0A41);
    EXPECT_EQ(cell(COLOUR, 23, 79), 0x0241);
    EXPECT_EQ(cell(COLOUR, 24, 0), 0x0720);
    // Block 1 (plane 2 from 4000h) holds an 8-line "A": glyph lines 8-31 are empty.
    auto& vram = card->vram();
    uint32_t a = 0x4000 + 'A' * 32;
    bool any = false;
    for (unsigned line = 0; line < 8; ++line)
        any |= vram.read_plane(2, a + line) != 0;
    EXPECT_TRUE(any);
    for (unsigned line = 8; line < 32; ++line)
        EXPECT_EQ(vram.read_plane(2, a + line), 0) << line;
}

// ---- Vertical panning ----------------------------------------------------------

TEST_F(MotionScreens, vertical_pan_text_counts_its_copies)
{
    cvpan();
    EXPECT_EQ(machine->peek8(0x449), 0x02);
    EXPECT_EQ(vpan_state::MAXSCANCOUNT, 15);
    EXPECT_EQ(text_at(COLOUR, 0, 0, 28), "Vertical Panning Test 000...");
    EXPECT_EQ(text_at(COLOUR, 0, 28, 28), "Vertical Panning Test 001...");
    // The eleventh copy, from cell 280.
    EXPECT_EQ(text_at(COLOUR, 3, 40, 28), "Vertical Panning Test 010...");
    EXPECT_EQ(cell(COLOUR, 0, 0), 0x0756);
}

TEST_F(MotionScreens, vertical_pan_moves_one_scan_line_per_frame_and_rebuilds_on_step_2688)
{
    // Each step waits for a vertical retrace by polling the input status port.
    // A slower port (1.5 us an access, not 300 ns) takes 5 times fewer polls
    // for the same 2688 frames and still sees every 64 us retrace pulse.
    timing.io_access = 1'500;
    boot(ox3200::CardConfig {});
    cvpan();
    auto step_to = [&](unsigned n, unsigned& done) {
        while (done < n) {
            vpan_test();
            ++done;
        }
    };
    unsigned done = 0;
    double t0 = seconds();
    step_to(1, done);
    EXPECT_EQ(crtc(0x08), 0);
    EXPECT_EQ(start_address(), 0);
    step_to(2, done);
    EXPECT_EQ(crtc(0x08), 1);
    step_to(16, done);
    EXPECT_EQ(crtc(0x08), 15);
    EXPECT_EQ(start_address(), 0);
    step_to(17, done);
    EXPECT_EQ(crtc(0x08), 0);
    EXPECT_EQ(start_address(), 80);
    step_to(101, done);
    // One step per frame of the 70 Hz text timing (the first waits for a retrace).
    double per_step = (seconds() - t0) / 101;
    EXPECT_NEAR(per_step, 1.0 / 70.087, 0.0002);
    step_to(2687, done);
    EXPECT_EQ(crtc(0x08), 14);
    EXPECT_EQ(start_address(), 80 * 167);
    EXPECT_EQ(vpan_state::EXECOUNTER, 2687);
    // Spoil a cell; the 2688th step rewrites the text and starts from the top.
    machine->write16(pc::linear(COLOUR, 0), 0x1F58);
    step_to(2688, done);
    EXPECT_EQ(vpan_state::EXECOUNTER, 0);
    EXPECT_EQ(vpan_state::STARTADDR, 0);
    EXPECT_EQ(cell(COLOUR, 0, 0), 0x0756);
    EXPECT_EQ(crtc(0x08), 15);
    step_to(2689, done);
    EXPECT_EQ(crtc(0x08), 0);
    EXPECT_EQ(start_address(), 0);
}

TEST_F(MotionScreens, vertical_pan_picture_rises_one_scan_line_per_step)
{
    cvpan();
    vpan_test();
    auto first = frame();
    for (int step = 1; step <= 20; ++step) {
        vpan_test();
        auto f = frame();
        for (int y : { 0, 1, 7, 100, 250, 399 - step })
            EXPECT_TRUE(same_line(f, y, first, y + step)) << "step " << step << " line " << y;
    }
}

TEST_F(MotionScreens, vertical_pan_writes_its_registers_just_after_a_retrace)
{
    cvpan();
    vpan_test();
    // Still in the first lines of the frame, out of the retrace.
    EXPECT_FALSE(machine->in8(0x3DA) & 0x08);
    double t = seconds();
    while (!(machine->in8(0x3DA) & 0x08)) { }
    EXPECT_GT(seconds() - t, 0.012);
}

TEST_F(MotionScreens, vertical_pan_cleanup_returns_to_the_top)
{
    cvpan();
    for (int i = 0; i < 40; ++i)
        vpan_test();
    int16_t result = 0;
    vpan_cleanup(&result, CVPAN, VGAcolor_tbl);
    EXPECT_EQ(start_address(), 0);
    EXPECT_EQ(crtc(0x08), 0);
}

// ---- Horizontal panning and the split screen -------------------------------------

TEST_F(MotionScreens, chpan_widens_the_rows_walks_the_cursor_and_sets_pel_panning_compatibility)
{
    double t0 = seconds();
    EXPECT_EQ(chpan(), 0);
    double took = seconds() - t0;
    EXPECT_EQ(machine->peek8(0x449), 0x02);
    EXPECT_EQ(crtc(0x13), 0xF0);
    EXPECT_EQ(text_at(COLOUR, 0, 0, 30, 480), "Panning/Split Scrn Test 000...");
    EXPECT_EQ(text_at(COLOUR, 0, 30, 30, 480), "Panning/Split Scrn Test 001...");
    // The cursor ends its walk at 3060; 37 positions of two frames each.
    EXPECT_EQ(uint16_t(crtc(0x0E) << 8 | crtc(0x0F)), 3060);
    EXPECT_NEAR(took, 74.0 / 70.087, 0.03);
    EXPECT_TRUE(atc(0x10) & 0x20);
    EXPECT_EQ(hpan_state::SCANCOUNT, 400);
    EXPECT_EQ(hpan_state::PIXELCOUNT, 8);
}

TEST_F(MotionScreens, split_line_runs_from_400_to_0_and_back_in_steps_of_two)
{
    chpan();
    unsigned done = 0;
    auto step_to = [&](unsigned n) {
        while (done < n) {
            hpan_test();
            ++done;
        }
    };
    step_to(1);
    EXPECT_EQ(line_compare(), 400);
    step_to(2);
    EXPECT_EQ(line_compare(), 398);
    step_to(73);
    EXPECT_EQ(line_compare(), 256);
    step_to(74);
    EXPECT_EQ(line_compare(), 254);
    step_to(201);
    EXPECT_EQ(line_compare(), 0);
    step_to(202);
    EXPECT_EQ(line_compare(), 2);
    step_to(401);
    EXPECT_EQ(line_compare(), 400);
    step_to(402);
    EXPECT_EQ(line_compare(), 398);
}

// Below the split line the picture restarts from the top of the text, unpanned.
TEST_F(MotionScreens, split_screen_shows_the_top_of_the_text_below_the_line_compare)
{
    chpan();
    hpan_test();
    auto top = frame();
    ASSERT_EQ(top.height, 400);
    for (unsigned step = 2; step <= 151; ++step)
        hpan_test();
    // The 151st step wrote line compare 100 and pel panning 5 (the text above moved).
    ASSERT_EQ(line_compare(), 100);
    auto split = frame();
    for (int y = 0; y < 32; ++y)
        EXPECT_TRUE(same_line(split, 101 + y, top, y)) << y;
    EXPECT_FALSE(same_line(split, 5, top, 5));
}

struct PelCase {
    int16_t vega;
    uint8_t values[10];      // the pel panning written by steps 1-10
    unsigned start_moves_at; // first step that writes start address 1
};

class PelPanning : public MotionScreens, public ::testing::WithParamInterface<PelCase> { };

TEST_P(PelPanning, pans_one_pixel_per_frame_and_steps_the_start_address_at_the_base_value)
{
    auto const& c = GetParam();
    vega = c.vega;
    chpan();
    for (unsigned step = 1; step <= 10; ++step) {
        double t0 = seconds();
        hpan_test();
        if (step > 1) {
            EXPECT_NEAR(seconds() - t0, 1.0 / 70.087, 0.0003) << step;
        }
        EXPECT_EQ(atc(0x13), c.values[step - 1]) << step;
        EXPECT_EQ(start_address(), step < c.start_moves_at ? 0 : 1) << step;
    }
}

INSTANTIATE_TEST_SUITE_P(CharWidths, PelPanning,
    ::testing::Values(
        PelCase { 1, { 8, 0, 1, 2, 3, 4, 5, 6, 7, 8 }, 10 }, PelCase { 0, { 0, 1, 2, 3, 4, 5, 6, 7, 0, 1 }, 9 }),
    [](auto const& info) { return std::string(info.param.vega ? "nine_dot_from_8" : "eight_dot_from_0"); });

TEST_F(MotionScreens, horizontal_pan_cleanup_restores_rows_panning_and_the_split)
{
    chpan();
    for (int i = 0; i < 30; ++i)
        hpan_test();
    int16_t result = 0;
    hpan_cleanup(&result, CHPAN, VGAcolor_tbl);
    EXPECT_EQ(crtc(0x13), 0x28);
    EXPECT_EQ(start_address(), 0);
    EXPECT_EQ(atc(0x13), 8);
    EXPECT_EQ(line_compare(), 0x1FF);
}

// ---- Video pages ---------------------------------------------------------------

TEST_F(MotionScreens, esc_on_page_3_skips_the_rest_and_the_cleanup_returns_to_page_0)
{
    keys({ "Space", "Space", "Space", "Esc" });
    EXPECT_EQ(vpages(), 0);
    EXPECT_EQ(keys_left(), 0u);
    EXPECT_EQ(machine->peek8(0x449), 0x00);
    EXPECT_EQ(machine->peek8(0x462), 0); // ACTIVE_PAGE
    EXPECT_EQ(start_address(), 0);
    auto page_cell = [&](int page, int row, int col) {
        return machine->read16(pc::linear(COLOUR, uint16_t(page * 0x800 + (row * 40 + col) * 2)));
    };
    EXPECT_EQ(text_at(COLOUR, 1, 0, 12, 40), "VIDEO PAGE 0");
    EXPECT_EQ(page_cell(0, 3, 0), 0x0730);
    EXPECT_EQ(page_cell(0, 24, 0), 0x0720); // prompt cleared on page 0
    for (int page = 1; page <= 3; ++page) {
        EXPECT_EQ(page_cell(page, 3, 0), 0x0730 + page) << page;
        EXPECT_EQ(page_cell(page, 22, 39), 0x0730 + page) << page;
        EXPECT_EQ(page_cell(page, 23, 0), 0x0720) << page;
        EXPECT_EQ(page_cell(page, 24, 0), 0x0754) << page; // "TYPE ANY KEY ..."
    }
    EXPECT_EQ(page_cell(3, 1, 11), 0x0733);
    EXPECT_EQ(page_cell(4, 3, 0), 0x0720);
    EXPECT_EQ(page_cell(4, 1, 0), 0x0720);
}

TEST_F(MotionScreens, automatic_pages_take_about_88_seconds_and_read_no_key)
{
    // Each page waits by reading the BIOS tick count in a tight loop. Slower
    // conventional memory (2 us a read, not 60 ns) takes 30 times fewer reads
    // for the same ticks: the wait is counted in ticks, not in reads.
    timing.ram_access = 2'000;
    boot(ox3200::CardConfig {});
    Automatic = 1;
    keys({ "Space" });
    double t0 = seconds();
    EXPECT_EQ(vpages(), 0);
    double took = seconds() - t0;
    EXPECT_EQ(keys_left(), 1u);
    // 8 x 201 ticks of 54.9 ms.
    EXPECT_NEAR(took, 8 * 201 / 18.2065, 0.5) << took;
    EXPECT_EQ(machine->read16(pc::linear(COLOUR, 7 * 0x800 + 0xF0)), 0x0737);
    EXPECT_EQ(text_at(COLOUR, 1, 0, 12, 40), "VIDEO PAGE 0");
}

TEST_F(MotionScreens, mono_pages_fill_all_eight_pages_of_mode_7)
{
    keys({ "Space", "Space", "Space", "Space", "Space", "Space", "Space", "Space" });
    EXPECT_EQ(mvpages(), 0);
    EXPECT_EQ(keys_left(), 0u);
    EXPECT_EQ(machine->peek8(0x449), 0x07);
    EXPECT_EQ(machine->peek8(0x462), 0);
    auto page_cell = [&](int page, int row, int col) {
        return machine->read16(pc::linear(MONO, uint16_t(page * 0x1000 + (row * 80 + col) * 2)));
    };
    for (int page = 0; page < 8; ++page) {
        EXPECT_EQ(page_cell(page, 3, 0), 0x0730 + page) << page;
        EXPECT_EQ(page_cell(page, 22, 79), 0x0730 + page) << page;
        EXPECT_EQ(page_cell(page, 23, 0), 0x0720) << page;
    }
    EXPECT_EQ(page_cell(7, 1, 11), 0x0737);
    EXPECT_EQ(page_cell(7, 24, 0), 0x0754);
    EXPECT_EQ(page_cell(0, 24, 0), 0x0720);
    EXPECT_EQ(page_cell(0, 1, 11), 0x0730);
}

} // namespace
