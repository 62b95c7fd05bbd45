// The text-mode screens: the configuration summary, attributes and colours,
// the character set, and full pages of characters in every text geometry.
#include "tests/screens/screens.h"

#include "chip/bios.h"
#include "chip/driver.h"
#include "chip/screen.h"
#include "shell/globals.h"
#include "tests/catalogue_routines.h"
#include "tests/vga_core/vga_core.h"
#include "pc/platform.h"

#include <array>
#include <cstring>

namespace {

// Draws by setting a BIOS text mode and then writing through print_at or straight into B800h or
// B000h. The mode has to come first, since a mode set clears the screen, and the segment has to
// suit the mode. The summary takes a longer path: build_template lays out a framed page in
// summary_template during static initialisation, screen0 overwrites its value columns on each run,
// and show_template copies the result to the screen. The other screens keep no state between runs.
constexpr uint8_t DOUBLE_H = 0xCD, DOUBLE_V = 0xBA, SINGLE_H = 0xC4, SINGLE_V = 0xB3;

// Bits 4 and 5 of the BIOS equipment word give the initial video mode; both set means 80x25
// monochrome.
bool equip_says_mono() { return (dos::peekb(EQUIP_FLAG) & 0x30) == 0x30; }

// One template line: 16 blanks, 50 characters for columns 16-65, CR LF.
struct Line {
    std::array<char, SUMMARY_LINE> c;
    // Next column to write. The pieces of a full line must add up to 50 so that the last one lands
    // in column 65, just before the CR.
    size_t at = 16;
    Line()
    {
        c.fill(' ');
        c[66] = '\r';
        c[67] = '\n';
    }
    Line& put(uint8_t ch, int n = 1)
    {
        while (n-- > 0)
            c[at++] = char(ch);
        return *this;
    }
    Line& text(char const* s)
    {
        while (*s)
            c[at++] = *s++;
        return *this;
    }
    Line& spaces(int n) { return put(' ', n); }
};

Line frame(uint8_t left, uint8_t fill, uint8_t right) { return Line().put(left).put(fill, 48).put(right); }
Line blank() { return frame(DOUBLE_V, ' ', DOUBLE_V); }
Line label(char const* s)
{
    // Starting from a blank framed row keeps both walls; the text then replaces blanks from column
    // 19 on.
    Line l = blank();
    l.at = 19;
    l.text(s);
    return l;
}
Line inner_box(uint8_t left, uint8_t right)
{
    // 1 + 9 + 1 + 27 + 1 + 10 + 1 = 50 characters, so the box sides stand in columns 26 and 54, in
    // line with those of rows 3 and 4.
    return Line().put(DOUBLE_V).spaces(9).put(left).put(SINGLE_H, 27).put(right).spaces(10).put(DOUBLE_V);
}

std::array<char, SUMMARY_CHARS> build_template()
{
    Line rows[SUMMARY_ROWS];
    for (auto& r : rows)
        r = blank();
    rows[0] = frame(0xC9, DOUBLE_H, 0xBB);
    rows[2] = inner_box(0xDA, 0xBF);
    rows[3] = Line()
                  .put(DOUBLE_V)
                  .spaces(9)
                  .put(SINGLE_V)
                  .spaces(10)
                  .text("OX3200")
                  .spaces(11)
                  .put(SINGLE_V)
                  .spaces(10)
                  .put(DOUBLE_V);
    rows[4] = Line()
                  .put(DOUBLE_V)
                  .spaces(9)
                  .put(SINGLE_V)
                  .spaces(3)
                  .text("CONFIGURATION SUMMARY")
                  .spaces(3)
                  .put(SINGLE_V)
                  .spaces(10)
                  .put(DOUBLE_V);
    rows[5] = inner_box(0xC0, 0xD9);
    rows[7] = frame(0xC7, SINGLE_H, 0xB6);
    // The gaps here are fields for screen0: columns 32-35 take four characters, and columns 38-45,
    // between the parentheses, take eight.
    rows[9] = Line()
                  .put(DOUBLE_V)
                  .spaces(2)
                  .text("BIOS Version")
                  .spaces(6)
                  .text("(")
                  .spaces(8)
                  .text(")")
                  .spaces(18)
                  .put(DOUBLE_V);
    rows[11] = label("Primary display:");
    rows[13] = label("Secondary display:");
    rows[15] = label("Installed memory:");
    rows[17] = label("Bus Configuration:");
    rows[19] = label("Memory Type:");
    rows[23] = frame(0xC8, DOUBLE_H, 0xBC);
    std::array<char, SUMMARY_CHARS> t {};
    for (int r = 0; r < SUMMARY_ROWS; ++r)
        std::memcpy(&t[size_t(r * SUMMARY_LINE)], rows[r].c.data(), SUMMARY_LINE);
    return t;
}

// Overwrites template characters from (row, col) without a terminator.
void put_field(int row, int col, char const* s, size_t n)
{
    // Only n characters change, so the frame and the rest of the row stay as they were.
    std::memcpy(&summary_template[row * SUMMARY_LINE + col], s, n);
}
void put_field(int row, int col, char const* s) { put_field(row, col, s, std::strlen(s)); }

// The chip's status bits read after A0h is written to the mode-control port.
uint16_t mode_port() { return (cga_present == 1 || Running_mono == 1) ? 0x3B8 : 0x3D8; }

char const* bus_type()
{
    // The port is kept in a local so that the closing 00h goes to the same port as the A0h.
    uint16_t port = mode_port();
    dos::outp(port, 0xA0);
    // Bit 2 of 3DAh becomes bit 0 of the code and bit 5 of 3CAh becomes bit 1. With both set the
    // code is 3, VL; with only the first it is 1, PCI; 0 and 2 give UNKNOWN.
    int code = (dos::inp(0x3DA) >> 2) & 1;
    code |= ((dos::inp(0x3CA) >> 5) & 1) << 1;
    dos::outp(port, 0x00);
    return code == 1 ? "PCI" : code == 3 ? "VL" : "UNKNOWN";
}

char const* memory_type()
{
    uint16_t port = mode_port();
    dos::outp(port, 0xA0);
    // The low two bits must be read before the 00h write below ends the A0h state. Values 1 and 2
    // give UNKNOWN.
    int code = dos::inp(0x3C2) & 0x03;
    dos::outp(port, 0x00);
    return code == 0 ? "DRAM" : code == 3 ? "MDRAM" : "UNKNOWN";
}

void show_template()
{
    uint16_t segment = 0xB800;
    if (equip_says_mono()) {
        set_bios_mode(0x07);
        segment = 0xB000;
    } else {
        set_bios_mode(0x03);
    }
    int row = 0, col = 0;
    for (char ch : summary_template) {
        // CR and LF only move the position and are not drawn. The cast to uint8_t below matters
        // where char is signed: a frame character such as CDh would otherwise sign-extend and
        // overwrite the attribute 07h.
        if (ch == '\r')
            col = 0;
        else if (ch == '\n')
            ++row;
        else
            dos::pokew(segment, uint16_t((row * 80 + col++) * 2), uint16_t(0x0700 | uint8_t(ch)));
    }
}

void print_at(char const* text, int16_t row, int16_t col, int16_t attr) { prints(text, 0x0F, 0, row, col, attr); }

void attribute_lines()
{
    print_at("DISPLAY ATTRIBUTES", 1, 0, 0x07);
    print_at("THIS LINE IS AT NORMAL INTENSITY.", 4, 0, 0x07);
    print_at("THIS LINE IS INTENSIFIED.", 5, 0, 0x0F);
    print_at("THIS LINE IS IN REVERSE VIDEO.", 6, 0, 0x70);
    print_at("THIS LINE IS NOT VISIBLE.", 7, 0, 0x00);
}

constexpr char BLOCKS[] = "\xDB\xDB\xDB\xDB\xDB";

// INT 10h AX=1002h takes its 17 bytes at ES:DX in conventional memory.
void load_palette(uint8_t const* table)
{
    // The table must hold 17 bytes: 16 palette registers, then the border colour. The copy can be
    // freed once the interrupt returns.
    dos::FarPtr block = dos::far_alloc(17);
    for (unsigned i = 0; i < 17; ++i)
        dos::pokeb(block + i, table[i]);
    dos::REGS r {};
    r.x.ax = 0x1002;
    r.x.es = block.seg;
    r.x.dx = block.off;
    dos::int86(0x10, &r, &r);
    dos::far_free(block);
}

constexpr uint8_t PRAM_TABLE[17] = { 0x00, 0x08, 0x01, 0x09, 0x10, 0x02, 0x12, 0x07, 0x38, 0x20, 0x04, 0x24, 0x00,
    0x00, 0x00, 0x3F, 0x00 };

void character_set(uint8_t mode, uint16_t segment)
{
    set_bios_mode(mode);
    print_at("CHARACTER SET", 1, 0, 0x07);
    // Eight rows of 32 codes, with a blank cell and a blank row between neighbours. Code 41h (65)
    // goes to row 3 + 2 * 2 = 7, column 2 + 2 * 1 = 4. Writing to memory directly shows codes such
    // as 0Dh as glyphs, where BIOS output would obey them.
    for (unsigned code = 0; code < 256; ++code) {
        unsigned row = 3 + 2 * (code / 32);
        unsigned col = 2 + 2 * (code % 32);
        dos::pokew(segment, uint16_t((row * 80 + col) * 2), uint16_t(0x0F00 | code));
    }
    // Row 19: full blocks through the BIOS string service, one call per cell.
    dos::FarPtr str = dos::far_alloc(1);
    dos::pokeb(str, 0xDB);
    for (uint8_t col = 0; col < 80; ++col) {
        // The registers are set up afresh for each cell because int86 writes its results back into
        // r. AL = 0 makes the string characters only, with the attribute in BL.
        dos::REGS r {};
        r.x.ax = 0x1300;
        r.h.bh = 0;
        r.h.bl = (col & 1) ? 0x07 : 0x0F;
        r.x.cx = 1;
        r.h.dh = 19;
        r.h.dl = col;
        r.x.es = str.seg;
        r.x.bp = str.off;
        dos::int86(0x10, &r, &r);
    }
    dos::far_free(str);
}

// width is both the characters drawn per row and the row stride, so it must equal the columns of
// the mode.
struct CharPage {
    uint8_t mode;
    uint16_t segment;
    char const* title;
    int16_t first, rows, width;
    uint8_t attr;
};

// Does not set p.mode; the caller must already have entered it.
void char_page(CharPage const& p)
{
    print_at(p.title, 1, 0, 0x07);
    fill_char_rows(p.segment, p.first, p.rows, p.width, p.attr);
}

// The extended text modes: nothing is drawn when the BIOS did not enter the mode.
int16_t extended_char_page(CharPage const& p)
{
    set_bios_mode(p.mode);
    // The BIOS data area holds the mode really in force. Without this check a 132-column page
    // could be written with the wrong stride.
    if (dos::peekb(CRT_MODE) != p.mode)
        return INVALID_TEST;
    char_page(p);
    return NO_ERRORS;
}

} // namespace

