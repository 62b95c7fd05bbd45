// Palette, font, ROM and configuration services of the video BIOS.
#include "bios_fixture.h"

#include "ox3200/bios/fonts.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace ox3200::test {
namespace {

using DacRgb = std::array<uint8_t, 3>;

// Entries 40h to FFh are first filled with the marker 01 02 03, which no EGA colour uses, so a
// mode set that loads past 3Fh is caught at 40h or FFh.
TEST_F(BiosTest, text_and_16_colour_mode_sets_load_the_64_ega_colours_only)
{
    for (unsigned i = 0x40; i < 0x100; ++i)
        set_dac(uint8_t(i), 0x01, 0x02, 0x03);
    for (uint8_t mode : { 0x03, 0x12, 0x29 }) {
        set_mode(mode);
        // The index is itself a six-bit EGA colour: bits 0 to 2 add 2Ah to blue, green and red,
        // bits 3 to 5 add 15h to the same three. So 14h (red from bit 2, green from bit 4) gives
        // 2A 15 00, and 38h gives 15h in all three.
        EXPECT_EQ(dac(0x00), (DacRgb { 0x00, 0x00, 0x00 }));
        EXPECT_EQ(dac(0x01), (DacRgb { 0x00, 0x00, 0x2A }));
        EXPECT_EQ(dac(0x07), (DacRgb { 0x2A, 0x2A, 0x2A }));
        EXPECT_EQ(dac(0x14), (DacRgb { 0x2A, 0x15, 0x00 })); // brown, attribute 6
        EXPECT_EQ(dac(0x38), (DacRgb { 0x15, 0x15, 0x15 }));
        EXPECT_EQ(dac(0x3F), (DacRgb { 0x3F, 0x3F, 0x3F }));
        EXPECT_EQ(dac(0x40), (DacRgb { 0x01, 0x02, 0x03 })) << int(mode);
        EXPECT_EQ(dac(0xFF), (DacRgb { 0x01, 0x02, 0x03 }));
    }
}

TEST_F(BiosTest, mono_text_loads_grey_levels)
{
    set_mode(0x07);
    // The colour load would put 00 00 15 into entry 08h and 00 15 15 into entry 18h, so equal
    // components here show that the grey table was used instead.
    EXPECT_EQ(dac(0x08), (DacRgb { 0x2A, 0x2A, 0x2A }));
    EXPECT_EQ(dac(0x18), (DacRgb { 0x3F, 0x3F, 0x3F }));
    EXPECT_EQ(dac(0x10), (DacRgb { 0x2A, 0x2A, 0x2A }));
}

TEST_F(BiosTest, colour_256_mode_sets_load_entries_00_to_f7_and_keep_the_top_eight)
{
    for (uint8_t mode : { 0x13, 0x2E, 0x30, 0x38 }) {
        // Each of the eight entries gets its own value, 20h to 27h, so the check after the mode
        // set also notices entries that were shifted or swapped, not just overwritten.
        for (unsigned k = 0; k < 8; ++k)
            set_dac(uint8_t(0xF8 + k), uint8_t(0x20 + k), uint8_t(0x20 + k), uint8_t(0x20 + k));
        set_mode(mode);
        EXPECT_EQ(dac(0x00), (DacRgb { 0x00, 0x00, 0x00 }));
        EXPECT_EQ(dac(0x01), (DacRgb { 0x00, 0x00, 0x2A }));
        EXPECT_EQ(dac(0x06), (DacRgb { 0x2A, 0x15, 0x00 }));
        EXPECT_EQ(dac(0x07), (DacRgb { 0x2A, 0x2A, 0x2A }));
        EXPECT_EQ(dac(0x0F), (DacRgb { 0x3F, 0x3F, 0x3F }));
        EXPECT_EQ(dac(0x10), (DacRgb { 0x00, 0x00, 0x00 }));
        EXPECT_EQ(dac(0x1F), (DacRgb { 0x3F, 0x3F, 0x3F }));
        // From 20h on the palette is made of rings of 24 hues: three saturations (20h, 38h, 50h)
        // at each of three intensities (20h, 68h, B0h). That makes 3 * 3 * 24 = 216 entries, and
        // 20h + 216 = F8h, which is where the load ends.
        EXPECT_EQ(dac(0x20), (DacRgb { 0x00, 0x00, 0x3F }));
        EXPECT_EQ(dac(0x21), (DacRgb { 0x10, 0x00, 0x3F }));
        EXPECT_EQ(dac(0x28), (DacRgb { 0x3F, 0x00, 0x00 }));
        EXPECT_EQ(dac(0x2F), (DacRgb { 0x10, 0x3F, 0x00 }));
        EXPECT_EQ(dac(0x38), (DacRgb { 0x1F, 0x1F, 0x3F })); // second ring starts
        EXPECT_EQ(dac(0x68), (DacRgb { 0x00, 0x00, 0x1C })); // medium intensity
        EXPECT_EQ(dac(0xB0), (DacRgb { 0x00, 0x00, 0x10 })); // low intensity
        for (unsigned k = 0; k < 8; ++k)
            EXPECT_EQ(dac(uint8_t(0xF8 + k)), (DacRgb { uint8_t(0x20 + k), uint8_t(0x20 + k), uint8_t(0x20 + k) }))
                << int(mode) << " entry " << 0xF8 + k;
    }
}

TEST_F(BiosTest, palette_loading_can_be_switched_off)
{
    // Red in entry 01h differs from the default blue, so after a mode set it tells whether the
    // palette load was skipped.
    set_dac(0x01, 0x3F, 0x00, 0x00);
    EXPECT_EQ(int10({ .ax = 0x1201, .bx = 0x31 }).h.al, 0x12);
    set_mode(0x03);
    EXPECT_EQ(dac(0x01), (DacRgb { 0x3F, 0x00, 0x00 }));
    // The switch outlasts a mode set, so loading has to be turned on again before the default blue
    // can come back.
    int10({ .ax = 0x1200, .bx = 0x31 });
    set_mode(0x03);
    EXPECT_EQ(dac(0x01), (DacRgb { 0x00, 0x00, 0x2A }));
}

TEST_F(BiosTest, dac_services_reach_the_dac)
{
    // BX holds the entry, DH red, CH green and CL blue: DX = 3F00h and CX = 2A15h give 3F 2A 15.
    int10({ .ax = 0x1010, .bx = 0x0042, .cx = 0x2A15, .dx = 0x3F00 });
    EXPECT_EQ(dac(0x42), (DacRgb { 0x3F, 0x2A, 0x15 }));
    auto r = int10({ .ax = 0x1015, .bx = 0x0042 });
    EXPECT_EQ(r.h.dh, 0x3F);
    EXPECT_EQ(r.h.ch, 0x2A);
    EXPECT_EQ(r.h.cl, 0x15);

    for (uint16_t i = 0; i < 9; ++i)
        poke(i, uint8_t(0x30 + i));
    // Three entries from FDh take 3 * 3 = 9 bytes and end exactly on the last DAC entry, FFh,
    // whose bytes are numbers 6 to 8 of the table.
    int10({ .ax = 0x1012, .bx = 0x00FD, .cx = 3, .dx = 0, .es = scratch_seg });
    EXPECT_EQ(dac(0xFD), (DacRgb { 0x30, 0x31, 0x32 }));
    EXPECT_EQ(dac(0xFF), (DacRgb { 0x36, 0x37, 0x38 }));
    // The block is read back to offset 100h, clear of the source table at 0, so the bytes written
    // earlier can't satisfy the check.
    int10({ .ax = 0x1017, .bx = 0x00FD, .cx = 3, .dx = 0x100, .es = scratch_seg });
    for (uint16_t i = 0; i < 9; ++i)
        EXPECT_EQ(peek(scratch_seg, uint16_t(0x100 + i)), 0x30 + i);
    // Pixel mask.
    int10({ .ax = 0x1018, .bx = 0x000F });
    EXPECT_EQ(in(0x3C6), 0x0F);
    EXPECT_EQ(int10({ .ax = 0x1019 }).h.bl, 0x0F);
}

TEST_F(BiosTest, attribute_palette_services)
{
    // Sixteen palette registers followed by the border colour. The seventeenth byte goes to
    // attribute register 11h, not 10h, because 10h is the mode control register.
    static constexpr uint8_t pram[17] = { 0x00, 0x08, 0x01, 0x09, 0x10, 0x02, 0x12, 0x07, 0x38, 0x20, 0x04, 0x24,
        0x00, 0x00, 0x00, 0x3F, 0x05 };
    for (uint16_t i = 0; i < 17; ++i)
        poke(i, pram[i]);
    set_mode(0x01);
    int10({ .ax = 0x1002, .dx = 0, .es = scratch_seg });
    for (uint8_t i = 0; i < 16; ++i)
        EXPECT_EQ(atc(i), pram[i]) << int(i);
    EXPECT_EQ(atc(0x11), 0x05);
    // Reads back single registers: BL = 09h selects register 9, which holds pram[9] = 20h, and the
    // next call returns the border colour.
    EXPECT_EQ(int10({ .ax = 0x1007, .bx = 0x0009 }).h.bh, 0x20);
    EXPECT_EQ(int10({ .ax = 0x1008 }).h.bh, 0x05);
    // BL is the register and BH the value. The block read that follows must show the change at 40h
    // + 3, with the border at 40h + 16 = 50h.
    int10({ .ax = 0x1000, .bx = 0x2A03 });
    EXPECT_EQ(atc(0x03), 0x2A);
    int10({ .ax = 0x1009, .dx = 0x40, .es = scratch_seg });
    EXPECT_EQ(peek(scratch_seg, 0x43), 0x2A);
    EXPECT_EQ(peek(scratch_seg, 0x50), 0x05);
    // Blink off / on.
    int10({ .ax = 0x1003, .bx = 0x0000 });
    // Bit 3 of the attribute mode control register chooses between blinking and bright
    // backgrounds.
    EXPECT_EQ(atc(0x10) & 0x08, 0);
    int10({ .ax = 0x1003, .bx = 0x0001 });
    EXPECT_EQ(atc(0x10) & 0x08, 0x08);
}

TEST_F(BiosTest, cga_palette_select_sets_the_colour_set_in_mode_04h)
{
    set_mode(0x04);
    // The mode set starts with colour set 1. The two sets differ in bit 0 of each palette value,
    // 12h 14h 16h against 13h 15h 17h, and bit 5 of the BIOS data byte at 66h records which one is
    // active.
    EXPECT_EQ(atc(0x01), 0x13);
    int10({ .ax = 0x0B00, .bx = 0x0100 });
    EXPECT_EQ(atc(0x01), 0x12);
    EXPECT_EQ(atc(0x02), 0x14);
    EXPECT_EQ(atc(0x03), 0x16);
    EXPECT_EQ(bda8(0x66) & 0x20, 0);
    int10({ .ax = 0x0B00, .bx = 0x0101 });
    EXPECT_EQ(atc(0x01), 0x13);
    EXPECT_EQ(atc(0x03), 0x17);
    EXPECT_EQ(bda8(0x66) & 0x20, 0x20);
    // Background colour 1 with intensity.
    int10({ .ax = 0x0B00, .bx = 0x0009 });
    // BH = 0 sets palette register 0. Of the 09h in BL, the low three bits give colour 1 and the
    // intensity bit 08h moves to 10h, so the register becomes 11h.
    EXPECT_EQ(atc(0x00), 0x11);
}

TEST_F(BiosTest, font_information_points_at_the_rom_glyphs)
{
    // The VGA's 'A' in the 8x16 set.
    static constexpr uint8_t a16[16] = { 0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6,
        0x00, 0x00, 0x00, 0x00 };
    // BH selects the font. ES:BP returns its address, CX the height of a glyph and DL the number
    // of text rows less one, 24 for 25 rows.
    auto r = int10({ .ax = 0x1130, .bx = 0x0600 });
    EXPECT_EQ(r.x.cx, 16);
    EXPECT_EQ(r.h.dl, 24);
    EXPECT_EQ(r.x.es, 0xC000);
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(peek(r.x.es, uint16_t(r.x.bp + 'A' * 16 + i)), a16[i]) << i;

    struct Case {
        uint8_t which;
        unsigned height;
        uint8_t const* font;
        unsigned first;
    };
    // Selector 4 points at the upper half of the 8x8 set, so its glyph 41h must equal glyph 80h +
    // 41h = C1h of the full table. The codes tried stay below 80h because each 8x8 pointer stands
    // for half a set.
    for (auto c : { Case { 2, 14, font8x14, 0 }, Case { 3, 8, font8x8, 0 }, Case { 4, 8, font8x8, 0x80 } }) {
        auto f = int10({ .ax = 0x1130, .bx = uint16_t(c.which << 8) });
        for (unsigned ch : { 0x01u, 0x41u, 0x7Fu }) {
            for (unsigned row = 0; row < c.height; ++row)
                EXPECT_EQ(
                    peek(f.x.es, uint16_t(f.x.bp + ch * c.height + row)), c.font[(c.first + ch) * c.height + row]);
        }
    }
    // The two vectors: INT 1Fh the upper 8x8 half, INT 43h the graphics font.
    set_mode(0x12);
    // Mode 12h has 16-row characters, so INT 43h must lead to the 8x16 set.
    auto v43 = int10({ .ax = 0x1130, .bx = 0x0100 });
    EXPECT_EQ(peek(v43.x.es, uint16_t(v43.x.bp + 'A' * 16 + 4)), a16[4]);
    auto v1f = int10({ .ax = 0x1130, .bx = 0x0000 });
    EXPECT_EQ(peek(v1f.x.es, uint16_t(v1f.x.bp + 3)), font8x8[0x80 * 8 + 3]);
}

struct RomFont {
    char const* name;
    uint8_t const* glyphs;
    unsigned height;
};

// Copies the rows of one glyph, top row first. The tables hold 256 glyphs without gaps, so the
// code must be below 256.
std::vector<uint8_t> glyph_rows(RomFont const& f, unsigned code)
{
    return { f.glyphs + code * f.height, f.glyphs + (code + 1) * f.height };
}

// Runs of set dots in a glyph row: a stroke of any width is one run.
int strokes(uint8_t row) { return __builtin_popcount(uint8_t(row & ~(row >> 1))); }

// Holds no state of its own; each TEST_P below runs once for every RomFont listed in the
// instantiation.
class RomFontTest : public ::testing::TestWithParam<RomFont> { };

// Every code shows its own character: where the code page has distinct
// characters the glyphs differ. Only 00h, the space and the no-break space
// are all blank.
TEST_P(RomFontTest, every_code_page_437_character_has_a_glyph_of_its_own)
{
    auto const& f = GetParam();
    // Maps a glyph's rows to the first code that used them. When emplace finds the rows already
    // present it returns the earlier entry, so the failure message can name both codes.
    std::map<std::vector<uint8_t>, unsigned> first_code;
    for (unsigned c = 0; c < 256; ++c) {
        auto rows = glyph_rows(f, c);
        bool blank = std::all_of(rows.begin(), rows.end(), [](uint8_t r) { return r == 0; });
        // The three blank codes are checked here and then skipped, since they would otherwise be
        // reported as duplicates of each other.
        EXPECT_EQ(blank, c == 0x00 || c == 0x20 || c == 0xFF) << f.name << " code " << std::hex << c;
        if (blank)
            continue;
        auto [it, fresh] = first_code.emplace(rows, c);
        EXPECT_TRUE(fresh) << f.name << ": codes " << std::hex << it->second << "h and " << c << "h look alike";
    }
}

// The double-line box characters are drawn with two parallel strokes: a row of
// CDh has two full-width rows with a blank row between; BAh has two vertical
// strokes in every row; the corners join them.
TEST_P(RomFontTest, double_line_box_characters_have_two_strokes)
{
    auto const& f = GetParam();
    auto horizontal = glyph_rows(f, 0xCD);
    std::vector<unsigned> full;
    for (unsigned r = 0; r < f.height; ++r)
        if (horizontal[r] == 0xFF)
            full.push_back(r);
        else
            EXPECT_EQ(horizontal[r], 0x00) << f.name << " row " << r;
    // Must stop the test on failure, because full[0] and full[1] are indexed below and again for
    // the corner.
    ASSERT_EQ(full.size(), 2u) << f.name;
    // Row numbers at least 2 apart leave a row between them, and the loop above has already
    // required each row that is not full to be blank.
    EXPECT_GE(full[1] - full[0], 2u) << f.name;
    auto vertical = glyph_rows(f, 0xBA);
    // For example, a row of 36h gives 36h & ~1Bh = 24h, which has two bits set and so counts as
    // two strokes.
    for (unsigned r = 0; r < f.height; ++r)
        EXPECT_EQ(strokes(vertical[r]), 2) << f.name << " row " << r;
    auto single = glyph_rows(f, 0xC4);
    EXPECT_EQ(std::count(single.begin(), single.end(), uint8_t(0xFF)), 1) << f.name;
    // Top-left corner: the strokes of CDh continue to the right from the strokes of BAh.
    auto corner = glyph_rows(f, 0xC9);
    // Bit 0 is the rightmost dot, where a stroke has to arrive to meet the next cell.
    EXPECT_EQ(corner[full[0]] & 0x01, 0x01) << f.name;
    EXPECT_EQ(corner[full[1]] & 0x01, 0x01) << f.name;
    // Nothing leaves a top-left corner upwards, while its vertical strokes must reach the bottom
    // row to join the cell below.
    EXPECT_EQ(corner[0], 0x00) << f.name;
    EXPECT_NE(corner[f.height - 1], 0x00) << f.name;
}

// The block elements: the full block fills the cell, the two half blocks
// split it between them without overlap.
TEST_P(RomFontTest, block_elements_fill_the_cell)
{
    auto const& f = GetParam();
    for (unsigned r = 0; r < f.height; ++r) {
        uint8_t lower = f.glyphs[0xDC * f.height + r];
        uint8_t upper = f.glyphs[0xDF * f.height + r];
        EXPECT_EQ(f.glyphs[0xDB * f.height + r], 0xFF) << f.name;
        // No common dots and no missing dots together make the two halves exact complements,
        // wherever the split lies.
        EXPECT_EQ(lower & upper, 0x00) << f.name << " row " << r;
        EXPECT_EQ(lower | upper, 0xFF) << f.name << " row " << r;
    }
    // The complement checks would also pass with the two halves exchanged; the top row of DFh and
    // the bottom row of DCh settle which is which.
    EXPECT_EQ(f.glyphs[0xDF * f.height], 0xFF) << f.name;
    EXPECT_EQ(f.glyphs[0xDC * f.height + f.height - 1], 0xFF) << f.name;
}

// The generated test names are rows_8, rows_14 and rows_16. They must stay unique within the
// suite, so a second font of the same height would need another naming rule.
INSTANTIATE_TEST_SUITE_P(RomFonts, RomFontTest,
    ::testing::Values(
        RomFont { "8x8", font8x8, 8 }, RomFont { "8x14", font8x14, 14 }, RomFont { "8x16", font8x16, 16 }),
    [](auto const& info) { return std::string("rows_") + std::to_string(info.param.height); });

// A console font as the build unpacked it (PSF1, 256 glyphs in code-page
// order, one byte a row).
std::vector<uint8_t> console_font(char const* name, unsigned height)
{
    std::string const path = std::string(OX3200_FONT_PSF_DIR) + "/" + name + ".psf";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // ADD_FAILURE doesn't end the calling test, so an empty vector reports the failure and the
    // caller has to check for it before indexing.
    if (!f) {
        ADD_FAILURE() << "cannot open " << path;
        return {};
    }
    // A four-byte header and 256 glyphs: 4 + 256 * 16 = 4100 bytes for a 16-row font.
    std::vector<uint8_t> d(4 + 256 * height);
    size_t got = std::fread(d.data(), 1, d.size(), f);
    std::fclose(f);
    // The first two bytes are the PSF1 magic and the fourth is the glyph height. A short file
    // fails on the byte count; data beyond the glyphs is not read.
    if (got != d.size() || d[0] != 0x36 || d[1] != 0x04 || d[3] != height) {
        ADD_FAILURE() << path << " is not a PSF1 font of " << height << " rows";
        return {};
    }
    // Without the header, glyph c starts at c * height, the same layout as the ROM tables.
    return { d.begin() + 4, d.end() };
}

// The 8x16 set is the code page 865 set with cent, yen and the right
// guillemet of the code page 850 set (BDh, BEh, AFh there), except 30h and
// 66h, which are def2_8x16's (slashed zero, an f one dot further left). The
// 8x8 and 8x14 sets have no such exception.
TEST(RomFontProvenance, the_8x16_set_differs_from_the_code_page_865_set_at_30h_and_66h_only)
{
    struct Set {
        unsigned height;
        uint8_t const* rom;
        char const *cp865, *cp850;
    };
    for (auto const& s : { Set { 8, font8x8, "cp865-8x8", "cp850-8x8" },
             Set { 14, font8x14, "cp865-8x14", "cp850-8x14" }, Set { 16, font8x16, "cp865-8x16", "cp850-8x16" } }) {
        auto const cp865 = console_font(s.cp865, s.height);
        auto const cp850 = console_font(s.cp850, s.height);
        ASSERT_FALSE(cp865.empty() || cp850.empty());
        auto glyph = [&](std::vector<uint8_t> const& font, unsigned code) {
            return std::vector<uint8_t>(font.begin() + code * s.height, font.begin() + (code + 1) * s.height);
        };
        // Maps a ROM code to the code that holds the same character in the 850 set: ROM glyph 9Bh
        // is compared with glyph BDh there, and codes not listed with their own place in the 865
        // set.
        std::map<unsigned, unsigned> const from_cp850 = { { 0x9B, 0xBD }, { 0x9D, 0xBE }, { 0xAF, 0xAF } };
        std::vector<unsigned> differing;
        // Starts at 1, so glyph 00h is left out of the comparison.
        for (unsigned c = 1; c < 256; ++c) {
            auto it = from_cp850.find(c);
            auto const want = it != from_cp850.end() ? glyph(cp850, it->second) : glyph(cp865, c);
            if (std::vector<uint8_t>(s.rom + c * s.height, s.rom + (c + 1) * s.height) != want)
                differing.push_back(c);
        }
        // Comparing the whole list of differing codes catches a new difference as well as the loss
        // of an expected one.
        std::vector<unsigned> const expected = s.height == 16 ? std::vector<unsigned> { 0x30, 0x66 }
                                                              : std::vector<unsigned> {};
        EXPECT_EQ(differing, expected) << s.height << " rows";
    }
    auto const def2 = console_font("def2_8x16", 16);
    ASSERT_FALSE(def2.empty());
    for (unsigned c : { 0x30u, 0x66u })
        EXPECT_TRUE(std::equal(font8x16 + c * 16, font8x16 + (c + 1) * 16, def2.begin() + c * 16)) << std::hex << c;
    // The glyphs the chip's signatures show, written out.
    static uint8_t const zero[16] = { 0, 0, 0x7C, 0xC6, 0xC6, 0xCE, 0xDE, 0xF6, 0xE6, 0xC6, 0xC6, 0x7C, 0, 0, 0,
        0 };
    static uint8_t const f[16] = { 0, 0, 0x38, 0x6C, 0x64, 0x60, 0xF0, 0x60, 0x60, 0x60, 0x60, 0xF0, 0, 0, 0, 0 };
    EXPECT_TRUE(std::equal(zero, zero + 16, font8x16 + 0x30 * 16));
    EXPECT_TRUE(std::equal(f, f + 16, font8x16 + 0x66 * 16));
}

TEST_F(BiosTest, text_mode_set_loads_its_font_into_plane_2)
{
    // There is no mode set before this check, so it covers the font in place when the test starts.
    // Plane 2 reserves 32 bytes a glyph whatever its height, so rows 16 to 31 must be zero.
    for (unsigned r = 0; r < 32; ++r)
        EXPECT_EQ(plane(2, 'A' * 32 + r), r < 16 ? font8x16['A' * 16 + r] : 0);
    // Selects 350 scan lines for text. It takes effect at the next mode set, which then loads the
    // 14-row font.
    int10({ .ax = 0x1201, .bx = 0x30 });
    set_mode(0x03);
    for (unsigned r = 0; r < 14; ++r)
        EXPECT_EQ(plane(2, 'g' * 32 + r), font8x14['g' * 14 + r]);
}

TEST_F(BiosTest, font_block_load_and_character_map_select)
{
    // Loads the 8x8 set into block 1, which starts at 4000h in plane 2. The 24 bytes after each
    // glyph's eight rows must be zero.
    int10({ .ax = 0x1102, .bx = 0x0001 });
    for (unsigned r = 0; r < 32; ++r)
        EXPECT_EQ(plane(2, 0x4000 + 'A' * 32 + r), r < 8 ? font8x8['A' * 8 + r] : 0);
    // Block 0 is unchanged and the geometry stays (no recalculation).
    EXPECT_EQ(plane(2, 'A' * 32 + 2), font8x16['A' * 16 + 2]);
    EXPECT_EQ(bda16(0x85), 16);
    // In this register bits 2 and 3 belong to map A and bits 0 and 1 to map B, so 04h shows block
    // 1 for map A and keeps block 0 for map B.
    int10({ .ax = 0x1103, .bx = 0x0004 });
    EXPECT_EQ(seq(0x03), 0x04);
    // The text memory set-up is back after the load.
    EXPECT_EQ(seq(0x02), 0x03);
    EXPECT_EQ(seq(0x04), 0x02);
    EXPECT_EQ(gc(0x06), 0x0E);
    // A user font from memory, with recalculation: 80x50 from 8-row glyphs.
    for (uint16_t i = 0; i < 8; ++i)
        poke(i, uint8_t(0x80 >> i));
    // BH is the bytes per glyph, BL the block, CX the number of glyphs and DX the first code, so
    // only 'A' is replaced. Its rows are a diagonal, one dot further right each time, which
    // exposes rows out of order.
    int10({ .ax = 0x1110, .bx = 0x0800, .cx = 1, .dx = 0x0041, .es = scratch_seg, .bp = 0 });
    for (unsigned r = 0; r < 8; ++r)
        EXPECT_EQ(plane(2, 'A' * 32 + r), 0x80 >> r);
    // 400 scan lines / 8 = 50 rows. The row count and the CRTC's character height are both stored
    // less one, as 49 and 7, but the height at 85h is stored as it is.
    EXPECT_EQ(bda16(0x85), 8);
    EXPECT_EQ(bda8(0x84), 49);
    EXPECT_EQ(crtc(0x09) & 0x1F, 7);
    EXPECT_EQ(int10({ .ax = 0x1130, .bx = 0x0300 }).h.dl, 49);
}

TEST_F(BiosTest, rom_header_version_and_date_are_the_configured_bytes)
{
    CardConfig config;
    // The literal is split because a hex escape takes in every hex digit that follows: written in
    // one piece, the 7 would become part of \xFF.
    config.bios_version = std::string("\x01\xFF"
                                      "7Z",
        4);
    config.bios_date = "12/31/99";
    boot(config);
    EXPECT_EQ(peek(0xC000, 0), 0x55);
    EXPECT_EQ(peek(0xC000, 1), 0xAA);
    // The third header byte counts units of 512 bytes, so the required 4000h bytes correspond to a
    // value of at least 20h.
    unsigned length = peek(0xC000, 2) * 512u;
    EXPECT_GE(length, 0x4000u);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(peek(0xC000, uint16_t(0x91 + i)), uint8_t(config.bios_version[i]));
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(peek(0xC000, uint16_t(0x87 + i)), uint8_t(config.bios_date[i]));
    // All bytes of the ROM must add up to 0 modulo 256. As the version and date are part of the
    // sum, the checksum has to be worked out after they are put in.
    uint8_t sum = 0;
    for (unsigned i = 0; i < length; ++i)
        sum = uint8_t(sum + peek(0xC000, uint16_t(i)));
    EXPECT_EQ(sum, 0);
    // The ROM is read-only.
    machine->write8(0xC0091, 0x00);
    // C000:0091 is the first version byte, 01h, so the attempted write of 00h would show.
    EXPECT_EQ(peek(0xC000, 0x91), 0x01);
}

TEST_F(BiosTest, display_combination_and_ega_information)
{
    auto r = int10({ .ax = 0x1A00 });
    EXPECT_EQ(r.h.al, 0x1A);
    EXPECT_EQ(r.h.bl, 0x08);
    EXPECT_EQ(r.h.bh, 0x00);
    // Subfunction 1 stores a display combination, which the next read must return in place of the
    // 08h found at the start.
    int10({ .ax = 0x1A01, .bx = 0x0004 });
    EXPECT_EQ(int10({ .ax = 0x1A00 }).h.bl, 0x04);

    // BH tells colour (0) from mono (1), BL = 3 means 256 KB of memory, and CL returns the switch
    // setting kept in the low four bits of the byte at 88h.
    auto e = int10({ .ax = 0x1200, .bx = 0x10 });
    EXPECT_EQ(e.h.bh, 0);
    EXPECT_EQ(e.h.bl, 3);
    EXPECT_EQ(e.h.cl, bda8(0x88) & 0x0F);
    set_mode(0x07);
    EXPECT_EQ(int10({ .ax = 0x1200, .bx = 0x10 }).h.bh, 1);

    CardConfig config;
    // With a separate MDA configured, the second adapter code in BH changes from 00h to 01h.
    config.separate = SeparateAdapter::Mda;
    boot(config);
    EXPECT_EQ(int10({ .ax = 0x1A00 }).h.bh, 0x01);
}

TEST_F(BiosTest, screen_off_service_and_the_next_mode_set_turns_it_on)
{
    auto r = int10({ .ax = 0x1201, .bx = 0x36 });
    EXPECT_EQ(r.h.al, 0x12);
    // Bit 5 of sequencer register 1 blanks the screen: AL = 1 sets it and AL = 0 clears it.
    EXPECT_EQ(seq(0x01) & 0x20, 0x20);
    EXPECT_EQ(int10({ .ax = 0x1200, .bx = 0x36 }).h.al, 0x12);
    EXPECT_EQ(seq(0x01) & 0x20, 0x00);
    // Turned off again so that the mode set alone has to bring the picture back.
    int10({ .ax = 0x1201, .bx = 0x36 });
    set_mode(0x03);
    EXPECT_EQ(seq(0x01) & 0x20, 0x00);
}

TEST_F(BiosTest, services_charge_virtual_time)
{
    auto t0 = machine->clock().now();
    set_mode(0x12);
    auto t1 = machine->clock().now();
    // A mode set must cost between 2 and 20 ms on the machine's own clock. For a small service
    // such as setting the cursor it is enough that the clock moves on.
    EXPECT_GE(t1 - t0, pc::Nanos(2'000'000));
    EXPECT_LE(t1 - t0, pc::Nanos(20'000'000));
    int10({ .ax = 0x0200 });
    EXPECT_GT(machine->clock().now(), t1);
}

} // namespace
} // namespace ox3200::test
