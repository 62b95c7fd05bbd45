// Reference pictures of the graphics screens, built from the screens' geometry
// and colour rules alone (box and block corners, fill bytes, map masks, the
// colours each mode shows), with the titles and names drawn in the card's ROM
// font at the character cells the screens write them to. Shared by the
// in-process picture tests and the whole-program snapshot tests.
#pragma once

#include "ox3200/display/scanout.h"
#include "ox3200/bios/video_bios.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace graphics_ref {

struct Rgb {
    uint8_t r, g, b;
    bool operator==(Rgb const&) const = default;
};
using Palette = std::array<Rgb, 256>;

// 6-bit DAC levels as the monitor sees them (8-bit).
constexpr Rgb rgb6(unsigned r, unsigned g, unsigned b)
{
    return { uint8_t(r << 2), uint8_t(g << 2), uint8_t(b << 2) };
}

// The sixteen colours of the 16-colour modes.
inline Palette palette16()
{
    static constexpr unsigned c[16][3] = { { 0x00, 0x00, 0x00 }, { 0x00, 0x00, 0x2A }, { 0x00, 0x2A, 0x00 },
        { 0x00, 0x2A, 0x2A }, { 0x2A, 0x00, 0x00 }, { 0x2A, 0x00, 0x2A }, { 0x2A, 0x15, 0x00 },
        { 0x2A, 0x2A, 0x2A }, { 0x15, 0x15, 0x15 }, { 0x15, 0x15, 0x3F }, { 0x15, 0x3F, 0x15 },
        { 0x15, 0x3F, 0x3F }, { 0x3F, 0x15, 0x15 }, { 0x3F, 0x15, 0x3F }, { 0x3F, 0x3F, 0x15 },
        { 0x3F, 0x3F, 0x3F } };
    Palette p {};
    for (unsigned i = 0; i < 256; ++i)
        p[i] = rgb6(c[i & 15][0], c[i & 15][1], c[i & 15][2]);
    return p;
}

// CGA 320x200 colour set 0 (light green, light red, yellow) or 1 (light cyan,
// light magenta, white) over a black background.
inline Palette palette_cga(int set)
{
    Palette p {};
    Rgb const colours[2][4] = { { rgb6(0, 0, 0), rgb6(0x15, 0x3F, 0x15), rgb6(0x3F, 0x15, 0x15),
                                    rgb6(0x3F, 0x3F, 0x15) },
        { rgb6(0, 0, 0), rgb6(0x15, 0x3F, 0x3F), rgb6(0x3F, 0x15, 0x3F), rgb6(0x3F, 0x3F, 0x3F) } };
    for (unsigned i = 0; i < 256; ++i)
        p[i] = colours[set][i & 3];
    return p;
}

// 640x200 two colours: black and white.
inline Palette palette_mono_cga()
{
    Palette p {};
    for (unsigned i = 0; i < 256; ++i)
        p[i] = (i & 1) ? rgb6(0x3F, 0x3F, 0x3F) : rgb6(0, 0, 0);
    return p;
}

// 640x350 monochrome graphics: planes 0 (video) and 2 (intensity) are shown;
// video alone is normal white, intensity set is bright white.
inline Palette palette_mono_graphics()
{
    Palette p {};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned shown = i & 0x05;
        unsigned v = shown == 0 ? 0 : shown == 1 ? 0x2A : 0x3F;
        p[i] = rgb6(v, v, v);
    }
    return p;
}

// The 256-colour screens' eight ramps of 32: k = i mod 32, v = 2k + 1.
inline Palette palette_ramps()
{
    Palette p {};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned v = 2 * (i % 32) + 1;
        unsigned const ramp[8][3] = { { 0, 0, v }, { 0, v, 32 }, { v, 32, 0 }, { 32, 0, v }, { 0, v, 63 },
            { v, 63, 0 }, { 63, 0, v }, { v, v, v } };
        p[i] = rgb6(ramp[i / 32][0], ramp[i / 32][1], ramp[i / 32][2]);
    }
    p[0] = rgb6(0, 0, 0);
    return p;
}

