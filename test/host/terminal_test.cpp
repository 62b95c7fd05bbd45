// The terminal front end's key decoding and picture reduction.
#include "host/terminal.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// Decodes the bytes in one feed and takes keys until none is left. A trailing Esc is held back as
// a possible start of a sequence, so without the flush it would be missing from the result.
std::vector<pc::KeyStroke> keys_of(std::string_view bytes, bool flush = true)
{
    TerminalKeys k;
    k.feed(bytes);
    if (flush)
        k.flush_escape();
    std::vector<pc::KeyStroke> out;
    while (auto key = k.take())
        out.push_back(*key);
    return out;
}

TEST(TerminalKeys, function_keys_esc_and_enter_become_bios_keystrokes)
{
    struct Case {
        char const* bytes;
        pc::KeyStroke key;
    };
    // A function key has ASCII 0 and scan code 0x3A plus its number, so F7 is 0x41 and F10 is
    // 0x44. The literals for Esc and a digit are split because a hex escape takes in all hex
    // digits that follow it: unsplit, the digit would become part of the escape's value.
    Case cases[] = {
        { "\x1b[18~", { 0, 0x41 } },   // F7
        { "\x1b[19~", { 0, 0x42 } },   // F8
        { "\x1b[20~", { 0, 0x43 } },   // F9
        { "\x1b[21~", { 0, 0x44 } },   // F10
        { "\x1bOP", { 0, 0x3B } },     // F1, xterm
        { "\x1bOS", { 0, 0x3E } },     // F4, xterm
        { "\x1b[11~", { 0, 0x3B } },   // F1, rxvt
        { "\x1b[14~", { 0, 0x3E } },   // F4, rxvt
        { "\x1b[15~", { 0, 0x3F } },   // F5
        { "\x1b[[A", { 0, 0x3B } },    // F1, Linux console
        { "\x1b[[E", { 0, 0x3F } },    // F5, Linux console
        { "\x1b[18;2~", { 0, 0x41 } }, // F7 with Shift: still F7
        { "\x1b"
          "1",
            { 0, 0x3B } }, // Esc 1: F1
        { "\x1b"
          "7",
            { 0, 0x41 } }, // Esc 7: F7
        { "\x1b"
          "8",
            { 0, 0x42 } },
        { "\x1b"
          "9",
            { 0, 0x43 } },
        { "\x1b"
          "0",
            { 0, 0x44 } },          // Esc 0: F10
        { "\x1b", { 0x1B, 0x01 } }, // Esc alone
        { "\r", { 0x0D, 0x1C } },
        { "\n", { 0x0D, 0x1C } },
        { "c", { 'c', 0x2E } },
        { "X", { 'X', 0x2D } },
    };
    for (auto const& c : cases) {
        auto keys = keys_of(c.bytes);
        // Skipping the first byte keeps a raw Esc out of the failure message, where the terminal
        // would act on it. For a case of one byte the label is empty.
        ASSERT_EQ(keys.size(), 1u) << c.bytes + 1;
        EXPECT_EQ(keys[0], c.key) << c.bytes + 1;
    }
}

TEST(TerminalKeys, a_sequence_split_across_reads_waits_for_its_end)
{
    TerminalKeys k;
    k.feed("\x1b[2");
    EXPECT_FALSE(k.take());
    EXPECT_TRUE(k.escape_pending());
    // The held bytes and these two make the sequence for F10, and the m after the tilde is a key
    // of its own.
    k.feed("1~m");
    auto f10 = k.take();
    ASSERT_TRUE(f10);
    EXPECT_EQ(f10->scan, 0x44);
    auto m = k.take();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->ascii, 'm');
    // Esc is joined only with a digit here: before a letter it stays a separate key. The literal
    // is split because c is a hex digit too.
    auto both = keys_of("\x1b"
                        "c");
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].ascii, 0x1B);
    EXPECT_EQ(both[1].ascii, 'c');
    // Esc then a digit read apart still make the function key.
    TerminalKeys apart;
    apart.feed("\x1b");
    EXPECT_FALSE(apart.take());
    apart.feed("0");
    auto f10_again = apart.take();
    ASSERT_TRUE(f10_again);
    EXPECT_EQ(f10_again->scan, 0x44);
    // The Esc was used up by the function key and must not come out a second time.
    EXPECT_FALSE(apart.take());
}