char summary_template[SUMMARY_CHARS] = {};

namespace {
// Fills the template once, before the first screen 0 runs.
[[maybe_unused]] bool const template_built = [] {
    // Runs while template_built is initialised; the bool exists only to carry this initialiser.
    auto t = build_template();
    std::memcpy(summary_template, t.data(), t.size());
    return true;
}();
} // namespace

void set_bios_mode(uint8_t mode)
{
    dos::REGS r {};
    r.h.ah = 0x00;
    r.h.al = mode;
    dos::int86(0x10, &r, &r);
}

void fill_char_rows(uint16_t segment, int16_t first, int16_t count, int16_t width, uint8_t attr)
{
    for (int16_t k = 0; k < count; ++k) {
        // Each row starts one character further on, which gives a diagonal pattern: row k = 1,
        // column j = 2 holds 20h + 3 = 23h. The uint8_t cast wraps larger sums, keeping them out
        // of the attribute byte.
        uint32_t row_base = uint32_t(first + k) * uint32_t(width) * 2u;
        for (int16_t j = 0; j < width; ++j)
            dos::pokew(segment, uint16_t(row_base + uint32_t(j) * 2u), uint16_t(attr << 8 | uint8_t(0x20 + k + j)));
    }
}

int16_t screen0()
{
    // The tests change the video mode and memory, so they must finish before show_template sets
    // the text mode and draws.
    if (color != 0)
        internal_test();

    for (uint16_t i = 0; i < 4; ++i)
        summary_template[9 * SUMMARY_LINE + 32 + i] = char(dos::peekb(0xC000, uint16_t(0x0091 + i)));
    for (uint16_t i = 0; i < 8; ++i)
        summary_template[9 * SUMMARY_LINE + 38 + i] = char(dos::peekb(0xC000, uint16_t(0x0087 + i)));

    if (cga_present == 1) {
        put_field(11, 36, "CGA");
        put_field(13, 38, "VGA");
    } else {
        put_field(11, 36, "VGA");
        put_field(13, 38, mda_present == 1 ? "MDA" : "Not present");
    }

    // Memory in KB by repeated division by 10, then the unit right after it.
    char digits[8];
    int n = 0;
    // Mem_size counts 64 KB banks: 16 gives 1024. The digits come out lowest first and are
    // reversed below; the largest product, 4194240, has seven and fits the buffers.
    unsigned kb = unsigned(uint16_t(Mem_size)) * 64u;
    do {
        digits[n++] = char('0' + kb % 10);
        kb /= 10;
    } while (kb != 0);
    char number[8];
    for (int i = 0; i < n; ++i)
        number[i] = digits[n - 1 - i];
    put_field(15, 37, number, size_t(n));
    // The number starts in column 37, so the unit follows two digits (64) at 39, three (128 to
    // 960) at 40 and four (1024) at 41.
    int unit_col = Mem_size >= 16 ? 41 : Mem_size == 1 ? 39 : 40;
    put_field(15, unit_col, "K bytes");

    put_field(17, 38, bus_type());
    put_field(19, 32, memory_type());

    show_template();
    return NO_ERRORS;
}