// The picture as colour indexes (for planar modes the four plane bits).
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> index;
    std::vector<uint8_t> const* rom = nullptr;
    int char_height = 16;

    Picture(int w, int h, std::vector<uint8_t> const& font_rom, int ch)
        : width(w)
        , height(h)
        , index(size_t(w) * size_t(h), 0)
        , rom(&font_rom)
        , char_height(ch)
    {
    }

    uint8_t& at(int x, int y) { return index[size_t(y) * size_t(width) + size_t(x)]; }
    uint8_t at(int x, int y) const { return index[size_t(y) * size_t(width) + size_t(x)]; }

    // Every pixel of the rectangle takes `value`.
    void fill(int x0, int y0, int w, int h, uint8_t value)
    {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                at(x, y) = value;
    }
    // Byte `fill` repeated over the rectangle in a packed mode of `bpp` bits a
    // pixel, most significant pixel first (x0 on a byte boundary).
    void packed(int x0, int y0, int w, int h, uint8_t fill, int bpp)
    {
        int per_byte = 8 / bpp;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                int k = (x - x0) % per_byte;
                at(x, y) = uint8_t((fill >> (8 - bpp * (k + 1))) & ((1 << bpp) - 1));
            }
    }
    // Byte `fill` stored through map mask `mask` over the rectangle of a planar
    // mode: each enabled plane's bit takes the fill bit of its pixel.
    void planes(int x0, int y0, int w, int h, unsigned mask, uint8_t fill)
    {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                bool bit = (fill >> (7 - ((x - x0) & 7))) & 1;
                for (unsigned p = 0; p < 4; ++p)
                    if (mask & (1u << p))
                        at(x, y) = uint8_t(bit ? at(x, y) | (1u << p) : at(x, y) & ~(1u << p));
            }
    }
    // Text at a character cell: the glyph's dots in `fg`, the rest of each
    // cell in colour 0, in the ROM font of the mode's character height.
    void text(std::string const& s, int row, int col, uint8_t fg)
    {
        unsigned font = char_height == 8 ? ox3200::VideoBios::rom_font8_offset
            : char_height == 14          ? ox3200::VideoBios::rom_font14_offset
                                         : ox3200::VideoBios::rom_font16_offset;
        for (size_t i = 0; i < s.size(); ++i) {
            int cx = (col + int(i)) * 8, cy = row * char_height;
            for (int r = 0; r < char_height; ++r) {
                uint8_t bits = (*rom)[font + uint8_t(s[i]) * unsigned(char_height) + unsigned(r)];
                for (int b = 0; b < 8; ++b)
                    at(cx + b, cy + r) = (bits >> (7 - b)) & 1 ? fg : 0;
            }
        }
    }
};

struct Screen {
    char const* name; // the routine
    int row;          // colour catalogue index; the mono row is -1
    uint8_t mode;
    int width, height, char_height;
    Palette palette;
    std::function<void(Picture&)> draw;
};

// gtest prints a case by its routine's name.
inline void PrintTo(Screen const& s, std::ostream* os) { *os << s.name; }

// Text positions (row, column) of the 23 colour-name words for the five name
// layouts: 640x200 and 640x350, 640x480, 800x600, 1024x768, 1280x1024.
struct NameLoc {
    char const* word;
    int loc[5][2];
};
inline std::vector<NameLoc> const& name_locations()
{
    static std::vector<NameLoc> const t = {
        { "BLACK", { { 10, 1 }, { 12, 1 }, { 17, 7 }, { 23, 13 }, { 31, 22 } } },
        { "BLUE", { { 10, 12 }, { 12, 12 }, { 17, 19 }, { 23, 27 }, { 31, 39 } } },
        { "GREEN", { { 10, 21 }, { 12, 21 }, { 17, 31 }, { 23, 41 }, { 31, 54 } } },
        { "CYAN", { { 10, 32 }, { 12, 32 }, { 17, 43 }, { 23, 55 }, { 31, 71 } } },
        { "RED", { { 10, 42 }, { 12, 42 }, { 17, 55 }, { 23, 69 }, { 31, 87 } } },
        { "MAGENTA", { { 10, 51 }, { 12, 51 }, { 17, 66 }, { 23, 82 }, { 31, 102 } } },
        { "BROWN", { { 10, 61 }, { 12, 61 }, { 17, 79 }, { 23, 97 }, { 31, 118 } } },
        { "WHITE", { { 10, 71 }, { 12, 71 }, { 17, 91 }, { 23, 111 }, { 31, 134 } } },
        { "DARK", { { 20, 2 }, { 26, 2 }, { 33, 7 }, { 44, 13 }, { 59, 23 } } },
        { "GRAY", { { 21, 2 }, { 27, 2 }, { 34, 7 }, { 45, 13 }, { 60, 23 } } },
        { "LIGHT", { { 20, 12 }, { 26, 12 }, { 33, 19 }, { 44, 27 }, { 59, 38 } } },
        { "BLUE", { { 21, 12 }, { 27, 12 }, { 34, 19 }, { 45, 27 }, { 60, 39 } } },
        { "LIGHT", { { 20, 21 }, { 26, 21 }, { 33, 31 }, { 44, 41 }, { 59, 54 } } },
        { "GREEN", { { 21, 21 }, { 27, 21 }, { 34, 31 }, { 45, 41 }, { 60, 54 } } },
        { "LIGHT", { { 20, 32 }, { 26, 32 }, { 33, 43 }, { 44, 55 }, { 59, 70 } } },
        { "CYAN", { { 21, 32 }, { 27, 32 }, { 34, 43 }, { 45, 55 }, { 60, 71 } } },
        { "LIGHT", { { 20, 42 }, { 26, 42 }, { 33, 55 }, { 44, 69 }, { 59, 86 } } },
        { "RED", { { 21, 42 }, { 27, 42 }, { 34, 55 }, { 45, 69 }, { 60, 87 } } },
        { "LIGHT", { { 20, 52 }, { 26, 52 }, { 33, 67 }, { 44, 83 }, { 59, 102 } } },
        { "MAGENTA", { { 21, 51 }, { 27, 51 }, { 34, 66 }, { 45, 82 }, { 60, 102 } } },
        { "YELLOW", { { 20, 61 }, { 26, 61 }, { 34, 79 }, { 45, 97 }, { 60, 118 } } },
        { "INT", { { 20, 71 }, { 26, 71 }, { 33, 91 }, { 44, 111 }, { 59, 135 } } },
        { "WHITE", { { 21, 71 }, { 27, 71 }, { 34, 91 }, { 45, 111 }, { 60, 134 } } },
    };
    return t;
}

