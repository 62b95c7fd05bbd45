// Text services: cursor, pages, character and string output, teletype,
// scrolling, in text modes (cells in planes 0 and 1) and graphics modes (glyphs
// drawn with the ROM font).
#include "bios_fixture.h"

#include "ox3200/bios/fonts.h"

#include <vector>

namespace ox3200::test {
namespace {

class BiosText : public BiosTest {
public:
    void set_cursor(uint8_t page, uint8_t row, uint8_t col)
    {
        int10({ .ax = 0x0200, .bx = uint16_t(page << 8), .dx = uint16_t(row << 8 | col) });
    }
    std::pair<int, int> cursor(uint8_t page)
    {
        auto r = int10({ .ax = 0x0300, .bx = uint16_t(page << 8) });
        return { r.h.dh, r.h.dl };
    }
    void put_string(uint16_t off, char const* s)
    {
        for (size_t i = 0; s[i]; ++i)
            poke(uint16_t(off + i), uint8_t(s[i]));
    }
    // Fills row r of page 0 (80 columns) with character 'a' + r, attribute r.
    void fill_rows()
    {
        for (unsigned r = 0; r < 25; ++r)
            for (unsigned c = 0; c < 80; ++c) {
                machine->write8(0xB8000 + (r * 80 + c) * 2, uint8_t('a' + r));
                machine->write8(0xB8000 + (r * 80 + c) * 2 + 1, uint8_t(r));
            }
    }
};

TEST_F(BiosText, cursor_position_goes_to_the_data_area_and_the_crtc_of_the_active_page)
{
    set_cursor(0, 5, 17);
    EXPECT_EQ(bda16(0x50), 0x0511);
    EXPECT_EQ(crtc(0x0E) << 8 | crtc(0x0F), 5 * 80 + 17);
    EXPECT_EQ(cursor(0), std::make_pair(5, 17));
    // Another page: stored, the hardware cursor stays.
    set_cursor(3, 2, 4);
    EXPECT_EQ(bda16(0x50 + 6), 0x0204);
    EXPECT_EQ(crtc(0x0E) << 8 | crtc(0x0F), 5 * 80 + 17);
    // Selecting that page moves the display start and the cursor with it.
    int10({ .ax = 0x0503 });
    EXPECT_EQ(bda8(0x62), 3);
    EXPECT_EQ(bda16(0x4E), 0x3000);
    EXPECT_EQ(crtc(0x0C) << 8 | crtc(0x0D), 0x1800);
    EXPECT_EQ(crtc(0x0E) << 8 | crtc(0x0F), 0x1800 + 2 * 80 + 4);
}

TEST_F(BiosText, cursor_shape_is_kept_and_emulated_for_the_16_line_font)
{
    EXPECT_EQ(bda16(0x60), 0x0607);
    EXPECT_EQ(crtc(0x0A) & 0x1F, 0x0D);
    EXPECT_EQ(crtc(0x0B) & 0x1F, 0x0E);
    int10({ .ax = 0x0100, .cx = 0x0007 });
    EXPECT_EQ(int10({ .ax = 0x0300 }).x.cx, 0x0007);
    EXPECT_EQ(crtc(0x0A) & 0x1F, 0x00);
    EXPECT_EQ(crtc(0x0B) & 0x1F, 0x0E);
    // Cursor off (start bit 5).
    int10({ .ax = 0x0100, .cx = 0x2000 });
    EXPECT_EQ(crtc(0x0A) & 0x20, 0x20);
    // Emulation off: the values go to the CRTC as given.
    int10({ .ax = 0x1201, .bx = 0x34 });
    int10({ .ax = 0x0100, .cx = 0x0607 });
    EXPECT_EQ(crtc(0x0A) & 0x1F, 0x06);
    EXPECT_EQ(crtc(0x0B) & 0x1F, 0x07);
}

TEST_F(BiosText, write_char_and_attribute_fills_cells_from_the_cursor_without_moving_it)
{
    set_cursor(0, 5, 78);
    int10({ .ax = 0x0951, .bx = 0x001E, .cx = 3 });
    EXPECT_EQ(text_char(0, 5, 78), 'Q');
    EXPECT_EQ(text_attr(0, 5, 78), 0x1E);
    EXPECT_EQ(text_char(0, 5, 79), 'Q');
    EXPECT_EQ(text_char(0, 6, 0), 'Q'); // runs on into the next row
    EXPECT_EQ(text_char(0, 6, 1), ' ');
    EXPECT_EQ(cursor(0), std::make_pair(5, 78));
    // AH=0Ah keeps the attribute.
    int10({ .ax = 0x0A52, .bx = 0x0070, .cx = 1 });
    EXPECT_EQ(text_char(0, 5, 78), 'R');
    EXPECT_EQ(text_attr(0, 5, 78), 0x1E);
    // Page 2 of the 80-column mode starts at 2000h.
    set_cursor(2, 1, 1);
    int10({ .ax = 0x0958, .bx = 0x0247, .cx = 1 });
    EXPECT_EQ(text_char(0x2000, 1, 1), 'X');
    EXPECT_EQ(text_attr(0x2000, 1, 1), 0x47);
    EXPECT_EQ(text_char(0, 1, 1), ' ');
}

TEST_F(BiosText, read_char_attr_returns_the_cell_at_the_cursor)
{
    set_cursor(0, 7, 9);
    int10({ .ax = 0x0941, .bx = 0x0035, .cx = 1 });
    auto r = int10({ .ax = 0x0800 });
    EXPECT_EQ(r.h.al, 'A');
    EXPECT_EQ(r.h.ah, 0x35);
}

TEST_F(BiosText, string_service_writes_with_one_attribute_or_attributes_in_the_string)
{
    put_string(0, "HELLO");
    set_cursor(0, 0, 0);
    // AL=00h: one attribute, cursor not moved.
    int10({ .ax = 0x1300, .bx = 0x004F, .cx = 5, .dx = 0x0203, .es = scratch_seg, .bp = 0 });
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(text_char(0, 2, 3 + i), "HELLO"[i]);
        EXPECT_EQ(text_attr(0, 2, 3 + i), 0x4F);
    }
    EXPECT_EQ(cursor(0), std::make_pair(0, 0));
    // AL=01h: the cursor follows the string.
    int10({ .ax = 0x1301, .bx = 0x0007, .cx = 5, .dx = 0x0A4E, .es = scratch_seg, .bp = 0 });
    EXPECT_EQ(text_char(0, 10, 78), 'H');
    EXPECT_EQ(text_char(0, 11, 2), 'O');
    EXPECT_EQ(cursor(0), std::make_pair(11, 3));
    // AL=02h: character, attribute pairs.
    put_string(0x10,
        "a\x1e"
        "b\x2f");
    int10({ .ax = 0x1302, .cx = 2, .dx = 0x1400, .es = scratch_seg, .bp = 0x10 });
    EXPECT_EQ(text_char(0, 20, 0), 'a');
    EXPECT_EQ(text_attr(0, 20, 0), 0x1E);
    EXPECT_EQ(text_attr(0, 20, 1), 0x2F);
}

TEST_F(BiosText, teletype_handles_cr_lf_bs_and_bel)
{
    int bells = 0;
    card->bios().on_bell = [&] { ++bells; };
    set_cursor(0, 3, 0);
    for (int ch : { int('A'), int('B'), 0x08, int('C'), 0x0D, 0x0A, int('D'), 0x07 })
        int10({ .ax = uint16_t(0x0E00 | ch) });
    EXPECT_EQ(text_char(0, 3, 0), 'A');
    EXPECT_EQ(text_char(0, 3, 1), 'C');
    EXPECT_EQ(text_char(0, 4, 0), 'D');
    EXPECT_EQ(text_char(0, 4, 1), ' '); // BEL shows nothing
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(cursor(0), std::make_pair(4, 1));
}

TEST_F(BiosText, teletype_line_feed_on_the_last_row_scrolls_the_page)
{
    fill_rows();
    set_cursor(0, 24, 5);
    int10({ .ax = 0x0E0A });
    EXPECT_EQ(cursor(0), std::make_pair(24, 5));
    EXPECT_EQ(text_char(0, 0, 0), 'b');
    EXPECT_EQ(text_char(0, 23, 0), 'a' + 24);
    EXPECT_EQ(text_char(0, 24, 0), ' ');
    EXPECT_EQ(text_attr(0, 24, 0), 24); // the attribute at the cursor
}

TEST_F(BiosText, scroll_up_and_down_move_the_window_and_blank_with_the_attribute)
{
    fill_rows();
    // Rows 2-10, columns 10-19 up by 3.
    int10({ .ax = 0x0603, .bx = 0x1700, .cx = 0x020A, .dx = 0x0A13 });
    EXPECT_EQ(text_char(0, 2, 10), 'a' + 5);
    EXPECT_EQ(text_attr(0, 2, 10), 5);
    EXPECT_EQ(text_char(0, 7, 19), 'a' + 10);
    EXPECT_EQ(text_char(0, 8, 10), ' ');
    EXPECT_EQ(text_attr(0, 10, 19), 0x17);
    EXPECT_EQ(text_char(0, 2, 9), 'a' + 2); // outside the window
    EXPECT_EQ(text_char(0, 2, 20), 'a' + 2);
    EXPECT_EQ(text_char(0, 11, 10), 'a' + 11);
    // Down by one over the whole screen.
    fill_rows();
    int10({ .ax = 0x0701, .bx = 0x0700, .cx = 0x0000, .dx = 0x184F });
    EXPECT_EQ(text_char(0, 0, 0), ' ');
    EXPECT_EQ(text_char(0, 1, 0), 'a');
    EXPECT_EQ(text_char(0, 24, 79), 'a' + 23);
    // AL=0 clears the window.
    int10({ .ax = 0x0600, .bx = 0x3000, .cx = 0x0000, .dx = 0x184F });
    EXPECT_EQ(text_char(0, 12, 40), ' ');
    EXPECT_EQ(text_attr(0, 12, 40), 0x30);
}

TEST_F(BiosText, services_keep_the_programs_bank_and_graphics_registers)
{
    set_mode(0x12);
    out(0x3CD, 0x35);
    out(0x3C4, 0x02), out(0x3C5, 0x00); // map mask 0, as screen9d/9e leave it
    out(0x3CE, 0x08), out(0x3CF, 0x0F);
    int10({ .ax = 0x0941, .bx = 0x000F, .cx = 1 });
    EXPECT_EQ(in(0x3CD), 0x35);
    EXPECT_EQ(seq(0x02), 0x00);
    EXPECT_EQ(gc(0x08), 0x0F);
    // The character was still drawn (all four planes).
    auto const* a = &font8x16['A' * 16];
    for (unsigned r = 0; r < 16; ++r)
        for (unsigned p = 0; p < 4; ++p)
            EXPECT_EQ(plane(p, r * 80), a[r]) << r << " " << p;
}

TEST_F(BiosText, graphics_characters_use_the_font_of_the_character_height)
{
    struct Case {
        uint8_t mode;
        unsigned height;
        uint8_t const* font;
    };
    for (auto c : { Case { 0x0E, 8, font8x8 }, Case { 0x10, 14, font8x14 }, Case { 0x12, 16, font8x16 } }) {
        set_mode(c.mode);
        set_cursor(0, 2, 3);
        int10({ .ax = 0x0947, .bx = 0x0005, .cx = 2 }); // colour 5: planes 0 and 2
        for (unsigned r = 0; r < c.height; ++r) {
            uint32_t off = (2 * c.height + r) * 80 + 3;
            uint8_t g = c.font['G' * c.height + r];
            EXPECT_EQ(plane(0, off), g);
            EXPECT_EQ(plane(1, off), 0);
            EXPECT_EQ(plane(2, off + 1), g);
            EXPECT_EQ(plane(3, off + 1), 0);
        }
        // Bit 7 of the colour XORs: the same character again clears it.
        int10({ .ax = 0x0947, .bx = 0x0085, .cx = 1 });
        EXPECT_EQ(plane(0, (2 * c.height + 5) * 80 + 3), 0);
        EXPECT_EQ(plane(0, (2 * c.height + 5) * 80 + 4), c.font['G' * c.height + 5]);
    }
}

TEST_F(BiosText, packed_256_colour_characters_take_the_background_from_bh_in_the_chip_modes)
{
    set_mode(0x30);
    set_cursor(0, 1, 2);
    int10({ .ax = 0x0941, .bx = 0x0C0F, .cx = 1 });
    for (unsigned r = 0; r < 16; ++r)
        for (unsigned x = 0; x < 8; ++x) {
            bool on = font8x16['A' * 16 + r] & (0x80 >> x);
            EXPECT_EQ(linear_byte((16 + r) * 800 + 16 + x), on ? 0x0F : 0x0C);
        }
    // Read back on its background colour.
    EXPECT_EQ(int10({ .ax = 0x0800 }).h.al, 'A');
    // Mode 13h: 8x8 font, background 0.
    set_mode(0x13);
    set_cursor(0, 0, 1);
    int10({ .ax = 0x0942, .bx = 0x0C2A, .cx = 1 });
    for (unsigned r = 0; r < 8; ++r)
        for (unsigned x = 0; x < 8; ++x) {
            bool on = font8x8['B' * 8 + r] & (0x80 >> x);
            EXPECT_EQ(linear_byte(r * 320 + 8 + x), on ? 0x2A : 0x00);
        }
}

TEST_F(BiosText, cga_characters_are_stored_interleaved)
{
    set_mode(0x04);
    set_cursor(0, 1, 0);
    int10({ .ax = 0x0948, .bx = 0x0002, .cx = 1 }); // colour 2: bit pattern 10 per pixel
    for (unsigned r = 0; r < 8; ++r) {
        unsigned y = 8 + r;
        uint32_t off = (y & 1) * 0x2000 + (y >> 1) * 80;
        uint8_t g = font8x8['H' * 8 + r];
        uint16_t expect = 0;
        for (unsigned px = 0; px < 8; ++px)
            if (g & (0x80 >> px))
                expect = uint16_t(expect | 2 << (14 - 2 * px));
        // Odd/even: even bytes in plane 0, odd bytes in plane 1.
        EXPECT_EQ(plane(0, off), expect >> 8);
        EXPECT_EQ(plane(1, off), expect & 0xFF);
    }
    // AH=08h recognises it again.
    EXPECT_EQ(int10({ .ax = 0x0800 }).h.al, 'H');
}

TEST_F(BiosText, graphics_scroll_moves_pixel_rows_of_cells)
{
    set_mode(0x12);
    set_cursor(0, 5, 0);
    int10({ .ax = 0x0958, .bx = 0x000F, .cx = 1 });
    int10({ .ax = 0x0602, .bx = 0x0000, .cx = 0x0000, .dx = 0x1D4F });
    set_cursor(0, 3, 0);
    EXPECT_EQ(int10({ .ax = 0x0800 }).h.al, 'X');
    set_cursor(0, 5, 0);
    EXPECT_EQ(int10({ .ax = 0x0800 }).h.al, 0x00);
    EXPECT_EQ(plane(3, 3 * 16 * 80 + 6 * 80), font8x16['X' * 16 + 6]);
}

// 800 x 600 at one byte a pixel: character rows 4 and 5 straddle the first
// 64 KB boundary of video memory (byte 65536 is line 81).
TEST_F(BiosText, packed_256_colour_scroll_moves_cells_across_banks_and_fills_with_bh)
{
    set_mode(0x30);
    set_cursor(0, 5, 2);
    int10({ .ax = 0x0958, .bx = 0x000F, .cx = 1 });
    int10({ .ax = 0x0601, .bx = 0x0900, .cx = 0x0000, .dx = 0x2463 }); // rows 0-36, columns 0-99
    set_cursor(0, 4, 2);
    EXPECT_EQ(int10({ .ax = 0x0800 }).h.al, 'X');
    for (unsigned r = 0; r < 16; ++r)
        for (unsigned x = 0; x < 8; ++x) {
            bool on = font8x16['X' * 16 + r] & (0x80 >> x);
            EXPECT_EQ(linear_byte((64 + r) * 800 + 16 + x), on ? 0x0F : 0x00) << r << "," << x;
            EXPECT_EQ(linear_byte((80 + r) * 800 + 16 + x), 0x00) << "the old cell moved away";
        }
    // The freed bottom row (row 36, lines 576-591) takes BH's colour.
    for (uint32_t y : { 576u, 584u, 591u })
        for (uint32_t x : { 0u, 400u, 799u })
            EXPECT_EQ(linear_byte(y * 800 + x), 0x09) << x << "," << y;
    EXPECT_EQ(linear_byte(575 * 800 + 5), 0x00);
}

TEST_F(BiosText, pixel_services_read_back_what_they_wrote)
{
    for (uint8_t mode : { 0x04, 0x06, 0x0D, 0x12, 0x13, 0x2E }) {
        set_mode(mode);
        uint8_t colour = mode == 0x06 ? 1 : mode == 0x04 ? 3 : mode == 0x13 || mode == 0x2E ? 0xC3 : 0x0B;
        int10({ .ax = uint16_t(0x0C00 | colour), .cx = 13, .dx = 7 });
        EXPECT_EQ(int10({ .ax = 0x0D00, .cx = 13, .dx = 7 }).h.al, colour) << int(mode);
        EXPECT_EQ(int10({ .ax = 0x0D00, .cx = 12, .dx = 7 }).h.al, 0) << int(mode);
    }
}

TEST_F(BiosText, text_modes_of_132_columns_and_80x60_keep_cells_in_their_rows)
{
    set_mode(0x23);
    set_cursor(0, 24, 131);
    int10({ .ax = 0x095A, .bx = 0x000F, .cx = 1 });
    EXPECT_EQ(text_char(0, 24, 131, 132), 'Z');
    set_mode(0x26);
    set_cursor(0, 59, 79);
    int10({ .ax = 0x095A, .bx = 0x000F, .cx = 1 });
    EXPECT_EQ(text_char(0, 59, 79, 80), 'Z');
    EXPECT_EQ(crtc(0x13), 40);
}

// In the chip's 800x600 256-colour mode a character row below the 600
// displayed lines is still video memory: the BIOS draws there, up to the end
// of the installed memory and no further.
TEST_F(BiosText, packed_chip_mode_draws_text_rows_below_the_display_into_memory)
{
    boot(CardConfig { .memory_kb = 2048 });
    set_mode(0x30);
    ASSERT_EQ(bda8(0x49), 0x30);
    auto glyph_in_memory = [&](unsigned row, unsigned col) {
        int set = 0;
        for (unsigned r = 0; r < 16; ++r)
            for (unsigned px = 0; px < 8; ++px) {
                uint8_t want = (font8x16['A' * 16 + r] & (0x80 >> px)) ? 0x0F : 0x01;
                uint8_t got = linear_byte((row * 16 + r) * 800 + col * 8 + px);
                set += got == want;
            }
        return set;
    };
    int10({ .ax = 0x0200, .dx = uint16_t(152 << 8 | 3) });
    int10({ .ax = 0x0941, .bx = 0x010F, .cx = 1 });
    EXPECT_EQ(glyph_in_memory(152, 3), 128);
    // Row 200 starts at 2,560,000: beyond 2 MB, nothing is written and nothing wraps.
    std::vector<uint8_t> before(card->vram().size());
    for (uint32_t a = 0; a < before.size(); ++a)
        before[a] = linear_byte(a);
    int10({ .ax = 0x0200, .dx = uint16_t(200 << 8 | 0) });
    int10({ .ax = 0x0941, .bx = 0x010F, .cx = 1 });
    for (uint32_t a = 0; a < before.size(); ++a)
        ASSERT_EQ(linear_byte(a), before[a]) << a;
}

} // namespace
} // namespace ox3200::test