TEST(TerminalPicture, graphics_are_reduced_to_half_blocks_of_average_colour)
{
    ox3200::Frame f;
    f.width = 4;
    f.height = 4;
    f.rgb.assign(4 * 4 * 3, 0);
    // Top half white, bottom half red: at 2 columns x 1 row, blocks of 2 x 2 pixels.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = &f.rgb[(size_t(y) * 4 + x) * 3];
            p[0] = 200;
            p[1] = p[2] = y < 2 ? 200 : 0;
        }
    std::string out = terminal_picture(f, 2, 1);
    // One character cell shows two blocks: the upper half block takes the foreground colour from
    // the top pixels, and the background colour fills the lower half.
    EXPECT_NE(out.find("\x1b[38;2;200;200;200m\x1b[48;2;200;0;0m\u2580"), std::string::npos) << out;
}

TEST(TerminalText, cells_carry_their_attribute_colours_and_blink)
{
    ox3200::TextScreen s;
    s.text_mode = true;
    s.columns = 2;
    s.rows = 1;
    // The low byte is the character and the high byte its attribute. 0x1E is colour 14 on colour
    // 1, and 0x9C is colour 12 on colour 1 with the blink bit set. By the palette below, colour 14
    // is 224, 14, 241.
    s.cells = { uint16_t('A' | 0x1E << 8), uint16_t(0xDB | 0x9C << 8) };
    s.blink = true;
    for (unsigned i = 0; i < 16; ++i)
        s.colours[i] = { uint8_t(i * 16), uint8_t(i), uint8_t(255 - i) };
    std::string on = terminal_text(s, 0);
    EXPECT_NE(on.find("\x1b[38;2;224;14;241m\x1b[48;2;16;1;254mA"), std::string::npos) << on;
    EXPECT_NE(on.find("\x1b[38;2;192;12;243m\u2588"), std::string::npos) << on; // blinking red, phase on
    // In the off phase the character is still sent, but in its background colour 1, which hides
    // it.
    std::string off = terminal_text(s, 16);
    EXPECT_NE(off.find("\x1b[38;2;16;1;254m\u2588"), std::string::npos) << off; // phase off: background colour
}

TEST(TerminalText, a_terminal_smaller_than_the_screen_shows_what_fits_and_says_so)
{
    ox3200::TextScreen s;
    s.text_mode = true;
    s.columns = 80;
    s.rows = 25;
    s.cells.assign(80 * 25, uint16_t('x' | 0x07 << 8));
    // The capitals occur nowhere else in the screen or the warning, so finding one in the output
    // means a cell outside the terminal was drawn.
    s.cells[79] = uint16_t('R' | 0x07 << 8);      // row 0's last column
    s.cells[24 * 80] = uint16_t('B' | 0x07 << 8); // the last row
    std::string fits = terminal_text(s, 0, 80, 25);
    EXPECT_NE(fits.find("\x1b[25;1H"), std::string::npos);
    EXPECT_EQ(fits.find("smaller"), std::string::npos) << "no warning when it fits";
    std::string small = terminal_text(s, 0, 60, 20);
    // Cursor rows count from 1, so row 21 would be the first one below a terminal of 20 rows.
    EXPECT_EQ(small.find("\x1b[21;1H"), std::string::npos) << "nothing below the terminal";
    EXPECT_EQ(small.find('R'), std::string::npos) << "nothing right of it";
    EXPECT_EQ(small.find('B'), std::string::npos);
    EXPECT_NE(small.find("\x1b[20;1H\x1b[7m terminal 60x20 is smaller than the 80x25 screen"), std::string::npos)
        << "the last line says so";
}

} // namespace
} // namespace host
