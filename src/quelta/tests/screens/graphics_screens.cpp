// The graphics screens: CGA 4- and 2-colour, monochrome graphics, the 16-colour
// planar modes up to 1280x1024 and the 256-colour modes up to 1280x1024. Each
// sets its BIOS mode, checks that the BIOS entered it where the mode is one it
// can be refused, and draws a title, boxes or blocks and colour names.
#include "tests/screens/screens.h"

#include "chip/bios.h"
#include "chip/driver.h"
#include "chip/regs.h"
#include "chip/screen.h"
#include "pc/platform.h"
#include "shell/catalogue.h"
#include "tests/catalogue_routines.h"

#include <array>

// ---- Data of the screens --------------------------------------------------

char COLOR_SET_NUM[] = "COLOR SET 0";

namespace {

constexpr uint16_t CGA_SEG = 0xB800;
constexpr uint16_t VGA_SEG = 0xA000;
constexpr int16_t TEXT_FLAGS = 0x0F; // page, row, column and attribute given
constexpr int16_t NAME_ATTR = 0x0F;

char const MSG_BLACK[] = "BLACK";
char const MSG_BLUE[] = "BLUE";
char const MSG_GREEN[] = "GREEN";
char const MSG_CYAN[] = "CYAN";
char const MSG_RED[] = "RED";
char const MSG_MAGENTA[] = "MAGENTA";
char const MSG_BROWN[] = "BROWN";
char const MSG_WHITE[] = "WHITE";
char const MSG_DARK[] = "DARK";
char const MSG_GRAY[] = "GRAY";
char const MSG_LIGHT[] = "LIGHT";
char const MSG_YELLOW[] = "YELLOW";
char const MSG_INT[] = "INT";

// The name words in the order the MSG_LOCS tables place them.
char const* const COLOR_NAMES[COLOR_NAME_COUNT] = { MSG_BLACK, MSG_BLUE, MSG_GREEN, MSG_CYAN, MSG_RED, MSG_MAGENTA,
    MSG_BROWN, MSG_WHITE, MSG_DARK, MSG_GRAY, MSG_LIGHT, MSG_BLUE, MSG_LIGHT, MSG_GREEN, MSG_LIGHT, MSG_CYAN,
    MSG_LIGHT, MSG_RED, MSG_LIGHT, MSG_MAGENTA, MSG_YELLOW, MSG_INT, MSG_WHITE };

char const* const MSG_SET1[3] = { MSG_GREEN, MSG_RED, MSG_YELLOW };
char const* const MSG_SET2[3] = { MSG_CYAN, MSG_MAGENTA, MSG_WHITE };

// Plane byte offset of the top-left corner of the box of each colour.
constexpr uint16_t S9_BOX_OFFSETS[16] = { 0x0781, 0x078B, 0x0795, 0x079F, 0x07A9, 0x07B3, 0x07BD, 0x07C7, 0x2081,
    0x208B, 0x2095, 0x209F, 0x20A9, 0x20B3, 0x20BD, 0x20C7 };
constexpr uint16_t S9A_BOX_OFFSETS[16] = { 0x0D21, 0x0D2B, 0x0D35, 0x0D3F, 0x0D49, 0x0D53, 0x0D5D, 0x0D67, 0x38E1,
    0x38EB, 0x38F5, 0x38FF, 0x3909, 0x3913, 0x391D, 0x3927 };
constexpr uint16_t S9B_BOX_OFFSETS[16] = { 0x0D21, 0x0D2B, 0x0D35, 0x0D3F, 0x0D49, 0x0D53, 0x0D5D, 0x0D67, 0x5321,
    0x532B, 0x5335, 0x533F, 0x5349, 0x5353, 0x535D, 0x5367 };
// Lines are 100 bytes long here: 1712h = 5906 = 59 * 100 + 6. Neighbours are 12 bytes apart for
// boxes 8 bytes wide.
constexpr uint16_t S9C_BOX_OFFSETS[16] = { 0x1712, 0x171E, 0x172A, 0x1736, 0x1742, 0x174E, 0x175A, 0x1766, 0x7AAE,
    0x7ABA, 0x7AC6, 0x7AD2, 0x7ADE, 0x7AEA, 0x7AF6, 0x7B02 };
// Byte column of the box of each colour (1024x768, 1280x1024).
constexpr uint16_t S9D_COL_TBL[16] = { 10, 24, 38, 52, 66, 80, 94, 108, 10, 24, 38, 52, 66, 80, 94, 108 };
constexpr uint16_t S9E_COL_TBL[16] = { 17, 33, 49, 65, 81, 97, 113, 129, 17, 33, 49, 65, 81, 97, 113, 129 };

// Text position of each name word: low byte column, high byte row.
constexpr uint16_t S9_MSG_LOCS[COLOR_NAME_COUNT] = { 0x0A01, 0x0A0C, 0x0A15, 0x0A20, 0x0A2A, 0x0A33, 0x0A3D, 0x0A47,
    0x1402, 0x1502, 0x140C, 0x150C, 0x1415, 0x1515, 0x1420, 0x1520, 0x142A, 0x152A, 0x1434, 0x1533, 0x143D, 0x1447,
    0x1547 };
constexpr uint16_t S9B_MSG_LOCS[COLOR_NAME_COUNT] = { 0x0C01, 0x0C0C, 0x0C15, 0x0C20, 0x0C2A, 0x0C33, 0x0C3D,
    0x0C47, 0x1A02, 0x1B02, 0x1A0C, 0x1B0C, 0x1A15, 0x1B15, 0x1A20, 0x1B20, 0x1A2A, 0x1B2A, 0x1A34, 0x1B33, 0x1A3D,
    0x1A47, 0x1B47 };
constexpr uint16_t S9C_MSG_LOCS[COLOR_NAME_COUNT] = { 0x1107, 0x1113, 0x111F, 0x112B, 0x1137, 0x1142, 0x114F,
    0x115B, 0x2107, 0x2207, 0x2113, 0x2213, 0x211F, 0x221F, 0x212B, 0x222B, 0x2137, 0x2237, 0x2143, 0x2242, 0x224F,
    0x215B, 0x225B };
constexpr uint16_t S9D_MSG_LOCS[COLOR_NAME_COUNT] = { 0x170D, 0x171B, 0x1729, 0x1737, 0x1745, 0x1752, 0x1761,
    0x176F, 0x2C0D, 0x2D0D, 0x2C1B, 0x2D1B, 0x2C29, 0x2D29, 0x2C37, 0x2D37, 0x2C45, 0x2D45, 0x2C53, 0x2D52, 0x2D61,
    0x2C6F, 0x2D6F };
constexpr uint16_t S9E_MSG_LOCS[COLOR_NAME_COUNT] = { 0x1F16, 0x1F27, 0x1F36, 0x1F47, 0x1F57, 0x1F66, 0x1F76,
    0x1F86, 0x3B17, 0x3C17, 0x3B26, 0x3C27, 0x3B36, 0x3C36, 0x3B46, 0x3C47, 0x3B56, 0x3C57, 0x3B66, 0x3C66, 0x3C76,
    0x3B87, 0x3C86 };

// Top scan line of each row of blocks and left pixel of each column of blocks.
constexpr uint16_t A_ROW_TBL[8] = { 30, 50, 70, 90, 110, 130, 150, 170 };
constexpr uint16_t B_ROW_TBL[8] = { 40, 90, 140, 190, 240, 290, 340, 390 };
constexpr uint16_t C_ROW_TBL[8] = { 60, 140, 220, 300, 380, 460, 540, 620 };
constexpr uint16_t D_ROW_TBL[8] = { 80, 190, 300, 410, 520, 630, 740, 850 };
constexpr uint16_t A_COL_TBL[32] = { 12, 21, 30, 39, 48, 57, 66, 75, 84, 93, 102, 111, 120, 129, 138, 147, 156, 165,
    174, 183, 192, 201, 210, 219, 228, 237, 246, 255, 264, 273, 282, 291 };
constexpr uint16_t B_COL_TBL[32] = { 24, 42, 60, 78, 96, 114, 132, 150, 168, 186, 204, 222, 240, 258, 276, 294, 312,
    330, 348, 366, 384, 402, 420, 438, 456, 474, 492, 510, 528, 546, 564, 582 };
constexpr uint16_t C_COL_TBL[32] = { 32, 62, 92, 122, 152, 182, 212, 242, 272, 302, 332, 362, 392, 422, 452, 482,
    512, 542, 572, 602, 632, 662, 692, 722, 752, 782, 812, 842, 872, 902, 932, 962 };
constexpr uint16_t D_COL_TBL[32] = { 40, 77, 114, 151, 188, 225, 262, 299, 336, 373, 410, 447, 484, 521, 558, 595,
    632, 669, 706, 743, 780, 817, 854, 891, 928, 965, 1002, 1039, 1076, 1113, 1150, 1187 };

// Eight ramps of 32 DAC entries (6-bit R, G, B): k = i mod 32, v = 2k + 1.
constexpr std::array<uint8_t, 768> make_palette_table()
{
    std::array<uint8_t, 768> t {};
    for (unsigned i = 0; i < 256; ++i) {
        // v takes the odd values 1 to 63 and so fits the DAC's 6 bits. Entry 37 has k = 5 and v =
        // 11, falls in ramp 1 and becomes 0, 11, 32.
        uint8_t v = uint8_t(2 * (i % 32) + 1);
        uint8_t rgb[8][3] = { { 0, 0, v }, { 0, v, 32 }, { v, 32, 0 }, { 32, 0, v }, { 0, v, 63 }, { v, 63, 0 },
            { 63, 0, v }, { v, v, v } };
        for (unsigned c = 0; c < 3; ++c)
            t[i * 3 + c] = rgb[i / 32][c];
    }
    // The formula gives entry 0 a blue of 1, which would tint the background, as cleared memory
    // shows colour 0.
    t[2] = 0; // entry 0 is black
    return t;
}

} // namespace

