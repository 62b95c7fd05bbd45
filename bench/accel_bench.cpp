// Host time of the accelerator tests as the program runs them in-process on
// the board: one CRC capture of an 800x600 frame (three colours), and whole
// catalogue rows.
#include "chip/crc.h"
#include "chip/driver.h"
#include "ox3200/card.h"
#include "pc/machine.h"
#include "shell/globals.h"
#include "tests/accel/accel.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The card is built by its member initialiser, so it already exists when the constructor body
// attaches it to the new machine. The globals are set last because they are read from the card's
// configuration.
struct ProgramBoard {
    ProgramBoard()
    {
        pc::MachineConfig mc;
        mc.start_time = "1996-07-09T13:58:10";
        machine = std::make_unique<pc::Machine>(mc);
        card->attach(*machine);
        pc::set_active_machine(machine.get());
        config_msbyte = card->config().config_base;
        // The size is counted in 64 KB units, so a 2048 KB card gives 32.
        Mem_size = int16_t(card->config().memory_kb / 64);
        Automatic = 1;
        Data_log = 0;
    }
    ~ProgramBoard()
    {
        // The active-machine pointer is cleared first, so it never points at a destroyed machine.
        pc::set_active_machine(nullptr);
        machine.reset();
    }
    std::unique_ptr<ox3200::Card> card = std::make_unique<ox3200::Card>(ox3200::CardConfig {});
    std::unique_ptr<pc::Machine> machine;
};

void capture_800x600_triple(benchmark::State& state)
{
    ProgramBoard b;
    // The mode is set once, outside the timed loop, so the figure covers the capture alone.
    set_mode(0x30);
    for (auto _ : state)
        get_hw_crc2(config_msbyte, hw_crc_array, 0);
}
BENCHMARK(capture_800x600_triple)->Unit(benchmark::kMillisecond);

template <int16_t (*Row)()>
void catalogue_row(benchmark::State& state)
{
    ProgramBoard b;
    // Iterations share one board, so a later one starts from the state the one before left.
    for (auto _ : state)
        benchmark::DoNotOptimize(Row());
}
BENCHMARK(catalogue_row<qltaccel>)->Name("accelerator_row")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(catalogue_row<lineswp_1bpp>)->Name("line_sweep_1bpp_row")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(catalogue_row<lineswp_2bpp>)->Name("line_sweep_2bpp_row")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(catalogue_row<lineswp_3bpp>)->Name("line_sweep_3bpp_row")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
