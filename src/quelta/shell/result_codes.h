// The result codes a row returns to the runner. The host's run report reads
// them from here too, so that the program and the report share one list.
#pragma once

#include <cstdint>

// Result codes: the code travels in bits 0-7 of a 16-bit result, its datum in bits 8-15.
enum ERROR_CODES : int16_t {
    NO_ERRORS = 0,
    TEST_FAILED = 1,
    USER_ESC = 2,
    INVALID_TEST = 3,
    CANT_SET_MODE = 4,
    CANT_SET_HC_MODE = 5,
    CANT_SET_TC_MODE = 6,
    MEM_ERROR = 7,
};

// The 16-bit view of a result: status in the low byte, error data (a BIOS mode
// number or a memory need in 64 KB units) in the high byte, unsigned.
struct DIAG_RESULT {
    uint8_t status = 0;
    uint8_t error_data = 0;

    static constexpr DIAG_RESULT from(int16_t result)
    {
        return DIAG_RESULT { uint8_t(uint16_t(result) & 0xFF), uint8_t(uint16_t(result) >> 8) };
    }
    constexpr int16_t value() const { return int16_t(uint16_t(status | (error_data << 8))); }
};

// A result word built as code + (data << 8).
constexpr int16_t diag_result(int16_t code, uint8_t data) { return int16_t(uint16_t(code + (data << 8))); }
