// The hi-colour and true-colour rows on the virtual board: whole pictures
// against references computed from the screens' rules, the results with each
// memory size and with modes the BIOS refuses, faults they show, and the
// generator's bank changes.
#include "colour_reference.h"
#include "shell_fixture.h"

#include "ox3200/faults/faults.h"
#include "ox3200/vga/video_memory.h"
#include "param_names.h"
#include "shell/catalogue.h"
#include "shell/runner.h"
#include "tests/catalogue_routines.h"
#include "tests/colour_modes/colour_modes.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using colour_ref::Picture;
using shell_test::ShellTest;

// Base fixture for the tests below. It adds three things to the shell fixture: running one
// catalogue row, comparing the whole of video memory with a reference, and locating a pixel. Tests
// that call a set-up routine directly bypass run_row and so must set Current_test and Automatic
// themselves where these matter.
class ColourModes : public ShellTest {
protected:
    // Runs catalogue row `row` as the runner does; in manual mode one key ends it.
    int16_t run_row(int16_t row, bool automatic)
    {
        Current_test = row;
        Automatic = automatic ? 1 : 0;
        // The key has to be queued before do_test, because in manual mode the call does not return
        // until it has been taken. Callers then check keys_left() for 0 to prove that the row
        // really consumed it.
        if (!automatic)
            timed_keys({ { "Space", 1'000'000 } });
        return do_test(VGAcolor_tbl, row);
    }

    // "" when video memory holds `want` from address 0 and zeros above it up
    // to the installed size; else the first differing address.
    std::string memory_difference(Picture const& want)
    {
        // The scan covers the installed size and not just the picture, so a stray write beyond the
        // last line fails too. An empty Picture therefore demands that the whole memory be zero.
        uint8_t const* vram = card->vram().raw();
        uint32_t size = card->vram().size();
        for (uint32_t a = 0; a < size; ++a) {
            uint8_t expect = a < want.bytes.size() ? want.bytes[a] : 0;
            if (vram[a] != expect) {
                char s[96];
                std::snprintf(s, sizeof s, "video memory %06X holds %02X, want %02X", a, vram[a], expect);
                return s;
            }
        }
        return "";
    }

    // Byte address of a pixel in a picture whose lines follow each other without padding. `bpp`
    // counts bytes per pixel, not bits: (181, 109) at width 800 with 3 bytes gives (109 * 800 +
    // 181) * 3 = 262143 = 3FFFFh.
    uint32_t pixel_address(int width, int bpp, int x, int y)
    {
        return (uint32_t(y) * uint32_t(width) + uint32_t(x)) * uint32_t(bpp);
    }
};

// ---- Whole pictures ----------------------------------------------------------

struct PictureCase {
    // `row` picks the routine under test, while `width` and `true_colour` pick the reference. They
    // must describe the same mode, since nothing derives one from the other.
    int16_t row;
    int width;
    bool true_colour;
    bool automatic;
};

// Test names must be unique within the suite. The prefix is what separates HC640 from TC640, as
// both have width 640: "hc640_manual" against "tc640_manual".
std::string picture_name(::testing::TestParamInfo<PictureCase> const& info)
{
    auto const& c = info.param;
    return std::string(c.true_colour ? "tc" : "hc") + std::to_string(c.width)
        + (c.automatic ? "_automatic" : "_manual");
}

class ColourPictures : public ColourModes, public ::testing::WithParamInterface<PictureCase> { };

// Checks the same picture at two levels. The memory comparison covers what the generator wrote;
// the rendered frame also depends on the mode and DAC being set up to show those bytes as
// intended.
TEST_P(ColourPictures, row_draws_the_reference_picture_into_memory_and_onto_the_screen)
{
    auto const& c = GetParam();
    // The references take a manual flag, the inverse of `automatic`, so the expected picture is
    // chosen separately for each way of running.
    Picture want = c.true_colour ? colour_ref::truecolour(c.width, !c.automatic)
                                 : colour_ref::hicolour(c.width, !c.automatic);
    EXPECT_EQ(run_row(c.row, c.automatic), NO_ERRORS);
    EXPECT_EQ(keys_left(), 0u);
    EXPECT_EQ(memory_difference(want), "");
    EXPECT_EQ(colour_ref::frame_difference(card->scanout().render(), colour_ref::dac_frame(want)), "");
}

