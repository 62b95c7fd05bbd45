/*
 * Compares displayed frames, held as three bytes a pixel with no gaps between rows. frame_hash
 * condenses a frame's size and bytes to a short text, compare_pictures counts the changed pixels
 * and finds the box around them, and difference_picture uses that result to mark the changes on a
 * dimmed copy.
 */
#include "host/picture.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace host {

namespace {

// The result depends on the order of the calls, so reordering what frame_hash feeds in changes its
// hashes.
uint64_t mix(uint64_t h, uint64_t v)
{
    h ^= v * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
}

bool same_pixel(ox3200::Frame const& a, ox3200::Frame const& b, int x, int y)
{
    // The point must lie inside both frames. In a picture 10 wide, x=2, y=1 starts at byte (1 * 10
    // + 2) * 3 = 36.
    return std::memcmp(&a.rgb[(size_t(y) * a.width + x) * 3], &b.rgb[(size_t(y) * b.width + x) * 3], 3) == 0;
}

} // namespace

std::string frame_hash(ox3200::Frame const& frame)
{
    // Four lanes of eight bytes at a time: a pass hashes dozens of pictures
    // of up to 4 MB, and independent lanes keep the multiplier busy. The
    // lanes are locals, not an array: kept in registers, each step is a
    // multiply and two quick operations, and the compiler does not turn them
    // into a slower emulated 64-bit vector multiply.
    auto load = [](uint8_t const* p) {
        uint64_t v;
        // memcpy allows any alignment, which a cast pointer would not.
        std::memcpy(&v, p, 8);
        return v;
    };
    auto step = [](uint64_t lane, uint64_t v) {
        lane = (lane ^ v) * 0x9E3779B97F4A7C15ull;
        return lane ^ (lane >> 31);
    };
    uint64_t l0 = 0x243F6A8885A308D3ull, l1 = 0x13198A2E03707344ull, l2 = 0xA4093822299F31D0ull,
             l3 = 0x082EFA98EC4E6C89ull;
    size_t const n = frame.rgb.size();
    uint8_t const* p = frame.rgb.data();
    size_t i = 0;
    // A 10 x 10 frame has 300 bytes: nine rounds take 288, and the last loop takes the other 12 as
    // 8 and 4.
    for (; i + 32 <= n; i += 32) {
        l0 = step(l0, load(p + i));
        l1 = step(l1, load(p + i + 8));
        l2 = step(l2, load(p + i + 16));
        l3 = step(l3, load(p + i + 24));
    }
    // With the size mixed in, the same bytes shaped 2 x 3 and 3 x 2 hash differently.
    uint64_t h = mix(uint64_t(unsigned(frame.width)) << 32 | unsigned(frame.height), n);
    for (uint64_t l : { l0, l1, l2, l3 })
        h = mix(h, l);
    for (; i < n; i += 8) {
        uint64_t v = 0;
        std::memcpy(&v, p + i, std::min<size_t>(8, n - i));
        h = mix(h, v);
    }
    return fmt::format("{:016x}", h);
}

PictureChange compare_pictures(ox3200::Frame const& before, ox3200::Frame const& now)
{
    PictureChange c;
    if (before.width != now.width || before.height != now.height) {
        c.size_differs = true;
        // 100 x 50 against 80 x 60 counts 100 * 60 = 6000 pixels, with the box ending at 99, 59.
        c.pixels = long(std::max(before.width, now.width)) * std::max(before.height, now.height);
        c.left = c.top = 0;
        c.right = std::max(before.width, now.width) - 1;
        c.bottom = std::max(before.height, now.height) - 1;
        return c;
    }
    for (int y = 0; y < now.height; ++y) {
        size_t line = size_t(y) * now.width * 3;
        if (std::memcmp(&before.rgb[line], &now.rgb[line], size_t(now.width) * 3) == 0)
            continue;
        for (int x = 0; x < now.width; ++x) {
            if (same_pixel(before, now, x, y))
                continue;
            // The first change must set left outright, since its initial 0 would win every min.
            // Rows run downwards, so top stays and bottom follows.
            if (c.pixels++ == 0) {
                c.left = c.right = x;
                c.top = y;
            }
            c.left = std::min(c.left, x);
            c.right = std::max(c.right, x);
            c.bottom = y;
        }
    }
    return c;
}

ox3200::Frame difference_picture(ox3200::Frame const& before, ox3200::Frame const& now)
{
    ox3200::Frame out = now;
    PictureChange const change = compare_pictures(before, now);
    bool const same_size = !change.size_differs;
    // The size test comes first because same_pixel could read outside `before`.
    auto changed = [&](int x, int y) { return !same_size || !same_pixel(before, now, x, y); };
    constexpr int margin = 4;
    auto on_frame = [&](int x, int y) {
        if (!change.any() || !same_size)
            return false;
        // A change spanning columns 10 to 12 is framed at columns 6 and 16. A side that falls
        // outside the picture is not drawn.
        int l = change.left - margin, r = change.right + margin, t = change.top - margin,
            b = change.bottom + margin;
        bool inside = x >= l && x <= r && y >= t && y <= b;
        return inside && (x == l || x == r || y == t || y == b);
    };
    for (int y = 0; y < now.height; ++y)
        for (int x = 0; x < now.width; ++x) {
            uint8_t* p = &out.rgb[(size_t(y) * now.width + x) * 3];
            if (changed(x, y)) {
                p[0] = 0xFF, p[1] = 0x00, p[2] = 0x00;
            } else if (on_frame(x, y)) {
                p[0] = 0xFF, p[1] = 0xFF, p[2] = 0x00;
            } else {
                for (int k = 0; k < 3; ++k)
                    p[k] = uint8_t(p[k] / 3);
            }
        }
    return out;
}

} // namespace host
