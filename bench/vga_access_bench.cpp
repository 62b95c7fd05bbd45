// Host time of the card's hot paths as a program drives them through the
// machine: port accesses and CPU-window accesses in the main addressing modes,
// with the machine's shortcuts (the held input status, the window's plan) and,
// where they stand in, without.
#include "ox3200/card.h"
#include "pc/machine.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace ox3200;

struct Board {
    explicit Board(bool fast = true)
    {
        pc::MachineConfig mc;
        mc.start_time = "1996-07-09T13:58:10";
        mc.fast_paths = fast;
        machine = std::make_unique<pc::Machine>(mc);
        card->attach(*machine, Card::PowerOn::HardwareReset);
    }
    ~Board() { machine.reset(); }
    void index_write(uint16_t port, uint8_t index, uint8_t value)
    {
        machine->out8(port, index);
        machine->out8(uint16_t(port + 1), value);
    }
    std::unique_ptr<Card> card = std::make_unique<Card>(CardConfig {});
    std::unique_ptr<pc::Machine> machine;
};

void port_write_sequencer(benchmark::State& state)
{
    Board b;
    b.machine->out8(0x3C4, 0x02);
    uint8_t v = 0;
    for (auto _ : state)
        b.machine->out8(0x3C5, v++);
}
BENCHMARK(port_write_sequencer);

void port_read_sequencer(benchmark::State& state)
{
    Board b;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.machine->in8(0x3C5));
}
BENCHMARK(port_read_sequencer);

// As a program waiting for the retrace polls it (with the shortcuts, the
// reads that cannot see a change are jumped over as well).
void port_read_input_status_1(benchmark::State& state, bool fast)
{
    Board b(fast);
    for (auto _ : state)
        benchmark::DoNotOptimize(b.machine->in8(0x3DA));
}
BENCHMARK_CAPTURE(port_read_input_status_1, held, true);
BENCHMARK_CAPTURE(port_read_input_status_1, worked_out_every_read, false);

void window_write_planar_mode_0(benchmark::State& state, bool fast)
{
    Board b(fast);
    b.index_write(0x3CE, 0x06, 0x05);
    uint32_t a = 0;
    for (auto _ : state) {
        b.machine->write8(0xA0000 + (a & 0xFFFF), uint8_t(a));
        ++a;
    }
}
BENCHMARK_CAPTURE(window_write_planar_mode_0, plan, true);
BENCHMARK_CAPTURE(window_write_planar_mode_0, card_path, false);

void window_write_planar_mode_3(benchmark::State& state)
{
    Board b;
    b.index_write(0x3CE, 0x06, 0x05);
    b.index_write(0x3CE, 0x05, 0x03);
    uint32_t a = 0;
    for (auto _ : state) {
        b.machine->write8(0xA0000 + (a & 0xFFFF), uint8_t(a));
        ++a;
    }
}
BENCHMARK(window_write_planar_mode_3);

void window_read_planar(benchmark::State& state)
{
    Board b;
    b.index_write(0x3CE, 0x06, 0x05);
    uint32_t a = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.machine->read8(0xA0000 + (a++ & 0xFFFF)));
}
BENCHMARK(window_read_planar);

void window_write_chain_4(benchmark::State& state, bool fast)
{
    Board b(fast);
    b.index_write(0x3CE, 0x06, 0x05);
    b.index_write(0x3C4, 0x02, 0x0F);
    b.index_write(0x3C4, 0x04, 0x0E);
    uint32_t a = 0;
    for (auto _ : state) {
        b.machine->write8(0xA0000 + (a & 0xFFFF), uint8_t(a));
        ++a;
    }
}
BENCHMARK_CAPTURE(window_write_chain_4, plan, true);
BENCHMARK_CAPTURE(window_write_chain_4, card_path, false);

void window_write_text_odd_even(benchmark::State& state)
{
    Board b;
    uint32_t a = 0;
    for (auto _ : state) {
        b.machine->write8(0xB8000 + (a & 0x3FFF), uint8_t(a));
        ++a;
    }
}
BENCHMARK(window_write_text_odd_even);

} // namespace
