// What the display-list tests know of their windows, written out from the
// layouts' numbers (not taken from the program), and the picture those
// windows make: for every display line, which window shows each column and
// which source pixel it shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dlist_test {

struct Rect {
    int left, top, right, bottom;
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

struct Window {
    int bpp;
    uint32_t base;
    int32_t pitch;
    Rect src;
    Rect dst;
    uint32_t priority;

    // Expanded 1:2 in both directions (the only expansion the layouts use).
    bool doubled() const { return dst.width() == 2 * src.width() && dst.height() == 2 * src.height(); }
    // Byte address of the source pixel shown at display (x, y).
    uint32_t source_address(int x, int y) const
    {
        int sx = src.left + (doubled() ? (x - dst.left) / 2 : x - dst.left);
        int sy = src.top + (doubled() ? (y - dst.top) / 2 : y - dst.top);
        return base + uint32_t(sy * pitch + sx * bpp);
    }
};

// The seven windows over the 800 x 600 display-list test screen.
inline std::vector<Window> fixed_layout(int num_wind = 7)
{
    std::vector<Window> all = {
        { 1, 0x1D7E00, 0, { 0, 0, 800, 600 }, { 0, 0, 800, 600 }, 0 },
        { 1, 0x1DB000, 800, { 0, 0, 272, 15 }, { 264, 560, 536, 575 }, 1 },
        { 1, 0, 800, { 0, 0, 302, 174 }, { 50, 50, 352, 224 }, 2 },
        { 2, 0x2AF80, 1600, { 0, 0, 288, 192 }, { 450, 50, 738, 242 }, 3 },
        { 3, 0x76F20, 2400, { 0, 0, 256, 257 }, { 73, 292, 329, 549 }, 4 },
        { 4, 0x10E500, 3200, { 256, 0, 512, 257 }, { 466, 292, 722, 549 }, 5 },
        { 1, 0x1DB000, 800, { 273, 0, 736, 15 }, { 0, 585, 463, 600 }, 6 },
    };
    all.resize(std::size_t(num_wind));
    return all;
}

// The five windows of the XY-expansion screens for source pixels of `bytes`.
inline std::vector<Window> ordered_layout(int bytes)
{
    int32_t pitch = bytes == 1 ? 512 : 1024;
    Rect src = bytes == 2 ? Rect { 25, 25, 225, 175 } : Rect { 0, 0, 200, 150 };
    return {
        { 1, 0x57800, 0, { 0, 0, 800, 600 }, { 0, 0, 800, 600 }, 0 },
        { 1, 0x4E200, 800, { 0, 0, 423, 16 }, { 188, 560, 611, 576 }, 1 },
        { bytes, 0, pitch, src, { 400, 200, 800, 500 }, 2 },
        { bytes, 0, pitch, src, { 0, 0, 200, 150 }, 3 },
        { 1, 0x51400, 800, { 273, 0, 736, 15 }, { 0, 585, 463, 600 }, 4 },
    };
}

// A run of columns of one display line shown by one window.
struct Run {
    int start, end;
    int window;
};

// The runs of line y: every column shows the covering window of the highest
// priority.
inline std::vector<Run> line_runs(std::vector<Window> const& windows, int y, int width = 800)
{
    std::vector<Run> runs;
    for (int x = 0; x < width; ++x) {
        int top = -1;
        for (int w = 0; w < int(windows.size()); ++w)
            if (windows[std::size_t(w)].dst.contains(x, y)
                && (top < 0 || windows[std::size_t(w)].priority > windows[std::size_t(top)].priority))
                top = w;
        if (!runs.empty() && runs.back().window == top && runs.back().end == x)
            ++runs.back().end;
        else
            runs.push_back({ x, x + 1, top });
    }
    return runs;
}

} // namespace dlist_test