std::array<uint8_t, 768> const PALETTE_TABLE = make_palette_table();

namespace {

// State of the 16-colour box drawing, set per screen (the banked boxes take
// their height, width and line length from here too).
uint16_t const* BOX_PTR = nullptr;
uint16_t const* MSG_LOCS_PTR = nullptr;
uint16_t RECTHGT = 0;   // box height in lines
uint16_t RECTWID = 0;   // box width in bytes
uint16_t SCR_WIDTH = 0; // bytes per line
uint8_t COLOR_VAL = 0;

// The sequencer register that picks the planes a write reaches. With the colour number as the
// mask, a byte of FFh sets just the planes of that colour's 1 bits, so eight pixels take the
// colour, provided the memory was 0 before.
constexpr uint16_t MAP_MASK = 0x02;

void title(char const* text, int16_t row, int16_t col, int16_t attr)
{
    prints(text, TEXT_FLAGS, 0, row, col, attr);
}

// Sets `mode` and reports whether the BIOS entered it.
bool mode_entered(uint8_t mode)
{
    setvmode(mode);
    return dos::peekb(CRT_MODE) == mode;
}

// The mode goes into the high byte, so mode 37h adds 3700h to the code.
int16_t cant_set(uint8_t mode) { return int16_t(CANT_SET_MODE + (mode << 8)); }

// The failed mode's result: INVALID_TEST when the memory cannot hold the mode.
int16_t mode_failure(uint8_t mode, int16_t needed)
{
    // The need is in 64 KB units: mode 3Fh takes 1280 * 1024 bytes = 20 * 65536, hence 20 in
    // screen10d. Screens that pass 0 get the cant_set code when refused.
    return Mem_size < needed ? int16_t(INVALID_TEST) : cant_set(mode);
}

// At two bits a pixel, 55h, AAh and FFh are four pixels of colour 1, 2 and 3. The boxes overlap,
// covering bytes 7-34, 26-53 and 45-72 of a line, so the drawing order decides which one lies on
// top.
void draw_color_set(char const* const* names)
{
    title("320X200 GRAPHICS", 1, 0, 3);
    title(COLOR_SET_NUM, 3, 0, 3);
    draw_rectangle(0x0647, 0x55, 28, 44);
    title(names[0], 17, 6, 1);
    draw_rectangle(0x0D3A, 0xAA, 28, 44);
    title(names[1], 22, 18, 2);
    draw_rectangle(0x066D, 0xFF, 28, 44);
    title(names[2], 17, 29, 3);
}

int16_t screen6(uint8_t palette, char const* const* names)
{
    setvmode(0x04);
    // BIOS video function 0Bh with 1 in BH selects the CGA palette given in BL. It follows the
    // mode set, which would bring back the default palette.
    call_int(0x10, 0x0B00, int16_t(0x0100 | palette), 0, 0);
    // sizeof counts the terminator, so 12 - 2 = 10 is the place of the digit. This holds for
    // one-digit palette numbers only.
    COLOR_SET_NUM[sizeof COLOR_SET_NUM - 2] = char('0' + palette);
    draw_color_set(names);
    return NO_ERRORS;
}

struct BoxScreen {
    uint8_t mode;
    char const* title;
    uint16_t const* boxes;
    uint16_t const* locs;
    uint16_t height, width, line;
};

// draw_color_boxes takes no arguments, so the tables and sizes must be in the shared variables
// before it is called. A refused mode returns before they are touched.
int16_t box_screen(BoxScreen const& s)
{
    if (!mode_entered(s.mode))
        return cant_set(s.mode);
    BOX_PTR = s.boxes;
    MSG_LOCS_PTR = s.locs;
    RECTHGT = s.height;
    RECTWID = s.width;
    SCR_WIDTH = s.line;
    title(s.title, 1, 0, 7);
    draw_color_boxes();
    return NO_ERRORS;
}

// The screens fill this by position, so a change in field order must be made in the callers too.
// width and line count bytes of one plane, so a width of 10 is 80 pixels.
struct BankedScreen {
    uint8_t mode;
    int16_t memory_needed; // 64 KB units; 0: never reported as too little
    char const* title;
    uint16_t const* columns;
    uint16_t const* locs;
    uint16_t top_low, top_high; // top line of colours 0-7 and 8-15
    uint16_t height, width, line;
};

int16_t banked_screen(BankedScreen const& s)
{
    if (!mode_entered(s.mode))
        return mode_failure(s.mode, s.memory_needed);
    MSG_LOCS_PTR = s.locs;
    RECTHGT = s.height;
    RECTWID = s.width;
    SCR_WIDTH = s.line;
    title(s.title, 3, 1, 7);
    // COLOR_VAL can count here because the loop ends at 7. The next loop needs a signed counter,
    // since an unsigned one never falls below 0.
    for (COLOR_VAL = 15; COLOR_VAL >= 8; --COLOR_VAL) {
        outseq(MAP_MASK, COLOR_VAL);
        draw_banked_box(s.top_high, s.columns[COLOR_VAL]);
    }
    for (int c = 7; c >= 0; --c) {
        COLOR_VAL = uint8_t(c);
        outseq(MAP_MASK, COLOR_VAL);
        draw_banked_box(s.top_low, s.columns[COLOR_VAL]);
    }
    draw_color_names();
    return NO_ERRORS;
}

struct BlockScreen {
    uint8_t mode;
    int16_t memory_needed;
    char const* title;
    uint16_t const* rows;
    uint16_t const* cols;
    uint16_t width, height;
};

int16_t block_screen(BlockScreen const& s)
{
    if (!mode_entered(s.mode))
        return mode_failure(s.mode, s.memory_needed);
    // Must follow the mode set, because the BIOS loads its own DAC colours with the mode.
    load_palette_table();
    title(s.title, 1, 0, 0xFF);
    // At one byte a pixel and 8 pixels a character, 40 columns give a line of 320 bytes.
    draw_color_blocks(s.rows, s.cols, s.width, s.height, uint16_t(dos::peekw(CRT_COLUMNS) * 8));
    return NO_ERRORS;
}

} // namespace