INSTANTIATE_TEST_SUITE_P(Rows, ColourPictures,
    ::testing::Values(PictureCase { HC640, 640, false, false }, PictureCase { HC640, 640, false, true },
        PictureCase { HC800, 800, false, false }, PictureCase { HC800, 800, false, true },
        PictureCase { HC1024, 1024, false, false }, PictureCase { HC1024, 1024, false, true },
        PictureCase { TC640, 640, true, false }, PictureCase { TC640, 640, true, true },
        PictureCase { TC800, 800, true, false }, PictureCase { TC800, 800, true, true }),
    picture_name);

// Values worked out by hand from the ramp rules, at the band and run edges.
struct RampValue {
    // One expected 16-bit pixel. The word holds three 5-bit fields, at bits 0-4, 5-9 and 10-14;
    // bit 15 is 0 in each value listed.
    int16_t row;
    int width;
    int x, y;
    uint16_t word;
};

TEST_F(ColourModes, ramp_field_holds_the_worked_values_at_band_and_run_edges)
{
    // The run number is x / 5, or x / 4 at width 1024, and the ramp steps once every 5 lines from
    // the top of its band. For 1024 at (4, 600): run 4 / 4 = 1, ramp (600 - 512) / 5 = 17, so 1 <<
    // 10 | 17 << 5 | 1 = 0x0621.
    static RampValue const values[] = {
        { HC640, 640, 0, 0, 0x0000 }, { HC640, 640, 35, 0, 0x00E7 },      // run 7: 7 in bits 0-4 and 5-9
        { HC640, 640, 159, 0, 0x03FF },                                   // run 31
        { HC640, 640, 160, 0, 0x03E0 },                                   // run 32: 0 and 31
        { HC640, 640, 319, 0, 0x001F },                                   // run 63: 31 and 0
        { HC640, 640, 325, 4, 0x0041 },                                   // run 65: 1 and 2
        { HC640, 640, 639, 159, 0x7FE0 },                                 // last run of band 1, ramp at 31
        { HC640, 640, 5, 165, 0x0421 },                                   // band 2: ramp 1 in bits 5-9
        { HC640, 640, 5, 479, 0x043F },                                   // band 3: ramp 31 in bits 0-4
        { HC800, 800, 640, 0, 0x03FF },                                   // the extra runs: 31 and 31 down to 0
        { HC800, 800, 799, 0, 0x0000 }, { HC800, 800, 640, 449, 0x7FFD }, // band 3 ramp 29
        { HC800, 800, 799, 599, 0x7400 }, // last band: first band's positions, ramp 29
        { HC800, 800, 5, 450, 0x0021 }, { HC1024, 1024, 4, 0, 0x0021 },
        { HC1024, 1024, 516, 0, 0x0021 },                                    // second half repeats the first
        { HC1024, 1024, 1023, 0, 0x03E0 }, { HC1024, 1024, 4, 400, 0x0C21 }, // from line 384: 10, 5, 0
        { HC1024, 1024, 4, 600, 0x0621 },                                    // from line 512: 5, 10, 0
        { HC1024, 1024, 516, 767, 0x0439 },                                  // from line 640: 0, 5, 10, ramp 25
    };
    // The set-up routine is called without the runner here, so the picture stays in memory to be
    // read and no key has to be queued.
    Automatic = 1;
    int16_t drawn = -1;
    for (auto const& v : values) {
        // Drawing happens only when the row changes, so entries of one row are kept together to
        // avoid needless redraws. The starting value -1 is no table index, which forces a draw for
        // the first entry.
        if (v.row != drawn) {
            Current_test = v.row;
            ASSERT_EQ(VGAcolor_tbl[v.row].setup(), NO_ERRORS);
            drawn = v.row;
        }
        uint32_t a = pixel_address(v.width, 2, v.x, v.y);
        // Pixels are stored low byte first: 0x0621 lies in memory as 21h, 06h.
        uint16_t got = uint16_t(card->vram().raw()[a] | card->vram().raw()[a + 1] << 8);
        EXPECT_EQ(got, v.word) << v.width << " at (" << v.x << ", " << v.y << ")";
    }
}

