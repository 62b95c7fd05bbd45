// A board in 800x600 with one byte per pixel whose whole video memory holds a
// fixed pseudo-random pattern, display lists built by hand from window
// rectangles, and the picture those windows make computed here pixel by pixel
// from the source surfaces (independently of the engine): an expanded window
// interpolates between its source pixels and lines.
#pragma once

#include "config_fixture.h"
#include "ox3200/chip/display_list.h"
#include "ox3200/display/scanout.h"
#include "ox3200/vga/video_memory.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ox3200::test {

struct DlSurface {
    unsigned bpp = 1;
    uint32_t base = 0;
    uint32_t pitch = 0;
};

struct DlRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// One window: `src` of `surface` shown at `dst`. Windows are listed bottom up.
struct DlWindow {
    DlSurface surface;
    DlRect src;
    DlRect dst;
    bool vga = false; // shows the display's own pixels
};

class DisplayListTest : public ChipTest {
protected:
    static constexpr int k_width = 800;
    static constexpr int k_height = 600;
    static constexpr uint32_t k_list = 0x1F0000;

    void SetUp() override
    {
        ChipTest::SetUp();
        mode800x600(1);
        for (unsigned i = 0; i < 256; ++i) {
            m_dac[i] = { uint8_t(i & 63), uint8_t((i * 5 + 7) & 63), uint8_t(((i >> 2) ^ 0x15) & 63) };
            set_dac(uint8_t(i), m_dac[i][0], m_dac[i][1], m_dac[i][2]);
        }
        VideoMemory& vram = card->vram();
        for (uint32_t a = 0; a < vram.size(); ++a)
            vram.write(a, pattern(a));
    }

    static uint8_t pattern(uint32_t a)
    {
        uint32_t h = a * 2654435761u;
        return uint8_t((h >> 24) ^ (h >> 11) ^ a);
    }

    VideoMemory& vram() { return card->vram(); }
    void put32(uint32_t at, uint32_t v)
    {
        for (unsigned i = 0; i < 4; ++i)
            vram().write(at + i, uint8_t(v >> (8 * i)));
    }
    void put_entry(uint32_t at, uint64_t e)
    {
        put32(at, uint32_t(e));
        put32(at + 4, uint32_t(e >> 32));
    }

    // The list registers as a program sets them, then the engine on.
    void enable(uint32_t base = k_list)
    {
        cfg8(0x80, uint8_t(base >> 10));
        cfg8(0x81, uint8_t((base >> 18) & 0x0F));
        cfg8(0x46, 0x02);
    }
    void disable() { cfg8(0x46, 0x00); }

    static uint32_t step16(int source, int dest) { return uint32_t((int32_t(source) << 16) / dest); }
    static unsigned step11(int source, int dest) { return (step16(source, dest) >> 5) & 0x7FF; }
    static unsigned pitch_code(uint32_t pitch)
    {
        for (unsigned k = 6; k <= 20; ++k)
            if (pitch == (1u << k))
                return k - 5;
        return 0;
    }

    // Attribute word of a window.
    static uint32_t attribute(DlWindow const& w)
    {
        return step11(w.src.width(), w.dst.width()) | step11(w.src.height(), w.dst.height()) << 12
            | ((w.surface.bpp - 1) & 3u) << 24;
    }

    // Source line and column of display pixel (x, y) of window w.
    static int source_line(DlWindow const& w, int y)
    {
        return w.src.top + (y - w.dst.top) * w.src.height() / w.dst.height();
    }
    static int source_column(DlWindow const& w, int x)
    {
        return w.src.left + (x - w.dst.left) * w.src.width() / w.dst.width();
    }