// ---- Drawing helpers ------------------------------------------------------

void draw_rectangle(uint16_t offset, uint8_t fill, uint16_t width, uint16_t pairs)
{
    for (uint16_t p = 0; p < pairs; ++p) {
        for (uint16_t i = 0; i < width; ++i)
            dos::pokeb(CGA_SEG, uint16_t(offset + i), fill);
        for (uint16_t i = 0; i < width; ++i)
            dos::pokeb(CGA_SEG, uint16_t(offset + 0x2000 + i), fill);
        // The net step is 2000h - 1FB0h = 50h, or 80 bytes: from 0647h the odd line goes to 2647h
        // and the next pair starts at 0697h. 44 pairs make 88 lines.
        offset = uint16_t(offset + 0x2000 - 0x1FB0);
    }
}

// Offsets wrap at 64 KB without a bank change, so the whole rectangle must fit in the segment. The
// last box of screen9c ends at 508 * 100 + 97 = 50897.
void fill_rect_lines(
    uint16_t segment, uint16_t offset, uint8_t fill, uint16_t width, uint16_t lines, uint16_t line_bytes)
{
    for (uint16_t l = 0; l < lines; ++l) {
        for (uint16_t i = 0; i < width; ++i)
            dos::pokeb(segment, uint16_t(offset + i), fill);
        offset = uint16_t(offset + line_bytes);
    }
}

