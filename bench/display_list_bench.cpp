// Host time to render one 800x600 frame composed by the display-list engine,
// beside the same frame without the list: a background line, a 1:1 window of
// each pixel size and a 1:2 window, one group of entries per line.
#include "ox3200/card.h"
#include "ox3200/display/scanout.h"
#include "ox3200/vga/video_memory.h"
#include "pc/machine.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {

using namespace ox3200;

// Rectangles are half-open: left and top are inside, right and bottom are not. Base and pitch are
// in bytes.
struct Window {
    unsigned bpp;
    uint32_t base, pitch;
    int sl, st, sr, sb; // source rectangle
    int dl, dt, dr, db; // destination rectangle
};

constexpr uint32_t k_list = 0x1F0000;

void write32(VideoMemory& vram, uint32_t at, uint32_t v)
{
    // The low byte goes to the lowest address, so 0x00400400 is stored as 00 04 40 00.
    for (unsigned i = 0; i < 4; ++i)
        vram.write(at + i, uint8_t(v >> (8 * i)));
}

// Windows bottom up; the list the way a compiler writes it.
void write_list(VideoMemory& vram, std::vector<Window> const& windows)
{
    for (unsigned i = 0; i < 8; ++i) {
        uint32_t word = 0;
        if (i < windows.size()) {
            auto const& w = windows[i];
            // The step is source over destination with 11 fraction bits. 200 to 400 gives 0x400;
            // 1:1 gives 0x800, which the mask turns into 0.
            auto step = [](int s, int d) { return ((uint32_t(s) << 16) / uint32_t(d) >> 5) & 0x7FF; };
            word = step(w.sr - w.sl, w.dr - w.dl) | step(w.sb - w.st, w.db - w.dt) << 12 | (w.bpp - 1) << 24;
        }
        write32(vram, k_list + 4 * i, word);
    }
    // The eight window words take 0x20 bytes, unused ones being zero, and the line entries follow.
    uint32_t at = k_list + 0x20;
    for (int y = 0; y < 600; ++y) {
        std::array<int, 800> owner {};
        // The search runs from the last window down, so the topmost one covering the pixel owns
        // it. Where none does, the owner stays 0, the background.
        for (int x = 0; x < 800; ++x)
            for (int i = int(windows.size()) - 1; i >= 0; --i) {
                auto const& w = windows[size_t(i)];
                if (x >= w.dl && x < w.dr && y >= w.dt && y < w.db) {
                    owner[size_t(x)] = i;
                    break;
                }
            }
        for (int a = 0; a < 800;) {
            int b = a;
            while (b < 800 && owner[size_t(b)] == owner[size_t(a)])
                ++b;
            auto const& w = windows[size_t(owner[size_t(a)])];
            bool expanded = w.dr - w.dl != w.sr - w.sl;
            int sx = w.sl + (expanded ? (a - w.dl) / 2 : a - w.dl);
            int sy = w.st + (expanded ? (y - w.dt) / 2 : y - w.dt);
            // A doubled run needs half as many source pixels, rounded up: 5 on screen take 3.
            uint32_t n = uint32_t(expanded ? (b - a + 1) / 2 : b - a);
            // Bit 26 is set only on the run that reaches pixel 800, so it marks the last entry of
            // a line.
            uint32_t w0 = (w.base + uint32_t(sy) * w.pitch + uint32_t(sx) * w.bpp) | uint32_t(b == 800) << 26
                | uint32_t(owner[size_t(a)]) << 28;
            // This comes to 8 for an odd run length and 0 for an even one.
            uint32_t xend = expanded ? ((uint32_t(b - a) * 1024u) >> 7) & 0xF : 0u;
            uint32_t w1 = (n * w.bpp - 1) | xend << 22 | (expanded ? 4u << 26 : 0u);
            write32(vram, at, w0);
            write32(vram, at + 4, w1);
            at += 8;
            a = b;
        }
    }
}

void composed(benchmark::State& state, bool list_on)
{
    pc::MachineConfig mc;
    mc.start_time = "1996-07-09T13:58:10";
    pc::Machine machine(mc);
    Card card(CardConfig {});
    card.attach(machine);
    pc::set_active_machine(&machine);
    dos::REGS r {};
    r.x.ax = 0x0030; // 800x600, 256 colours
    machine.int86(0x10, r);
    VideoMemory& vram = card.vram();
    for (uint32_t a = 0; a < k_list; ++a)
        vram.write(a, uint8_t(a * 7 + (a >> 9)));
    // The background has pitch 0, so all 600 lines read the same 800 bytes.
    write_list(vram,
        { { 1, 0x1D7E00, 0, 0, 0, 800, 600, 0, 0, 800, 600 },
            { 2, 0x2AF80, 1600, 0, 0, 288, 192, 450, 50, 738, 242 },
            { 3, 0x76F20, 2400, 0, 0, 256, 257, 73, 292, 329, 549 },
            { 4, 0x10E500, 3200, 256, 0, 512, 257, 466, 292, 722, 549 },
            { 1, 0, 512, 0, 0, 200, 150, 0, 0, 400, 300 } });
    uint16_t const io = uint16_t(card.config().config_base << 8);
    // The list address goes out in 1 KB units over two registers: 0x1F0000 becomes 0x7C0, sent as
    // 0xC0 and 0x07.
    machine.out8(uint16_t(io | 0x80), uint8_t(k_list >> 10));
    machine.out8(uint16_t(io | 0x81), uint8_t(k_list >> 18));
    // The list is written in both cases; only this register differs between them.
    machine.out8(uint16_t(io | 0x46), list_on ? 0x02 : 0x00);
    Frame frame;
    for (auto _ : state) {
        card.scanout().render_into(frame);
        benchmark::DoNotOptimize(frame.rgb.data());
    }
    pc::set_active_machine(nullptr);
}

BENCHMARK_CAPTURE(composed, display_list_800x600, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(composed, without_list_800x600, false)->Unit(benchmark::kMillisecond);

} // namespace