struct TrueValue {
    int16_t row;
    int width;
    int x, y;
    // The pixel's bytes in address order, which is blue, green, red.
    uint8_t b0, b1, b2;
};

TEST_F(ColourModes, true_colour_frame_and_blocks_hold_the_worked_bytes)
{
    static TrueValue const values[] = {
        { TC640, 640, 0, 0, 0x01, 0x7D, 0x19 }, { TC640, 640, 255, 0, 0x00, 0x7D, 0x19 },
        { TC640, 640, 639, 0, 0x80, 0x7D, 0x19 }, { TC640, 640, 0, 479, 0x19, 0x01, 0x7D },
        { TC640, 640, 0, 300, 0x7D, 0x19, 0x2C }, { TC640, 640, 639, 300, 0x4B, 0x7D, 0x19 },
        { TC640, 640, 64, 47, 0x00, 0x00, 0x6F },   // first block byte
        { TC640, 640, 364, 100, 0x2C, 0x1A, 0xAF }, // second segment
        { TC640, 640, 575, 141, 0xFF, 0x2F, 0xAF }, // last pixel of block 1
        { TC640, 640, 576, 100, 0x00, 0x00, 0x00 }, // right of the blocks
        { TC640, 640, 63, 100, 0x00, 0x00, 0x00 },  // left of them
        { TC640, 640, 64, 143, 0x00, 0x30, 0xCF }, { TC800, 800, 799, 0, 0x20, 0x7D, 0x19 },
        { TC800, 800, 16, 43, 0x00, 0x00, 0x6B },
        { TC800, 800, 616, 427, 0x58, 0xC0, 0x6B }, // third segment of block 4
        { TC800, 800, 100, 170, 0x00, 0x00, 0x00 }, // between blocks 1 and 2
    };
    Automatic = 1;
    int16_t drawn = -1;
    // Same scheme as in the ramp test: one set-up call per group of entries, then plain reads from
    // memory.
    for (auto const& v : values) {
        if (v.row != drawn) {
            Current_test = v.row;
            ASSERT_EQ(VGAcolor_tbl[v.row].setup(), NO_ERRORS);
            drawn = v.row;
        }
        uint8_t const* p = card->vram().raw() + pixel_address(v.width, 3, v.x, v.y);
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // of macro arguments.
        EXPECT_EQ((std::array<uint8_t, 3> { p[0], p[1], p[2] }), (std::array<uint8_t, 3> { v.b0, v.b1, v.b2 }))
            << v.width << " at (" << v.x << ", " << v.y << ")";
    }
    // Line 142 at 640x480 lies between two blocks: only the frame touches it.
    ASSERT_EQ(tc640(), NO_ERRORS);
    // 1920 is the line length in bytes, 640 * 3. The last entries of the table drew the 800x600
    // picture, so tc640 has to run again before this line is read.
    uint8_t const* line = card->vram().raw() + 142 * 1920;
    // Starts at byte 3 and stops before 1917, leaving out the first and last pixel of the line,
    // which belong to the frame.
    for (int b = 3; b < 639 * 3; ++b)
        ASSERT_EQ(line[b], 0) << "byte " << b << " of line 142";
}

