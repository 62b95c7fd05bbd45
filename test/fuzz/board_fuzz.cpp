// Drives the board with arbitrary sequences of what a program can do to it:
// port and memory accesses (the A000h window, the text windows, the apertures
// and the register block at B800:7F00), video BIOS calls, mode sets, frame
// renders, CRC captures through the clock/DAC index ports, accelerator
// operations set up in the register block, injected faults, and the passing
// of time. Nothing may crash, read outside an array or hang.
//
// Each input builds its own machine and card, so every input runs alone and
// replays alike. What makes an input dear is bounded instead: virtual time
// (the CRC unit and the accelerator catch up on what that time displayed or
// drew) and the number of renders.
#include "fuzz_input.h"

#include "ox3200/chip/accelerator.h"
#include "ox3200/card.h"
#include "ox3200/vga/display_timing.h"
#include "ox3200/faults/faults.h"
#include "ox3200/chip/mmio_block.h"
#include "ox3200/regs/regdef.h"
#include "ox3200/display/scanout.h"
#include "pc/machine.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 4> k_memory_kb { 512, 1024, 2048, 4096 };
constexpr int k_max_ops = 400;
constexpr int k_max_renders = 2;
// BIOS calls and mode sets: a mode set clears up to all of video memory.
constexpr int k_max_bios_calls = 2;
// Accelerator operations: the engine draws an operation as it starts, and the
// largest (8192 bytes by 4096 lines) costs seconds under the sanitizers.
constexpr uint64_t k_max_accel_operations = 2;
// Virtual time per input: three frames at 60 Hz. An enabled CRC unit renders
// every frame it spans when it is read, so time is what costs most.
constexpr pc::Nanos k_max_virtual_time = 50'000'000;

// Clock/DAC index ports in the configuration window, and the CRC registers.
constexpr uint8_t k_clkdac_read_index = 0x67;
constexpr uint8_t k_clkdac_write_index = 0x68;
constexpr uint8_t k_clkdac_data = 0x69;
constexpr uint8_t k_crc_control = 0x0E;
constexpr uint8_t k_crc_value = 0x08;

// Faults a program may meet; each one changes what the hardware does.
constexpr char const* k_faults[] = {
    "display:stopped",
    "accel:hang",
    "accel:rop.bit3=1",
    "accel:pattern_y_wrap",
    "accel:direction.bit0",
    "accel:line_last_pixel",
    "vram:bank=1",
    "vram:0.bit0=1",
    "gc:latches",
    "gc:odd_even",
    "gc:write_mode=2",
    "sprite:x.bit2=1",
    "sprite:address.bit4=0",
    "reg:ACL_ACCEL_STATUS.bit0=1",
    "reg:CRTC_13.bit2=1",
    "dlist:ignore_y_scale",
    "dlist:entry.bit26=0",
};

// Ports worth hitting: the VGA's, the key and mode ports, the bank selects,
// the chip's own, and the configuration window (its base is the board's).
uint16_t pick_port(fuzz::Input& in, uint8_t config_base)
{
    uint8_t sel = in.u8();
    switch (sel & 3) {
    case 0: return uint16_t(0x3B0 + in.u8() % 0x30);
    case 1: return uint16_t(config_base << 8 | in.u8());
    case 2: {
        constexpr uint16_t ports[] = { 0x3BF, 0x3B8, 0x3D8, 0x3CD, 0x3CB, 0x3DE, 0x3CA, 0x3C2, 0x3C3, 0x46E8, 0x21,
            0x70, 0x71 };
        return ports[in.u8() % std::size(ports)];
    }
    default: return in.u16();
    }
}

uint32_t pick_address(fuzz::Input& in)
{
    uint8_t sel = in.u8();
    switch (sel & 3) {
    case 0: return 0xA0000 + in.u16();             // graphics window
    case 1: return 0xB8000 + (in.u16() & 0x7FFF);  // text window, apertures, register block
    case 2: return 0xBFF00 + in.u8();              // the register block itself
    default: return 0xB0000 + (in.u16() & 0x7FFF); // mono text window
    }
}

class Run {
public:
    Run(fuzz::Input& in)
        : m_in(in)
    {
    }

