/*
 * Compares measured CRC triples with expected ones, logs the outcome and draws it on the test
 * screen. The output_ pair builds a centred box through print, which picks BIOS text or the 8x8
 * bitmap font by bytes per pixel; the dl_ pair draws a one-line banner through printswa. Both
 * failure reporters go through file_printf_crc_result, so the observer event and the log come
 * before any drawing. The box code shares name_line, which centre_name must fill before it is
 * printed. Loopcount limits pass lines in the log to the first loop, and Automatic suppresses pass
 * drawings but not failure drawings.
 */
#include "chip/output.h"

#include <cstdarg>
#include <cstring>

#include "chip/bios.h"
#include "chip/driver.h"
#include "chip/screen.h"
#include "pc/platform.h"
#include "shell/globals.h"

namespace {

// Length of each box line in characters, 31 cells of 8 pixels or 248 pixels. centre_name copies
// BOX_WIDTH + 1 bytes out of blank_box_line, so the literals have to change together with this
// value.
constexpr int BOX_WIDTH = 31;
constexpr int16_t BOX_X = 284;
constexpr int16_t BOX_Y = 265;
constexpr int16_t BOX_PITCH = 17;

char const blank_box_line[] = "                               ";
char const fail_line1[] = "        Failed CRC Test        ";
char const fail_line2[] = "  See quelta.out for results.  ";
char const pass_line1[] = "             Pass              ";
char const pass_line2[] = "      No errors detected.      ";
// Holds one centred name at a time; the next centre_name call overwrites it.
char name_line[BOX_WIDTH + 1] = "                               ";

// Both status words are eight characters long, which the fixed column offsets in draw_banner rely
// on.
char const failed_word[] = " FAILED ";
char const passed_word[] = " PASSED ";

// The glyphs in table order; the table's last two entries are the blank and
// the underscore that no character selects.
char const glyph_chars[] = "0123456789ABCDEFHKLMNOPRSTVabcdefghiklnopqrstuvwxyz:.=-/,";
// Equals the number of characters in glyph_chars, so it is the first font row after the selectable
// ones. A new character moves this value, FONT_GLYPHS and the font rows in step.
constexpr int16_t BLANK_GLYPH = 57;

// Blanks the name line and centres `name` in it. Names longer than the line
// start at its first column and are cut at its end.
void centre_name(char const* name)
{
    // Copies the terminator along with the spaces, so nothing of an earlier, longer name is left
    // behind.
    std::memcpy(name_line, blank_box_line, sizeof name_line);
    int len = int(std::strlen(name));
    // An 11-character name starts at 15 - 5 = 10, with 10 blanks on either side; a 32-character
    // name gives -1 and is clamped to 0.
    int column = BOX_WIDTH / 2 - len / 2;
    if (column < 0)
        column = 0;
    for (int i = 0; i < len && column < BOX_WIDTH; ++i, ++column)
        name_line[column] = name[i];
}

// Derives the pixel size from bits 4 and 5 of attribute register 16h: 00h gives 1, 10h gives 2 and
// 20h gives 3. A field of 3 gives 4, for which print draws nothing.
int16_t screen_bytes_pp() { return int16_t(((iatc(0x16) & 0x30) >> 4) + 1); }

int16_t box_y(int k) { return int16_t(BOX_Y + BOX_PITCH * k); }

// Blanks 24 pixel rows with three 8-pixel text lines. That is 7 more than BOX_PITCH, so clearing
// line k also wipes the top of line k + 1; all clearing has to be done before any text is printed.
void clear_box_row(int k, int16_t mode, int16_t bytes_pp)
{
    print(blank_box_line, BOX_X, box_y(k), mode, bytes_pp);
    print(blank_box_line, BOX_X, int16_t(box_y(k) + 8), mode, bytes_pp);
    print(blank_box_line, BOX_X, int16_t(box_y(k) + 16), mode, bytes_pp);
}

// Lays out word, name, word with one free column between them. At column 10 a five-letter name
// gives the word in 10 to 17, the name in 19 to 23 and the word again in 25 to 32.
void draw_banner(
    char const* word, char const* test_name, int16_t row, int16_t col, char word_bg, char black, char white)
{
    printswa(word, uint8_t(black), uint8_t(word_bg), row, col);
    printswa(test_name, uint8_t(white), uint8_t(black), row, int16_t(col + 9));
    printswa(word, uint8_t(black), uint8_t(word_bg), row, int16_t(col + std::strlen(test_name) + 10));
}

} // namespace

