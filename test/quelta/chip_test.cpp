// The chip layer: register primitives, bank selects, set-ups, the driver,
// screen helpers, result output and the CRC capture, on the virtual board.
#include "chip/bios.h"
#include "chip/crc.h"
#include "chip/driver.h"
#include "chip/output.h"
#include "chip/regs.h"
#include "chip/screen.h"
#include "chip/vga_setup.h"
#include "ox3200/chip/config_space.h"
#include "ox3200/vga/display_timing.h"
#include "ox3200/faults/faults.h"
#include "ox3200/display/scanout.h"
#include "shell/config.h"
#include "shell/runner.h"
#include "tests/registers/registers.h"
#include "crc_watch.h"
#include "shell_fixture.h"

#include <filesystem>
#include <fstream>
#include <set>

namespace shell_test {
namespace {

// Sits on some ports, records every write and passes all accesses on to the card.
class PortSpy final : public pc::PortDevice {
public:
    PortSpy(pc::Machine& m, ox3200::Card& card, std::vector<uint16_t> ports)
        : m_card(card)
    {
        for (uint16_t p : ports)
            m.map_ports(p, 1, this);
    }
    uint8_t io_read8(uint16_t port) override { return m_card.io_read8(port); }
    void io_write8(uint16_t port, uint8_t value) override
    {
        writes.push_back({ port, value });
        m_card.io_write8(port, value);
    }
    std::vector<std::pair<uint16_t, uint8_t>> writes;

private:
    ox3200::Card& m_card;
};

using Writes = std::vector<std::pair<uint16_t, uint8_t>>;

class ChipTest : public ShellTest { };

TEST_F(ChipTest, segsel_writes_both_bank_halves_and_refuses_banks_above_63)
{
    PortSpy spy(*machine, *card, { 0x3CD, 0x3CB });
    struct Case {
        uint16_t bank;
        int16_t result;
        Writes writes;
    } const cases[] = {
        { 5, 0, { { 0x3CD, 0x55 }, { 0x3CB, 0x00 } } },
        { 37, 0, { { 0x3CD, 0x55 }, { 0x3CB, 0x22 } } },
        { 63, 0, { { 0x3CD, 0xFF }, { 0x3CB, 0x33 } } },
        { 64, 2, {} },
    };
    for (auto const& c : cases) {
        spy.writes.clear();
        EXPECT_EQ(segsel(c.bank), c.result) << c.bank;
        EXPECT_EQ(spy.writes, c.writes) << c.bank;
    }
}

TEST_F(ChipTest, the_key_goes_to_the_mode_port_of_the_current_addressing)
{
    PortSpy spy(*machine, *card, { 0x3BF, 0x3B8, 0x3D8 });
    key_on();
    key_off();
    EXPECT_EQ(spy.writes, (Writes { { 0x3BF, 0x03 }, { 0x3D8, 0xA0 }, { 0x3D8, 0x29 }, { 0x3BF, 0x01 } }));
    spy.writes.clear();
    dos::outp(0x3C2, uint8_t(dos::inp(0x3CC) & ~1));
    key_on();
    key_off();
    EXPECT_EQ(spy.writes, (Writes { { 0x3BF, 0x03 }, { 0x3B8, 0xA0 }, { 0x3B8, 0x29 }, { 0x3BF, 0x01 } }));
}

TEST_F(ChipTest, access_to_prot_closes_the_key_on_the_port_it_opened)
{
    PortSpy spy(*machine, *card, { 0x3BF, 0x3B8, 0x3D8 });
    auto to_mono = [](int16_t a, int16_t b) -> int16_t {
        dos::outp(0x3C2, uint8_t(dos::inp(0x3CC) & ~1));
        return int16_t(a + b);
    };
    EXPECT_EQ(access_to_prot(to_mono, 2, 3), 5);
    EXPECT_EQ(spy.writes, (Writes { { 0x3BF, 0x03 }, { 0x3D8, 0xA0 }, { 0x3D8, 0x29 }, { 0x3BF, 0x01 } }));
}

TEST_F(ChipTest, presence_probes_find_the_separate_adapter_and_restore_what_they_touched)
{
    struct Case {
        ox3200::SeparateAdapter adapter;
        int16_t colour, mono;
    } const cases[] = {
        { ox3200::SeparateAdapter::None, 0, 0 },
        { ox3200::SeparateAdapter::Cga, 1, 0 },
        { ox3200::SeparateAdapter::Mda, 0, 1 },
    };
    for (auto const& c : cases) {
        ox3200::CardConfig config;
        config.separate = c.adapter;
        boot(config);
        uint8_t misc = dos::inp(0x3CC);
        set_internal_reg(0x3D4, 0x0E, 0x12);
        EXPECT_EQ(is_color_present(), c.colour);
        EXPECT_EQ(is_mono_present(), c.mono);
        EXPECT_EQ(dos::inp(0x3CC), misc);
        EXPECT_EQ(get_internal_reg(0x3D4, 0x0E), 0x12); // the VGA's own cursor register
    }
}

TEST_F(ChipTest, attribute_accesses_leave_the_display_on)
{
    setvga2();
    (void)dos::inp(0x3DA);
    dos::outp(0x3C0, 0x12); // the flip-flop now waits for data
    outatc(0x13, 0x05);
    EXPECT_TRUE(dos::inp(0x3C0) & 0x20);
    EXPECT_EQ(iatc(0x13), 0x05);
    EXPECT_TRUE(dos::inp(0x3C0) & 0x20);
    EXPECT_EQ(ll::inatc(0x13), 0x05);
    EXPECT_TRUE(dos::inp(0x3C0) & 0x20);
}

TEST_F(ChipTest, set_vga_leaves_a_clean_400_line_colour_text_mode)
{
    key_on();
    set_internal_reg(0x3D4, 0x34, 0xFF);
    key_off();
    set_vga();
    EXPECT_EQ(dos::peekb(CRT_MODE), 3);
    EXPECT_EQ(dos::peekb(EQUIP_FLAG) & 0x30, 0x20);
    EXPECT_EQ(get_res(), 400);
    key_on();
    EXPECT_EQ(get_internal_reg(0x3D4, 0x34) & 0x27, 0);
    key_off();
}

TEST_F(ChipTest, an_unrecognised_chip_prompts_and_runs_on_as_unknown)
{
    ox3200::CardConfig config;
    config.device_id = 0x1234;
    config.revision = 0x0A;
    config.config_base = 0xE2;
    boot(config);
    keys({ "Space" });
    char name[26] = "";
    uint8_t rev = 0;
    EXPECT_EQ(get_chip_info(name, &rev), 0xE2);
    EXPECT_STREQ(name, "UNKNOWN");
    EXPECT_EQ(rev, 0x0A);
    EXPECT_NE(console.find("\nThe chip id that was read is 1234."), std::string::npos);
    keys({ "Esc" });
    try {
        get_chip_info(name, &rev);
        FAIL() << "Esc must end the program";
    } catch (pc::ProgramExit const& e) {
        EXPECT_EQ(e.status, 0);
    }
}

TEST_F(ChipTest, the_mode_routines_keep_or_set_the_driver_state_as_they_fail)
{
    EXPECT_EQ(set_mode(0x13), 0);
    EXPECT_EQ(Current_mode, 0x13);
    EXPECT_EQ(Bytes_pp, 1);
    EXPECT_EQ(set_mode(0x7F), 1);
    EXPECT_EQ(Current_mode, 0x13);
    EXPECT_EQ(set_hc_mode(0x7F), 1);
    EXPECT_EQ(Current_mode, 0x7F);
    EXPECT_EQ(Bytes_pp, 2);
    EXPECT_EQ(set_tc_mode(0x30), 0);
    EXPECT_EQ(Current_mode, 0x30);
    EXPECT_EQ(Bytes_pp, 3);
    key_on(); // attribute 16h is one of the keyed registers of this board
    EXPECT_EQ(((iatc(0x16) & 0x30) >> 4) + 1, 3);
    key_off();
}

TEST_F(ChipTest, the_grey_ramp_fills_the_top_eight_dac_entries)
{
    set_palette(0x20);
    dos::outp(0x3C7, 0xF8);
    for (int k = 0; k < 8; ++k)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(dos::inp(0x3C9), 0x20 + k);
    EXPECT_EQ(getmem(), 32);
}

// The grey ramp as written: index F8h, then each level three times, the seed
// counting up (modulo 256) whatever the DAC keeps of it.
TEST_F(ChipTest, the_grey_ramp_writes_eight_levels_from_its_seed)
{
    PortSpy spy(*machine, *card, { 0x3C8, 0x3C9 });
    for (uint8_t seed : { 0x20, 0x38, 0xF8 }) {
        spy.writes.clear();
        set_palette(seed);
        Writes want { { 0x3C8, 0xF8 } };
        for (int k = 0; k < 8; ++k)
            for (int c = 0; c < 3; ++c)
                want.push_back({ 0x3C9, uint8_t(seed + k) });
        EXPECT_EQ(spy.writes, want) << "seed " << int(seed);
    }
    // The DAC keeps the six low bits of F8h..FFh: 38h..3Fh.
    dos::outp(0x3C7, 0xF8);
    for (int k = 0; k < 8; ++k)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(dos::inp(0x3C9), 0x38 + k);
}

// set_mode judges by the BIOS's mode byte alone: the BIOS may enter another
// mode (here 03h for 83h, the no-clear bit set), and that is a failure that
// leaves the driver's record as it was.
TEST_F(ChipTest, set_mode_fails_when_the_bios_enters_another_mode)
{
    ASSERT_EQ(set_mode(0x13), 0);
    EXPECT_EQ(set_mode(0x83), 1);
    EXPECT_EQ(dos::peekb(0x0040, 0x0049), 0x03) << "the BIOS did change the mode";
    EXPECT_EQ(Current_mode, 0x13);
    EXPECT_EQ(Bytes_pp, 1);
}

TEST_F(ChipTest, get_video_info_has_an_entry_for_modes_below_39h_and_none_above)
{
    struct Case {
        int16_t mode;
        uint16_t segment, op_mode;
    };
    for (auto const& c : { Case { 0x00, 0xB800, 1 }, Case { 0x07, 0xB000, 1 }, Case { 0x0C, 0, 0 },
             Case { 0x13, 0xA000, 4 }, Case { 0x29, 0xA000, 3 }, Case { 0x38, 0xA000, 4 } }) {
        V_INFO const* v = get_video_info(c.mode);
        ASSERT_EQ(v, &VINFO_TBL[c.mode]);
        EXPECT_EQ(v->video_segment, c.segment) << c.mode;
        EXPECT_EQ(v->op_mode, c.op_mode) << c.mode;
    }
    // The original answers FFFF:FFFF, no entry: here a null pointer.
    for (int16_t mode : { 0x39, 0x3F, 0x7F, 0x100, -1 })
        EXPECT_EQ(get_video_info(mode), nullptr) << mode;
}

TEST_F(ChipTest, seg_sel_and_selseg_select_the_bank_of_a_pixel)
{
    PortSpy spy(*machine, *card, { 0x3CD, 0x3CB });
    EXPECT_EQ(seg_sel(2416, 0, 8, 800), 0x7E00u);
    EXPECT_EQ(spy.writes, (Writes { { 0x3CD, 0xDD }, { 0x3CB, 0x11 } }));
    spy.writes.clear();
    EXPECT_EQ(seg_sel(0, 32768, 16, 800), 0u);
    EXPECT_EQ(spy.writes, (Writes { { 0x3CD, 0x11 }, { 0x3CB, 0x00 } }));
    // seg_sel scales the column for 15/16 bits only; selseg for every size above 8.
    EXPECT_EQ(seg_sel(0, 300, 24, 800), 300u);
    EXPECT_EQ(selseg(0, 300, 24, 800), 900u);
    EXPECT_EQ(TC_segsel(1, 0, 24, 800), 2400u);
}

TEST_F(ChipTest, plot_pixel_selects_a_bank_only_at_a_line_start_and_at_a_bank_boundary)
{
    set_mode(0x30);
    PortSpy spy(*machine, *card, { 0x3CD });
    uint32_t off = plot_pixel(0, &M256, 7, 81, 900 - 800); // 81*800+100 = 64900
    EXPECT_EQ(spy.writes.size(), 1u);
    for (int i = 0; i < 635; ++i)
        off = plot_pixel(off, &M256, 7, 81, 101 + i);
    EXPECT_EQ(spy.writes.size(), 1u);
    off = plot_pixel(off, &M256, 9, 81, 736); // 65536: the offset wraps to 0
    EXPECT_EQ(spy.writes.size(), 2u);
    EXPECT_EQ(spy.writes.back(), (std::pair<uint16_t, uint8_t> { 0x3CD, 0x11 }));
    EXPECT_EQ(dos::peekb(0xA000, 0), 9);
}

TEST_F(ChipTest, setdata_fills_bytes_words_and_double_words_in_either_direction)
{
    EXPECT_EQ(setdata(1, 0x9000, 0x10, 0xBEEF, 0, 3), 0);
    EXPECT_EQ(dos::peekw(0x9000, 0x14), 0xBEEF);
    EXPECT_EQ(dos::peekw(0x9000, 0x16), 0x0000);
    EXPECT_EQ(setdata(0x8003, 0x9000, 0x40, 0x1111, 0x2222, 2), 0);
    EXPECT_EQ(dos::peekd(0x9000, 0x3C), 0x22221111u);
    EXPECT_EQ(setdata(0, 0x9000, 0x80, 0x77, 0, 1), 0);
    EXPECT_EQ(dos::peekb(0x9000, 0x80), 0x77);
    EXPECT_EQ(setdata(2, 0x9000, 0x90, 0x55, 0, 4), -1);
    EXPECT_EQ(dos::peekb(0x9000, 0x90), 0);
}

TEST_F(ChipTest, prints_wraps_at_the_right_edge_and_scrolls_at_the_bottom)
{
    setvmode(0x01); // 40 x 25
    auto cell = [](int row, int col) { return char(dos::peekb(0xB800, uint16_t((row * 40 + col) * 2))); };
    EXPECT_EQ(prints("ABCDEFGHIJKLMNOPQRSTUVW", 0x0F, 0, 3, 30, 0x1E), 23);
    EXPECT_EQ(cell(3, 30), 'A');
    EXPECT_EQ(cell(3, 39), 'J');
    EXPECT_EQ(cell(4, 0), 'K');
    EXPECT_EQ(dos::peekb(0xB800, uint16_t((4 * 40) * 2 + 1)), 0x1E);
    prints("top", 0x0F, 0, 0, 0, 0x07);
    prints("ABCDEFGHIJKLMNOPQRSTUVW", 0x0F, 0, 24, 30, 0x07);
    EXPECT_EQ(cell(23, 30), 'A'); // the page moved up one line
    EXPECT_EQ(cell(24, 0), 'K');
    EXPECT_NE(cell(0, 0), 't');
    int16_t row = 0, col = 0;
    get_cursor(0, &row, &col);
    EXPECT_EQ(row, 24);
    EXPECT_EQ(col, 13);
}

TEST_F(ChipTest, the_font_holds_the_given_glyphs_with_a_blank_last_column)
{
    uint16_t const a[8] = { 0xFE, 0x09, 0x09, 0x09, 0x09, 0x09, 0xFE, 0x00 };
    uint16_t const one[8] = { 0x00, 0x80, 0x82, 0x82, 0xFF, 0x80, 0x80, 0x00 };
    EXPECT_TRUE(std::equal(a, a + 8, font8x8[glyph_index('A')]));
    EXPECT_TRUE(std::equal(one, one + 8, font8x8[glyph_index('1')]));
    for (auto const& g : font8x8)
        EXPECT_EQ(g[7], 0);
    std::string const listed = "0123456789ABCDEFHKLMNOPRSTVabcdefghiklnopqrstuvwxyz:.=-/,";
    for (char c : listed)
        EXPECT_NE(glyph_index(c), glyph_index(' ')) << c;
    for (char c : std::string("GIJQUWXYZjm!?\t"))
        EXPECT_EQ(glyph_index(c), glyph_index(' ')) << c;
}

TEST_F(ChipTest, pixText_draws_8x8_cells_of_16_bit_pixels)
{
    ASSERT_EQ(set_hc_mode(0x30), 0);
    pixText(100, 200, 800, "Gx");
    auto pixel = [](int32_t row, int32_t col) {
        uint32_t off = selseg(row, col, 16, 800);
        return dos::peekw(0xA000, uint16_t(off));
    };
    uint16_t const* x = font8x8[glyph_index('x')];
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            EXPECT_EQ(pixel(100 + r, 200 + c), 0x0000) << "G is blank";
            EXPECT_EQ(pixel(100 + r, 208 + c), (x[c] >> r) & 1 ? 0x7FFF : 0x0000);
        }
}

TEST_F(ChipTest, TC_pixText_draws_24_bit_pixels_byte_by_byte)
{
    ASSERT_EQ(set_tc_mode(0x30), 0);
    TC_pixText(8, 300, 400, 800, "A1");
    auto byte_at = [](int32_t row, int32_t byte_col) {
        uint32_t off = TC_segsel(row, byte_col, 8, 2400);
        return dos::peekb(0xA000, uint16_t(off));
    };
    for (int ch = 0; ch < 2; ++ch) {
        uint16_t const* g = font8x8[glyph_index("A1"[ch])];
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                for (int b = 0; b < 3; ++b)
                    EXPECT_EQ(byte_at(300 + r, (400 + ch * 8 + c) * 3 + b), (g[c] >> r) & 1 ? 0xFF : 0x00);
    }
}

// ---- Result output ------------------------------------------------------

class OutputTest : public ChipTest {
protected:
    void SetUp() override
    {
        ChipTest::SetUp();
        Data_log = 1;
        fhout = dos::fopen("RESULT.OUT", "w");
        setvga2();
    }
    void TearDown() override
    {
        if (fhout)
            dos::fclose(fhout);
        fhout = nullptr;
        ChipTest::TearDown();
    }
    std::string logged()
    {
        dos::fclose(fhout);
        fhout = nullptr;
        std::ifstream in(m_dir / "RESULT.OUT", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    quelta::test::ScratchDir m_scratch { "quelta_out_" };
    std::filesystem::path const m_dir = m_scratch.path();
};

TEST_F(OutputTest, equal_triples_log_and_draw_nothing)
{
    CRC_TRIPLE const want = { 1, 2, 3 };
    CRC_TRIPLE got = { 1, 2, 3 };
    EXPECT_EQ(output_crc_result("Same", &want, &got), 0);
    EXPECT_EQ(dl_output_crc_result("Same", &want, &got, 2, 2, 4, 0, 15), 0);
    EXPECT_EQ(screen_text(17, 35, 31), std::string(31, ' '));
    EXPECT_EQ(logged(), "");
}

TEST_F(OutputTest, a_differing_component_is_logged_and_boxed)
{
    Loopcount = 4;
    CRC_TRIPLE const want = { 1, 2, 3 };
    CRC_TRIPLE got = { 1, 9, 3 };
    EXPECT_EQ(output_crc_result("Line Sweep 1 bpp", &want, &got), 1);
    // In an 8-bit screen the box is text: rows 16-20 from column 35.
    EXPECT_EQ(screen_text(17, 35, 31), "       Line Sweep 1 bpp        ");
    EXPECT_EQ(screen_text(18, 35, 31), "        Failed CRC Test        ");
    EXPECT_EQ(screen_text(19, 35, 31), "  See quelta.out for results.  ");
    CRC_TRIPLE all = { 7, 8, 9 };
    EXPECT_EQ(file_printf_crc_result("Tri", &want, &all), 3);
    EXPECT_EQ(logged(),
        "\r\nLine Sweep 1 bpp CRC FAILED on loop 4\r\nGreen CRC Failed\r\n"
        "\r\nTri CRC FAILED on loop 4\r\nBlue CRC Failed\r\nGreen CRC Failed\r\nRed CRC Failed\r\n");
}

TEST_F(OutputTest, the_name_line_is_filled_by_31_characters_and_cuts_longer_names)
{
    CRC_TRIPLE const want = { 1, 2, 3 };
    CRC_TRIPLE got = { 0, 2, 3 };
    std::string const exact = "0123456789abcdefghijklmnopqrstu";
    output_crc_result(exact.c_str(), &want, &got);
    EXPECT_EQ(screen_text(17, 35, 31), exact);
    std::string const longer = exact + "VWXYZ0123456789";
    output_crc_result(longer.c_str(), &want, &got);
    EXPECT_EQ(screen_text(17, 35, 31), exact);
    EXPECT_EQ(screen_text(16, 35, 31), std::string(31, ' ')); // nothing written above the line
}

TEST_F(OutputTest, the_pass_box_and_line_follow_the_loop_count_and_the_stepping)
{
    output_pass_result("Line Sweep 2 bpp", nullptr);
    EXPECT_EQ(screen_text(17, 35, 31), "       Line Sweep 2 bpp        ");
    EXPECT_EQ(screen_text(18, 35, 31), "             Pass              ");
    EXPECT_EQ(screen_text(19, 35, 31), "      No errors detected.      ");
    Loopcount = 1;
    output_pass_result("Second", nullptr);
    setvga2();
    Automatic = 1;
    output_pass_result("Third", nullptr);
    EXPECT_EQ(screen_text(17, 35, 31), std::string(31, ' '));
    dl_output_pass_result("Quiet", 3, 2, 2, 0, 15);
    Loopcount = 0;
    dl_output_pass_result("Loud", 3, 2, 2, 0, 15);
    EXPECT_EQ(logged(), "\r\nLine Sweep 2 bpp test PASSED!\r\n\r\nLoud PASSED!\r\n");
}

// Pass lines go to the log on the first pass only; the pass box and the
// PASSED banner are drawn on every pass in manual stepping, never in
// automatic stepping.
struct PassShown {
    uint32_t loop;
    int16_t automatic;
};

void PrintTo(PassShown const& c, std::ostream* os)
{
    *os << "loop " << c.loop << (c.automatic ? " automatic" : " manual");
}

class OutputPass : public OutputTest, public ::testing::WithParamInterface<PassShown> { };

TEST_P(OutputPass, the_pass_box_and_banner_follow_the_stepping_and_the_log_line_the_first_pass)
{
    auto const& c = GetParam();
    Loopcount = c.loop;
    Automatic = c.automatic;
    bool const drawn = c.automatic == 0;
    output_pass_result("Line Sweep 2 bpp", nullptr);
    EXPECT_EQ(screen_text(17, 35, 31), drawn ? "       Line Sweep 2 bpp        " : std::string(31, ' '));
    EXPECT_EQ(screen_text(18, 35, 31), drawn ? "             Pass              " : std::string(31, ' '));
    // (In a text mode the banner's BH, the background colour, is the page:
    // the name, black behind it, is the part on page 0.)
    dl_output_pass_result("Banner", 3, 2, 2, 0, 15);
    EXPECT_EQ(screen_text(3, 11, 6), drawn ? "Banner" : std::string(6, ' '));
    EXPECT_EQ(logged(), c.loop == 0 ? "\r\nLine Sweep 2 bpp test PASSED!\r\n\r\nBanner PASSED!\r\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Passes, OutputPass,
    ::testing::Values(
        PassShown { 0, 0 }, PassShown { 1, 0 }, PassShown { 7, 0 }, PassShown { 0, 1 }, PassShown { 1, 1 }),
    [](auto const& info) {
        return "loop_" + std::to_string(info.param.loop) + (info.param.automatic ? "_automatic" : "_manual");
    });

TEST_F(OutputTest, a_pass_box_stacks_the_lines_of_its_text_above_pass)
{
    char text[] = "one\ntwo\n";
    output_pass_result("Boxed", text);
    EXPECT_EQ(screen_text(17, 35, 31), "             Boxed             ");
    EXPECT_EQ(screen_text(18, 35, 3), "one");
    EXPECT_EQ(screen_text(19, 36, 3), "two"); // the piece keeps its leading line end
    EXPECT_EQ(screen_text(20, 35, 31), "             Pass              ");
}

// In the hi-colour and true-colour screens the box is drawn in pixels by the
// renderer the attribute controller's pixel width selects; checked on the
// picture the card displays.
TEST_F(OutputTest, the_failure_box_shows_in_16_and_24_bit_screens)
{
    enum class Screen { hi_colour, true_colour };
    for (Screen screen : { Screen::hi_colour, Screen::true_colour }) {
        SCOPED_TRACE(screen == Screen::hi_colour ? "16-bit" : "24-bit");
        ASSERT_EQ(screen == Screen::hi_colour ? set_hc_mode(0x30) : set_tc_mode(0x30), 0);
        // Something under the box: the blank lines must clear it.
        for (int32_t y = 265; y < 265 + 5 * 17; ++y)
            for (int32_t x = 284; x < 284 + 31 * 8; ++x)
                if (screen == Screen::hi_colour)
                    dos::pokew(0xA000, uint16_t(selseg(y, x, 16, 800)), 0x001F);
                else
                    dos::pokeb(0xA000, uint16_t(TC_segsel(y, x * 3, 8, 2400)), 0x80);
        CRC_TRIPLE const want = { 1, 2, 3 };
        CRC_TRIPLE got = { 1, 2, 4 };
        EXPECT_EQ(output_crc_result("Line Sweep 1 bpp", &want, &got), 1);
        ox3200::Frame shown = card->scanout().render();
        ASSERT_EQ(shown.width, 800);
        ASSERT_EQ(shown.height, 600);
        // Each cell of a line: glyph bits white, the rest black, 8x8 from (x, y).
        auto expect_line = [&](int32_t y, std::string const& text) {
            for (size_t i = 0; i < text.size(); ++i) {
                uint16_t const* g = font8x8[glyph_index(text[i])];
                for (int r = 0; r < 8; ++r)
                    for (int c = 0; c < 8; ++c) {
                        int x = 284 + int(i) * 8 + c;
                        bool set = (g[c] >> r) & 1;
                        uint8_t rgb[3] = { shown.r(x, y + r), shown.g(x, y + r), shown.b(x, y + r) };
                        for (uint8_t v : rgb)
                            ASSERT_EQ(v >= 0xF0, set) << "'" << text[i] << "' x " << x << " y " << y + r;
                        ASSERT_TRUE(rgb[0] == rgb[1] && rgb[1] == rgb[2]) << "x " << x << " y " << y + r;
                    }
            }
        };
        expect_line(265, std::string(31, ' '));
        expect_line(282, "       Line Sweep 1 bpp        ");
        expect_line(299, "        Failed CRC Test        ");
        expect_line(316, "  See quelta.out for results.  ");
        expect_line(333, std::string(31, ' '));
        // Outside the box the picture is as it was.
        EXPECT_EQ(shown.r(283, 282), 0);
        EXPECT_EQ(shown.r(284 + 31 * 8, 282), 0);
    }
}

TEST_F(OutputTest, banners_frame_the_name_with_the_word)
{
    ASSERT_EQ(set_mode(0x30), 0); // the display-list tests' 800x600 screen
    CRC_TRIPLE const want = { 1, 2, 3 };
    CRC_TRIPLE got = { 1, 2, 4 };
    EXPECT_EQ(dl_output_crc_result("DL", &want, &got, 2, 5, 4, 0, 15), 1);
    // The colours found in the character cell at text row 2, column `col`.
    int16_t height = int16_t(dos::peekw(CHAR_HEIGHT));
    auto colours = [&](int col) {
        std::set<int> seen;
        for (int y = 2 * height; y < 3 * height; ++y)
            for (int x = col * 8; x < col * 8 + 8; ++x)
                seen.insert(dos::peekb(0xA000, uint16_t(seg_sel(y, x, 8, 800))));
        return seen;
    };
    EXPECT_EQ(colours(5), (std::set<int> { 4 }));      // the blank of " FAILED " on red
    EXPECT_EQ(colours(6), (std::set<int> { 0, 4 }));   // "F", black on red
    EXPECT_EQ(colours(13), (std::set<int> { 0 }));     // between word and name: untouched
    EXPECT_EQ(colours(14), (std::set<int> { 0, 15 })); // "D", white on black
    EXPECT_EQ(colours(16), (std::set<int> { 0 }));
    EXPECT_EQ(colours(18), (std::set<int> { 0, 4 })); // the second word at col + len + 10
}

// ---- CRC capture --------------------------------------------------------

TEST_F(ChipTest, a_capture_fills_only_its_triple_repeats_and_restores_the_interrupt_mask)
{
    ASSERT_EQ(set_mode(0x30), 0);
    for (int32_t row = 0; row < 600; ++row)
        plot_8bit_line(&M256, row, uint8_t(row & 0x3F));
    CRC_TRIPLE buf[4] = { { 0xAAAA, 0xAAAA, 0xAAAA }, { 0xAAAA, 0xAAAA, 0xAAAA }, { 0xAAAA, 0xAAAA, 0xAAAA },
        { 0xAAAA, 0xAAAA, 0xAAAA } };
    dos::outp(0x21, 0xB8);
    get_hw_crc2(config_msbyte, buf, 2);
    EXPECT_EQ(dos::inp(0x21), 0xB8);
    get_hw_crc2(config_msbyte, buf, 1);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(buf[0][c], 0xAAAA);
        EXPECT_EQ(buf[3][c], 0xAAAA);
        EXPECT_EQ(buf[1][c], buf[2][c]);
    }
    // One pixel's blue component changes only the blue CRC.
    dos::outp(0x3C8, 0x01);
    dos::outp(0x3C9, 0);
    dos::outp(0x3C9, 0);
    dos::outp(0x3C9, 0x3F);
    get_hw_crc(config_msbyte, buf, 0);
    EXPECT_NE(buf[0][0], buf[1][0]);
    EXPECT_EQ(buf[0][1], buf[1][1]);
    EXPECT_EQ(buf[0][2], buf[1][2]);
    // The control register is left disabled with the last colour selected.
    dos::outp(uint16_t((config_msbyte << 8) | 0x67), 0x0E);
    EXPECT_EQ(dos::inp(uint16_t((config_msbyte << 8) | 0x69)), 0x02);
}

// Each value covers one frame from a retrace start to the next: a retrace
// start before the unit is enabled, one before it is disabled, so a colour
// takes two frames; the second field of an interlaced capture waits one
// retrace more.
TEST_F(ChipTest, a_capture_waits_two_retrace_starts_per_colour_and_value)
{
    ASSERT_EQ(set_mode(0x30), 0);
    double const frame = 1e9 / card->timing().refresh_hz();
    struct Case {
        int16_t interlace_count;
        std::vector<double> gaps; // frames from each enable to its disable, and on to the next enable
    };
    for (auto const& c : { Case { 0, { 1, 1, 1, 1, 1 } }, Case { 1, { 1, 2, 1, 1, 1, 2, 1, 1, 1, 2, 1 } } }) {
        CRC_TRIPLE buf[3];
        std::memset(buf, 0xEE, sizeof buf);
        quelta::test::CrcControlWatch watch(*machine, *card);
        pc::Nanos const start = machine->clock().now();
        get_hw_crc(config_msbyte, buf, c.interlace_count);
        size_t const values = size_t(3 * (c.interlace_count + 1));
        ASSERT_EQ(watch.enables.size(), values);
        ASSERT_EQ(watch.disables.size(), values);
        EXPECT_LE(double(watch.enables[0].time - start), frame * 1.01);
        std::vector<double> gaps;
        for (size_t i = 0; i < values; ++i) {
            gaps.push_back(double(watch.disables[i] - watch.enables[i].time) / frame);
            if (i + 1 < values)
                gaps.push_back(double(watch.enables[i + 1].time - watch.disables[i]) / frame);
        }
        ASSERT_EQ(gaps.size(), c.gaps.size());
        for (size_t i = 0; i < gaps.size(); ++i)
            EXPECT_NEAR(gaps[i], c.gaps[i], 0.01) << "interlace " << c.interlace_count << " gap " << i;
        // Only the triples of the values taken are filled.
        for (int t = 0; t < 3; ++t)
            for (int colour = 0; colour < 3; ++colour)
                EXPECT_EQ(buf[t][colour] == 0xEEEE, t > c.interlace_count) << t << " " << colour;
    }
}

// The line-by-line capture reads one value a displayed line, at most 1075 a
// colour: a frame of 1200 displayed lines stops there.
TEST_F(ChipTest, the_line_by_line_capture_stores_a_value_a_line_up_to_1075)
{
    struct Case {
        char const* name;
        bool tall;
        int16_t lines;
    };
    for (auto const& c : { Case { "800x600", false, 600 }, Case { "1200 lines", true, 1075 } }) {
        ASSERT_EQ(set_mode(0x30), 0);
        if (c.tall) {
            // Vertical total 1300, display end 1200, blanking from 1200,
            // retrace from 1250 (bits 8-10 in 07h, 09h and 35h).
            auto crtc = [](uint8_t index, uint8_t value) {
                dos::outp(0x3D4, index);
                dos::outp(0x3D5, value);
            };
            dos::outp(0x3D4, 0x11);
            uint8_t const r11 = uint8_t(dos::inp(0x3D5) & 0x7F);
            crtc(0x11, r11);
            dos::outp(0x3D4, 0x07);
            uint8_t const r07 = dos::inp(0x3D5);
            dos::outp(0x3D4, 0x09);
            uint8_t const r09 = dos::inp(0x3D5);
            crtc(0x06, 0x12);
            crtc(0x12, 0xAF);
            crtc(0x15, 0xB0);
            crtc(0x10, 0xE2);
            crtc(0x07, uint8_t((r07 & 0x10) | 0x01));
            crtc(0x09, uint8_t(r09 & ~0x20));
            crtc(0x35, 0x0F);
            crtc(0x11, uint8_t(r11 | 0x80));
        }
        static CRC_TRIPLE lines[1200];
        std::memset(lines, 0xEE, sizeof lines);
        EXPECT_EQ(get_line_by_line_crc(config_msbyte, lines, 0), c.lines) << c.name;
        EXPECT_FALSE(Display_wait_failed) << c.name;
        for (int colour = 0; colour < 3; ++colour) {
            EXPECT_NE(lines[c.lines - 1][colour], 0xEEEE) << c.name;
            EXPECT_EQ(lines[c.lines][colour], 0xEEEE) << c.name;
        }
    }
}

TEST_F(ChipTest, adjust_sys_timer_sets_the_dos_time_from_the_rtc)
{
    dos::dostime_t t { 1, 2, 3, 0 };
    dos::_dos_settime(&t);
    adjust_sys_timer();
    dos::dostime_t now;
    dos::_dos_gettime(&now);
    EXPECT_EQ(now.hour, 13);
    EXPECT_EQ(now.minute, 58);
}

TEST_F(ChipTest, delays_wait_through_the_bios)
{
    pc::Nanos start = machine->clock().now();
    delay_ms(3);
    pc::Nanos took = machine->clock().now() - start;
    EXPECT_GE(took, 3'000'000);
    EXPECT_LT(took, 3'500'000);
}

// ---- Bounded display waits ----------------------------------------------

// Every frame and retrace wait, on a display stopped in retrace or in the
// displayed part of a frame: it returns after at most one bound of status
// reads per phase; one that needs an edge marks the failure, and once marked
// every wait returns at once. A healthy display never marks it.
TEST_F(ChipTest, every_display_wait_gives_up_on_a_stopped_display)
{
    struct Case {
        char const* name;
        void (*wait)();
        bool needs_edge; // waits for a change, whatever state the display froze in
    };
    static Case const cases[] = {
        { "wait_until_vb", [] { wait_until_vb(COLOR_STATUS); }, true },
        { "wait_until_not_vb", [] { ll::wait_until_not_vb(COLOR_STATUS); }, true },
        { "wait_for_ver_trace", [] { wait_for_ver_trace(); }, false },
        { "wait_for_ver_retrace", [] { wait_for_ver_retrace(); }, false },
        { "get_hw_crc2",
            [] {
                CRC_TRIPLE t[1];
                get_hw_crc2(config_msbyte, t, 0);
            },
            true },
        { "get_hw_crc",
            [] {
                CRC_TRIPLE t[2];
                get_hw_crc(config_msbyte, t, 1);
            },
            true },
        { "get_line_by_line_crc",
            [] {
                static CRC_TRIPLE lines[0x433];
                get_line_by_line_crc(config_msbyte, lines, 0);
            },
            true },
        { "get_next_field", [] { get_next_field(); }, true },
    };
    ASSERT_EQ(set_mode(0x30), 0);
    pc::Nanos const bound = pc::Nanos(DISPLAY_WAIT_LIMIT) * 300;
    auto timed = [&](void (*wait)()) {
        pc::Nanos start = machine->clock().now();
        wait();
        return machine->clock().now() - start;
    };
    // Healthy: nothing is marked, however many frames a capture takes.
    for (Case const& c : cases) {
        display_wait_reset();
        timed(c.wait);
        EXPECT_FALSE(Display_wait_failed) << c.name;
    }
    for (bool in_retrace : { true, false }) {
        boot(ox3200::CardConfig {});
        ASSERT_EQ(set_mode(0x30), 0);
        while (bool(dos::inp(COLOR_STATUS) & 0x08) != in_retrace) { }
        ASSERT_EQ(card->faults().add("display:stopped"), "");
        for (Case const& c : cases) {
            // The waits for a change give up whatever the state: one state will do.
            if (c.needs_edge && !in_retrace)
                continue;
            display_wait_reset();
            pc::Nanos took = timed(c.wait);
            EXPECT_LE(took, 3 * bound) << c.name << " in_retrace " << in_retrace;
            if (c.needs_edge) {
                EXPECT_TRUE(Display_wait_failed) << c.name << " in_retrace " << in_retrace;
                EXPECT_GE(took, bound) << c.name;
            }
            if (Display_wait_failed) {
                EXPECT_LT(timed(c.wait), bound / 100) << c.name << " after the first bound";
            }
        }
    }
    display_wait_reset();
}

} // namespace
} // namespace shell_test