TEST_F(ColourModes, identification_line_names_the_mode_and_starts_at_column_232)
{
    Automatic = 1;
    ASSERT_EQ(tc640(), NO_ERRORS);
    // `buf` still holds the text the routine formatted last, so it has to be checked before tc800
    // overwrites it.
    EXPECT_STREQ(buf, " Mode 2e  640x480  TC ");
    // "M" (first column FFh) lies one blank (8 columns) right of 232.
    uint8_t const* vram = card->vram().raw();
    for (int y = 6; y < 14; ++y) {
        EXPECT_EQ(vram[pixel_address(640, 3, 240, y)], 0xFF) << y;
        EXPECT_EQ(vram[pixel_address(640, 3, 239, y)], 0x00) << y;
    }
    ASSERT_EQ(tc800(), NO_ERRORS);
    EXPECT_STREQ(buf, " Mode 30  800x600  TC ");
}

// ---- Text renderers ------------------------------------------------------------

struct TextCase {
    // The text starts at column 50, so `second_one` shows how much room the first "1" and the
    // middle character take together. In hi-colour "X" gives 58 and "_" gives 66; in true colour
    // "_", "X" and "l" give 60 and a space gives 67.
    bool true_colour;
    char const* text;
    int second_one; // the column where the second "1" begins
};

class ColourText : public ColourModes, public ::testing::WithParamInterface<TextCase> { };

// Compares each renderer with the reference renderer over the whole memory, then checks the second
// "1" against a fixed column, so that an error shared by both renderers would still show.
TEST_P(ColourText, glyphs_blanks_and_unknown_characters_take_their_own_room)
{
    auto const& c = GetParam();
    dos::REGS r {};
    // The BIOS call that sets these modes. For hi-colour the mode number is in BL; for true colour
    // BL holds FFh and the mode number moves to BH. AH = 0 on return means the mode was set.
    r.x.ax = 0x10F0;
    r.x.bx = c.true_colour ? 0x2EFF : 0x002E;
    dos::int86(0x10, &r, &r);
    ASSERT_EQ(r.h.ah, 0);
    // The reference starts as a black 640x480 picture, so pixels drawn outside the glyphs count as
    // differences.
    Picture want { 640, 480, c.true_colour ? 3 : 2, std::vector<uint8_t>(640 * 480 * (c.true_colour ? 3 : 2)) };
    if (c.true_colour) {
        // Both renderers take the line before the column: 100 is y and 50 is x.
        truecolour::TC_pixText(8, 100, 50, 640, c.text);
        colour_ref::tc_text(want, 100, 50, c.text);
    } else {
        hicolour::pixText(100, 50, 640, c.text);
        colour_ref::hc_text(want, 100, 50, c.text);
    }
    EXPECT_EQ(memory_difference(want), "");
    // Column 3 of "1" is FFh: all eight rows white.
    int bpp = c.true_colour ? 3 : 2;
    for (int y = 100; y < 108; ++y)
        EXPECT_EQ(card->vram().raw()[pixel_address(640, bpp, c.second_one + 3, y)], 0xFF) << y;
}

INSTANTIATE_TEST_SUITE_P(Texts, ColourText,
    ::testing::Values(TextCase { false, "1X1", 58 }, TextCase { false, "1_1", 66 }, TextCase { true, "1_1", 60 },
        TextCase { true, "1 1", 67 }, TextCase { true, "1X1", 60 }, TextCase { true, "1l1", 60 }),
    [](auto const& info) {
        // The index keeps the names unique even if two texts, such as "1_1" and "1 1", turn into
        // the same identifier.
        return std::string(info.param.true_colour ? "tc_" : "hc_") + test_names::identifier(info.param.text) + "_"
            + std::to_string(info.index);
    });

// ---- Results by memory size and refused modes --------------------------------

struct ResultCase {
    // A board (memory size and modes its BIOS refuses), the row to run on it, and the code
    // expected from the set-up routine and from the runner alike.
    uint32_t memory_kb;
    std::vector<uint8_t> refused;
    int16_t row;
    int16_t result;
};

