// The display-list rows on the board: the frame the card shows is compared,
// line by line and pixel for pixel, with a composition made here from video
// memory and the windows' rectangles alone; the rows' reports follow what
// they measured; faults in the list or the engine show in picture, CRC and
// report.
#include "chip/crc.h"
#include "chip/driver.h"
#include "chip/screen.h"
#include "dlist_window.h"
#include "ox3200/card.h"
#include "ox3200/vga/dac.h"
#include "ox3200/faults/faults.h"
#include "ox3200/bios/fonts.h"
#include "ox3200/display/scanout.h"
#include "ox3200/vga/video_memory.h"
#include "shell/catalogue.h"
#include "shell/globals.h"
#include "shell/runner.h"
#include "shell_fixture.h"
#include "tests/display_list/display_list.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace shell_test {
namespace {

using dlist_test::Window;

struct RowCase {
    char const* name;
    int16_t (*run)();
    int bytes; // 0: the seven-window screen, else the XY source pixel size
    char const* title;
    CRC_TRIPLE const* stored;
};

void PrintTo(RowCase const& c, std::ostream* os) { *os << c.name; }

RowCase const rows[] = {
    { "qlt_dspl", qlt_dspl, 0, "Displaylist Test", &CRC_Test_values },
    { "dl_xy_exp8", dl_xy_exp8, 1, "Displaylist 1 Byte/Pixel 1:2 XY Exp", &Dspl_xy_exp_crc8 },
    { "dl_xy_exp16", dl_xy_exp16, 2, "Displaylist 2 Byte/Pixel 1:2 XY Exp", &Dspl_xy_exp_crc16 },
    { "dl_xy_exp24", dl_xy_exp24, 3, "Displaylist 3 Byte/Pixel 1:2 XY Exp", &Dspl_xy_exp_crc24 },
};

std::vector<Window> windows_of(RowCase const& c)
{
    return c.bytes == 0 ? dlist_test::fixed_layout() : dlist_test::ordered_layout(c.bytes);
}

std::string triple_text(uint16_t const* t)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04X %04X %04X", t[0], t[1], t[2]);
    return buf;
}

