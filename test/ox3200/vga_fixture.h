// A machine with an OX3200 card left at its hardware reset values (no BIOS
// power-on), and the register-level steps a program would use on it: indexed
// writes, the attribute flip-flop, the key, bank selects, and the register sets
// of a few standard modes.
#pragma once

#include "ox3200/card.h"
#include "pc/machine.h"
#include "pc/platform.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

namespace ox3200::test {

class VgaTest : public ::testing::Test {
public:
    void SetUp() override { boot(CardConfig {}); }
    // The platform's pointer is cleared before the members are destroyed, so it does not outlive
    // the machine.
    void TearDown() override { pc::set_active_machine(nullptr); }

    // Builds a fresh card and machine, and may be called again within a test to change the
    // configuration. The old machine goes before the old card because it points to the card, and
    // the new machine becomes active only once the card is attached.
    void boot(CardConfig config, Card::PowerOn power = Card::PowerOn::HardwareReset, uint8_t initial_video = 2)
    {
        pc::set_active_machine(nullptr);
        machine.reset();
        card = std::make_unique<Card>(std::move(config));
        pc::MachineConfig mc;
        // A fixed start time gives each run the same machine clock.
        mc.start_time = "1996-07-09T13:58:10";
        mc.initial_video = initial_video;
        machine = std::make_unique<pc::Machine>(mc);
        card->attach(*machine, power);
        pc::set_active_machine(machine.get());
    }

    uint8_t in(uint16_t port) { return machine->in8(port); }
    void out(uint16_t port, uint8_t value) { machine->out8(port, value); }
    // The port is worked out from misc output on each call, so the CRTC helpers follow the VGA
    // when a test moves it between 3D4h and 3B4h.
    uint16_t crtc_port() { return (in(0x3CC) & 1) ? 0x3D4 : 0x3B4; }
    uint16_t status1_port() { return (in(0x3CC) & 1) ? 0x3DA : 0x3BA; }
    uint16_t mode_port() { return (in(0x3CC) & 1) ? 0x3D8 : 0x3B8; }

    void seq(uint8_t index, uint8_t value) { out(0x3C4, index), out(0x3C5, value); }
    uint8_t seq(uint8_t index) { return out(0x3C4, index), in(0x3C5); }
    void gc(uint8_t index, uint8_t value) { out(0x3CE, index), out(0x3CF, value); }
    uint8_t gc(uint8_t index) { return out(0x3CE, index), in(0x3CF); }
    void crtc(uint8_t index, uint8_t value) { out(crtc_port(), index), out(uint16_t(crtc_port() + 1), value); }
    uint8_t crtc(uint8_t index) { return out(crtc_port(), index), in(uint16_t(crtc_port() + 1)); }
    // Port 3C0h takes index and data in turn, and reading input status 1 makes the next write an
    // index. The closing 20h sets the bit that gives the palette back to the display, which an
    // index without it takes away.
    void atc(uint8_t index, uint8_t value)
    {
        in(status1_port());
        out(0x3C0, index);
        out(0x3C0, value);
        out(0x3C0, 0x20);
    }
    uint8_t atc(uint8_t index)
    {
        in(status1_port());
        out(0x3C0, index);
        uint8_t v = in(0x3C1);
        // The index write left the flip-flop expecting data. Without this read, the 20h below
        // would be stored in the selected register.
        in(status1_port());
        out(0x3C0, 0x20);
        return v;
    }
    void key_on() { out(0x3BF, 0x03), out(mode_port(), 0xA0); }
    // The key is taken back in the reverse order of key_on(), with the mode port first and 3BFh
    // last.
    void key_off() { out(mode_port(), 0x29), out(0x3BF, 0x01); }
    // Bit 7 of CRTC index 11h write-protects registers 0-7. It is cleared here, and bit 5 is set
    // to keep the vertical interrupt disabled.
    void unprotect() { crtc(0x11, uint8_t((crtc(0x11) | 0x20) & 0x7F)); }
    // Sets the read and write banks alike. Bank 37 is 25h: its low nibble 5 is doubled to 55h for
    // 3CDh, and its upper bits 2 are doubled to 22h for 3CBh.
    void segsel(unsigned bank)
    {
        out(0x3CD, uint8_t(((bank & 0x0F) << 4) | (bank & 0x0F)));
        out(0x3CB, uint8_t((bank & 0x30) | ((bank & 0x30) >> 4)));
    }

    // Each list holds register values from index 0 upwards. Misc output goes first, since it
    // decides where the CRTC answers.
    void program(uint8_t misc, std::initializer_list<uint8_t> s, std::initializer_list<uint8_t> c,
        std::initializer_list<uint8_t> g, std::initializer_list<uint8_t> a)
    {
        out(0x3C2, misc);
        uint8_t i = 0;
        for (uint8_t v : s)
            seq(i++, v);
        // CRTC registers 0-7 would otherwise ignore the new timing if an earlier mode had locked
        // them. The tables below set the lock again through index 11h, so later changes to those
        // registers need unprotect() first.
        unprotect();
        i = 0;
        for (uint8_t v : c)
            crtc(i++, v);
        i = 0;
        for (uint8_t v : g)
            gc(i++, v);
        i = 0;
        // One reset is enough, because the index and data pairs that follow keep the flip-flop in
        // step.
        in(status1_port());
        for (uint8_t v : a)
            out(0x3C0, i++), out(0x3C0, v);
        out(0x3C0, 0x20);
    }
    // 80x25 colour text, 720x400 at 28.322 MHz.
    void mode03()
    {
        // 67h selects colour addressing, CPU access and the 28 MHz clock. Sequencer index 4 = 02h
        // and graphics index 5 = 10h give the odd/even layout of text memory.
        program(0x67, { 0x03, 0x00, 0x03, 0x00, 0x02 },
            { 0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C,
                0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF },
            { 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF },
            { 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C,
                0x00, 0x0F, 0x08, 0x00 });
    }
    // 640x480 16 colours, planar, at 25.175 MHz.
    void mode12()
    {
        // Sequencer index 4 = 06h turns off both odd/even and chain-4, so a CPU address is a plain
        // plane offset.
        program(0xE3, { 0x03, 0x01, 0x0F, 0x00, 0x06 },
            { 0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEA,
                0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF },
            { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF },
            { 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x01,
                0x00, 0x0F, 0x00, 0x00 });
    }
    // 320x200 256 colours, chain-4.
    void mode13()
    {
        // The frame has 400 lines; CRTC index 9 = 41h shows each row on two of them, which gives
        // 200.
        program(0x63, { 0x03, 0x01, 0x0F, 0x00, 0x0E },
            { 0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C,
                0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF },
            { 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF },
            { 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41,
                0x00, 0x0F, 0x00, 0x00 });
    }

    std::unique_ptr<Card> card;
    std::unique_ptr<pc::Machine> machine; // destroyed before the card it points to
};

} // namespace ox3200::test