std::string result_name(::testing::TestParamInfo<ResultCase> const& info)
{
    auto const& c = info.param;
    std::string name = std::to_string(c.memory_kb) + "K_row" + std::to_string(c.row);
    for (uint8_t m : c.refused) {
        // Room for "_no2E" and its terminator: an 8-bit mode number takes two hex digits at most,
        // so 6 of the 8 bytes are used.
        char s[8];
        std::snprintf(s, sizeof s, "_no%02X", m);
        name += s;
    }
    return name;
}

class ColourResults : public ColourModes, public ::testing::WithParamInterface<ResultCase> { };

TEST_P(ColourResults, row_result_follows_the_memory_and_the_bios)
{
    auto const& c = GetParam();
    ox3200::CardConfig config;
    config.memory_kb = c.memory_kb;
    config.removed_modes = c.refused;
    // Booting replaces the fixture's default board, so it has to come before any shell state is
    // set or a row is run.
    boot(config);
    // The set-up routine itself, then the row through the runner in
    // automatic mode, which passes the code on.
    Automatic = 1;
    Current_test = c.row;
    EXPECT_EQ(VGAcolor_tbl[c.row].setup(), c.result);
    EXPECT_EQ(run_row(c.row, true), c.result);
}

// The failure code carries the refused mode in its high byte: for mode 0x2E, 0x2E00 is added to
// the base code.
constexpr int16_t hc_fail(uint8_t mode) { return int16_t(CANT_SET_HC_MODE + (mode << 8)); }
constexpr int16_t tc_fail(uint8_t mode) { return int16_t(CANT_SET_TC_MODE + (mode << 8)); }

// The memory limits follow from picture sizes. 640x480 at 2 bytes is 614,400 bytes, more than
// 512K; at 3 bytes it is 921,600 and fits 1024K. 800x600 at 3 bytes (1,440,000) and 1024x768 at 2
// bytes (1,572,864) need the 2048K board. Where memory is too small, INVALID_TEST takes precedence
// over a refused mode.
INSTANTIATE_TEST_SUITE_P(Boards, ColourResults,
    ::testing::Values(ResultCase { 512, {}, HC640, INVALID_TEST }, ResultCase { 512, {}, HC800, INVALID_TEST },
        ResultCase { 512, {}, HC1024, INVALID_TEST }, ResultCase { 512, {}, TC640, INVALID_TEST },
        ResultCase { 512, {}, TC800, INVALID_TEST }, ResultCase { 1024, {}, HC640, NO_ERRORS },
        ResultCase { 1024, {}, HC800, NO_ERRORS }, ResultCase { 1024, {}, HC1024, INVALID_TEST },
        ResultCase { 1024, {}, TC640, NO_ERRORS }, ResultCase { 1024, {}, TC800, INVALID_TEST },
        ResultCase { 2048, {}, HC640, NO_ERRORS }, ResultCase { 2048, {}, HC800, NO_ERRORS },
        ResultCase { 2048, {}, HC1024, NO_ERRORS }, ResultCase { 2048, {}, TC640, NO_ERRORS },
        ResultCase { 2048, {}, TC800, NO_ERRORS }, ResultCase { 4096, {}, HC640, NO_ERRORS },
        ResultCase { 4096, {}, HC800, NO_ERRORS }, ResultCase { 4096, {}, HC1024, NO_ERRORS },
        ResultCase { 4096, {}, TC640, NO_ERRORS }, ResultCase { 4096, {}, TC800, NO_ERRORS },
        // Modes the BIOS refuses although the memory is there.
        ResultCase { 1024, { 0x2E }, HC640, hc_fail(0x2E) }, ResultCase { 1024, { 0x2E }, TC640, tc_fail(0x2E) },
        ResultCase { 1024, { 0x30 }, HC800, hc_fail(0x30) }, ResultCase { 2048, { 0x30 }, TC800, tc_fail(0x30) },
        ResultCase { 2048, { 0x38 }, HC1024, hc_fail(0x38) },
        ResultCase { 4096, { 0x2E, 0x30 }, TC800, tc_fail(0x30) },
        // Refused and too little memory: passed over.
        ResultCase { 512, { 0x2E }, HC640, INVALID_TEST }, ResultCase { 1024, { 0x38 }, HC1024, INVALID_TEST },
        ResultCase { 1024, { 0x30 }, TC800, INVALID_TEST },
        // Another mode refused: this row is not affected.
        ResultCase { 2048, { 0x38 }, HC800, NO_ERRORS }),
    result_name);

