/*
 * Lays out the low memory and ROM image a PC program expects at start-up, then answers the BIOS
 * interrupts hooked at the end of power_on(). The tick count, equipment word and keyboard flags
 * live in emulated RAM, not in members, so a program that pokes those addresses changes what the
 * services report. power_on() therefore has to run before the services give meaningful answers.
 * interrupt() picks the service by vector, and results go back in the caller's register block.
 */
#include "pc/system_bios.h"

#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/service_flags.h"
#include "pc/rtc.h"

namespace pc {

namespace {
constexpr uint32_t bios_rom = 0xF0000;
constexpr uint16_t iret_offset = 0xFF53; // where the BIOS keeps an IRET for unused vectors

// Packs two decimal digits into one byte, so 59 becomes 59h; v must lie in 0 to 99.
uint8_t bcd(int v) { return uint8_t((v / 10) << 4 | v % 10); }

}

SystemBios::SystemBios(Machine& machine)
    : m_machine(machine)
{
}

void SystemBios::power_on(uint32_t initial_ticks)
{
    Machine& m = m_machine;
    auto poke16 = [&](uint32_t a, uint16_t v) {
        m.ram()[a] = uint8_t(v);
        m.ram()[a + 1] = uint8_t(v >> 8);
    };

    // The ROM: IRET for unused vectors, the model byte (AT) and the BIOS date.
    std::vector<uint8_t> rom(0x10000, 0xFF);
    rom[iret_offset] = 0xCF;
    char const date[] = "01/15/96";
    for (int i = 0; i < 8; ++i)
        rom[size_t(0xFFF5 + i)] = uint8_t(date[i]);
    rom[0xFFFE] = 0xFC;
    m.load_rom(bios_rom, rom);
    // A vector is an offset word followed by a segment word, so all 256 entries first point at
    // F000:FF53, the IRET stored above.
    for (int v = 0; v < 256; ++v) {
        poke16(uint32_t(v) * 4, iret_offset);
        poke16(uint32_t(v) * 4 + 2, 0xF000);
    }

    poke16(bda::base + 0x00, 0x3F8); // COM1, COM2
    poke16(bda::base + 0x02, 0x2F8);
    poke16(bda::base + 0x08, 0x378); // LPT1
    // One floppy drive, two serial ports, one printer, and the initial video mode bits.
    poke16(bda::equipment, uint16_t(0x4401 | (m.config().initial_video & 3) << 4));
    poke16(bda::memory_kb, 640);
    poke16(bda::keyboard_flags, 0);
    // Head equal to tail means an empty buffer. The offsets count from segment 0040h, and 1Eh up
    // to 3Eh gives 32 bytes, or 16 two-byte keys.
    poke16(bda::keyboard_head, 0x1E);
    poke16(bda::keyboard_tail, 0x1E);
    poke16(bda::keyboard_start, 0x1E);
    poke16(bda::keyboard_end, 0x3E);
    m.ram()[bda::keyboard_mode] = 0x10; // enhanced keyboard
    m.ram()[bda::base + 0x75] = 1;      // one hard disk
    set_ticks(initial_ticks);
    m.ram()[bda::timer_rollover] = 0;

    for (uint8_t v : { 0x11, 0x12, 0x15, 0x16, 0x1A })
        m.hook_interrupt(v, this);
}

uint32_t SystemBios::ticks() const
{
    uint8_t const* p = m_machine.ram() + bda::timer_ticks;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void SystemBios::set_ticks(uint32_t ticks)
{
    uint8_t* p = m_machine.ram() + bda::timer_ticks;
    // Stored low byte first, the order in which ticks() puts the bytes together again.
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(ticks >> (8 * i));
}

void SystemBios::timer_interrupt()
{
    // The last count of a day is 1800AFh; the next tick would reach 1800B0h and becomes 0 instead.
    uint32_t t = ticks() + 1;
    if (t >= ticks_per_day) {
        t = 0;
        m_machine.ram()[bda::timer_rollover] = 1;
        m_machine.dos().next_day();
    }
    set_ticks(t);
}

void SystemBios::interrupt(uint8_t vector, dos::REGS& r)
{
    switch (vector) {
    case 0x11:
        r.x.ax = uint16_t(m_machine.ram()[bda::equipment] | m_machine.ram()[bda::equipment + 1] << 8);
        return;
    case 0x12:
        r.x.ax = uint16_t(m_machine.ram()[bda::memory_kb] | m_machine.ram()[bda::memory_kb + 1] << 8);
        return;
    case 0x15:
        if (r.h.ah == 0x86) { // wait CX:DX microseconds
            // CX=0001h with DX=86A0h is 186A0h, or 100,000 microseconds. The wait moves the
            // virtual clock on by that many thousands of nanoseconds.
            uint64_t us = uint64_t(r.x.cx) << 16 | r.x.dx;
            m_machine.clock().advance(us * 1'000);
            r.h.ah = 0;
            set_carry(r, false);
        } else {
            r.h.ah = 0x86; // function not supported
            set_carry(r, true);
        }
        return;
    case 0x16: keyboard_service(r); return;
    case 0x1A: time_service(r); return;
    default: return;
    }
}

void SystemBios::keyboard_service(dos::REGS& r)
{
    Keyboard& kb = m_machine.keyboard();
    switch (r.h.ah) {
    case 0x00:
    case 0x10: r.x.ax = kb.read_blocking().bios_word(); return;
    case 0x01:
    case 0x11:
        // Polling answers at once: with a key waiting, AX holds it and zero is clear; with none,
        // zero is set and AX keeps its old value.
        kb.note_poll();
        if (auto key = kb.peek()) {
            r.x.ax = key->bios_word();
            set_zero(r, false);
        } else {
            set_zero(r, true);
        }
        return;
    case 0x02:
    case 0x12:
        r.h.al = m_machine.ram()[bda::keyboard_flags];
        // Writing AL above left AH intact, so it still tells 12h from 02h; only 12h returns the
        // second flag byte.
        if (r.h.ah == 0x12)
            r.h.ah = m_machine.ram()[bda::keyboard_flags + 1];
        return;
    case 0x05:
        kb.type(KeyStroke { r.h.cl, r.h.ch });
        r.h.al = 0;
        return;
    default: return;
    }
}

void SystemBios::time_service(dos::REGS& r)
{
    m_machine.note_clock_look();
    switch (r.h.ah) {
    case 0x00: {
        uint32_t t = ticks();
        r.x.cx = uint16_t(t >> 16);
        r.x.dx = uint16_t(t);
        r.h.al = m_machine.ram()[bda::timer_rollover];
        // Reading the count also clears the rollover flag, so a midnight is reported to one caller
        // only.
        m_machine.ram()[bda::timer_rollover] = 0;
        return;
    }
    case 0x01:
        set_ticks(uint32_t(r.x.cx) << 16 | r.x.dx);
        m_machine.ram()[bda::timer_rollover] = 0;
        return;
    case 0x02: {
        // Time and date come from the CMOS clock, so setting the tick count through function 01h
        // does not change them.
        CivilTime t = m_machine.rtc().now();
        r.h.ch = bcd(t.hour);
        r.h.cl = bcd(t.minute);
        r.h.dh = bcd(t.second);
        r.h.dl = 0;
        set_carry(r, false);
        return;
    }
    case 0x04: {
        CivilTime t = m_machine.rtc().now();
        // The year is split into century and remainder: 1996 gives CH=19h and CL=96h.
        r.h.ch = bcd(t.year / 100);
        r.h.cl = bcd(t.year % 100);
        r.h.dh = bcd(t.month);
        r.h.dl = bcd(t.day);
        set_carry(r, false);
        return;
    }
    default: set_carry(r, true); return;
    }
}

} // namespace pc