int16_t screen1()
{
    set_bios_mode(0x01);
    load_palette(PRAM_TABLE);
    attribute_lines();
    print_at("THIS LINE IS BLINKING.", 8, 0, 0x80);
    struct Bar {
        int16_t row;
        uint8_t attrs[3];
        char const* name;
    };
    // The colour names hold only under PRAM_TABLE: with the default palette, attributes 04h-06h,
    // labelled green here, would show red, magenta and brown.
    constexpr Bar bars[] = {
        { 10, { 0x09, 0x0A, 0x0B }, "red" },
        { 12, { 0x04, 0x05, 0x06 }, "green" },
        { 14, { 0x01, 0x02, 0x03 }, "blue" },
        { 16, { 0x08, 0x07, 0x0F }, "gray" },
    };
    for (auto const& b : bars) {
        for (int i = 0; i < 3; ++i)
            print_at(BLOCKS, b.row, int16_t(5 * i), b.attrs[i]);
        print_at(b.name, b.row, 16, 0x07);
    }
    return NO_ERRORS;
}

int16_t screen1m()
{
    set_bios_mode(0x07);
    attribute_lines();
    print_at("THIS LINE IS BLINKING.", 8, 0, 0x87);
    // In monochrome mode 07h a foreground of 1 means underline; in a colour mode the same
    // attribute is blue.
    print_at("THIS LINE IS UNDERLINED.", 9, 0, 0x01);
    return NO_ERRORS;
}

