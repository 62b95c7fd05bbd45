/*
 * Puts the adapter into a standard VGA text mode for colour or mono work. Both paths first reset
 * the mode bits through unset_mcga_0, then choose scan lines and equipment bits, which must
 * precede setvmode because the BIOS reads them during the mode set. Register 34h is written inside
 * access_to_prot, which unlocks, calls and relocks.
 */
#include "chip/vga_setup.h"

#include "chip/bios.h"
#include "chip/regs.h"
#include "pc/platform.h"
#include "shell/config.h"

void set_vga()
{
    unset_mcga_0();
    setmode3_hires();
    set_dcc(1);
}

void set_vga_m()
{
    unset_mcga_0();
    setmode7_hires();
    set_dcc(1);
}

void unset_mcga_0()
{
    dos::pokeb(INFO_0, uint8_t(dos::peekb(INFO_0) & 0xEF));
    unprotect();
    switch_off_6845();
    set_att_mode(0);
}

void switch_off_6845()
{
    int16_t port = test_mono() ? int16_t(MONO_CRTC) : int16_t(COLOR_CRTC);
    access_to_prot(set_crtc34_inner, port, 0);
}

int16_t set_crtc34_inner(int16_t port, int16_t val)
{
    uint16_t crtc = uint16_t(port);
    uint8_t old = ll::get_internal_reg(crtc, 0x34);
    // With val 0 this clears bits 0, 1, 2 and 5 and keeps the others, so 0xFF becomes 0xD8.
    ll::set_internal_reg(crtc, 0x34, uint8_t((val & 0xF7) | (old & 0xD8)));
    return 0;
}

void set_att_mode(int16_t val)
{
    uint8_t misc = dos::inp(MISC_READ);
    dos::outp(MISC_WRITE, uint8_t(misc | 0x01));
    dos::outp(0x3DE, uint8_t(val));
    dos::outp(MISC_WRITE, misc);
}

void setmode3_hires()
{
    set_scanline(2);
    set_equip_flag(0x20);
    setvmode(0x03);
}

void setmode7_hires()
{
    set_scanline(2);
    set_equip_flag(0x30);
    setvmode(0x07);
}

int16_t access_to_prot(int16_t (*func)(int16_t, int16_t), int16_t p1, int16_t p2)
{
    dos::outp(COMPAT_KEY_PORT, 0x03);
    // Picked once, so the relock reaches the port that was unlocked even if func changes the
    // addressing.
    uint16_t mode_port = test_mono() ? MONO_MODE_PORT : COLOR_MODE_PORT;
    dos::outp(mode_port, 0xA0);
    int16_t result = func(p1, p2);
    dos::outp(mode_port, 0x29);
    dos::outp(COMPAT_KEY_PORT, 0x01);
    return result;
}
