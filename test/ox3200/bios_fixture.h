// A machine with an OX3200 card after its BIOS power-on, and the calls a program
// makes on it: INT 10h with registers, the BIOS data area, ports, and the card's
// video memory as the planes hold it.
#pragma once

#include "ox3200/card.h"
#include "ox3200/video_bios.h"
#include "ox3200/video_memory.h"
#include "pc/machine.h"
#include "pc/platform.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace ox3200::test {

class BiosTest : public ::testing::Test {
public:
    void SetUp() override { boot(CardConfig {}); }
    void TearDown() override { pc::set_active_machine(nullptr); }

    void boot(CardConfig config, uint8_t initial_video = 2)
    {
        pc::set_active_machine(nullptr);
        machine.reset();
        card = std::make_unique<Card>(std::move(config));
        pc::MachineConfig mc;
        mc.start_time = "1996-07-09T13:58:10";
        mc.initial_video = initial_video;
        machine = std::make_unique<pc::Machine>(mc);
        card->attach(*machine);
        pc::set_active_machine(machine.get());
    }

    struct Regs {
        uint16_t ax = 0, bx = 0, cx = 0, dx = 0, es = 0, bp = 0;
    };
    dos::REGS int10(Regs in)
    {
        dos::REGS r {};
        r.x.ax = in.ax;
        r.x.bx = in.bx;
        r.x.cx = in.cx;
        r.x.dx = in.dx;
        r.x.es = in.es;
        r.x.bp = in.bp;
        machine->int86(0x10, r);
        return r;
    }
    void set_mode(uint8_t mode) { int10({ .ax = mode }); }

    uint8_t bda8(uint16_t off) { return machine->ram()[0x400 + off]; }
    uint16_t bda16(uint16_t off) { return uint16_t(bda8(off) | bda8(uint16_t(off + 1)) << 8); }

    uint8_t in(uint16_t port) { return machine->in8(port); }
    void out(uint16_t port, uint8_t value) { machine->out8(port, value); }
    uint16_t crtc_port() { return (in(0x3CC) & 1) ? 0x3D4 : 0x3B4; }
    uint8_t crtc(uint8_t index) { return out(crtc_port(), index), in(uint16_t(crtc_port() + 1)); }
    uint8_t seq(uint8_t index) { return out(0x3C4, index), in(0x3C5); }
    uint8_t gc(uint8_t index) { return out(0x3CE, index), in(0x3CF); }
    uint8_t atc(uint8_t index)
    {
        in(uint16_t(crtc_port() + 6));
        out(0x3C0, index);
        uint8_t v = in(0x3C1);
        in(uint16_t(crtc_port() + 6));
        out(0x3C0, 0x20);
        return v;
    }
    void key_on() { out(0x3BF, 0x03), out((in(0x3CC) & 1) ? 0x3D8 : 0x3B8, 0xA0); }
    void key_off() { out((in(0x3CC) & 1) ? 0x3D8 : 0x3B8, 0x29), out(0x3BF, 0x01); }
    std::array<uint8_t, 3> dac(uint8_t index)
    {
        out(0x3C7, index);
        uint8_t r = in(0x3C9), g = in(0x3C9), b = in(0x3C9);
        return { r, g, b };
    }
    void set_dac(uint8_t index, uint8_t r, uint8_t g, uint8_t b)
    {
        out(0x3C8, index);
        out(0x3C9, r), out(0x3C9, g), out(0x3C9, b);
    }

    // Video memory as the hardware holds it.
    uint8_t plane(unsigned p, uint32_t offset) { return card->vram().read_plane(p, offset); }
    uint8_t linear_byte(uint32_t linear) { return card->vram().read(linear); }
    // Text cell of an odd/even text mode: character in plane 0, attribute in plane 1.
    uint8_t text_char(uint32_t page_start, unsigned row, unsigned col, unsigned cols = 80)
    {
        return plane(0, page_start + (row * cols + col) * 2);
    }
    uint8_t text_attr(uint32_t page_start, unsigned row, unsigned col, unsigned cols = 80)
    {
        return plane(1, page_start + (row * cols + col) * 2);
    }

    // A scratch buffer in conventional memory for ES:DX / ES:BP tables.
    static constexpr uint16_t scratch_seg = 0x5000;
    void poke(uint16_t off, uint8_t v) { machine->ram()[pc::linear(scratch_seg, off)] = v; }
    uint8_t peek(uint16_t seg, uint16_t off) { return machine->peek8(pc::linear(seg, off)); }

    std::unique_ptr<pc::Machine> machine;
    std::unique_ptr<Card> card;
};

} // namespace ox3200::test
