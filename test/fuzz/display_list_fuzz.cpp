// Arbitrary display lists and register values: attribute words and entries
// from the input at a base anywhere in video memory (also at its very end,
// so lists and spans wrap), over a display of 1 to 4 bytes per pixel, with
// engine faults in force. Composing must neither crash nor read outside video memory, and
// the fetcher must stay within its bounds.
#include "fuzz_input.h"

#include "ox3200/card.h"
#include "ox3200/chip/config_space.h"
#include "ox3200/chip/display_list.h"
#include "ox3200/faults/faults.h"
#include "ox3200/display/scanout.h"
#include "ox3200/vga/video_memory.h"
#include "pc/machine.h"

#include <array>
#include <cstdlib>

namespace {

constexpr std::array<uint32_t, 4> k_memory_kb { 512, 1024, 2048, 4096 };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    fuzz::Input in(data, size);
    ox3200::CardConfig config;
    uint8_t const first = in.u8();
    config.memory_kb = k_memory_kb[first % k_memory_kb.size()];
    // Bits 5 and 6 both set: register values from the input (below).
    bool const register_values = (first & 0x60) == 0x60;
    pc::MachineConfig mc;
    mc.start_time = "1996-07-09T13:58:10";
    pc::Machine machine(mc);
    ox3200::Card card(config);
    card.attach(machine);
    pc::set_active_machine(&machine);

    // Mode 30h (800x600, 256 colours), or its hi-colour or true-colour form.
    dos::REGS r {};
    uint8_t kind = in.u8() % 3;
    if (kind == 0)
        r.x.ax = 0x0030;
    else
        r.x.ax = 0x10F0, r.h.bl = kind == 1 ? 0x30 : 0xFF, r.h.bh = 0x30;
    machine.int86(0x10, r);

    // Faults the engine consults.
    static char const* const faults[] = { "dlist:ignore_y_scale", "dlist:ignore_x_scale", "dlist:entry.bit26=0",
        "dlist:fetch.bit20=1", "dlist:attr=0.bit10=1", "vram:1000.bit3=1" };
    uint8_t fault_bits = in.u8();
    for (unsigned i = 0; i < std::size(faults); ++i)
        if (fault_bits & (1u << i) && (fault_bits & 0xC0) == 0xC0)
            card.faults().add(faults[i]);

    // Register values: the display features (the engine runs while bit 1 is
    // set), the base's top bit (a level the engine latches), and a few more
    // writes anywhere in the configuration window.
    uint8_t features = 0x02;
    uint8_t base_top = 0;
    std::array<std::pair<uint8_t, uint8_t>, 4> writes {};
    size_t write_count = 0;
    if (register_values) {
        features = in.u8();
        base_top = uint8_t(in.u8() & 0x80);
        write_count = in.u8() % (writes.size() + 1);
        for (size_t i = 0; i < write_count; ++i)
            writes[i] = { in.u8(), in.u8() };
    }

    // The list: its base in 1 KB units, then its bytes.
    auto& vram = card.vram();
    uint32_t const units = in.u16() & 0x0FFF;
    uint32_t const base = (units << 10) & vram.mask();
    uint32_t at = base;
    while (!in.done() && at - base < 0x40000)
        vram.write(at++, in.u8());

    uint16_t const io = uint16_t(config.config_base << 8);
    for (size_t i = 0; i < write_count; ++i)
        machine.out8(uint16_t(io | writes[i].first), writes[i].second);
    machine.out8(uint16_t(io | 0x80), uint8_t(units));
    machine.out8(uint16_t(io | 0x81), uint8_t(units >> 8 | base_top));
    machine.out8(uint16_t(io | 0x46), features);
    ox3200::Frame frame;
    card.scanout().render_into(frame);
    if (card.display_list().entries_read() > uint32_t(ox3200::DisplayList::k_max_entries_per_frame))
        std::abort();
    // Each list entry the engine read is one operation.
    fuzz::operations += card.display_list().entries_read();
    pc::set_active_machine(nullptr);
    return 0;
}