struct ReportCase {
    int16_t row;
    uint8_t refused;
    char const* text;
};

class ColourReports : public ColourModes, public ::testing::WithParamInterface<ReportCase> { };

// In manual mode the failure is told to the user instead of being passed on, so the runner returns
// NO_ERRORS where automatic mode returns the failure code.
TEST_P(ColourReports, manual_mode_reports_the_refused_mode_and_waits_for_a_key)
{
    auto const& c = GetParam();
    ox3200::CardConfig config;
    config.removed_modes = { c.refused };
    boot(config);
    // Drops whatever booting printed, so that the comparison below sees the message alone.
    console.clear();
    EXPECT_EQ(run_row(c.row, false), NO_ERRORS);
    EXPECT_EQ(keys_left(), 0u);
    EXPECT_EQ(console, c.text);
    // 0:449h is the BIOS data byte for the current video mode; 3 is 80x25 colour text. The message
    // would be unreadable if the row left a graphics mode on.
    EXPECT_EQ(dos::peekb(0, 0x449), 0x03);
    EXPECT_EQ(screen_text(0, 0, std::strlen(c.text)), c.text);
    EXPECT_EQ(screen_text(24, 0, 36), "ERROR - Press any key to continue...");
}

INSTANTIATE_TEST_SUITE_P(Rows, ColourReports,
    ::testing::Values(ReportCase { HC640, 0x2E, "Cannot set Hi-Color mode 0x2e for the 640x480 Hi-Color test." },
        ReportCase { HC800, 0x30, "Cannot set Hi-Color mode 0x30 for the 800x600 Hi-Color test." },
        ReportCase { HC1024, 0x38, "Cannot set Hi-Color mode 0x38 for the 1024x768 Hi-Color test." },
        ReportCase { TC640, 0x2E, "Cannot set True Color mode 0x2e for the 640x480 True Color test." },
        ReportCase { TC800, 0x30, "Cannot set True Color mode 0x30 for the 800x600 True Color test." }),
    [](auto const& info) { return "row" + std::to_string(info.param.row); });

TEST_F(ColourModes, too_little_memory_in_manual_mode_shows_nothing_and_waits_for_nothing)
{
    ox3200::CardConfig config;
    config.memory_kb = 512;
    boot(config);
    // Taken after the boot, so that the last check shows that the skipped row left the display in
    // the mode it found.
    uint8_t mode = dos::peekb(0, 0x449);
    console.clear();
    timed_keys({ { "Space", 1'000'000 } });
    Current_test = TC640;
    EXPECT_EQ(do_test(VGAcolor_tbl, TC640), INVALID_TEST);
    // The key is queued only to be found unused: a row that waited would have taken it and left 0.
    EXPECT_EQ(keys_left(), 1u);
    EXPECT_EQ(console, "");
    EXPECT_EQ(dos::peekb(0, 0x449), mode);
}

// ---- Faults ------------------------------------------------------------------

struct StuckCase {
    // One memory bit to be held at a fixed level, given by pixel, byte within the pixel and bit
    // within the byte. In true colour, byte 0 is blue, 1 green and 2 red.
    int16_t row;
    int width;
    int bpp;
    int x, y;
    int byte; // of the pixel
    int bit;
};

class ColourFaults : public ColourModes, public ::testing::WithParamInterface<StuckCase> { };