// Rows must stay in the order of glyph_chars, because glyph_index returns a position in that
// string. In 'L' the first column FFh lights all eight rows and the following 80h columns light
// only the bottom one. The last column is 0 in every glyph, which keeps neighbouring characters
// apart.
uint16_t const font8x8[FONT_GLYPHS][8] = {
    { 0x7E, 0xA1, 0x91, 0x89, 0x85, 0x83, 0x7E, 0x00 }, // '0'
    { 0x00, 0x80, 0x82, 0x82, 0xFF, 0x80, 0x80, 0x00 }, // '1'
    { 0xC2, 0xA1, 0xA1, 0x91, 0x91, 0x89, 0x86, 0x00 }, // '2'
    { 0x42, 0x81, 0x89, 0x89, 0x89, 0x89, 0x76, 0x00 }, // '3'
    { 0x30, 0x28, 0x24, 0x22, 0x21, 0xFF, 0x20, 0x00 }, // '4'
    { 0x4F, 0x89, 0x89, 0x89, 0x89, 0x89, 0x71, 0x00 }, // '5'
    { 0x7C, 0x8A, 0x89, 0x89, 0x89, 0x89, 0x70, 0x00 }, // '6'
    { 0x01, 0x01, 0x01, 0xF1, 0x09, 0x05, 0x03, 0x00 }, // '7'
    { 0x76, 0x89, 0x89, 0x89, 0x89, 0x89, 0x76, 0x00 }, // '8'
    { 0x06, 0x89, 0x89, 0x89, 0x89, 0x49, 0x3E, 0x00 }, // '9'
    { 0xFE, 0x09, 0x09, 0x09, 0x09, 0x09, 0xFE, 0x00 }, // 'A'
    { 0xFF, 0x89, 0x89, 0x89, 0x89, 0x89, 0x76, 0x00 }, // 'B'
    { 0x7E, 0x81, 0x81, 0x81, 0x81, 0x81, 0x42, 0x00 }, // 'C'
    { 0xFF, 0x81, 0x81, 0x81, 0x81, 0x42, 0x3C, 0x00 }, // 'D'
    { 0xFF, 0x89, 0x89, 0x89, 0x89, 0x81, 0x81, 0x00 }, // 'E'
    { 0xFF, 0x09, 0x09, 0x09, 0x09, 0x01, 0x01, 0x00 }, // 'F'
    { 0xFF, 0x08, 0x08, 0x08, 0x08, 0x08, 0xFF, 0x00 }, // 'H'
    { 0xFF, 0x08, 0x08, 0x14, 0x22, 0x41, 0x80, 0x00 }, // 'K'
    { 0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00 }, // 'L'
    { 0xFF, 0x02, 0x04, 0x08, 0x04, 0x02, 0xFF, 0x00 }, // 'M'
    { 0xFF, 0x02, 0x04, 0x08, 0x10, 0x20, 0xFF, 0x00 }, // 'N'
    { 0x7E, 0x81, 0x81, 0x81, 0x81, 0x81, 0x7E, 0x00 }, // 'O'
    { 0xFF, 0x09, 0x09, 0x09, 0x09, 0x09, 0x06, 0x00 }, // 'P'
    { 0xFF, 0x09, 0x09, 0x19, 0x29, 0x49, 0x86, 0x00 }, // 'R'
    { 0x46, 0x89, 0x89, 0x89, 0x89, 0x89, 0x72, 0x00 }, // 'S'
    { 0x01, 0x01, 0x01, 0xFF, 0x01, 0x01, 0x01, 0x00 }, // 'T'
    { 0x0F, 0x30, 0x40, 0x80, 0x40, 0x30, 0x0F, 0x00 }, // 'V'
    { 0x60, 0x94, 0x94, 0x94, 0x94, 0xF8, 0x00, 0x00 }, // 'a'
    { 0xFF, 0x48, 0x84, 0x84, 0x84, 0x78, 0x00, 0x00 }, // 'b'
    { 0x78, 0x84, 0x84, 0x84, 0x84, 0x48, 0x00, 0x00 }, // 'c'
    { 0x78, 0x84, 0x84, 0x84, 0x48, 0xFF, 0x00, 0x00 }, // 'd'
    { 0x78, 0x94, 0x94, 0x94, 0x94, 0x58, 0x00, 0x00 }, // 'e'
    { 0x08, 0x08, 0xFE, 0x09, 0x09, 0x02, 0x00, 0x00 }, // 'f'
    { 0x4C, 0x92, 0x92, 0x92, 0x92, 0x7C, 0x02, 0x00 }, // 'g'
    { 0xFF, 0x08, 0x04, 0x04, 0x04, 0xF8, 0x00, 0x00 }, // 'h'
    { 0x00, 0x00, 0x84, 0xFD, 0x80, 0x00, 0x00, 0x00 }, // 'i'
    { 0xFF, 0x10, 0x10, 0x28, 0x44, 0x80, 0x00, 0x00 }, // 'k'
    { 0x00, 0x00, 0x81, 0xFF, 0x80, 0x00, 0x00, 0x00 }, // 'l'
    { 0xFC, 0x08, 0x04, 0x04, 0x04, 0xF8, 0x00, 0x00 }, // 'n'
    { 0x78, 0x84, 0x84, 0x84, 0x84, 0x78, 0x00, 0x00 }, // 'o'
    { 0xFE, 0x14, 0x22, 0x22, 0x22, 0x1C, 0x00, 0x00 }, // 'p'
    { 0x1C, 0x22, 0x22, 0x22, 0x14, 0xFE, 0x00, 0x00 }, // 'q'
    { 0xFC, 0x08, 0x04, 0x04, 0x04, 0x08, 0x00, 0x00 }, // 'r'
    { 0x88, 0x94, 0x94, 0x94, 0x94, 0x64, 0x00, 0x00 }, // 's'
    { 0x04, 0x04, 0x7F, 0x84, 0x84, 0x40, 0x00, 0x00 }, // 't'
    { 0x7C, 0x80, 0x80, 0x80, 0x40, 0xFC, 0x00, 0x00 }, // 'u'
    { 0x0C, 0x30, 0x40, 0x80, 0x40, 0x30, 0x0C, 0x00 }, // 'v'
    { 0x7C, 0x80, 0x80, 0x70, 0x80, 0x80, 0x7C, 0x00 }, // 'w'
    { 0x84, 0x48, 0x30, 0x30, 0x48, 0x84, 0x00, 0x00 }, // 'x'
    { 0x4E, 0x90, 0x90, 0x90, 0x90, 0x7E, 0x00, 0x00 }, // 'y'
    { 0x84, 0xC4, 0xA4, 0x94, 0x8C, 0x84, 0x00, 0x00 }, // 'z'
    { 0x00, 0x00, 0x6C, 0x6C, 0x00, 0x00, 0x00, 0x00 }, // ':'
    { 0x00, 0x00, 0xC0, 0xC0, 0x00, 0x00, 0x00, 0x00 }, // '.'
    { 0x24, 0x24, 0x24, 0x24, 0x24, 0x24, 0x00, 0x00 }, // '='
    { 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x00, 0x00 }, // '-'
    { 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00 }, // '/'
    { 0x00, 0x80, 0x60, 0x60, 0x00, 0x00, 0x00, 0x00 }, // ','
    { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }, // blank
    { 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00 }, // underscore (selected by no character)
};