void draw_color_boxes()
{
    for (int c = 15; c >= 0; --c) {
        COLOR_VAL = uint8_t(c);
        outseq(MAP_MASK, COLOR_VAL);
        fill_rect_lines(VGA_SEG, BOX_PTR[COLOR_VAL], 0xFF, RECTWID, RECTHGT, SCR_WIDTH);
    }
    // The loop ends with colour 0, whose mask of 0 closes all four planes, so they are opened
    // again for the names.
    outseq(MAP_MASK, 0x0F);
    draw_color_names();
}

void draw_color_names()
{
    for (int i = 0; i < COLOR_NAME_COUNT; ++i) {
        uint16_t loc = MSG_LOCS_PTR[i];
        prints(COLOR_NAMES[i], TEXT_FLAGS, 0, int16_t(loc >> 8), int16_t(loc & 0xFF), NAME_ATTR);
    }
}

void draw_banked_box(uint16_t top, uint16_t column)
{
    for (uint32_t line = top; line < uint32_t(top) + RECTHGT; ++line) {
        uint32_t address = line * SCR_WIDTH + column;
        segsel(uint16_t(address >> 16));
        uint16_t offset = uint16_t(address & 0xFFFF);
        for (uint16_t i = 0; i < RECTWID; ++i)
            dos::pokeb(VGA_SEG, uint16_t(offset + i), 0xFF);
    }
}

