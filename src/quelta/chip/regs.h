// VGA register access: indexed registers, the attribute controller, retrace
// waits, the chip's extended-register key, the presence probes and the 64 KB
// bank select.
//
// Two entry forms. The call forms take 16-bit arguments and return results in
// the low byte with the high byte 0. The low-level entries (namespace ll) take
// bytes and words and, being plain value calls, leave the caller's port, index
// and value untouched, so accesses can be chained with the same arguments.
#pragma once

#include <cstdint>

// Ports.
constexpr uint16_t COMPAT_KEY_PORT = 0x3BF;
constexpr uint16_t MONO_MODE_PORT = 0x3B8;
constexpr uint16_t COLOR_MODE_PORT = 0x3D8;
constexpr uint16_t MONO_CRTC = 0x3B4;
constexpr uint16_t COLOR_CRTC = 0x3D4;
constexpr uint16_t SEQ_INDEX = 0x3C4;
constexpr uint16_t GDC_INDEX = 0x3CE;
constexpr uint16_t ATC_INDEX = 0x3C0;
constexpr uint16_t ATC_READ = 0x3C1;
constexpr uint16_t MONO_STATUS = 0x3BA;
constexpr uint16_t COLOR_STATUS = 0x3DA;
constexpr uint16_t MISC_WRITE = 0x3C2;
constexpr uint16_t MISC_READ = 0x3CC;
constexpr uint16_t GDC_SEGSEL1 = 0x3CD;
constexpr uint16_t GDC_SEGSEL2 = 0x3CB;

// One bus-settling delay between an index write and the data port, and between
// consecutive accesses to the same port.
void io_delay();

namespace ll {
void key_on();
void key_off();
void unprotect();
void set_internal_reg(uint16_t port, uint8_t index, uint8_t value);
uint8_t get_internal_reg(uint16_t port, uint8_t index);
uint8_t inatc(uint8_t index);
void outatc(uint8_t index, uint8_t value);
void wait_until_vb(uint16_t port);
void wait_until_not_vb(uint16_t port);
bool test_mono();
void segsel_w32_rdwr(uint8_t bank);
} // namespace ll

// Call forms.
void key_on();
void key_off();
void unprotect();
void set_internal_reg(uint16_t port, uint16_t index, uint16_t value);
uint16_t get_internal_reg(uint16_t port, uint16_t index);
uint16_t inseq(uint16_t index); // OR of three readings
void outseq(uint16_t index, uint16_t value);
void outgdc(uint16_t index, uint16_t value);
void outatc(uint16_t index, uint16_t value);
void wait_until_vb(uint16_t port);
int16_t test_mono();        // 1 for mono addressing
int16_t is_color_present(); // another CRT controller answers at 3D4h
int16_t is_mono_present();  // another CRT controller answers at 3B4h
void segsel_w32_rdwr(uint16_t bank);
int16_t segsel(uint16_t bank); // 0, or 2 when bank > 63

// ---- Bounded display waits ---------------------------------------------------
// Every frame and retrace wait of the program polls an input status register
// for at most DISPLAY_WAIT_LIMIT reads. A read is one I/O bus cycle (300 ns),
// so the bound is 0.3 s of bus time: about 18 frames at 60 Hz and still 13 at
// the 43 Hz of the interlaced modes, while a healthy wait ends within one frame.
// The first wait that gives up sets Display_wait_failed; while it is set every
// wait returns at once, so a stopped display costs one bound per row, not one
// per wait. The runner clears it before each row and fails the row when set.
constexpr uint32_t DISPLAY_WAIT_LIMIT = 1'000'000;
extern bool Display_wait_failed;
extern bool Display_wait_reported; // the failure has had its log line
void display_wait_reset();

// Reads `port` until (status AND bits) is nonzero (`set`) or zero (!set) and
// returns the last status read; when the bound runs out it sets Display_wait_failed.
uint8_t wait_display_status(uint16_t port, uint8_t bits, bool set);

// The presence probe shared by is_color_present (3D4h) and is_mono_present (3B4h).
int16_t probe_crtc(uint16_t port);