    // The entry of window w (attribute id `id`) for columns [a, b) of line y.
    static uint64_t entry(DlWindow const& w, unsigned id, int a, int b, int y, bool eos)
    {
        uint32_t const xs16 = step16(w.src.width(), w.dst.width());
        unsigned const xs = step11(w.src.width(), w.dst.width());
        unsigned const ys = step11(w.src.height(), w.dst.height());
        int const srcx = int(((int64_t(a - w.dst.left) * xs16 + 0x8000) >> 16) + w.src.left);
        uint32_t const addr = w.surface.base + uint32_t(source_line(w, y)) * w.surface.pitch
            + uint32_t(srcx) * w.surface.bpp;
        unsigned const dst_len = unsigned(b - a);
        unsigned span_length, xend = 0;
        if (xs != 0) {
            unsigned const t = dst_len * xs;
            unsigned const n = ((t - xs) >> 11) + 1;
            xend = (t >> 7) & 0xF;
            span_length = (n * w.surface.bpp - 1) & 0xFFFF;
        } else {
            span_length = (dst_len * w.surface.bpp - 1) & 0xFFFF;
        }
        unsigned const lin = ys != 0 ? pitch_code(w.surface.pitch) : 0;
        uint32_t const w0 = (addr & 0x3FFFFFF) | uint32_t(eos) << 26 | (id & 7u) << 28;
        uint32_t const w1 = span_length | xend << 22 | lin << 26 | uint32_t(w.vga) << 31;
        return uint64_t(w0) | uint64_t(w1) << 32;
    }

    // The topmost window over pixel (x, y), -1 if none.
    static int owner(std::vector<DlWindow> const& windows, int x, int y)
    {
        for (int i = int(windows.size()) - 1; i >= 0; --i)
            if (windows[size_t(i)].dst.contains(x, y))
                return i;
        return -1;
    }

    // Attribute ids in window order, none for pass-through windows.
    static std::vector<unsigned> ids(std::vector<DlWindow> const& windows)
    {
        std::vector<unsigned> r;
        unsigned next = 0;
        for (auto const& w : windows)
            r.push_back(w.vga ? 7u : next++);
        return r;
    }

    // Writes the attribute words and one group of spans per line; returns the entry count.
    size_t write_list(std::vector<DlWindow> const& windows, uint32_t base = k_list)
    {
        auto const id = ids(windows);
        for (unsigned i = 0; i < 8; ++i)
            put32(base + 4 * i, 0);
        for (size_t i = 0; i < windows.size(); ++i)
            if (!windows[i].vga)
                put32(base + 4 * id[i], attribute(windows[i]));
        uint32_t at = base + 0x20;
        size_t count = 0;
        for (int y = 0; y < k_height; ++y) {
            std::vector<std::array<int, 3>> spans; // a, b, window
            for (int x = 0; x < k_width; ++x) {
                int o = owner(windows, x, y);
                if (!spans.empty() && spans.back()[2] == o)
                    spans.back()[1] = x + 1;
                else
                    spans.push_back({ x, x + 1, o });
            }
            for (size_t s = 0; s < spans.size(); ++s) {
                auto const& w = windows[size_t(spans[s][2])];
                put_entry(
                    at, entry(w, id[size_t(spans[s][2])], spans[s][0], spans[s][1], y, s + 1 == spans.size()));
                at += 8;
                ++count;
            }
        }
        return count;
    }

    // The DAC's 8-bit output for colour index c.
    std::array<uint8_t, 3> palette(uint8_t c) const
    {
        return { uint8_t(m_dac[c][0] << 2), uint8_t(m_dac[c][1] << 2), uint8_t(m_dac[c][2] << 2) };
    }

    // Source pixel (sx, sy) of a surface as the engine mixes it: the
    // palette index (1 byte) or the 8-bit red, green and blue.
    using Sample = std::array<unsigned, 3>;
    Sample source_sample(DlSurface const& s, int sx, int sy)
    {
        uint32_t const at = s.base + uint32_t(sy) * s.pitch + uint32_t(sx) * s.bpp;
        auto byte = [&](unsigned i) { return unsigned(vram().read(at + i)); };
        switch (s.bpp) {
        case 1: return { byte(0), 0, 0 };
        case 2: {
            unsigned v = byte(0) | byte(1) << 8;
            return { (v >> 10 & 31) << 3, (v >> 5 & 31) << 3, (v & 31) << 3 };
        }
        default: return { byte(2), byte(1), byte(0) };
        }
    }
    // a and b weighted by f/2048 (truncated).
    static Sample between(Sample a, Sample b, unsigned f)
    {
        Sample r;
        for (size_t c = 0; c < 3; ++c)
            r[c] = (a[c] * (2048 - f) + b[c] * f) >> 11;
        return r;
    }