TEST_P(ColourFaults, stuck_memory_bit_changes_the_snapshot_at_that_pixel_only)
{
    auto const& c = GetParam();
    bool tc = c.bpp == 3;
    // The manual reference is used because the row is run in manual mode below.
    Picture want = tc ? colour_ref::truecolour(c.width, true) : colour_ref::hicolour(c.width, true);
    uint32_t a = pixel_address(c.width, c.bpp, c.x, c.y) + uint32_t(c.byte);
    // The bit is stuck at the opposite of its correct value; stuck at the value the picture has
    // there, it would change nothing. A bit that should be 1 gets level 0, and the reverse.
    int level = (want.bytes[a] >> c.bit) & 1 ? 0 : 1;
    char f[64];
    std::snprintf(f, sizeof f, "vram:%X.bit%d=%d", a, c.bit, level);
    // The fault must be in place before the row runs. An empty string from add() means the
    // description was accepted; otherwise the assertion prints it.
    ASSERT_EQ(card->faults().add(f), "") << f;
    ASSERT_EQ(run_row(c.row, false), NO_ERRORS);
    // The stored picture is intact; the displayed one differs in one pixel.
    EXPECT_EQ(memory_difference(want), "");
    Picture shown = want;
    // Flipping the one bit in a copy of the reference gives the picture the screen should now
    // show.
    shown.bytes[a] = uint8_t(shown.bytes[a] ^ (1u << c.bit));
    EXPECT_EQ(colour_ref::frame_difference(card->scanout().render(), colour_ref::dac_frame(shown)), "");
    // Guards against an empty success: if the flipped bit had no effect on the frame, the check
    // above would pass with or without the fault.
    EXPECT_NE(colour_ref::frame_difference(card->scanout().render(), colour_ref::dac_frame(want)), "");
}

// The two 800x600 cases hit one pixel that straddles a 64K boundary: byte 0 at 3FFFFh is the last
// of bank 3 and byte 1 at 40000h the first of bank 4.
INSTANTIATE_TEST_SUITE_P(Pixels, ColourFaults,
    ::testing::Values(StuckCase { TC640, 640, 3, 300, 100, 1,
                          4 }, // inside block 1, green
                               // 800x600, line 109, column 181: blue at 3FFFFh, green and red in bank 4.
        StuckCase { TC800, 800, 3, 181, 109, 1, 7 }, StuckCase { TC800, 800, 3, 181, 109, 0, 0 },
        StuckCase { HC1024, 1024, 2, 700, 500, 1, 2 }, // second half, red field
        StuckCase { HC640, 640, 2, 5, 240, 0, 0 }),
    [](auto const& info) { return "row" + std::to_string(info.param.row) + "_" + std::to_string(info.index); });

// ---- The generator's runs and banks ------------------------------------------

struct RunCase {
    // State before and after one run of `pixcnt` equal pixels. Offsets are byte offsets within a
    // 64K bank. `endseg` is the lowest start from which the run reaches the bank's end: 10000h - 2
    // * 5 = FFF6h for 5 pixels, FFF8h for 4.
    uint16_t pixcnt;
    uint16_t endseg;
    uint16_t start;           // P at the run
    uint16_t bank;            // CURRENT_SEG at the run
    bool next_bank;           // the run ends in the next bank
    uint16_t end;             // P after the run
    // Port 3CDh holds the low four bits of the bank number in both halves, and 3CBh holds the bits
    // above them, also twice. Bank 17h reads back as 77h and 11h.
    uint8_t segsel1, segsel2; // bank registers after the run
};

class HcRuns : public ColourModes, public ::testing::WithParamInterface<RunCase> { };

