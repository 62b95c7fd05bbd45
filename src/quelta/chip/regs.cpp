/*
 * Reads and writes VGA and extended registers through index and data ports, and bounds the waits
 * on display status. The ll functions do the port work and the global functions of the same names
 * narrow their arguments to bytes and forward to them. Retrace waits all run through
 * wait_display_status and share the Display_wait_failed latch, which stays set until
 * display_wait_reset. The presence probe temporarily moves the VGA's CRT controller and puts the
 * state back before returning.
 */
#include "chip/regs.h"

#include "pc/platform.h"

void io_delay()
{
    // The PC's POST-code port: a write there decodes to nothing and takes one
    // bus cycle, the classic settling delay between back-to-back I/O.
    dos::outp(0x80, 0);
}

bool Display_wait_failed = false;
bool Display_wait_reported = false;

// Clears both flags together, so a later failure can be both detected and reported again.
void display_wait_reset()
{
    Display_wait_failed = false;
    Display_wait_reported = false;
}

uint8_t wait_display_status(uint16_t port, uint8_t bits, bool set)
{
    uint8_t status = 0;
    // After an earlier timeout the port is not read at all and the result is 0, so a caller cannot
    // take the return value for a fresh status.
    if (Display_wait_failed)
        return status;
    for (uint32_t poll = 0; poll < DISPLAY_WAIT_LIMIT; ++poll) {
        status = dos::inp(port);
        if (((status & bits) != 0) == set)
            return status;
    }
    Display_wait_failed = true;
    return status;
}

namespace {

uint16_t mode_port(bool mono) { return mono ? MONO_MODE_PORT : COLOR_MODE_PORT; }

// On a VGA, bit 7 of CRTC register 11h write-protects registers 0 to 7, and a set bit 5 disables
// the vertical interrupt. 8Eh becomes AEh, then 2Eh. The index still points at 11h when the value
// is written back.
void unprotect_crtc(uint16_t crtc)
{
    dos::outp(crtc, 0x11);
    io_delay();
    uint8_t v = dos::inp(uint16_t(crtc + 1));
    io_delay();
    dos::outp(uint16_t(crtc + 1), uint8_t((v | 0x20) & 0x7F));
}

} // namespace

namespace ll {

bool test_mono() { return (dos::inp(MISC_READ) & 0x01) == 0; }

void key_on()
{
    dos::outp(COMPAT_KEY_PORT, 0x03);
    dos::outp(mode_port(test_mono()), 0xA0);
}

void key_off()
{
    // Undoes key_on in the opposite order: the mode port first, then the compatibility port.
    dos::outp(mode_port(test_mono()), 0x29);
    dos::outp(COMPAT_KEY_PORT, 0x01);
}

void unprotect()
{
    // Covers both possible CRTC addresses, so the result does not depend on the current mono or
    // colour setting.
    unprotect_crtc(COLOR_CRTC);
    unprotect_crtc(MONO_CRTC);
}

void set_internal_reg(uint16_t port, uint8_t index, uint8_t value)
{
    dos::outp(port, index);
    io_delay();
    dos::outp(uint16_t(port + 1), value);
}

uint8_t get_internal_reg(uint16_t port, uint8_t index)
{
    dos::outp(port, index);
    io_delay();
    return dos::inp(uint16_t(port + 1));
}

uint8_t inatc(uint8_t index)
{
    (void)dos::inp(COLOR_STATUS);
    (void)dos::inp(MONO_STATUS);
    // Index and data share port 3C0h through a flip-flop, which a status read resets to index.
    // Both status ports are read because only one belongs to the current addressing.
    dos::outp(ATC_INDEX, index);
    io_delay();
    uint8_t value = dos::inp(ATC_READ);
    (void)dos::inp(COLOR_STATUS);
    (void)dos::inp(MONO_STATUS);
    // Bit 5 of the index hands the palette back to the display; without this write the screen
    // would stay blank.
    dos::outp(ATC_INDEX, 0x20);
    return value;
}

void outatc(uint8_t index, uint8_t value)
{
    (void)dos::inp(COLOR_STATUS);
    (void)dos::inp(MONO_STATUS);
    dos::outp(ATC_INDEX, index);
    io_delay();
    dos::outp(ATC_INDEX, value);
    io_delay();
    // The index and value writes have brought the flip-flop back to index, so no status read is
    // needed before this one.
    dos::outp(ATC_INDEX, 0x20);
}

void wait_until_vb(uint16_t port)
{
    // Waiting for the bit to clear first means the second wait catches the start of a retrace, not
    // the middle of one already running.
    wait_display_status(port, 0x08, false);
    wait_display_status(port, 0x08, true);
}

void wait_until_not_vb(uint16_t port)
{
    wait_display_status(port, 0x08, true);
    wait_display_status(port, 0x08, false);
}

void segsel_w32_rdwr(uint8_t bank)
{
    // The low four bank bits go into both nibbles, for reading and writing, and bits 4 and 5 go to
    // the second port. Bank 25h writes 55h, then 22h.
    dos::outp(GDC_SEGSEL1, uint8_t(((bank & 0x0F) << 4) | (bank & 0x0F)));
    dos::outp(GDC_SEGSEL2, uint8_t((bank & 0x30) | ((bank & 0x30) >> 4)));
}

} // namespace ll