void load_palette_table()
{
    dos::outp(0x3C8, 0);
    // The DAC moves to the next entry after every third byte, so the one index write above serves
    // all 768 bytes.
    for (uint8_t v : PALETTE_TABLE)
        dos::outp(0x3C9, v);
}

void draw_color_blocks(
    uint16_t const* rows, uint16_t const* cols, uint16_t width, uint16_t height, uint16_t line_length)
{
    for (unsigned r = 0; r < 8; ++r) {
        for (unsigned c = 0; c < 32; ++c) {
            // Each row of blocks shows one ramp of PALETTE_TABLE: row 3, column 27 is entry 123.
            uint8_t colour = uint8_t(32 * r + c);
            for (uint32_t line = rows[r]; line < uint32_t(rows[r]) + height; ++line) {
                uint32_t address = line * line_length + cols[c];
                uint16_t bank = uint16_t(address >> 16);
                segsel(bank);
                uint16_t offset = uint16_t(address & 0xFFFF);
                for (uint16_t i = 0; i < width; ++i) {
                    dos::pokeb(VGA_SEG, offset, colour);
                    if (++offset == 0) // past FFFFh: the line goes on in the next bank
                        segsel(++bank);
                }
            }
        }
    }
}

// ---- The catalogue's screens ----------------------------------------------

