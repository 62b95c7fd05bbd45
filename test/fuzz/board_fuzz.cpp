// Drives the board with arbitrary sequences of what a program can do to it:
// port and memory accesses (the A000h window, the text windows, the apertures
// and the register block at B800:7F00), video BIOS calls, mode sets, frame
// renders and CRC captures, and the passing of time. Nothing may crash, read
// outside an array or hang.
#include "fuzz_input.h"

#include "ox3200/card.h"
#include "ox3200/scanout.h"
#include "pc/machine.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 4> k_memory_kb { 512, 1024, 2048, 4096 };

// Ports worth hitting: the VGA's, the key and mode ports, the bank selects,
// the chip's own, and the configuration window (its base is the board's).
uint16_t pick_port(fuzz::Input& in, uint8_t config_base)
{
    uint8_t sel = in.u8();
    switch (sel & 3) {
    case 0: return uint16_t(0x3B0 + in.u8() % 0x30);
    case 1: return uint16_t(config_base << 8 | in.u8());
    case 2: {
        constexpr uint16_t ports[] = { 0x3BF, 0x3B8, 0x3D8, 0x3CD, 0x3CB, 0x3DE, 0x3CA, 0x3C2, 0x3C3, 0x46E8, 0x21, 0x70, 0x71 };
        return ports[in.u8() % std::size(ports)];
    }
    default: return in.u16();
    }
}

uint32_t pick_address(fuzz::Input& in)
{
    uint8_t sel = in.u8();
    switch (sel & 3) {
    case 0: return 0xA0000 + in.u16();                     // graphics window
    case 1: return 0xB8000 + (in.u16() & 0x7FFF);          // text window, apertures, register block
    case 2: return 0xBFF00 + in.u8();                      // the register block itself
    default: return 0xB0000 + (in.u16() & 0x7FFF);         // mono text window
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    fuzz::Input in(data, size);
    ox3200::CardConfig config;
    config.memory_kb = k_memory_kb[in.u8() % k_memory_kb.size()];
    pc::MachineConfig mc;
    mc.start_time = "1996-07-09T13:58:10";
    pc::Machine machine(mc);
    ox3200::Card card(config);
    card.attach(machine, (in.u8() & 1) ? ox3200::Card::PowerOn::RunBios : ox3200::Card::PowerOn::HardwareReset);
    pc::set_active_machine(&machine);
    ox3200::Frame frame;
    // Bound the work per input: a few renders, a few hundred operations.
    int renders = 0;
    for (int ops = 0; ops < 400 && !in.done(); ++ops) {
        uint8_t op = in.u8();
        ++fuzz::operations;
        switch (op % 12) {
        case 0: machine.out8(pick_port(in, config.config_base), in.u8()); break;
        case 1: machine.in8(pick_port(in, config.config_base)); break;
        case 2: machine.out16(pick_port(in, config.config_base), in.u16()); break;
        case 3: machine.write8(pick_address(in), in.u8()); break;
        case 4: machine.read8(pick_address(in)); break;
        case 5: machine.write16(pick_address(in), in.u16()); break;
        case 6: machine.write32(pick_address(in), in.u32()); break;
        case 7: machine.read32(pick_address(in)); break;
        case 8: {
            // A video BIOS call; table pointers land in conventional memory.
            dos::REGS r {};
            r.x.ax = in.u16();
            r.x.bx = in.u16();
            r.x.cx = in.u16();
            r.x.dx = in.u16();
            r.x.bp = in.u16();
            r.x.es = uint16_t(0x1000 + (in.u8() << 4));
            machine.int86(0x10, r);
            break;
        }
        case 9: {
            // A mode set, standard or the chip's direct-colour ones.
            dos::REGS r {};
            uint8_t kind = in.u8() % 3;
            uint8_t mode = in.u8();
            if (kind == 0)
                r.x.ax = mode & 0x7F;
            else
                r.x.ax = 0x10F0, r.h.bl = kind == 1 ? mode : 0xFF, r.h.bh = mode;
            machine.int86(0x10, r);
            break;
        }
        case 10:
            if (renders++ < 4)
                card.scanout().render_into(frame);
            break;
        default:
            // Time passes: up to about a quarter of a second (retraces, CRC
            // capture windows, accelerator operations finishing).
            machine.clock().advance(pc::Nanos(in.u16()) * 4'000);
            break;
        }
    }
    pc::set_active_machine(nullptr);
    return 0;
}
