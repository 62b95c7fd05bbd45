/*
 * Holds the shared view of the accelerator registers, bounds the status waits and reports tables
 * of CRC triples. A wait that gives up latches Accel_timed_out, and later waits fail at once until
 * accel_reset_timeout clears it, so a test must reset it before its first wait. The CRC report
 * does not depend on that state.
 */
#include "tests/accel/accel.h"

#include <cstdio>
#include <cstring>

#include "chip/output.h"
#include "chip/screen.h"
#include "shell/catalogue.h"

namespace {
OX3REGS block_view { OX3REGS_BASE };
} // namespace

OX3REGS* const oxRegs = &block_view;

bool Accel_timed_out = false;

bool accel_wait(uint8_t bits)
{
    if (Accel_timed_out)
        return false;
    for (uint32_t poll = 0; poll < ACCEL_WAIT_LIMIT; ++poll)
        if (!(oxRegs->bAcceleratorStatus & bits))
            return true;
    Accel_timed_out = true;
    return false;
}

void accel_reset_timeout() { Accel_timed_out = false; }

int16_t accel_timeout_result(char const* test_name)
{
    // The status is read afresh, so the line shows its value now, not at the last poll.
    file_printf("\n%s test FAILED: the accelerator stayed busy (status %02Xh) for %lu status reads.\n", test_name,
        unsigned(oxRegs->bAcceleratorStatus), static_cast<unsigned long>(ACCEL_WAIT_LIMIT));
    return TEST_FAILED;
}

int16_t print_CRC_results(CRC_TRIPLE const* orig_array, CRC_TRIPLE* test_array, uint32_t loopnum,
    uint16_t num_members, char const* const* error_array)
{
    char const* name;
    char pass_text[48];
    if (num_members == 134) {
        name = "Accelerator";
        std::snprintf(pass_text, sizeof pass_text, "All %d Accelerator tests PASS! ", int(num_members));
    } else {
        name = "Sprite";
        std::snprintf(pass_text, sizeof pass_text, "All Sprite tests PASS! ");
    }

    int16_t failures = 0;
    for (uint16_t i = 0; i < num_members; ++i) {
        announce_crc_comparison(name, int16_t(i), error_array[i], &orig_array[i], &test_array[i]);
        for (int colour = 0; colour < 3; ++colour) {
            if (orig_array[i][colour] != test_array[i][colour]) {
                file_printf("\n%s test %d FAILED on loop %d", name, int(i), int(loopnum));
                file_printf("\n%s", error_array[i]);
                ++failures;
                // One differing component fails the screen, and leaving here counts it once even
                // if all three differ.
                break;
            }
        }
    }

    if (failures == 0) {
        // Centres the text around column 50: the 23 characters of the Sprite line start at 39.
        setCur(14, int16_t(50 - int(std::strlen(pass_text)) / 2));
        dos::printf(" %s", pass_text);
        // Passes are logged on loop 0 only, which keeps repeated loops from filling the log;
        // failures are logged on every loop.
        if (loopnum == 0)
            file_printf("\n%s\n", pass_text);
    } else {
        char fail_text[96];
        std::snprintf(fail_text, sizeof fail_text, " %s test failed %d times. See QUELTA.OUT for results. ", name,
            int(failures));
        setCur(14, int16_t(50 - int(std::strlen(fail_text)) / 2));
        dos::printf("%s", fail_text);
        file_printf("\n");
    }
    return failures;
}
