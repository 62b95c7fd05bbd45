// Reference pictures of the hi-colour and true-colour screens, computed pixel
// by pixel from the screens' geometry and colour rules (not from the program's
// run stores and bank changes): the video-memory bytes of the displayed area
// and the frame the DAC drives from them.
#pragma once

#include "ox3200/display/scanout.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace colour_ref {

// The video-memory bytes of a screen, line after line from address 0.
struct Picture {
    int width = 0;
    int height = 0;
    int bytes_pp = 0;
    std::vector<uint8_t> bytes;

    size_t at(int x, int y) const { return (size_t(y) * size_t(width) + size_t(x)) * size_t(bytes_pp); }
    uint16_t word(int x, int y) const { return uint16_t(bytes[at(x, y)] | bytes[at(x, y) + 1] << 8); }
    void set_word(int x, int y, uint16_t w)
    {
        bytes[at(x, y)] = uint8_t(w);
        bytes[at(x, y) + 1] = uint8_t(w >> 8);
    }
    void set_pixel(int x, int y, uint8_t b0, uint8_t b1, uint8_t b2)
    {
        bytes[at(x, y)] = b0;
        bytes[at(x, y) + 1] = b1;
        bytes[at(x, y) + 2] = b2;
    }
};

using Columns = std::vector<uint8_t>; // 8 glyph columns, bit 0 the top row

// The hi-colour label font.
inline std::map<char, Columns> const& hc_glyphs()
{
    static std::map<char, Columns> const g = {
        { '0', { 0x3E, 0xC1, 0xA1, 0x91, 0x89, 0x85, 0x3E, 0x00 } },
        { '1', { 0x80, 0x82, 0x82, 0xFF, 0x80, 0x80, 0x00, 0x00 } },
        { '2', { 0x82, 0xC1, 0xA1, 0x91, 0x89, 0x85, 0xC2, 0x00 } },
        { '3', { 0x42, 0x81, 0x81, 0x89, 0x99, 0xA5, 0x42, 0x00 } },
        { '4', { 0x10, 0x98, 0x94, 0x92, 0xFF, 0x90, 0x90, 0x00 } },
        { '5', { 0x4F, 0x89, 0x89, 0x89, 0x89, 0x89, 0x71, 0x00 } },
        { '6', { 0x7C, 0xA2, 0x91, 0x91, 0x91, 0x91, 0x60, 0x00 } },
        { '7', { 0x03, 0x01, 0x01, 0xF1, 0x09, 0x05, 0x03, 0x00 } },
        { '8', { 0x76, 0x89, 0x89, 0x89, 0x89, 0x89, 0x76, 0x00 } },
        { '9', { 0x06, 0x89, 0x89, 0x89, 0x49, 0x29, 0x1E, 0x00 } },
        { 'H', { 0xFF, 0x10, 0x10, 0x10, 0x10, 0x10, 0xFF, 0x00 } },
        { 'P', { 0x81, 0xFF, 0x89, 0x09, 0x09, 0x09, 0x06, 0x00 } },
        { '_', { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 } },
        { '.', { 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00 } },
        { 'a', { 0x64, 0x94, 0x94, 0x94, 0x94, 0x78, 0x80, 0x00 } },
        { 'c', { 0x78, 0x84, 0x84, 0x84, 0x84, 0x84, 0x48, 0x00 } },
        { 'e', { 0x78, 0x94, 0x94, 0x94, 0x94, 0x94, 0x58, 0x00 } },
        { 'i', { 0x00, 0x00, 0x84, 0xFD, 0x80, 0x00, 0x00, 0x00 } },
        { 'k', { 0x81, 0xFF, 0x10, 0x28, 0x44, 0x80, 0x80, 0x00 } },
        { 'l', { 0x00, 0x00, 0x81, 0xFF, 0x80, 0x00, 0x00, 0x00 } },
        { 'n', { 0x84, 0xF8, 0x84, 0x04, 0x04, 0x04, 0xF8, 0x00 } },
        { 'o', { 0x78, 0x84, 0x84, 0x84, 0x84, 0x84, 0x78, 0x00 } },
        { 'r', { 0x84, 0xF8, 0x84, 0x04, 0x04, 0x08, 0x00, 0x00 } },
        { 's', { 0x88, 0x94, 0x94, 0x94, 0x94, 0x94, 0x64, 0x00 } },
        { 't', { 0x04, 0x04, 0x7F, 0x84, 0x84, 0x40, 0x00, 0x00 } },
        { 'u', { 0x7C, 0x80, 0x80, 0x80, 0x80, 0x7C, 0x80, 0x00 } },
        { 'x', { 0x84, 0x48, 0x30, 0x30, 0x48, 0x84, 0x00, 0x00 } },
        { 'y', { 0x9C, 0xA0, 0xA0, 0xA0, 0xA0, 0x7C, 0x00, 0x00 } },
    };
    return g;
}

