// The card after its BIOS power-on, and the calls a program makes on it:
// INT 10h with registers, the BIOS data area, and the card's video memory as
// the planes hold it (ports as on the register-level fixture).
#pragma once

#include "vga_fixture.h"

#include "ox3200/bios/video_bios.h"
#include "ox3200/vga/video_memory.h"

#include <array>

namespace ox3200::test {

class BiosTest : public VgaTest {
public:
    void SetUp() override { boot(CardConfig {}); }

    void boot(CardConfig config, uint8_t initial_video = 2)
    {
        VgaTest::boot(std::move(config), Card::PowerOn::RunBios, initial_video);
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
};

} // namespace ox3200::test