int16_t screen6a() { return screen6(0, MSG_SET1); }
int16_t screen6b() { return screen6(1, MSG_SET2); }

int16_t screen8()
{
    setvmode(0x06);
    title("640X200 2-COLOR GRAPHICS", 1, 0, 1);
    // At one bit a pixel, 55h lights every other pixel, 33h pairs of pixels and FFh all of them.
    // The offsets of the 320x200 screens serve here too, as both modes have 80 bytes a line.
    draw_rectangle(0x0647, 0x55, 28, 44);
    draw_rectangle(0x0D3A, 0x33, 28, 44);
    draw_rectangle(0x066D, 0xFF, 28, 44);
    return NO_ERRORS;
}

int16_t screen8m()
{
    setvmode(0x0F);
    title("640X350 4 COLOR GRAPHICS", 1, 0, 3);
    outseq(MAP_MASK, 0x01);
    fill_rect_lines(VGA_SEG, 0x15E7, 0x55, 28, 0x9A, 80);
    outseq(MAP_MASK, 0x05);
    fill_rect_lines(VGA_SEG, 0x2E0A, 0xFF, 28, 0x9A, 80);
    outseq(MAP_MASK, 0x04);
    fill_rect_lines(VGA_SEG, 0x160D, 0xAA, 28, 0x9A, 80);
    outseq(MAP_MASK, 0x05);
    return NO_ERRORS;
}

int16_t screen9()
{
    return box_screen({ 0x0E, "640X200 16-COLOR GRAPHICS", S9_BOX_OFFSETS, S9_MSG_LOCS, 48, 6, 80 });
}
int16_t screen9a()
{
    // The text positions of the 640x200 screen fit here as well: both modes have 25 rows of 80
    // characters, and only the character height differs.
    return box_screen({ 0x10, "640X350 16-COLOR GRAPHICS", S9A_BOX_OFFSETS, S9_MSG_LOCS, 84, 6, 80 });
}
int16_t screen9b()
{
    return box_screen({ 0x12, "640X480 16-COLOR GRAPHICS", S9B_BOX_OFFSETS, S9B_MSG_LOCS, 149, 6, 80 });
}
int16_t screen9c()
{
    return box_screen({ 0x29, "800X600 16-COLOR GRAPHICS", S9C_BOX_OFFSETS, S9C_MSG_LOCS, 195, 8, 100 });
}
int16_t screen9d()
{
    return banked_screen(
        { 0x37, 0, "1024X768 16-COLOR GRAPHICS", S9D_COL_TBL, S9D_MSG_LOCS, 88, 424, 280, 10, 128 });
}
int16_t screen9e()
{
    return banked_screen(
        { 0x3D, 10, "1280x1024 16-COLOR GRAPHICS", S9E_COL_TBL, S9E_MSG_LOCS, 80, 528, 400, 14, 160 });
}

int16_t screen10a() { return block_screen({ 0x13, 0, "320x200 256-COLOR GRAPHICS", A_ROW_TBL, A_COL_TBL, 8, 15 }); }
int16_t screen10b()
{
    return block_screen({ 0x2E, 0, "640x480 256-COLOR GRAPHICS", B_ROW_TBL, B_COL_TBL, 16, 45 });
}
int16_t screen10c()
{
    // 1024 * 768 bytes are 12 units of 64 KB. The blocks are 28 by 75 pixels on a grid of 30 by
    // 80.
    return block_screen({ 0x38, 12, "1024x768 256-COLOR GRAPHICS", C_ROW_TBL, C_COL_TBL, 28, 75 });
}
int16_t screen10d()
{
    return block_screen({ 0x3F, 20, "1280x1024 256-COLOR GRAPHICS", D_ROW_TBL, D_COL_TBL, 35, 105 });
}
