// Host time to render one frame in the scan-out's main picture formats, on
// the fast path and on the pixel-by-pixel path it stands in for.
#include "ox3200/display/scanout_render.h"
#include "ox3200/vga/video_memory.h"

#include <benchmark/benchmark.h>

namespace {

using namespace ox3200;

ScanRegs linear_800x600(unsigned bytes_pp)
{
    ScanRegs r;
    r.seq = { 0x03, 0x01, 0x0F, 0x00, 0x0E };
    r.crtc[0x01] = 0x63;
    r.crtc[0x07] = 0x5D;
    r.crtc[0x09] = 0x40;
    // With bit 6 of register 0x07 adding 512, the last line is 512 + 87 = 599, which gives 600
    // lines.
    r.crtc[0x12] = 0x57;
    uint32_t offset = 800 * bytes_pp / 8;
    r.crtc[0x13] = uint8_t(offset);
    // At three bytes per pixel the offset is 300, too big for one byte: register 0x13 keeps 44 and
    // this bit carries the missing 256.
    r.crtc[0x3F] = offset > 0xFF ? 0x80 : 0;
    r.crtc[0x17] = 0xA3;
    r.crtc[0x18] = 0xFF;
    r.atc[0x10] = 0x01;
    r.atc[0x12] = 0x0F;
    r.atc[0x16] = uint8_t((bytes_pp - 1) << 4);
    return r;
}

ScanRegs text_80x25()
{
    // Registers not set again below keep their graphics values.
    ScanRegs r = linear_800x600(1);
    r.seq = { 0x03, 0x00, 0x03, 0x00, 0x02 };
    r.crtc[0x01] = 0x4F;
    r.crtc[0x07] = 0x1F;
    r.crtc[0x09] = 0x4F;
    r.crtc[0x0A] = 0x0D;
    r.crtc[0x0B] = 0x0E;
    // Bit 1 of register 0x07 adds 256, so the last line is 256 + 143 = 399: 25 rows of 16 lines.
    r.crtc[0x12] = 0x8F;
    r.crtc[0x13] = 0x28;
    r.atc[0x10] = 0x0C;
    r.atc[0x16] = 0;
    return r;
}

void render(benchmark::State& state, ScanRegs regs, ScanPath path)
{
    VideoMemory vram(2 * 1024 * 1024);
    // Filling memory happens before the timed loop and is not measured.
    for (uint32_t i = 0; i < vram.size(); ++i)
        vram.write(i, uint8_t(i * 7 + (i >> 9)));
    Frame frame;
    // The context lives across iterations, so whatever render_base keeps in it carries over to the
    // next frame.
    ScanContext context;
    for (auto _ : state) {
        render_base(regs, vram, frame, context, path);
        benchmark::DoNotOptimize(frame.rgb.data());
    }
}

// Paired cases use equal registers and memory, so only the path differs.
BENCHMARK_CAPTURE(render, linear8_800x600, linear_800x600(1), ScanPath::Fast)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, linear8_800x600_pixel_by_pixel, linear_800x600(1), ScanPath::PixelByPixel)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, direct15_800x600, linear_800x600(2), ScanPath::Fast)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, direct24_800x600, linear_800x600(3), ScanPath::Fast)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, text_80x25, text_80x25(), ScanPath::Fast)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, text_80x25_pixel_by_pixel, text_80x25(), ScanPath::PixelByPixel)
    ->Unit(benchmark::kMillisecond);

} // namespace