int16_t glyph_index(char c)
{
    // strchr also matches the string's terminator, so the NUL is settled before the search.
    if (c == '\0')
        return BLANK_GLYPH;
    // 'A' is at position 10 and so selects font row 10. An unlisted character such as 'G' or a
    // newline still takes up a blank cell, so the text after it keeps its place.
    char const* p = std::strchr(glyph_chars, c);
    return p ? int16_t(p - glyph_chars) : BLANK_GLYPH;
}

int16_t file_printf(char const* fmt, ...)
{
    // With logging off or no file open nothing is formatted and 0 is returned, so callers log
    // without checking first.
    if (!Data_log || fhout == nullptr)
        return 0;
    va_list ap;
    va_start(ap, fmt);
    int written = dos::vfprintf(fhout, fmt, ap);
    va_end(ap);
    return int16_t(written);
}

// Packs the comparison into one event. The test number comes from the global Current_test, which
// must still be that of the reporting test when this is called.
void announce_crc_comparison(char const* test_name, int16_t screen, char const* description,
    CRC_TRIPLE const* expected_crc, CRC_TRIPLE const* actual_crc)
{
    dos::RunEvent e;
    e.kind = dos::RunEvent::Kind::CrcCompared;
    e.index = Current_test;
    e.name = test_name;
    e.screen = screen;
    e.description = description;
    for (int c = 0; c < 3; ++c) {
        e.expected[c] = (*expected_crc)[c];
        e.measured[c] = (*actual_crc)[c];
    }
    dos::run_event(e);
}