// The true-colour font: the hi-colour glyphs but "l" and "_", and six more.
inline std::map<char, Columns> const& tc_glyphs()
{
    static std::map<char, Columns> const g = [] {
        std::map<char, Columns> m = hc_glyphs();
        m.erase('l');
        m.erase('_');
        m['C'] = { 0x3C, 0x42, 0x81, 0x81, 0x81, 0x42, 0x00, 0x00 };
        m['M'] = { 0xFF, 0x02, 0x04, 0x08, 0x04, 0x02, 0xFF, 0x00 };
        m['T'] = { 0x03, 0x01, 0x01, 0xFF, 0x01, 0x01, 0x03, 0x00 };
        m['d'] = { 0x78, 0x84, 0x84, 0x84, 0x84, 0x48, 0xFF, 0x00 };
        m['f'] = { 0x90, 0x90, 0xFE, 0x91, 0x91, 0x01, 0x02, 0x00 };
        m['z'] = { 0x8C, 0xC4, 0xA4, 0x94, 0x8C, 0xC4, 0x00, 0x00 };
        return m;
    }();
    return g;
}

// ---- Hi-colour -------------------------------------------------------------

struct Band {
    int first_line;
    int pos1, pos2, pos3; // bit positions of the ramp down the band and of the two moving fields
};

inline std::vector<Band> hc_bands(int width)
{
    switch (width) {
    case 640: return { { 0, 10, 0, 5 }, { 160, 5, 10, 0 }, { 320, 0, 5, 10 } };
    case 800: return { { 0, 10, 0, 5 }, { 150, 5, 10, 0 }, { 300, 0, 5, 10 }, { 450, 10, 0, 5 } };
    default:
        return { { 0, 10, 0, 5 }, { 128, 5, 10, 0 }, { 256, 0, 5, 10 }, { 384, 10, 5, 0 }, { 512, 5, 10, 0 },
            { 640, 0, 5, 10 } };
    }
}

// The two moving fields of run `run` along a line.
inline void hc_moving(int run, int& f2, int& f3)
{
    if (run < 32) {
        f2 = run, f3 = run;
    } else if (run < 64) {
        f2 = run - 32, f3 = 31 - (run - 32);
    } else if (run < 80) {
        f2 = run - 64, f3 = 2 * (run - 64);
    } else if (run < 96) {
        f2 = 16 + (run - 80), f3 = 2 * (15 - (run - 80));
    } else if (run < 112) {
        f2 = 2 * (run - 96), f3 = run - 96;
    } else if (run < 128) {
        f2 = 2 * (15 - (run - 112)), f3 = 16 + (run - 112);
    } else {
        f2 = f3 = 31 - (run - 128); // 800 wide only
    }
}

// The ramp field's 15-bit value at (x, y): runs of 5 pixels (4 at 1024, whose
// lines are two halves of 512 pixels).
inline uint16_t hc_ramp(int width, int x, int y)
{
    int const run_len = width == 1024 ? 4 : 5;
    int const run = (width == 1024 ? x % 512 : x) / run_len;
    Band band {};
    for (Band const& b : hc_bands(width))
        if (y >= b.first_line)
            band = b;
    int const f1 = (y - band.first_line) / 5;
    int f2 = 0, f3 = 0;
    hc_moving(run, f2, f3);
    return uint16_t(f1 << band.pos1 | f2 << band.pos2 | f3 << band.pos3);
}

// Hi-colour text: every glyph paints its whole 8x8 cell; characters without a
// glyph take no room.
inline void hc_text(Picture& p, int row, int col, std::string const& text)
{
    for (char c : text) {
        auto it = hc_glyphs().find(c);
        if (it == hc_glyphs().end())
            continue;
        for (int gx = 0; gx < 8; ++gx, ++col)
            for (int gy = 0; gy < 8; ++gy)
                p.set_word(col, row + gy, (it->second[size_t(gx)] >> gy) & 1 ? 0x7FFF : 0x0000);
    }
}

inline Picture hicolour(int width, bool manual)
{
    int const height = width == 640 ? 480 : width == 800 ? 600 : 768;
    Picture p { width, height, 2, std::vector<uint8_t>(size_t(width) * size_t(height) * 2) };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.set_word(x, y, hc_ramp(width, x, y));
    if (manual) {
        std::string label = width == 640 ? "_640_x_480__Hicolor_"
            : width == 800               ? "_800_x_600__Hicolor_"
                                         : "_1024_x_768__Hicolor_";
        int const label_row = width == 640 ? 236 : width == 800 ? 296 : 380;
        hc_text(p, label_row, (width - 16) / 2 - 4 * int(label.size()), label);
        hc_text(p, height - 8, 0, "Press_any_key_to_continue...");
    }
    return p;
}

