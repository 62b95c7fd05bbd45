// The chip's own register paths as a program reaches them: the configuration
// window at (CRTC 21h << 8), the clock/DAC behind its index and data ports,
// the register block and apertures at B800h, an 800x600 picture in 8, 15 or
// 24 bits per pixel, and a CRC capture of it from one retrace start to the next.
#pragma once

#include "vga_fixture.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ox3200::test {

struct Triple {
    uint16_t blue = 0, green = 0, red = 0;
    bool operator==(Triple const&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, Triple const& t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04X %04X %04X", t.blue, t.green, t.red);
    return os << text;
}

class ChipTest : public VgaTest {
protected:
    static constexpr uint32_t k_block = 0xBFF00;

    uint8_t config_base() { return crtc(0x21); }
    uint16_t cfg_port(uint8_t offset) { return uint16_t((config_base() << 8) | offset); }
    uint8_t cfg8(uint8_t offset) { return in(cfg_port(offset)); }
    void cfg8(uint8_t offset, uint8_t value) { out(cfg_port(offset), value); }
    uint16_t cfg16(uint8_t offset) { return machine->in16(cfg_port(offset)); }
    void cfg16(uint8_t offset, uint16_t value) { machine->out16(cfg_port(offset), value); }
    // 32-bit registers as the program reaches them: two 16-bit accesses, low word first.
    uint32_t cfg32(uint8_t offset) { return cfg16(offset) | uint32_t(cfg16(uint8_t(offset + 2))) << 16; }
    void cfg32(uint8_t offset, uint32_t value)
    {
        cfg16(offset, uint16_t(value));
        cfg16(uint8_t(offset + 2), uint16_t(value >> 16));
    }

    // Clock/DAC register `index`: 68h takes the write index, 67h the read
    // index, 69h the data, 16-bit registers low byte first.
    void clk8(uint8_t index, uint8_t value) { cfg8(0x68, index), cfg8(0x69, value); }
    uint8_t clk8(uint8_t index) { return cfg8(0x67, index), cfg8(0x69); }
    void clk16(uint8_t index, uint16_t value)
    {
        cfg8(0x68, index);
        cfg8(0x69, uint8_t(value));
        cfg8(0x69, uint8_t(value >> 8));
    }
    uint16_t clk16(uint8_t index)
    {
        cfg8(0x67, index);
        uint8_t low = cfg8(0x69);
        return uint16_t(low | cfg8(0x69) << 8);
    }

    // The register block at B800:7F00 (the VGA memory map must leave B8000h free).
    uint8_t blk8(uint8_t offset) { return machine->read8(k_block + offset); }
    void blk8(uint8_t offset, uint8_t value) { machine->write8(k_block + offset, value); }
    uint16_t blk16(uint8_t offset) { return machine->read16(k_block + offset); }
    void blk16(uint8_t offset, uint16_t value) { machine->write16(k_block + offset, value); }
    uint32_t blk32(uint8_t offset) { return blk16(offset) | uint32_t(blk16(uint8_t(offset + 2))) << 16; }
    void blk32(uint8_t offset, uint32_t value)
    {
        blk16(offset, uint16_t(value));
        blk16(uint8_t(offset + 2), uint16_t(value >> 16));
    }

    // 800x600 chain-4 at the PLL0 clock; bytes per pixel 1, 2 or 3 (keyed
    // attribute 16h bits 4-5 and the pitch with CRTC 3Fh bit 7).
    void mode800x600(unsigned bytes_pp)
    {
        program(0xEB, { 0x03, 0x01, 0x0F, 0x00, 0x0E },
            { 0x7F, 0x63, 0x64, 0x83, 0x69, 0x19, 0x72, 0xF0, 0x00, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x59,
                0x0D, 0x57, 0x64, 0x40, 0x58, 0x72, 0xA3, 0xFF },
            { 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF },
            { 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x01,
                0x00, 0x0F, 0x00, 0x00 });
        unsigned offset = 100 * bytes_pp; // pitch / 8
        key_on();
        crtc(0x13, uint8_t(offset));
        crtc(0x3F, uint8_t(offset > 0xFF ? 0x80 : 0x00));
        atc(0x16, uint8_t((bytes_pp - 1) << 4));
        key_off();
        m_bytes_pp = bytes_pp;
    }

