// The core test sequence of screen 0 and the video-memory test: every 64 KB
// bank is filled with a word pattern through the A000h window and read back.
#include "tests/vga_core/vga_core.h"

#include "chip/bios.h"
#include "chip/driver.h"
#include "chip/regs.h"
#include "shell/catalogue.h"
#include "shell/failure.h"
#include "pc/platform.h"

namespace {
constexpr uint16_t VIDEO_SEG = 0xA000;
constexpr uint16_t WORDS_PER_BANK = 0x8000;
} // namespace

int16_t internal_test()
{
    setup_test_mode();
    int16_t (*const sequence[])() = {
        test_rot_write_read,
        test_write_mode1,
        test_write_mode2,
        test_write_mode3,
        test_read_bits,
        test_bit_mask,
        test_read_mode1,
        test_gdc_latches,
        test_even_odd,
    };
    for (auto* test : sequence)
        if (int16_t result = test(); result != 0)
            return result;
    return test_ram(Mem_size);
}

int16_t test_ram(int16_t Memsize)
{
    setvmode(0x2E);
    for (int16_t bank = 0; bank < Memsize; ++bank) {
        segsel_w32_rdwr(uint16_t(bank));
        int16_t result = testbank(uint16_t(bank));
        if (result == 2)
            return 1;
        // The failure prompt left a text mode, which does not decode the
        // A000h window: enter the test mode again before the next bank, or
        // every bank after a bad one would be reported as bad too.
        if (result == 1)
            setvmode(0x2E);
    }
    return 0;
}

int16_t testbank(uint16_t bank)
{
    // Blank the screen: clocking mode bit 5, written back as one index/data word.
    dos::outp(0x3C4, 1);
    uint8_t clocking = uint8_t(dos::inp(0x3C5) | 0x20);
    dos::outpw(0x3C4, uint16_t(clocking << 8 | 1));

    unsigned shift = bank % 16;
    uint16_t pattern = uint16_t((0x5AA5u >> shift) | (0x5AA5u << ((16 - shift) & 15)));

    for (uint32_t w = 0; w < WORDS_PER_BANK; ++w)
        dos::pokew(VIDEO_SEG, uint16_t(w * 2), pattern);
    for (uint32_t w = 0; w < WORDS_PER_BANK; ++w) {
        uint16_t off = uint16_t(w * 2);
        if (dos::peekw(VIDEO_SEG, off) != pattern) {
            uint16_t read = dos::peekw(VIDEO_SEG, off);
            int16_t answer = errhandle(0,
                "Error 1: Memory test failed in segment %02Xh loc %04X:%04X. Wrote %04X, Read %04X\n", bank,
                VIDEO_SEG, off, pattern, read);
            return answer == USER_ESC ? 2 : 1;
        }
    }
    return 0;
}