// ---- True colour -----------------------------------------------------------

// True-colour text: set bits only, white; a blank takes 8 columns, a glyph 9,
// any other character 1.
inline void tc_text(Picture& p, int row, int col, std::string const& text)
{
    for (char c : text) {
        auto it = tc_glyphs().find(c);
        if (c == ' ') {
            col += 8;
        } else if (it != tc_glyphs().end()) {
            for (int gx = 0; gx < 8; ++gx)
                for (int gy = 0; gy < 8; ++gy)
                    if ((it->second[size_t(gx)] >> gy) & 1)
                        p.set_pixel(col + gx, row + gy, 0xFF, 0xFF, 0xFF);
            col += 9;
        } else {
            col += 1;
        }
    }
}

inline Picture truecolour(int width, bool manual)
{
    int const height = width == 640 ? 480 : 600;
    int const last = height - 1;
    Picture p { width, height, 3, std::vector<uint8_t>(size_t(width) * size_t(height) * 3) };
    // The frame.
    for (int x = 0; x < width; ++x) {
        p.set_pixel(x, 0, uint8_t(x + 1), 0x7D, 0x19);
        p.set_pixel(x, last, 0x19, uint8_t(x + 1), 0x7D);
    }
    for (int y = 1; y < last; ++y) {
        p.set_pixel(0, y, 0x7D, 0x19, uint8_t(y));
        p.set_pixel(width - 1, y, 0x4B, 0x7D, 0x19);
    }
    // Four blocks of 256-pixel segments, one line left between blocks.
    int const block_lines = width == 640 ? 96 : 128;
    int const first_line = width == 640 ? 47 : 43;
    int const first_col = width == 640 ? 64 : 16;
    int const segments = width == 640 ? 2 : 3;
    for (int b = 0; b < 4; ++b) {
        int const top = first_line + b * block_lines;
        for (int y = top; y < top + block_lines - 1; ++y)
            for (int d = 0; d < 256 * segments; ++d)
                p.set_pixel(first_col + d, y, uint8_t(d), uint8_t((y - first_line) / 2),
                    uint8_t(top + 0x40 + 0x40 * (d / 256)));
    }
    char id[64];
    std::snprintf(id, sizeof id, " Mode %x  %dx%d  TC ", width == 640 ? 0x2E : 0x30, width, height);
    tc_text(p, 6, width / 2 - 4 * int(std::strlen(id)), id);
    if (manual)
        tc_text(p, height - 10, 6, "Press any key to continue...");
    return p;
}

// ---- The displayed frame ---------------------------------------------------

// What the DAC drives: 5-bit fields shifted left by 3 (bits 0-4 blue, 5-9
// green, 10-14 red); true-colour bytes blue, green, red.
inline ox3200::Frame dac_frame(Picture const& p)
{
    ox3200::Frame f;
    f.width = p.width;
    f.height = p.height;
    f.rgb.resize(size_t(p.width) * size_t(p.height) * 3);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            uint8_t* o = f.line(y) + size_t(x) * 3;
            if (p.bytes_pp == 2) {
                uint16_t w = p.word(x, y);
                o[0] = uint8_t(((w >> 10) & 31) << 3);
                o[1] = uint8_t(((w >> 5) & 31) << 3);
                o[2] = uint8_t((w & 31) << 3);
            } else {
                size_t a = p.at(x, y);
                o[0] = p.bytes[a + 2];
                o[1] = p.bytes[a + 1];
                o[2] = p.bytes[a];
            }
        }
    return f;
}

// "" when the frames are equal, else where they first differ and how many
// pixels differ.
inline std::string frame_difference(ox3200::Frame const& got, ox3200::Frame const& want)
{
    if (got.width != want.width || got.height != want.height)
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", want "
            + std::to_string(want.width) + "x" + std::to_string(want.height);
    size_t differ = 0;
    std::string first;
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x)
            if (std::memcmp(got.rgb.data() + (size_t(y) * got.width + x) * 3,
                    want.rgb.data() + (size_t(y) * want.width + x) * 3, 3)
                != 0) {
                if (differ++ == 0) {
                    char s[128];
                    std::snprintf(s, sizeof s, "first at (%d, %d): %02X %02X %02X, want %02X %02X %02X", x, y,
                        got.r(x, y), got.g(x, y), got.b(x, y), want.r(x, y), want.g(x, y), want.b(x, y));
                    first = s;
                }
            }
    return differ == 0 ? std::string() : std::to_string(differ) + " pixels differ, " + first;
}

} // namespace colour_ref