    void go()
    {
        ox3200::CardConfig config;
        config.memory_kb = k_memory_kb[m_in.u8() % k_memory_kb.size()];
        m_config_base = config.config_base;
        pc::MachineConfig mc;
        mc.start_time = "1996-07-09T13:58:10";
        pc::Machine machine(mc);
        ox3200::Card card(config);
        m_machine = &machine;
        m_card = &card;
        // The BIOS power-on is most of an input's fixed cost: one input in four.
        card.attach(
            machine, (m_in.u8() & 3) == 0 ? ox3200::Card::PowerOn::RunBios : ox3200::Card::PowerOn::HardwareReset);
        pc::set_active_machine(&machine);
        m_end_of_time = machine.clock().now() + k_max_virtual_time;
        for (int ops = 0;
             ops < k_max_ops && !m_in.done() && card.accelerator().operations_started() < k_max_accel_operations;
             ++ops) {
            ++fuzz::operations;
            step(m_in.u8());
        }
        pc::set_active_machine(nullptr);
    }

private:
    void step(uint8_t op)
    {
        pc::Machine& machine = *m_machine;
        switch (op % 16) {
        case 0: machine.out8(pick_port(m_in, m_config_base), m_in.u8()); break;
        case 1: machine.in8(pick_port(m_in, m_config_base)); break;
        case 2: machine.out16(pick_port(m_in, m_config_base), m_in.u16()); break;
        case 3: machine.write8(pick_address(m_in), m_in.u8()); break;
        case 4: machine.read8(pick_address(m_in)); break;
        case 5: machine.write16(pick_address(m_in), m_in.u16()); break;
        case 6: machine.write32(pick_address(m_in), m_in.u32()); break;
        case 7: machine.read32(pick_address(m_in)); break;
        case 8:
            if (m_bios_calls++ < k_max_bios_calls)
                bios_call();
            break;
        case 9:
            if (m_bios_calls++ < k_max_bios_calls)
                mode_set();
            break;
        case 10:
            if (m_renders++ < k_max_renders)
                m_card->scanout().render_into(m_frame);
            break;
        case 11: clock_dac_access(); break;
        case 12:
            if (m_renders++ < k_max_renders)
                crc_capture();
            break;
        case 13: accelerator_operation(); break;
        case 14: (void)m_card->faults().add(k_faults[m_in.u8() % std::size(k_faults)]); break;
        default:
            // Time passes: up to about a quarter of a second, within the input's budget (retraces, CRC
            // capture windows, accelerator operations finishing).
            advance(pc::Nanos(m_in.u16()) * 4'000);
            break;
        }
    }

    // Moves virtual time on, never past the input's budget.
    void advance(pc::Nanos by)
    {
        pc::Nanos now = m_machine->clock().now();
        if (now < m_end_of_time)
            m_machine->clock().advance(std::min(by, m_end_of_time - now));
    }

    uint16_t clkdac_port(uint8_t offset) const { return uint16_t(m_config_base << 8 | offset); }

    void bios_call()
    {
        // A video BIOS call; table pointers land in conventional memory.
        dos::REGS r {};
        r.x.ax = m_in.u16();
        r.x.bx = m_in.u16();
        r.x.cx = m_in.u16();
        r.x.dx = m_in.u16();
        r.x.bp = m_in.u16();
        r.x.es = uint16_t(0x1000 + (m_in.u8() << 4));
        m_machine->int86(0x10, r);
    }

    void mode_set()
    {
        // A mode set, standard or the chip's direct-colour ones.
        dos::REGS r {};
        uint8_t kind = m_in.u8() % 3;
        uint8_t mode = m_in.u8();
        if (kind == 0)
            r.x.ax = mode & 0x7F;
        else
            r.x.ax = 0x10F0, r.h.bl = kind == 1 ? mode : 0xFF, r.h.bh = mode;
        m_machine->int86(0x10, r);
    }

    // One clock/DAC register, written or read through the index ports.
    void clock_dac_access()
    {
        uint8_t index = m_in.u8();
        if (index & 0x80) {
            m_machine->out8(clkdac_port(k_clkdac_read_index), uint8_t(index & 0x1F));
            m_machine->in8(clkdac_port(k_clkdac_data));
            m_machine->in8(clkdac_port(k_clkdac_data));
        } else {
            m_machine->out8(clkdac_port(k_clkdac_write_index), uint8_t(index & 0x1F));
            m_machine->out8(clkdac_port(k_clkdac_data), m_in.u8());
        }
    }

    // A capture as a program makes it: select, clear, enable, let some of a
    // frame (or a frame and some) go by, disable, read the two value bytes.
    void crc_capture()
    {
        uint8_t colour = m_in.u8();
        uint8_t length = m_in.u8();
        auto control = [&](uint8_t v) {
            m_machine->out8(clkdac_port(k_clkdac_write_index), k_crc_control);
            m_machine->out8(clkdac_port(k_clkdac_data), v);
        };
        control(uint8_t(colour & 0x03));
        control(uint8_t((colour & 0x03) | 0x08));
        control(uint8_t(colour & 0x03));
        control(uint8_t((colour & 0x03) | 0x04));
        pc::Nanos frame = m_card->timing().frame_nanos();
        advance(frame > 0 ? frame * (length & 0x01) + frame * (length >> 1) / 128 : pc::Nanos(length) * 100'000);
        if (!(colour & 0x80))
            control(uint8_t(colour & 0x03));
        m_machine->out8(clkdac_port(k_clkdac_read_index), k_crc_value);
        m_machine->in8(clkdac_port(k_clkdac_data));
        m_machine->in8(clkdac_port(k_clkdac_data));
    }

    // An accelerator operation: the apertures decoded (memory map 1), some
    // block registers written with input values at their own widths, the
    // start (the destination address's top byte), then polls of the status.
    void accelerator_operation()
    {
        pc::Machine& machine = *m_machine;
        if (m_in.u8() & 1) {
            machine.out8(0x3CE, 0x06);
            machine.out8(0x3CF, uint8_t((machine.in8(0x3CF) & 0xF3) | 0x04));
        }
        auto defs = m_card->mmio().regs().defs();
        uint8_t count = m_in.u8() % 16;
        for (uint8_t i = 0; i < count; ++i) {
            ox3200::RegDef const& def = defs[m_in.u8() % defs.size()];
            uint32_t at = ox3200::MmioBlock::k_block + def.index;
            switch (def.width) {
            case 8: machine.write8(at, m_in.u8()); break;
            case 16: machine.write16(at, m_in.u16()); break;
            default: machine.write32(at, m_in.u32()); break;
            }
        }
        machine.write8(ox3200::MmioBlock::k_block + 0xA3, m_in.u8());
        uint8_t polls = m_in.u8();
        for (uint8_t i = 0; i < polls && machine.clock().now() < m_end_of_time; ++i)
            if (!(machine.read8(ox3200::MmioBlock::k_block + 0x36) & 0x01))
                break;
    }

    fuzz::Input& m_in;
    pc::Machine* m_machine = nullptr;
    ox3200::Card* m_card = nullptr;
    uint8_t m_config_base = 0;
    pc::Nanos m_end_of_time = 0;
    int m_renders = 0;
    int m_bios_calls = 0;
    ox3200::Frame m_frame;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    fuzz::Input in(data, size);
    Run(in).go();
    return 0;
}