class DlistPicture : public ShellTest {
protected:
    void SetUp() override { boot_with(ox3200::CardConfig {}); }
    void boot_with(ox3200::CardConfig config)
    {
        boot(std::move(config));
        Automatic = 0;
        Loopcount = 0;
        Data_log = 1;
        fhout = dos::fopen("QUELTA.OUT", "w");
    }
    void TearDown() override
    {
        if (fhout)
            dos::fclose(fhout);
        fhout = nullptr;
        Data_log = 0;
        ShellTest::TearDown();
    }
    std::string logged()
    {
        if (fhout)
            dos::fclose(fhout);
        fhout = nullptr;
        std::ifstream in(m_scratch.path() / "QUELTA.OUT", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    ox3200::Frame frame() { return card->scanout().render(); }
    void inject(std::string const& text) { ASSERT_EQ(card->faults().add(text), "") << text; }

    // One source pixel as the engine mixes it: its palette index (1 byte),
    // else the 8-bit red, green and blue the DAC drives.
    std::array<int, 3> sample(int bpp, uint32_t a)
    {
        auto& vram = card->vram();
        switch (bpp) {
        case 1: return { vram.read(a), 0, 0 };
        case 2: {
            int v = vram.read(a) | vram.read(a + 1) << 8;
            return { ((v >> 10) & 0x1F) << 3, ((v >> 5) & 0x1F) << 3, (v & 0x1F) << 3 };
        }
        default: return { vram.read(a + 2), vram.read(a + 1), vram.read(a) };
        }
    }
    static std::array<int, 3> mean(std::array<int, 3> a, std::array<int, 3> b)
    {
        return { (a[0] + b[0]) >> 1, (a[1] + b[1]) >> 1, (a[2] + b[2]) >> 1 };
    }
    // What a window shows at display (x, y), as mixed. A 1:2 window shows
    // source pixel k at its column 2k and the mean of pixels k and k + 1 at
    // column 2k + 1 (its last pixel with itself); source line j at its line
    // 2j and the mean of lines j and j + 1 (the next line one pitch on in
    // memory) at line 2j + 1.
    std::array<int, 3> shown_by(Window const& w, int x, int y)
    {
        if (!w.doubled())
            return sample(w.bpp, w.source_address(x, y));
        int const dx = x - w.dst.left, dy = y - w.dst.top;
        auto across = [&](uint32_t line) {
            int k = w.src.left + dx / 2;
            auto a = sample(w.bpp, line + uint32_t(k * w.bpp));
            if (dx % 2 == 0)
                return a;
            return mean(a, sample(w.bpp, line + uint32_t(std::min(k + 1, w.src.right - 1) * w.bpp)));
        };
        uint32_t const line = w.base + uint32_t((w.src.top + dy / 2) * w.pitch);
        auto v = across(line);
        return dy % 2 == 0 ? v : mean(v, across(line + uint32_t(w.pitch)));
    }

    // The picture the windows make of video memory: each pixel what the top
    // window shows there, as the DAC drives it.
    ox3200::Frame reference(std::vector<Window> const& windows)
    {
        auto& dac = card->dac();
        ox3200::Frame f;
        f.width = 800;
        f.height = 600;
        f.rgb.assign(800 * 600 * 3, 0);
        for (int y = 0; y < 600; ++y)
            for (auto const& run : dlist_test::line_runs(windows, y)) {
                Window const& w = windows[size_t(run.window)];
                // An expanded window's span starts its pixel pairs afresh:
                // these layouts never cut one.
                if (w.doubled() && (run.start != w.dst.left || run.end != w.dst.right))
                    ADD_FAILURE() << "line " << y << " cuts the expanded window";
                for (int x = run.start; x < run.end; ++x) {
                    auto v = shown_by(w, x, y);
                    uint8_t* px = f.line(y) + x * 3;
                    for (int c = 0; c < 3; ++c)
                        px[c] = w.bpp == 1
                            ? uint8_t(dac.component(uint8_t(v[0] & dac.pixel_mask()), unsigned(c)) << 2)
                            : uint8_t(v[size_t(c)]);
                }
            }
        return f;
    }

    // Lines on which two frames differ, each with its first differing column.
    static std::vector<std::pair<int, int>> differing_lines(ox3200::Frame const& a, ox3200::Frame const& b)
    {
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < a.height && y < b.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (a.r(x, y) != b.r(x, y) || a.g(x, y) != b.g(x, y) || a.b(x, y) != b.b(x, y)) {
                    out.push_back({ y, x });
                    break;
                }
        return out;
    }
    static std::string describe(std::vector<std::pair<int, int>> const& lines)
    {
        std::ostringstream os;
        os << lines.size() << " lines differ";
        for (size_t i = 0; i < lines.size() && i < 8; ++i)
            os << (i ? ", " : ": ") << "line " << lines[i].first << " from column " << lines[i].second;
        return os.str();
    }

    quelta::test::ScratchDir m_scratch { "quelta_dlist_" };
};

class DlistPictureRows : public DlistPicture, public ::testing::WithParamInterface<RowCase> { };

TEST_P(DlistPictureRows, the_frame_is_the_composition_of_the_windows_and_the_report_follows_the_capture)
{
    auto const& c = GetParam();
    int16_t result = c.run();
    ox3200::Frame shown = frame();
    ASSERT_EQ(shown.width, 800);
    ASSERT_EQ(shown.height, 600);
    auto diff = differing_lines(shown, reference(windows_of(c)));
    EXPECT_TRUE(diff.empty()) << describe(diff);

    // What the row measured against what it stores: the report says the same.
    bool match = std::equal(hw_crc_array[0], hw_crc_array[0] + 3, *c.stored);
    std::cout << "[ measured ] " << c.name << " " << triple_text(hw_crc_array[0]) << ", stored "
              << triple_text(*c.stored) << (match ? " (match)" : " (differ)") << "\n";
    std::string log = logged();
    if (match) {
        EXPECT_EQ(result, NO_ERRORS);
        EXPECT_NE(log.find(std::string(c.title) + " PASSED!"), std::string::npos) << log;
    } else {
        EXPECT_EQ(DIAG_RESULT::from(result).status, TEST_FAILED);
        EXPECT_NE(log.find(std::string(c.title) + " CRC FAILED on loop 0"), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DlistPictureRows, ::testing::ValuesIn(rows),
    [](auto const& info) { return std::string(info.param.name); });

class DlistPictureDoubled : public DlistPicture, public ::testing::WithParamInterface<RowCase> { };

// Seen on the screen alone: the 1:1 window at the origin shows the same
// source, and the expanded window at (400, 200) shows its pixel (i, j) at
// (400 + 2i, 200 + 2j). Between them (direct colour, whose components are
// mixed as the DAC drives them) the truncated means of the neighbours: the
// last column pairs with itself. The means change as many pixels against
// plain repetition as the chip's signatures show (all on odd columns or
// lines).
TEST_P(DlistPictureDoubled, the_expanded_window_shows_the_source_pixels_at_even_places_and_their_means_between)
{
    auto const& c = GetParam();
    c.run();
    ox3200::Frame f = frame();
    using Rgb = std::array<int, 3>;
    auto at = [&](int x, int y) { return Rgb { f.r(x, y), f.g(x, y), f.b(x, y) }; };
    auto mean = [](Rgb a, Rgb b) { return Rgb { (a[0] + b[0]) >> 1, (a[1] + b[1]) >> 1, (a[2] + b[2]) >> 1 }; };
    int bad_samples = 0, bad_means = 0;
    for (int j = 0; j < 150; ++j)
        for (int i = 0; i < 200; ++i) {
            int const x = 400 + 2 * i, y = 200 + 2 * j;
            bad_samples += at(x, y) != at(i, j);
            if (c.bytes == 1)
                continue;
            Rgb const right = mean(at(i, j), at(std::min(i + 1, 199), j));
            bad_means += at(x + 1, y) != right;
            if (j + 1 < 150) { // the 1:1 window does not show source line 150
                Rgb const right_below = mean(at(i, j + 1), at(std::min(i + 1, 199), j + 1));
                bad_means += at(x, y + 1) != mean(at(i, j), at(i, j + 1));
                bad_means += at(x + 1, y + 1) != mean(right, right_below);
            }
        }
    EXPECT_EQ(bad_samples, 0);
    EXPECT_EQ(bad_means, 0);
    int unlike_repetition = 0;
    for (int y = 200; y < 500; ++y)
        for (int x = 400; x < 800; ++x)
            unlike_repetition += at(x, y) != at((x - 400) / 2, (y - 200) / 2);
    EXPECT_EQ(unlike_repetition, c.bytes == 1 ? 1698 : c.bytes == 2 ? 21300 : 1097);
    // And the source is not one flat colour (the checks above would then be empty).
    int distinct = 0;
    for (int i = 1; i < 200; ++i)
        distinct += f.r(i, 20) != f.r(i - 1, 20) || f.g(i, 20) != f.g(i - 1, 20) || f.b(i, 20) != f.b(i - 1, 20);
    EXPECT_GT(distinct, 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, DlistPictureDoubled, ::testing::Values(rows[1], rows[2], rows[3]),
    [](auto const& info) { return std::string(info.param.name); });

// ---- Faults ---------------------------------------------------------------------------

// Byte address of the entry that shows window `w` on line `y`.
uint32_t entry_address(std::vector<Window> const& windows, uint32_t base, int y, int w)
{
    uint32_t index = 0;
    for (int line = 0; line < y; ++line)
        index += uint32_t(dlist_test::line_runs(windows, line).size());
    auto runs = dlist_test::line_runs(windows, y);
    for (auto const& r : runs) {
        if (r.window == w)
            return base + 0x20 + 8 * index;
        ++index;
    }
    ADD_FAILURE() << "window " << w << " not on line " << y;
    return base;
}

struct FaultCase {
    char const* name;
    RowCase row;
    std::function<std::string()> fault;
    int first_line, last_line; // the changes lie within these lines (inclusive)
};

void PrintTo(FaultCase const& c, std::ostream* os) { *os << c.name; }

char hex_buf[64];
std::string stuck_entry_bit(RowCase const& row, uint32_t base, int y, int w, int byte, int bit, int level)
{
    uint32_t a = entry_address(windows_of(row), base, y, w) + uint32_t(byte);
    std::snprintf(hex_buf, sizeof hex_buf, "vram:%X.bit%d=%d", a, bit, level);
    return hex_buf;
}

class DlistPictureFaults : public DlistPicture, public ::testing::WithParamInterface<FaultCase> { };

TEST_P(DlistPictureFaults, the_fault_changes_the_picture_and_the_capture_and_the_row_reports_it)
{
    auto const& c = GetParam();
    c.row.run();
    ox3200::Frame good = frame();
    CRC_TRIPLE good_crc = { hw_crc_array[0][0], hw_crc_array[0][1], hw_crc_array[0][2] };

    boot_with(ox3200::CardConfig {});
    inject(c.fault());
    int16_t result = c.row.run();
    ox3200::Frame bad = frame();

    auto diff = differing_lines(good, bad);
    // The result banner and the prompt (BIOS text row 152, shown on lines
    // 560-599) tell a passing row from a failing one; the rest of the
    // picture may change only where the fault lies.
    std::erase_if(diff, [](auto const& d) { return d.first >= 560; });
    ASSERT_FALSE(diff.empty());
    EXPECT_GE(diff.front().first, c.first_line) << describe(diff);
    EXPECT_LE(diff.back().first, c.last_line) << describe(diff);
    EXPECT_FALSE(std::equal(good_crc, good_crc + 3, hw_crc_array[0])) << triple_text(good_crc) << " both times";
    EXPECT_EQ(DIAG_RESULT::from(result).status, TEST_FAILED);
    EXPECT_NE(logged().find(std::string(c.row.title) + " CRC FAILED on loop 0"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Faults, DlistPictureFaults,
    ::testing::Values(
        // Start address bit 4 of the 302-pixel window's entry on line 100: that
        // line starts 16 pixels further on.
        FaultCase { "seven_windows_entry_address_bit", rows[0],
            [] { return stuck_entry_bit(rows[0], 0x1F0000, 100, 2, 0, 4, 1); }, 100, 100 },
        // The end-of-scanline bit of the background's entry on line 10 lost:
        // the lines after it take the entries of the lines below them.
        FaultCase { "seven_windows_end_of_line_bit", rows[0],
            [] { return stuck_entry_bit(rows[0], 0x1F0000, 10, 0, 3, 2, 0); }, 10, 599 },
        // Start address bit 3 of the expanded window's entry on its first line
        // (the engine takes a scaled window's address from there and steps its
        // own line accumulator): the window starts 8 source pixels further on.
        FaultCase { "expanded_entry_address_bit", rows[1],
            [] { return stuck_entry_bit(rows[1], 0xD0000, 200, 2, 0, 3, 1); }, 200, 499 },
        FaultCase { "engine_ignores_vertical_scale_1_byte", rows[1],
            [] { return std::string("dlist:ignore_y_scale"); }, 200, 499 },
        FaultCase { "engine_ignores_vertical_scale_3_bytes", rows[3],
            [] { return std::string("dlist:ignore_y_scale"); }, 200, 499 },
        FaultCase { "engine_ignores_horizontal_scale_1_byte", rows[1],
            [] { return std::string("dlist:ignore_x_scale"); }, 200, 499 },
        FaultCase { "engine_ignores_horizontal_scale_2_bytes", rows[2],
            [] { return std::string("dlist:ignore_x_scale"); }, 200, 499 },
        FaultCase { "engine_ignores_horizontal_scale_3_bytes", rows[3],
            [] { return std::string("dlist:ignore_x_scale"); }, 200, 499 },
        // The engine dead although its enable bit reads back set: the plain
        // 256-colour screen shows.
        FaultCase { "engine_off_seven_windows", rows[0], [] { return std::string("dlist:off"); }, 0, 599 }),
    [](auto const& info) { return std::string(info.param.name); });

// ---- Memory, automatic mode, the runner ------------------------------------------------

// A 512 KB board has no D0000h for the XY rows' list (nor 1 MB for the
// 24-bit drawing, nor 2 MB for the seven windows): each row says what it
// needs before anything changes.
TEST_F(DlistPicture, on_a_512_kb_board_each_row_reports_the_memory_it_needs_before_anything_changes)
{
    ox3200::CardConfig small;
    small.memory_kb = 512;
    boot_with(small);
    ASSERT_EQ(Mem_size, 8);
    uint8_t mode = dos::peekb(0x0040, 0x0049);
    EXPECT_EQ(qlt_dspl(), diag_result(MEM_ERROR, 32));
    EXPECT_EQ(dl_xy_exp8(), diag_result(MEM_ERROR, 14));
    EXPECT_EQ(dl_xy_exp16(), diag_result(MEM_ERROR, 14));
    EXPECT_EQ(dl_xy_exp24(), diag_result(MEM_ERROR, 16));
    EXPECT_EQ(dos::peekb(0x0040, 0x0049), mode);
    EXPECT_EQ(logged(), "");
}

// ---- What the rows draw, as bytes in video memory ----------------------------------

// The XY rows' sources, byte for byte from the drawing rules: the 1-byte
// boxes (pitch 512), the 5-5-5 ramps in 2048-byte lines, and for 3 bytes the
// 24-bit ramps at 80520h with the accelerator's copy of 151 x 200 of their
// pixels to address 0 (pitch 1024). Bytes no rule writes are the mode set's 0
// (the gaps the pictures show).
struct SourceCase {
    RowCase row;
    std::vector<std::pair<uint32_t, uint32_t>> ranges; // checked, [first, end)
    uint8_t (*expected)(uint32_t address);
};

void PrintTo(SourceCase const& c, std::ostream* os) { *os << c.row.name; }

uint8_t boxes_byte(uint32_t a)
{
    uint32_t const y = a / 512, x = a % 512;
    bool const in_band = y % 39 < 34 && y < 151;
    if (!in_band)
        return 0;
    return x < 64 ? 60 : x >= 68 && x < 132 ? 140 : x >= 136 && x < 200 ? 180 : 0;
}

uint8_t ramps_byte(uint32_t a)
{
    uint32_t const y = a / 2048, x = (a % 2048) / 2;
    if (y >= 127 || x >= 896)
        return 0;
    uint32_t const v = ((y / 8) & 0x1F) | ((x / 4) & 0x1F) << 10 | ((y / 4) & 0x1F) << 5;
    return uint8_t(a % 2 ? v >> 8 : v);
}

// Byte k of pixel x of picture line y of the 24-bit ramps.
uint8_t true_colour_byte(uint32_t y, uint32_t x, uint32_t k)
{
    if (y == 128 || y >= 257 || x >= 768)
        return 0;
    uint8_t const band = y < 128 ? 0x40 : 0xC1;
    return k == 0 ? uint8_t(x) : k == 1 ? uint8_t(y / 2) : uint8_t(band + 0x40 * (x / 256));
}

uint8_t true_colour_memory_byte(uint32_t a)
{
    if (a < 151 * 1024) {
        // The copy: picture lines 52 on, pixels 155 on, 600 bytes a line.
        uint32_t const j = a / 1024, i = a % 1024;
        return i < 600 ? true_colour_byte(52 + j, 155 + i / 3, i % 3) : 0;
    }
    uint32_t const d = a - 0x80520;
    return true_colour_byte(d / 2400, (d % 2400) / 3, d % 3);
}

class DlistSources : public DlistPicture, public ::testing::WithParamInterface<SourceCase> { };

TEST_P(DlistSources, the_source_picture_lies_in_video_memory_as_its_rules_draw_it)
{
    auto const& c = GetParam();
    c.row.run();
    auto& vram = card->vram();
    uint32_t differing = 0, first_bad = 0, non_zero = 0, checked = 0;
    for (auto const& [first, end] : c.ranges)
        for (uint32_t a = first; a < end; ++a, ++checked) {
            uint8_t const want = c.expected(a);
            non_zero += want != 0;
            if (vram.read(a) != want && differing++ == 0)
                first_bad = a;
        }
    EXPECT_EQ(differing, 0u) << "first at " << std::hex << first_bad << ": " << int(vram.read(first_bad))
                             << ", drawn " << int(c.expected(first_bad));
    EXPECT_GT(non_zero, checked / 4);
}

INSTANTIATE_TEST_SUITE_P(Rows, DlistSources,
    ::testing::Values(SourceCase { rows[1], { { 0, 160 * 512 } }, boxes_byte },
        SourceCase { rows[2], { { 0, 128 * 2048 } }, ramps_byte },
        // The display list (at D0000h, 1097 entries) is written over
        // drawing lines 135-139 after the copy has taken them.
        SourceCase { rows[3],
            { { 0, 151 * 1024 }, { 0x80520, 0xD0000 }, { 0xD0000 + 0x20 + 8 * 1097, 0x80520 + 258 * 2400 } },
            true_colour_memory_byte }),
    [](auto const& info) { return std::string(info.param.row.name); });

// The prompt row of a display-list screen, in the memory its bottom window
// shows (BIOS text row 26 at 51400h for the XY rows, row 152 at 1DB000h for
// the seven windows): from column 34 the prompt, white on black, and colour
// 120 to column 92; in automatic stepping colour 120 alone.
struct PromptCase {
    char const* name;
    RowCase row;
    int16_t automatic;
    bool failing;       // the engine off: the capture differs
    char const* prompt; // nullptr: none
};

void PrintTo(PromptCase const& c, std::ostream* os) { *os << c.name; }

class DlistPrompt : public DlistPicture, public ::testing::WithParamInterface<PromptCase> { };

TEST_P(DlistPrompt, the_prompt_row_holds_the_prompt_and_the_colour_120_fill)
{
    auto const& c = GetParam();
    if (c.failing)
        inject("dlist:off");
    Automatic = c.automatic;
    int16_t const result = c.row.run();
    EXPECT_EQ(DIAG_RESULT::from(result).status, c.failing && !c.automatic ? TEST_FAILED : NO_ERRORS);
    uint32_t const base = c.row.bytes == 0 ? 0x1DB000 : 0x51400;
    uint8_t const white = c.row.bytes == 1 ? 0x02 : 0x07;
    std::string const prompt = c.prompt ? c.prompt : "";
    int bad = 0;
    for (int col = 34; col <= 92; ++col) {
        int const k = col - 34;
        bool const text = k < int(prompt.size());
        for (uint32_t r = 0; r < 16; ++r) {
            uint8_t const bits = text ? ox3200::font8x16[uint8_t(prompt[size_t(k)]) * 16 + r] : 0;
            for (uint32_t b = 0; b < 8; ++b) {
                uint8_t const want = !text ? 120 : (bits & (0x80 >> b)) ? white : 0x00;
                bad += card->vram().read(base + r * 800 + uint32_t(col) * 8 + b) != want;
            }
        }
    }
    EXPECT_EQ(bad, 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, DlistPrompt,
    ::testing::Values(PromptCase { "seven_windows_passed", rows[0], 0, false, " Press any key to continue... " },
        PromptCase { "seven_windows_failed", rows[0], 0, true,
            " See QUELTA.OUT for results. Press any key to continue... " },
        PromptCase { "seven_windows_automatic", rows[0], 1, false, nullptr },
        PromptCase { "xy_1_byte_passed", rows[1], 0, false, " Press any key to continue... " },
        PromptCase {
            "xy_1_byte_failed", rows[1], 0, true, " See QUELTA.OUT for results. Press any key to continue... " },
        PromptCase { "xy_1_byte_automatic_failed", rows[1], 1, true, nullptr },
        PromptCase { "xy_2_bytes_passed", rows[2], 0, false, " Press any key to continue... " },
        PromptCase {
            "xy_3_bytes_failed", rows[3], 0, true, " See QUELTA.OUT for results. Press any key to continue... " },
        PromptCase { "xy_3_bytes_automatic", rows[3], 1, false, nullptr }),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(DlistPicture, with_1_mb_the_true_colour_screen_shows_what_it_shows_with_2_mb)
{
    dl_xy_exp24();
    ox3200::Frame two_mb = frame();
    CRC_TRIPLE two_mb_crc = { hw_crc_array[0][0], hw_crc_array[0][1], hw_crc_array[0][2] };

    ox3200::CardConfig one_mb;
    one_mb.memory_kb = 1024;
    boot_with(one_mb);
    ASSERT_EQ(Mem_size, 16);
    // The drawing runs to 1177E0h: its last lines do not fit, and the board
    // drops the writes past 1 MB (banks 16 and up answer nothing). They are
    // lines no window shows: the copy to address 0 overwrites every source
    // byte shown.
    dl_xy_exp24();
    // Picture line 219, pixel 767's last byte (41h) goes to 10133Fh: lost,
    // so nothing wraps onto 133Fh (a column no window shows).
    EXPECT_NE(card->vram().read(0x133F), 0x41);
    ox3200::Frame shown = frame();
    auto diff = differing_lines(shown, reference(windows_of(rows[3])));
    EXPECT_TRUE(diff.empty()) << describe(diff);
    diff = differing_lines(shown, two_mb);
    EXPECT_TRUE(diff.empty()) << describe(diff);
    EXPECT_TRUE(std::equal(two_mb_crc, two_mb_crc + 3, hw_crc_array[0]));
}

TEST_F(DlistPicture, in_automatic_mode_a_differing_capture_is_logged_but_the_row_passes_without_a_prompt)
{
    Automatic = 1;
    // A stored triple no frame of this screen gives: flip the engine off the
    // vertical scale so the capture cannot match whatever is stored.
    inject("dlist:ignore_y_scale");
    EXPECT_EQ(dl_xy_exp8(), NO_ERRORS);
    std::string log = logged();
    EXPECT_NE(log.find("Displaylist 1 Byte/Pixel 1:2 XY Exp CRC FAILED on loop 0"), std::string::npos) << log;
    // No prompt: the prompt strip (text row 26 at 51400h) keeps its 120s
    // from column 34 on.
    auto& vram = card->vram();
    int not_background = 0;
    for (uint32_t x = 34 * 8; x < 93 * 8; ++x)
        not_background += vram.read(0x51400 + 8 * 800 + x) != 120;
    EXPECT_EQ(not_background, 0);
}

TEST_F(DlistPicture, pix_text_writes_opaque_cells_side_by_side_and_skips_characters_it_has_no_glyph_for)
{
    ASSERT_EQ(set_mode(0x30), 0);
    auto& vram = card->vram();
    for (uint32_t y = 100; y < 108; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            vram.write(y * 800 + x, 0x55);
    pix_text(8, 100, 8, 800, "x=1");
    static uint8_t const glyphs[3][8] = {
        { 0x00, 0x84, 0x48, 0x30, 0x30, 0x48, 0x84, 0x00 },
        { 0x00, 0x00, 0x14, 0x14, 0x14, 0x00, 0x00, 0x00 },
        { 0x00, 0x80, 0x82, 0x82, 0xFF, 0x80, 0x80, 0x00 },
    };
    for (uint32_t r = 0; r < 8; ++r) {
        for (uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(vram.read((100 + r) * 800 + x), 0x55);
        for (uint32_t ch = 0; ch < 3; ++ch)
            for (uint32_t col = 0; col < 8; ++col)
                EXPECT_EQ(vram.read((100 + r) * 800 + 8 + ch * 8 + col), (glyphs[ch][col] >> r) & 1 ? 0x07 : 0x00)
                    << "row " << r << " char " << ch << " column " << col;
        for (uint32_t x = 32; x < 64; ++x)
            EXPECT_EQ(vram.read((100 + r) * 800 + x), 0x55);
    }
    pix_text(8, 100, 32, 800, "A");
    pix_text(8, 100, 32, 800, "A1");
    for (uint32_t r = 0; r < 8; ++r)
        for (uint32_t col = 0; col < 8; ++col) // the 1 lands at column 32: the A took no room
            EXPECT_EQ(vram.read((100 + r) * 800 + 32 + col), (glyphs[2][col] >> r) & 1 ? 0x07 : 0x00);
}

struct RunnerCase {
    RowCase row;
    int16_t index;
};

void PrintTo(RunnerCase const& c, std::ostream* os) { *os << c.row.name; }

class DlistPictureRunner : public DlistPicture, public ::testing::WithParamInterface<RunnerCase> { };

// The last text row of mode 30h (lines 576-591), where the failure
// reporter's prompt goes; memory that no window of these screens shows.
std::vector<uint8_t> last_text_row(ox3200::VideoMemory const& vram)
{
    std::vector<uint8_t> bytes;
    for (uint32_t y = 576; y < 592; ++y)
        for (uint32_t x = 0; x < 8 * 40; ++x)
            bytes.push_back(vram.read(y * 800 + x));
    return bytes;
}

// A failed row shows its own result and prompt; the runner waits for the key
// without the failure reporter's prompt.
TEST_P(DlistPictureRunner, a_failed_row_is_held_for_a_key_without_the_reporters_prompt)
{
    auto const& c = GetParam();
    // A board whose display-list engine never composes: every row fails,
    // also the one whose healthy capture matches its stored triple.
    ox3200::CardConfig failing;
    failing.faults = { "dlist:off" };
    boot_with(failing);
    c.row.run();
    ASSERT_FALSE(std::equal(hw_crc_array[0], hw_crc_array[0] + 3, *c.row.stored));
    auto alone = last_text_row(card->vram());

    boot_with(failing);
    keys({ "Space" });
    Current_test = c.index;
    int16_t result = do_test(VGAcolor_tbl, c.index);
    EXPECT_EQ(keys_left(), 0u);
    EXPECT_EQ(result, NO_ERRORS); // what the key left
    EXPECT_EQ(dos::peekb(0x0040, 0x0084), 36);
    EXPECT_TRUE(last_text_row(card->vram()) == alone);
}

INSTANTIATE_TEST_SUITE_P(Rows, DlistPictureRunner,
    ::testing::Values(RunnerCase { rows[0], QLT_DSPL }, RunnerCase { rows[1], DL_XY_EXP8 },
        RunnerCase { rows[2], DL_XY_EXP16 }, RunnerCase { rows[3], DL_XY_EXP24 }),
    [](auto const& info) { return std::string(info.param.row.name); });

TEST_F(DlistPicture, the_reporters_prompt_would_show_on_the_last_text_row)
{
    // The check above can see a prompt: the reporter's prompt of a row that
    // ends with another code lands there.
    ASSERT_EQ(set_mode(0x30), 0);
    auto before = last_text_row(card->vram());
    Current_test = DL_XY_EXP8;
    int16_t result = diag_result(NO_ERRORS, 0);
    keys({ "Space" });
    VGAcolor_tbl[DL_XY_EXP8].cleanup(&result, DL_XY_EXP8, VGAcolor_tbl);
    EXPECT_FALSE(last_text_row(card->vram()) == before);
}

} // namespace
} // namespace shell_test