    // What window w shows at (x, y), its span on that line starting at
    // column `span_start`. The position in the span, times the 11-bit step,
    // gives the source pixel (whole part, from the column the list starts
    // the span at) and the weight of the next one (fraction); the span's
    // last source pixel pairs with itself. A vertically scaled window with a
    // power-of-two pitch does the same between its line (counted from its
    // top) and the next one in memory; without such a pitch its lines are
    // the list's.
    std::array<uint8_t, 3> shown(DlWindow const& w, int span_start, int span_end, int x, int y)
    {
        unsigned const xs = step11(w.src.width(), w.dst.width());
        unsigned const ys = step11(w.src.height(), w.dst.height());
        int const first = int(
            ((int64_t(span_start - w.dst.left) * step16(w.src.width(), w.dst.width()) + 0x8000) >> 16)
            + w.src.left);
        int const pixels = xs ? int(((unsigned(span_end - span_start) * xs - xs) >> 11) + 1)
                              : span_end - span_start;
        uint32_t const ax = uint32_t(x - span_start) * xs;
        int const k = first + (xs ? int(ax >> 11) : x - span_start);
        int const k1 = std::min(k + 1, first + pixels - 1);
        bool const own_lines = ys != 0 && pitch_code(w.surface.pitch) != 0;
        uint32_t const ay = uint32_t(y - w.dst.top) * ys;
        int const line = own_lines ? w.src.top + int(ay >> 11) : source_line(w, y);
        auto across = [&](int sy) {
            return between(source_sample(w.surface, k, sy), source_sample(w.surface, k1, sy), ax & 0x7FF);
        };
        Sample v = across(line);
        if (own_lines)
            v = between(v, across(line + 1), ay & 0x7FF);
        if (w.surface.bpp == 1)
            return palette(uint8_t(v[0]));
        return { uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]) };
    }

    // The picture the windows make: each pixel from its topmost window.
    Frame reference(std::vector<DlWindow> const& windows)
    {
        disable();
        Frame vga = card->scanout().render();
        enable();
        Frame f;
        f.width = k_width;
        f.height = k_height;
        f.rgb.assign(size_t(k_width) * k_height * 3, 0);
        std::vector<int> owners(k_width);
        for (int y = 0; y < k_height; ++y) {
            for (int x = 0; x < k_width; ++x)
                owners[size_t(x)] = owner(windows, x, y);
            for (int start = 0, end = 0; start < k_width; start = end) {
                int const o = owners[size_t(start)];
                for (end = start + 1; end < k_width && owners[size_t(end)] == o;)
                    ++end;
                if (o < 0)
                    continue;
                auto const& w = windows[size_t(o)];
                for (int x = start; x < end; ++x) {
                    uint8_t* p = f.line(y) + x * 3;
                    std::array<uint8_t, 3> c;
                    if (w.vga)
                        c = { vga.r(x, y), vga.g(x, y), vga.b(x, y) };
                    else
                        c = shown(w, start, end, x, y);
                    p[0] = c[0], p[1] = c[1], p[2] = c[2];
                }
            }
        }
        return f;
    }

    Frame composed() { return card->scanout().render(); }

    // First pixel where two frames differ, as text; empty when equal.
    static std::string first_difference(Frame const& a, Frame const& b)
    {
        if (a.width != b.width || a.height != b.height)
            return "sizes differ";
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (a.r(x, y) != b.r(x, y) || a.g(x, y) != b.g(x, y) || a.b(x, y) != b.b(x, y)) {
                    char text[96];
                    std::snprintf(text, sizeof text, "(%d, %d): %02X %02X %02X, expected %02X %02X %02X", x, y,
                        a.r(x, y), a.g(x, y), a.b(x, y), b.r(x, y), b.g(x, y), b.b(x, y));
                    return text;
                }
        return {};
    }

    std::array<std::array<uint8_t, 3>, 256> m_dac {};
};

} // namespace ox3200::test