// Returns how many of the three components differ, 0 to 3, and writes to the log only when that is
// not 0. Expected {1, 2, 3} against actual {1, 5, 6} logs the green and red lines and returns 2.
int16_t file_printf_crc_result(char const* test_name, CRC_TRIPLE const* expected_crc, CRC_TRIPLE const* actual_crc)
{
    // Sent before the comparison, so observers hear of matches as well as mismatches. This path
    // has no screen number or description, hence -1 and null.
    announce_crc_comparison(test_name, -1, nullptr, expected_crc, actual_crc);
    // Indexed by CRC component, so the order blue, green, red has to match the order within
    // CRC_TRIPLE.
    static char const* const component_failed[3] = { "Blue CRC Failed\n", "Green CRC Failed\n",
        "Red CRC Failed\n" };
    int16_t differing = 0;
    // Counted in a pass of its own because the heading must precede the component lines and appear
    // only once.
    for (int c = 0; c < 3; ++c)
        if ((*expected_crc)[c] != (*actual_crc)[c])
            ++differing;
    if (differing == 0)
        return 0;
    file_printf("\n%s CRC FAILED on loop %d\n", test_name, int(Loopcount));
    for (int c = 0; c < 3; ++c)
        if ((*expected_crc)[c] != (*actual_crc)[c])
            file_printf("%s", component_failed[c]);
    return differing;
}

// Leaves the screen untouched on a match; otherwise draws the failure box and returns the number
// of differing components.
int16_t output_crc_result(char const* test_name, CRC_TRIPLE const* expected_crc, CRC_TRIPLE const* actual_crc)
{
    int16_t bytes_pp = screen_bytes_pp();
    int16_t mode = dos::peekb(CRT_MODE);
    centre_name(test_name);
    int16_t differing = file_printf_crc_result(test_name, expected_crc, actual_crc);
    if (differing == 0)
        return 0;
    for (int k = 0; k < 4; ++k)
        clear_box_row(k, mode, bytes_pp);
    print(blank_box_line, BOX_X, box_y(4), mode, bytes_pp);
    print(name_line, BOX_X, box_y(1), mode, bytes_pp);
    print(fail_line1, BOX_X, box_y(2), mode, bytes_pp);
    print(fail_line2, BOX_X, box_y(3), mode, bytes_pp);
    return differing;
}

// Draws the box from the bottom up: two pass lines, then the pieces of misc_text, then the name.
// misc_text may be null; otherwise it must be writable, because it is cut apart here and is not
// usable as the whole text afterwards.
void output_pass_result(char const* test_name, char* misc_text)
{
    // Logged before the Automatic check, so unattended runs still record the pass, once rather
    // than on every loop.
    if (Loopcount == 0)
        file_printf("\n%s test PASSED!\n", test_name);
    if (Automatic)
        return;
    int16_t bytes_pp = screen_bytes_pp();
    int16_t mode = dos::peekb(CRT_MODE);
    centre_name(test_name);

    // Each newline stands for one extra box line, so the count fixes the height of the box before
    // anything is drawn.
    int n = 0;
    if (misc_text)
        for (char const* p = misc_text; *p; ++p)
            n += *p == '\n';
    for (int k = 0; k <= n + 3; ++k)
        clear_box_row(k, mode, bytes_pp);

    print(pass_line2, BOX_X, box_y(n + 3), mode, bytes_pp);
    print(pass_line1, BOX_X, box_y(n + 2), mode, bytes_pp);
    int k = n + 1;
    if (misc_text) {
        // Bottom-up: each newline, found from the end, ends a piece that runs
        // from the newline before it (or the start); the text is cut after it.
        for (int i = int(std::strlen(misc_text)) - 1; i >= 0; --i) {
            if (misc_text[i] != '\n')
                continue;
            // Ends the piece just after its newline. At the last character this rewrites the
            // existing terminator, so it stays inside the string; any text after the final newline
            // is not shown.
            misc_text[i + 1] = '\0';
            int start = i - 1;
            while (start > 0 && misc_text[start] != '\n')
                --start;
            if (start < 0)
                start = 0;
            print(misc_text + start, BOX_X, box_y(k), mode, bytes_pp);
            --k;
        }
    }
    print(name_line, BOX_X, box_y(k), mode, bytes_pp);
}