// Calls the run generator on hand-set state, without the surrounding picture code, to test the
// offset, the bank variable, the bank registers and the memory written.
TEST_P(HcRuns, run_crosses_into_the_next_bank_only_from_the_end_segment)
{
    auto const& c = GetParam();
    dos::REGS r {};
    r.x.ax = 0x10F0;
    r.x.bx = 0x0038;
    dos::int86(0x10, &r, &r);
    ASSERT_EQ(r.h.ah, 0);
    using namespace hctst_state;
    PIXCNT = c.pixcnt;
    ENDSEG = c.endseg;
    P = c.start;
    CURRENT_SEG = c.bank;
    // CURRENT_SEG is only the generator's record of the bank, so the registers are set to match.
    // If they differed, the words would land in a bank other than the one recorded.
    hctst_bank(c.bank);
    // Each COLn is a field value and COLnCOL the bit position it is shifted to. Three different
    // values in three positions make a mixed-up field visible: the pixel is 0x0443.
    COL1 = 1, COL2 = 2, COL3 = 3, COL1COL = 10, COL2COL = 5, COL3COL = 0;
    uint16_t const pixel = 1 << 10 | 2 << 5 | 3;
    hctst_run();
    EXPECT_EQ(P, c.end);
    EXPECT_EQ(CURRENT_SEG, c.bank + (c.next_bank ? 1 : 0));
    EXPECT_EQ(machine->in8(0x3CD), c.segsel1);
    EXPECT_EQ(machine->in8(0x3CB), c.segsel2);
    // The words land at consecutive linear addresses from bank * 64K + start.
    uint8_t const* vram = card->vram().raw();
    uint32_t first = uint32_t(c.bank) * 0x10000 + c.start;
    // Reads one word more on each side of the run, and those must still be 0. With bank 3 and
    // start FFFEh, the five words fill 3FFFEh to 40007h, so the run is checked across the
    // boundary.
    for (uint32_t a = first - 2; a < first + 2u * c.pixcnt + 2; a += 2) {
        bool inside = a >= first && a < first + 2u * c.pixcnt;
        EXPECT_EQ(uint16_t(vram[a] | vram[a + 1] << 8), inside ? pixel : 0) << std::hex << a;
    }
}

// Starts just below, at and above the end segment. With 5 pixels, FFF4h ends at FFFEh in the same
// bank, FFF6h ends at exactly 10000h and wraps to 0 in the next, and FFFEh wraps to 8. Banks 0Fh
// and 16h cover the carry into the upper bank bits and a bank that already has one set.
INSTANTIATE_TEST_SUITE_P(Offsets, HcRuns,
    ::testing::Values(RunCase { 5, 0xFFF6, 0xFFF4, 3, false, 0xFFFE, 0x33, 0x00 },
        RunCase { 5, 0xFFF6, 0xFFF6, 3, true, 0x0000, 0x44, 0x00 },
        RunCase { 5, 0xFFF6, 0xFFFE, 3, true, 0x0008, 0x44, 0x00 },
        RunCase { 4, 0xFFF8, 0xFFF8, 0x0F, true, 0x0000, 0x00, 0x11 },
        RunCase { 4, 0xFFF8, 0xFFF6, 0x0F, false, 0xFFFE, 0xFF, 0x00 },
        RunCase { 4, 0xFFF8, 0xFFFC, 0x16, true, 0x0004, 0x77, 0x11 }),
    [](auto const& info) { return "case" + std::to_string(info.index); });

TEST_F(ColourModes, ramp_generator_draws_nothing_for_another_width)
{
    dos::REGS r {};
    r.x.ax = 0x10F0;
    r.x.bx = 0x002E;
    dos::int86(0x10, &r, &r);
    ASSERT_EQ(r.h.ah, 0);
    // A marker in the bank register: since it is unchanged after the call, the generator gave up
    // before selecting a bank.
    machine->out8(0x3CD, 0x55);
    EXPECT_EQ(hctst(320), -1);
    EXPECT_EQ(machine->in8(0x3CD), 0x55);
    // The empty picture makes this a check that the whole memory is still zero.
    EXPECT_EQ(memory_difference(Picture {}), "");
}

} // namespace