// The 16 boxes: colours 0-7 on `top_low`, 8-15 on `top_high`, colour k mod 8
// at x = left + step * k; then the names in white.
struct BoxGeometry {
    int top_low, top_high, left, step, w, h, layout;
};
inline void draw_boxes(Picture& p, BoxGeometry g)
{
    for (int c = 15; c >= 0; --c)
        p.planes(g.left + g.step * (c % 8), c < 8 ? g.top_low : g.top_high, g.w, g.h, unsigned(c), 0xFF);
    for (auto const& n : name_locations())
        p.text(n.word, n.loc[g.layout][0], n.loc[g.layout][1], 0x0F);
}

// The 256 blocks: colour 32r + c at line first_row + r * row_step, pixel
// first_col + c * col_step.
struct BlockGeometry {
    int first_row, row_step, first_col, col_step, w, h;
};
inline void draw_blocks(Picture& p, BlockGeometry g)
{
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 32; ++c)
            p.fill(g.first_col + c * g.col_step, g.first_row + r * g.row_step, g.w, g.h, uint8_t(32 * r + c));
}

// CGA interleave: an offset of the even bank is line 2 * (offset / 80), byte column offset % 80.
inline int cga_line(unsigned offset) { return int(offset / 80) * 2; }
inline int cga_x(unsigned offset, int pixels_per_byte) { return int(offset % 80) * pixels_per_byte; }