// Logs first, then draws the banner only on a mismatch. The three colours are passed on as palette
// values, so the caller picks ones that suit its current palette.
int16_t dl_output_crc_result(char const* test_name, CRC_TRIPLE const* expected_crc, CRC_TRIPLE const* actual_crc,
    int16_t row, int16_t col, char red, char black, char white)
{
    int16_t differing = file_printf_crc_result(test_name, expected_crc, actual_crc);
    if (differing != 0)
        draw_banner(failed_word, test_name, row, col, red, black, white);
    return differing;
}

// Follows the same rule as output_pass_result: one log line on the first loop, and no drawing in
// automatic runs.
void dl_output_pass_result(char const* test_name, int16_t row, int16_t col, char green, char black, char white)
{
    if (Loopcount == 0)
        file_printf("\n%s PASSED!\n", test_name);
    if (Automatic)
        return;
    draw_banner(passed_word, test_name, row, col, green, black, white);
}

// Takes pixel coordinates on an 800x600 screen whatever the depth. The bitmap renderers expect the
// row first, so the two coordinates change places in those calls.
void print(char const* string, int16_t xpos, int16_t ypos, int16_t mode, int16_t bytes_pp)
{
    (void)mode;
    switch (bytes_pp) {
    case 1:
        // Scales pixels to a 100-column, 37-row character grid: BOX_X 284 becomes column 35. Flags
        // 0Fh make page, row, column and attribute all explicit, so the current cursor position
        // plays no part.
        prints(string, 0x0F, 0, int16_t((int32_t(ypos) * 37) / 600), int16_t((int32_t(xpos) * 100) / 800), 7);
        break;
    case 2: pixText(ypos, xpos, 800, string); break;
    case 3: TC_pixText(8, ypos, xpos, 800, string); break;
    default: break;
    }
}

// Draws each glyph column by column. col is never reset between characters, so it runs on by 8
// pixels per character; there is no wrapping at the right edge.
void pixText(int32_t bRow, int32_t col, int16_t hRes, char const* textStr)
{
    for (char const* p = textStr; *p; ++p) {
        uint16_t const* glyph = font8x8[glyph_index(*p)];
        for (int gc = 0; gc < 8; ++gc, ++col)
            for (int row = 0; row < 8; ++row) {
                // Clear bits are written as black, so the text replaces its background, and
                // printing spaces erases.
                uint16_t colour = (glyph[gc] >> row) & 1 ? 0x7FFF : 0x0000;
                // The bank is chosen anew for each pixel because a glyph can cross a 64 KB
                // boundary. At 800 pixels per line, row 40, column 768 is byte 64000 + 1536 =
                // 65536, which is bank 1, offset 0.
                uint32_t offset = selseg(bRow + row, col, 16, hRes);
                dos::pokew(0xA000, uint16_t(offset), colour);
            }
    }
}

// A bpPix of 8 selects the three-bytes-per-pixel path, as print uses it; other values write one
// 16-bit word per pixel.
void TC_pixText(int16_t bpPix, int32_t row_start, int32_t col_start, int16_t hRes, char const* textStr)
{
    int32_t col = col_start;
    for (char const* p = textStr; *p; ++p) {
        uint16_t const* glyph = font8x8[glyph_index(*p)];
        for (int gc = 0; gc < 8; ++gc, ++col)
            for (int row = 0; row < 8; ++row) {
                bool set = (glyph[gc] >> row) & 1;
                if (bpPix == 8) {
                    for (int b = 0; b < 3; ++b) {
                        // Addresses the line as hRes * 3 single bytes and selects a bank for each,
                        // since a bank can end inside a pixel. With 2400 bytes per line, row 27,
                        // column 245 has its first byte at 65535 in bank 0 and the other two in
                        // bank 1.
                        uint32_t offset = TC_segsel(row_start + row, col * 3 + b, 8, int16_t(hRes * 3));
                        dos::pokeb(0xA000, uint16_t(offset), set ? 0xFF : 0x00);
                    }
                } else {
                    uint32_t offset = TC_segsel(row_start + row, col, bpPix, hRes);
                    dos::pokew(0xA000, uint16_t(offset), set ? 0x7FFF : 0x0000);
                }
            }
    }
}
