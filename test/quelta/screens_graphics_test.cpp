// The graphics screens on the virtual board: whole pictures against references
// built from the screens' geometry, results on boards of every memory size and
// without modes, failure texts, and faults the pictures show.
#include "graphics_reference.h"
#include "vga_core_fixture.h"

#include "chip/bios.h"
#include "param_names.h"
#include "shell/catalogue.h"
#include "shell/runner.h"
#include "tests/catalogue_routines.h"
#include "tests/screens/screens.h"

#include <cstring>
#include <map>

namespace {

using graphics_ref::Picture;
using graphics_ref::Screen;
using quelta::test::BoardTest;
using quelta::test::COLOUR;

int16_t (*routine(std::string const& name))()
{
    static std::map<std::string, int16_t (*)()> const m = { { "screen6a", screen6a }, { "screen6b", screen6b },
        { "screen8", screen8 }, { "screen8m", screen8m }, { "screen9", screen9 }, { "screen9a", screen9a },
        { "screen9b", screen9b }, { "screen9c", screen9c }, { "screen9d", screen9d }, { "screen9e", screen9e },
        { "screen10a", screen10a }, { "screen10b", screen10b }, { "screen10c", screen10c },
        { "screen10d", screen10d } };
    return m.at(name);
}

class GraphicsScreens : public BoardTest {
protected:
    uint8_t crt_mode() { return machine->peek8(0x449); }
    std::vector<uint8_t> rom() { return card->bios().rom_image(); }
    ox3200::Frame frame() { return card->scanout().render(); }
    uint8_t map_mask()
    {
        machine->out8(0x3C4, 0x02);
        return machine->in8(0x3C5);
    }
    // Runs a screen on a board of the colour (or, for the mono row, the mono)
    // start-up.
    int16_t run(Screen const& s, ox3200::CardConfig config = {})
    {
        boot(config, s.row < 0 ? 3 : 2);
        if (s.row < 0) {
            color = 0;
            Running_mono = 1;
        }
        return routine(s.name)();
    }
};

// ---- Whole pictures ----------------------------------------------------------

class GraphicsPicture : public GraphicsScreens, public ::testing::WithParamInterface<Screen> { };

TEST_P(GraphicsPicture, the_displayed_frame_is_the_reference_picture)
{
    auto const& s = GetParam();
    ASSERT_EQ(run(s), NO_ERRORS);
    EXPECT_EQ(crt_mode(), s.mode);
    auto diff = graphics_ref::compare(frame(), graphics_ref::reference(s, rom()), s.palette);
    EXPECT_EQ(diff.count, 0u) << s.name << ":" << diff.where;
}

INSTANTIATE_TEST_SUITE_P(Rows, GraphicsPicture, ::testing::ValuesIn(graphics_ref::screens()),
    [](auto const& info) { return std::string(info.param.name); });

// The reference itself must be able to fail: a screen's picture is not the
// reference of its neighbour, nor of itself with one box missing.
TEST_F(GraphicsScreens, the_comparison_sees_a_missing_box_and_a_wrong_screen)
{
    auto const& s9b = graphics_ref::screen("screen9b");
    ASSERT_EQ(run(s9b), NO_ERRORS);
    auto f = frame();
    auto ref = graphics_ref::reference(s9b, rom());
    ref.fill(88, 266, 48, 149, 0); // the box of colour 9
    EXPECT_EQ(graphics_ref::compare(f, ref, s9b.palette).count, size_t(48 * 149));
    auto const& s9a = graphics_ref::screen("screen9a");
    EXPECT_NE(graphics_ref::compare(f, graphics_ref::reference(s9a, rom()), s9a.palette).count, 0u);
}

TEST_F(GraphicsScreens, the_colour_set_title_keeps_the_digit_of_the_last_cga_screen)
{
    screen6b();
    EXPECT_STREQ(COLOR_SET_NUM, "COLOR SET 1");
    screen8();
    EXPECT_STREQ(COLOR_SET_NUM, "COLOR SET 1");
    screen6a();
    EXPECT_STREQ(COLOR_SET_NUM, "COLOR SET 0");
}

TEST_F(GraphicsScreens, planar_screens_leave_the_map_mask_as_their_last_write)
{
    struct Case {
        char const* name;
        uint8_t mask;
    };
    for (auto c : { Case { "screen8m", 0x05 }, Case { "screen9", 0x0F }, Case { "screen9c", 0x0F },
             Case { "screen9d", 0x00 }, Case { "screen9e", 0x00 } }) {
        ASSERT_EQ(run(graphics_ref::screen(c.name)), NO_ERRORS);
        EXPECT_EQ(map_mask(), c.mask) << c.name;
    }
}

// Line 204 of the block of colour 123 (pixel 510) starts at offset FFFEh of
// bank 1: its last 14 pixels are in bank 2 only because the program selects it.
TEST_F(GraphicsScreens, a_block_line_crossing_a_bank_goes_on_at_the_start_of_the_next_bank)
{
    ASSERT_EQ(screen10b(), NO_ERRORS);
    auto& vram = card->vram();
    uint32_t start = 204 * 640 + 510;
    ASSERT_EQ(start, 0x1FFFEu);
    for (uint32_t a = start; a < start + 16; ++a)
        EXPECT_EQ(vram.read(a), 123) << std::hex << a;
    EXPECT_EQ(vram.read(start + 16), 0); // the gap before the next block
    EXPECT_EQ(vram.read(start - 1), 0);
    // Bank 1's own start (line 102, pixel 256) keeps its gap and block: a
    // line wrapping inside its bank would have written 123 there.
    EXPECT_EQ(vram.read(0x10000), 0);
    EXPECT_EQ(vram.read(0x10001), 0);
    EXPECT_EQ(vram.read(0x10002), 45);
}

// The block lines that cross a 64 KB boundary: none in 320x200 and 1024x768,
// two in 640x480 (line 204 of colour 123 and line 307 of colour 165),
// 13 in 1280x1024; each is whole on both sides of the boundary.
TEST_F(GraphicsScreens, block_lines_crossing_a_bank_boundary_are_whole)
{
    struct Case {
        char const* name;
        int first_row, row_step, first_col, col_step, w, h, line;
        int crossings;
    };
    for (auto c :
        { Case { "screen10a", 30, 20, 12, 9, 8, 15, 320, 0 }, Case { "screen10b", 40, 50, 24, 18, 16, 45, 640, 2 },
            Case { "screen10c", 60, 80, 32, 30, 28, 75, 1024, 0 },
            Case { "screen10d", 80, 110, 40, 37, 35, 105, 1280, 13 } }) {
        ASSERT_EQ(run(graphics_ref::screen(c.name)), NO_ERRORS);
        int crossings = 0;
        for (int r = 0; r < 8; ++r)
            for (int k = 0; k < 32; ++k)
                for (int y = c.first_row + r * c.row_step; y < c.first_row + r * c.row_step + c.h; ++y) {
                    uint32_t start = uint32_t(y * c.line + c.first_col + k * c.col_step);
                    if (start >> 16 == (start + uint32_t(c.w) - 1) >> 16)
                        continue;
                    ++crossings;
                    for (uint32_t a = start; a < start + uint32_t(c.w); ++a)
                        EXPECT_EQ(card->vram().read(a), 32 * r + k)
                            << c.name << " line " << y << " at " << std::hex << a;
                }
        EXPECT_EQ(crossings, c.crossings) << c.name;
    }
}

TEST_F(GraphicsScreens, the_256_colour_palette_ramps_end_in_blue_and_white_and_start_in_black)
{
    ASSERT_EQ(screen10a(), NO_ERRORS);
    auto dac = [&](uint8_t i) {
        machine->out8(0x3C7, i);
        std::array<uint8_t, 3> v {};
        for (auto& x : v)
            x = machine->in8(0x3C9);
        return v;
    };
    EXPECT_EQ(dac(0), (std::array<uint8_t, 3> { 0, 0, 0 }));
    EXPECT_EQ(dac(1), (std::array<uint8_t, 3> { 0, 0, 3 }));
    EXPECT_EQ(dac(31), (std::array<uint8_t, 3> { 0, 0, 63 }));
    EXPECT_EQ(dac(32), (std::array<uint8_t, 3> { 0, 1, 32 }));
    EXPECT_EQ(dac(100), (std::array<uint8_t, 3> { 32, 0, 9 }));
    EXPECT_EQ(dac(255), (std::array<uint8_t, 3> { 63, 63, 63 }));
}

// ---- Results by memory size and missing modes ------------------------------

struct ResultCase {
    unsigned memory_kb;
    std::vector<uint8_t> removed;
    char const* name;
    int16_t result;
};

std::string case_name(ResultCase const& c)
{
    std::string n = std::string(c.name) + "_" + std::to_string(c.memory_kb) + "K";
    for (uint8_t m : c.removed) {
        char t[8];
        std::snprintf(t, sizeof t, "_no%02X", m);
        n += t;
    }
    return n;
}

void PrintTo(ResultCase const& c, std::ostream* os) { *os << case_name(c); }

constexpr int16_t cant(uint8_t mode) { return int16_t(CANT_SET_MODE | mode << 8); }

std::vector<ResultCase> result_cases()
{
    std::vector<ResultCase> v;
    struct Need {
        char const* name;
        uint8_t mode;
        unsigned needs_kb; // below this the failure is INVALID_TEST; 0: always CANT_SET_MODE
        unsigned holds_kb; // the smallest board the mode fits
    };
    Need const rows[] = { { "screen9", 0x0E, 0, 512 }, { "screen9a", 0x10, 0, 512 }, { "screen9b", 0x12, 0, 512 },
        { "screen9c", 0x29, 0, 512 }, { "screen9d", 0x37, 0, 512 }, { "screen9e", 0x3D, 640, 1024 },
        { "screen10a", 0x13, 0, 512 }, { "screen10b", 0x2E, 0, 512 }, { "screen10c", 0x38, 768, 1024 },
        { "screen10d", 0x3F, 1280, 2048 } };
    for (unsigned kb : { 512u, 1024u, 2048u, 4096u })
        for (auto const& r : rows) {
            int16_t plain = kb >= r.holds_kb ? int16_t(NO_ERRORS) : int16_t(INVALID_TEST);
            int16_t removed = r.needs_kb && kb < r.needs_kb ? int16_t(INVALID_TEST) : cant(r.mode);
            v.push_back({ kb, {}, r.name, plain });
            v.push_back({ kb, { r.mode }, r.name, removed });
        }
    // Removing another mode changes nothing.
    v.push_back({ 4096, { 0x12, 0x3F }, "screen9e", NO_ERRORS });
    // The CGA and mono screens do not check their mode.
    for (char const* n : { "screen6a", "screen6b", "screen8", "screen8m" })
        v.push_back({ 512, { 0x04, 0x06, 0x0F }, n, NO_ERRORS });
    return v;
}

class GraphicsResult : public GraphicsScreens, public ::testing::WithParamInterface<ResultCase> { };

TEST_P(GraphicsResult, the_row_returns_the_result_its_board_gives_and_draws_nothing_on_failure)
{
    auto const& c = GetParam();
    ox3200::CardConfig config;
    config.memory_kb = c.memory_kb;
    config.removed_modes = c.removed;
    boot(config);
    EXPECT_EQ(Mem_size, int16_t(c.memory_kb / 64));
    std::vector<uint8_t> before(card->vram().size());
    for (uint32_t a = 0; a < before.size(); ++a)
        before[a] = card->vram().read(a);
    EXPECT_EQ(routine(c.name)(), c.result);
    if (c.result != NO_ERRORS) {
        EXPECT_EQ(crt_mode(), 0x03);
        bool unchanged = true;
        for (uint32_t a = 0; a < before.size() && unchanged; ++a)
            unchanged = card->vram().read(a) == before[a];
        EXPECT_TRUE(unchanged) << "a refused mode draws nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, GraphicsResult, ::testing::ValuesIn(result_cases()),
    [](auto const& info) { return case_name(info.param); });

// In manual stepping the runner hands a failed row to err_msg: CANT_SET_MODE
// shows its text and waits for a key; INVALID_TEST shows nothing and waits for nothing.
TEST_F(GraphicsScreens, manual_mode_reports_a_mode_failure_and_passes_over_an_invalid_row)
{
    struct Case {
        unsigned memory_kb;
        std::vector<uint8_t> removed;
        int16_t row;
        char const* text; // nullptr: nothing shown
    };
    Case const cases[] = {
        { 1024, { 0x3D }, SCREEN9E, "Cannot set mode 0x3d for the 1280x1024 16 Color test." },
        { 512, { 0x3D }, SCREEN9E, nullptr },
        { 1024, { 0x38 }, SCREEN10C, "Cannot set mode 0x38 for the 1024x768 256 Color test." },
        { 512, {}, SCREEN10C, nullptr },
        { 1024, {}, SCREEN10D, nullptr },
        { 2048, { 0x3F }, SCREEN10D, "Cannot set mode 0x3f for the 1280x1024 256 Color test." },
        { 4096, { 0x0E }, SCREEN9, "Cannot set mode 0xe for the 640x200 16 Color test." },
        { 512, { 0x29 }, SCREEN9C, "Cannot set mode 0x29 for the 800x600 16 Color test." },
        { 512, { 0x37 }, SCREEN9D, "Cannot set mode 0x37 for the 1024x768 16 Color test." },
        { 4096, { 0x13 }, SCREEN10A, "Cannot set mode 0x13 for the 320x200 256 Color test." },
    };
    for (auto const& c : cases) {
        ox3200::CardConfig config;
        config.memory_kb = c.memory_kb;
        config.removed_modes = c.removed;
        boot(config);
        Automatic = 0;
        Current_test = c.row;
        keys({ "Space" });
        // err_msg leaves NO_ERRORS after its key; INVALID_TEST comes back as it is.
        int16_t result = do_test(VGAcolor_tbl, c.row);
        EXPECT_EQ(result, c.text ? NO_ERRORS : INVALID_TEST) << c.row;
        EXPECT_EQ(crt_mode(), 0x03) << c.row;
        if (c.text) {
            EXPECT_EQ(text_at(COLOUR, 0, 0, std::strlen(c.text)), c.text) << c.row;
            EXPECT_EQ(text_at(COLOUR, 24, 0, 36), "ERROR - Press any key to continue...") << c.row;
            EXPECT_EQ(keys_left(), 0u) << c.row;
        } else {
            EXPECT_EQ(text_at(COLOUR, 0, 0, 6), "      ") << c.row;
            EXPECT_EQ(text_at(COLOUR, 24, 0, 5), "     ") << c.row;
            EXPECT_EQ(keys_left(), 1u) << c.row;
        }
    }
}

// In automatic stepping a failed row is neither shown nor waited on; the
// runner passes the code on.
TEST_F(GraphicsScreens, automatic_mode_passes_the_failure_code_on_silently)
{
    ox3200::CardConfig config;
    config.memory_kb = 1024;
    config.removed_modes = { 0x3D };
    boot(config);
    Automatic = 1;
    Current_test = SCREEN9E;
    EXPECT_EQ(do_test(VGAcolor_tbl, SCREEN9E), cant(0x3D));
    EXPECT_EQ(text_at(COLOUR, 0, 0, 6), "      ");
}

// ---- Faults the pictures show -------------------------------------------------

struct StuckCase {
    char const* name;
    int x, y;  // the pixel inside a box or block
    int plane; // planar modes: the plane; packed: -1
    int bit;   // packed: bit of the pixel's byte
    bool level;
};

std::string stuck_name(StuckCase const& c)
{
    return std::string(c.name) + "_x" + std::to_string(c.x) + "_y" + std::to_string(c.y) + "_p"
        + std::to_string(c.plane + 1) + "_b" + std::to_string(c.bit) + (c.level ? "_1" : "_0");
}

void PrintTo(StuckCase const& c, std::ostream* os) { *os << stuck_name(c); }

class GraphicsStuckBit : public GraphicsScreens, public ::testing::WithParamInterface<StuckCase> { };

TEST_P(GraphicsStuckBit, a_stuck_memory_bit_changes_that_pixel_and_no_other)
{
    auto const& c = GetParam();
    auto const& s = graphics_ref::screen(c.name);
    bool planar = c.plane >= 0;
    unsigned pitch = planar ? unsigned(s.width / 8) : unsigned(s.width);
    uint32_t linear = planar ? (uint32_t(c.y) * pitch + uint32_t(c.x) / 8) * 4 + uint32_t(c.plane)
                             : uint32_t(c.y) * pitch + uint32_t(c.x);
    int bit = planar ? 7 - c.x % 8 : c.bit;
    char fault[64];
    std::snprintf(fault, sizeof fault, "vram:%X.bit%d=%d", linear, bit, c.level ? 1 : 0);
    boot({});
    this->fault(fault);
    ASSERT_EQ(routine(c.name)(), NO_ERRORS);
    auto f = frame();
    auto ref = graphics_ref::reference(s, rom());
    unsigned mask = planar ? 1u << c.plane : 1u << c.bit;
    uint8_t was = ref.at(c.x, c.y);
    uint8_t now = uint8_t(c.level ? was | mask : was & ~mask);
    ASSERT_NE(was, now) << "the case must change its pixel";
    size_t scale = size_t(f.height / s.height); // 200-line modes show each line twice
    EXPECT_EQ(graphics_ref::compare(f, ref, s.palette).count, scale) << fault;
    ref.at(c.x, c.y) = now;
    auto diff = graphics_ref::compare(f, ref, s.palette);
    EXPECT_EQ(diff.count, 0u) << fault << ":" << diff.where;
}

INSTANTIATE_TEST_SUITE_P(Pixels, GraphicsStuckBit,
    ::testing::Values(StuckCase { "screen9b", 100, 300, 0, 0, false }, // colour 9 loses blue
        StuckCase { "screen9b", 100, 300, 1, 0, true },                // colour 9 gains green
        StuckCase { "screen9c", 540, 100, 2, 0, false },               // colour 5 in the 800x600 boxes
        StuckCase { "screen9e", 650, 700, 2, 0, false },               // colour 12, plane offset in bank 1
        StuckCase { "screen10b", 515, 210, -1, 0, false },             // colour 123, bank 2
        StuckCase { "screen10d", 1190, 900, -1, 7, false },            // colour 255 in bank 17
        StuckCase { "screen10a", 100, 75, -1, 4, true }),              // colour 73 in mode 13h
    [](auto const& info) { return stuck_name(info.param); });

// Data-path faults of the graphics controller on the path the box writes take:
// a rotator output bit stuck at 0 clears that bit of every byte the CPU writes,
// so each box loses one pixel column in eight (the plane, latch and compare
// faults sit on the read path, which these screens do not use).
TEST_F(GraphicsScreens, graphics_controller_data_path_faults_corrupt_the_16_colour_boxes)
{
    auto const& s = graphics_ref::screen("screen9b");
    for (int bit : { 0, 3, 7 }) {
        std::string fault = "gc:rotator.bit" + std::to_string(bit) + "=0";
        boot({});
        this->fault(fault);
        ASSERT_EQ(screen9b(), NO_ERRORS);
        auto f = frame();
        auto ref = graphics_ref::reference(s, rom());
        size_t in_boxes = 0, wrong_column = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 8; x < s.width; ++x) {
                bool box = ((y >= 42 && y < 42 + 149) || (y >= 266 && y < 266 + 149)) && (x - 8) % 80 < 48;
                if (!box)
                    continue;
                auto want = s.palette[ref.at(x, y)];
                if (graphics_ref::Rgb { f.r(x, y), f.g(x, y), f.b(x, y) } == want)
                    continue;
                ++in_boxes;
                wrong_column += x % 8 != 7 - bit;
            }
        // The black box is written with map mask 0: nothing to lose.
        EXPECT_EQ(in_boxes, size_t(15 * 149 * 6)) << fault;
        EXPECT_EQ(wrong_column, 0u) << fault;
    }
}

} // namespace