inline std::vector<Screen> const& screens()
{
    static std::vector<Screen> const list = [] {
        std::vector<Screen> s;
        for (int set = 0; set < 2; ++set)
            s.push_back(
                { set ? "screen6b" : "screen6a", 10 + set, 0x04, 320, 200, 8, palette_cga(set), [set](Picture& p) {
                     char const* names[2][3] = { { "GREEN", "RED", "YELLOW" }, { "CYAN", "MAGENTA", "WHITE" } };
                     p.text("320X200 GRAPHICS", 1, 0, 3);
                     p.text(set ? "COLOR SET 1" : "COLOR SET 0", 3, 0, 3);
                     p.fill(28, 40, 112, 88, 1);
                     p.text(names[set][0], 17, 6, 1);
                     p.fill(104, 84, 112, 88, 2);
                     p.text(names[set][1], 22, 18, 2);
                     p.fill(180, 40, 112, 88, 3);
                     p.text(names[set][2], 17, 29, 3);
                 } });
        s.push_back({ "screen8", 12, 0x06, 640, 200, 8, palette_mono_cga(), [](Picture& p) {
                         p.text("640X200 2-COLOR GRAPHICS", 1, 0, 1);
                         unsigned const offsets[3] = { 0x0647, 0x0D3A, 0x066D };
                         uint8_t const fills[3] = { 0x55, 0x33, 0xFF };
                         for (int i = 0; i < 3; ++i)
                             p.packed(cga_x(offsets[i], 8), cga_line(offsets[i]), 224, 88, fills[i], 1);
                     } });
        s.push_back({ "screen8m", -1, 0x0F, 640, 350, 14, palette_mono_graphics(), [](Picture& p) {
                         p.text("640X350 4 COLOR GRAPHICS", 1, 0, 3);
                         p.planes(56, 70, 224, 154, 0x01, 0x55);
                         p.planes(208, 147, 224, 154, 0x05, 0xFF);
                         p.planes(360, 70, 224, 154, 0x04, 0xAA);
                     } });
        struct Box {
            char const* name;
            uint8_t mode;
            int w, h, ch;
            char const* title;
            int title_row, title_col;
            BoxGeometry g;
        };
        Box const boxes[] = {
            { "screen9", 0x0E, 640, 200, 8, "640X200 16-COLOR GRAPHICS", 1, 0, { 24, 104, 8, 80, 48, 48, 0 } },
            { "screen9a", 0x10, 640, 350, 14, "640X350 16-COLOR GRAPHICS", 1, 0, { 42, 182, 8, 80, 48, 84, 0 } },
            { "screen9b", 0x12, 640, 480, 16, "640X480 16-COLOR GRAPHICS", 1, 0, { 42, 266, 8, 80, 48, 149, 1 } },
            { "screen9c", 0x29, 800, 600, 16, "800X600 16-COLOR GRAPHICS", 1, 0, { 59, 314, 48, 96, 64, 195, 2 } },
            { "screen9d", 0x37, 1024, 768, 16, "1024X768 16-COLOR GRAPHICS", 3, 1,
                { 88, 424, 80, 112, 80, 280, 3 } },
            { "screen9e", 0x3D, 1280, 1024, 16, "1280x1024 16-COLOR GRAPHICS", 3, 1,
                { 80, 528, 136, 128, 112, 400, 4 } },
        };
        int row = 13;
        for (auto const& b : boxes)
            s.push_back({ b.name, row++, b.mode, b.w, b.h, b.ch, palette16(), [b](Picture& p) {
                             p.text(b.title, b.title_row, b.title_col, 7);
                             draw_boxes(p, b.g);
                         } });
        struct Blocks {
            char const* name;
            uint8_t mode;
            int w, h, ch;
            char const* title;
            BlockGeometry g;
        };
        Blocks const blocks[] = {
            { "screen10a", 0x13, 320, 200, 8, "320x200 256-COLOR GRAPHICS", { 30, 20, 12, 9, 8, 15 } },
            { "screen10b", 0x2E, 640, 480, 16, "640x480 256-COLOR GRAPHICS", { 40, 50, 24, 18, 16, 45 } },
            { "screen10c", 0x38, 1024, 768, 16, "1024x768 256-COLOR GRAPHICS", { 60, 80, 32, 30, 28, 75 } },
            { "screen10d", 0x3F, 1280, 1024, 16, "1280x1024 256-COLOR GRAPHICS", { 80, 110, 40, 37, 35, 105 } },
        };
        for (auto const& b : blocks)
            s.push_back({ b.name, row++, b.mode, b.w, b.h, b.ch, palette_ramps(), [b](Picture& p) {
                             p.text(b.title, 1, 0, 0xFF);
                             draw_blocks(p, b.g);
                         } });
        return s;
    }();
    return list;
}

inline Screen const& screen(std::string const& name)
{
    for (auto const& s : screens())
        if (name == s.name)
            return s;
    throw std::runtime_error("no screen " + name);
}

inline Picture reference(Screen const& s, std::vector<uint8_t> const& rom)
{
    Picture p(s.width, s.height, rom, s.char_height);
    s.draw(p);
    return p;
}

// How the displayed frame differs from the reference: the 200-line modes are
// shown double-scanned, so frame line y shows picture line y / 2.
struct Diff {
    size_t count = 0;
    std::string where; // the first few differing pixels
};
inline Diff compare(ox3200::Frame const& f, Picture const& p, Palette const& palette)
{
    Diff d;
    if (f.width != p.width || f.height == 0 || f.height % p.height != 0) {
        d.count = size_t(-1);
        d.where = "frame " + std::to_string(f.width) + "x" + std::to_string(f.height) + ", picture "
            + std::to_string(p.width) + "x" + std::to_string(p.height);
        return d;
    }
    int scale = f.height / p.height;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            Rgb want = palette[p.at(x, y / scale)];
            Rgb got { f.r(x, y), f.g(x, y), f.b(x, y) };
            if (!(got == want)) {
                if (d.count < 5) {
                    char text[96];
                    std::snprintf(text, sizeof text, " (%d,%d) %02X%02X%02X want %02X%02X%02X", x, y, got.r, got.g,
                        got.b, want.r, want.g, want.b);
                    d.where += text;
                }
                ++d.count;
            }
        }
    return d;
}

} // namespace graphics_ref
