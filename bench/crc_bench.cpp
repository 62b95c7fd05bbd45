// Host time of one CRC triple: the three colour components of a whole 800x600
// frame, with the byte table and with the carry-less-multiply kernel.
#include "ox3200/chip/crc_kernel.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace ox3200;

void crc_triple_800x600(benchmark::State& state, CrcKernel kernel)
{
    if (!crc_kernel_available(kernel)) {
        state.SkipWithError("not on this processor");
        return;
    }
    std::vector<uint8_t> frame(800 * 600 * 3);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint8_t(i * 7 + (i >> 9));
    for (auto _ : state) {
        std::array<uint16_t, 3> crc {};
        crc_feed_pixels(kernel, crc, frame.data(), 800 * 600);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}

BENCHMARK_CAPTURE(crc_triple_800x600, table, CrcKernel::Table)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(crc_triple_800x600, carryless_multiply, CrcKernel::CarrylessMultiply)
    ->Unit(benchmark::kMillisecond);

} // namespace
