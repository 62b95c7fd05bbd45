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
uint16_t inseq(uint16_t index);               // OR of three readings
void outseq(uint16_t index, uint16_t value);
void outgdc(uint16_t index, uint16_t value);
void outatc(uint16_t index, uint16_t value);
void wait_until_vb(uint16_t port);
int16_t test_mono();                          // 1 for mono addressing
int16_t is_color_present();                   // another CRT controller answers at 3D4h
int16_t is_mono_present();                    // another CRT controller answers at 3B4h
void segsel_w32_rdwr(uint16_t bank);
int16_t segsel(uint16_t bank);                // 0, or 2 when bank > 63

// The presence probe shared by is_color_present (3D4h) and is_mono_present (3B4h).
int16_t probe_crtc(uint16_t port);