void key_on() { ll::key_on(); }
void key_off() { ll::key_off(); }
void unprotect() { ll::unprotect(); }

void set_internal_reg(uint16_t port, uint16_t index, uint16_t value)
{
    ll::set_internal_reg(port, uint8_t(index), uint8_t(value));
}

uint16_t get_internal_reg(uint16_t port, uint16_t index) { return ll::get_internal_reg(port, uint8_t(index)); }

uint16_t inseq(uint16_t index)
{
    uint8_t v = 0;
    for (int reading = 0; reading < 3; ++reading)
        v = uint8_t(v | ll::get_internal_reg(SEQ_INDEX, uint8_t(index)));
    return v;
}

void outseq(uint16_t index, uint16_t value) { ll::set_internal_reg(SEQ_INDEX, uint8_t(index), uint8_t(value)); }
void outgdc(uint16_t index, uint16_t value) { ll::set_internal_reg(GDC_INDEX, uint8_t(index), uint8_t(value)); }
void outatc(uint16_t index, uint16_t value) { ll::outatc(uint8_t(index), uint8_t(value)); }
void wait_until_vb(uint16_t port) { ll::wait_until_vb(port); }
int16_t test_mono() { return ll::test_mono() ? 1 : 0; }

// Tests whether a CRT controller other than the VGA's own holds values in register 0Eh. port must
// be COLOR_CRTC or MONO_CRTC, since any other value is handled as mono.
int16_t probe_crtc(uint16_t port)
{
    uint8_t misc = dos::inp(MISC_READ);
    // Move the VGA's own CRT controller off the port being probed.
    if (port == COLOR_CRTC)
        dos::outp(MISC_WRITE, uint8_t(misc & ~0x01));
    else
        dos::outp(MISC_WRITE, uint8_t(misc | 0x01));

    uint8_t saved = ll::get_internal_reg(port, 0x0E);
    int16_t present = 1;
    // Keeps an interrupt handler from selecting another register between an index write and its
    // data access.
    dos::_disable();
    for (int round = 0; round < 20; ++round) {
        // Two different values are needed, because an empty port that reads as a constant could
        // match one of them by chance.
        ll::set_internal_reg(port, 0x0E, 0x00);
        if (ll::get_internal_reg(port, 0x0E) != 0x00) {
            present = 0;
            break;
        }
        ll::set_internal_reg(port, 0x0E, 0x2A);
        if (ll::get_internal_reg(port, 0x0E) != 0x2A) {
            present = 0;
            break;
        }
    }
    dos::_enable();
    // Both outcomes reach this point. The register is restored while the VGA is still moved away;
    // after the next write the port could be the VGA's own again.
    ll::set_internal_reg(port, 0x0E, saved);
    dos::outp(MISC_WRITE, misc);
    return present;
}

int16_t is_color_present() { return probe_crtc(COLOR_CRTC); }
int16_t is_mono_present() { return probe_crtc(MONO_CRTC); }

void segsel_w32_rdwr(uint16_t bank) { ll::segsel_w32_rdwr(uint8_t(bank)); }

int16_t segsel(uint16_t bank)
{
    if (bank > 63)
        return 2;
    segsel_w32_rdwr(bank);
    return 0;
}