    // The default palette entries 00h-2Fh of the 256-colour modes (R, G, B).
    void default_palette()
    {
        static constexpr uint8_t ega[16][3] = { { 0, 0, 0 }, { 0, 0, 42 }, { 0, 42, 0 }, { 0, 42, 42 },
            { 42, 0, 0 }, { 42, 0, 42 }, { 42, 21, 0 }, { 42, 42, 42 }, { 21, 21, 21 }, { 21, 21, 63 },
            { 21, 63, 21 }, { 21, 63, 63 }, { 63, 21, 21 }, { 63, 21, 63 }, { 63, 63, 21 }, { 63, 63, 63 } };
        static constexpr uint8_t grey[16] = { 0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63 };
        static constexpr uint8_t ramp[16][3] = { { 0, 0, 63 }, { 16, 0, 63 }, { 31, 0, 63 }, { 47, 0, 63 },
            { 63, 0, 63 }, { 63, 0, 47 }, { 63, 0, 31 }, { 63, 0, 16 }, { 63, 0, 0 }, { 63, 16, 0 }, { 63, 31, 0 },
            { 63, 47, 0 }, { 63, 63, 0 }, { 47, 63, 0 }, { 31, 63, 0 }, { 16, 63, 0 } };
        out(0x3C8, 0);
        for (auto const& c : ega)
            out(0x3C9, c[0]), out(0x3C9, c[1]), out(0x3C9, c[2]);
        for (uint8_t g : grey)
            out(0x3C9, g), out(0x3C9, g), out(0x3C9, g);
        for (auto const& c : ramp)
            out(0x3C9, c[0]), out(0x3C9, c[1]), out(0x3C9, c[2]);
    }
    void set_dac(uint8_t entry, uint8_t r, uint8_t g, uint8_t b)
    {
        out(0x3C8, entry);
        out(0x3C9, r), out(0x3C9, g), out(0x3C9, b);
    }

    // One byte of the picture through the A000h window and the bank selects.
    void poke_linear(uint32_t at, uint8_t value)
    {
        unsigned bank = at >> 16;
        if (bank != m_bank) {
            segsel(bank);
            m_bank = bank;
        }
        machine->write8(0xA0000 + (at & 0xFFFF), value);
    }
    // Pixel (x, y) of the 800-wide picture: `bytes` holds bytes_pp bytes as stored.
    void put_pixel(int x, int y, uint32_t value)
    {
        uint32_t at = (uint32_t(y) * 800 + uint32_t(x)) * m_bytes_pp;
        for (unsigned i = 0; i < m_bytes_pp; ++i)
            poke_linear(at + i, uint8_t(value >> (8 * i)));
    }
    void fill(uint32_t value)
    {
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                put_pixel(x, y, value);
    }

    // Waits as the program does: bit 7 of 3DAh goes 1, then 0 (a retrace start).
    void wait_retrace_start()
    {
        while (!(in(0x3DA) & 0x80)) { }
        while (in(0x3DA) & 0x80) { }
    }
    void crc_control(uint8_t value) { clk8(0x0E, value); }
    uint8_t crc_control() { return clk8(0x0E); }
    uint16_t crc_value() { return clk16(0x08); }

    // One component over one frame: select, clear, enable at a retrace start,
    // disable at the next, read.
    uint16_t capture(uint8_t colour)
    {
        wait_retrace_start();
        crc_control(colour);
        uint8_t v = crc_control();
        crc_control(uint8_t(v | 0x08));
        crc_control(uint8_t((v | 0x08) & 0x03));
        crc_control(uint8_t(crc_control() | 0x04));
        wait_retrace_start();
        crc_control(uint8_t(crc_control() & 0x03));
        return crc_value();
    }
    Triple capture_triple()
    {
        uint8_t mask = in(0x21);
        out(0x21, 0xFF);
        Triple t;
        t.blue = capture(0);
        t.green = capture(1);
        t.red = capture(2);
        out(0x21, mask);
        return t;
    }

    unsigned m_bytes_pp = 1;
    unsigned m_bank = ~0u;
};

} // namespace ox3200::test