int16_t screen2()
{
    set_bios_mode(0x01);
    attribute_lines();
    print_at("THIS LINE IS BLINKING.", 8, 0, 0x87);
    constexpr char const* names[] = { "BLUE", "GREEN", "CYAN", "RED", "MAGENTA", "BROWN", "WHITE" };
    for (int n = 1; n <= 7; ++n) {
        int16_t row = int16_t(8 + 2 * n);
        // Background n with foreground n + 8, so the lower half block shows the bright colour
        // under the normal one. n = 1 gives 19h and n = 7 gives 7Fh, which leaves the blink bit
        // clear.
        print_at("\xDC\xDC\xDC\xDC\xDC", row, 0, int16_t(n * 0x10 + n + 8));
        print_at(names[n - 1], row, 6, 0x07);
    }
    return NO_ERRORS;
}

int16_t screen3()
{
    character_set(0x03, 0xB800);
    return NO_ERRORS;
}

int16_t screen3m()
{
    character_set(0x07, 0xB000);
    return NO_ERRORS;
}

int16_t screen4()
{
    set_bios_mode(0x02);
    char_page({ 0x02, 0xB800, "80X25 DISPLAY", 2, 22, 80, 0x70 });
    return NO_ERRORS;
}

int16_t screen4m()
{
    set_bios_mode(0x07);
    // Fills rows 3 to 20, a smaller area than the colour page's rows 2 to 23.
    char_page({ 0x07, 0xB000, "80X25 DISPLAY", 3, 18, 80, 0x0F });
    return NO_ERRORS;
}

int16_t screen5()
{
    set_bios_mode(0x00);
    char_page({ 0x00, 0xB800, "40X25 DISPLAY", 2, 22, 40, 0x0F });
    return NO_ERRORS;
}

int16_t screen5a() { return extended_char_page({ 0x23, 0xB800, "132X25 DISPLAY", 2, 22, 132, 0x0F }); }
// Rows 2 to 42 are filled, leaving the last of the 44 rows blank; the 80X60 page likewise stops at
// row 58.
int16_t screen5b() { return extended_char_page({ 0x22, 0xB800, "132X44 DISPLAY", 2, 41, 132, 0x0F }); }
int16_t screen5c() { return extended_char_page({ 0x26, 0xB800, "80X60 DISPLAY", 2, 57, 80, 0x0F }); }
