// Reads a fuzz input as a stream of small fields; past the end every read
// gives 0, so any byte string is a valid program of operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

class Input {
public:
    Input(uint8_t const* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool done() const { return m_pos >= m_size; }
    uint8_t u8() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t u16() { return uint16_t(u8() | u8() << 8); }
    uint32_t u32() { return uint32_t(u16()) | uint32_t(u16()) << 16; }
    // Up to `max` bytes as text.
    std::string text(size_t max)
    {
        size_t n = u8() % (max + 1);
        std::string s;
        while (n-- && !done())
            s += char(u8());
        return s;
    }

private:
    uint8_t const* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Operations run by this process, printed at exit when QUELTA_FUZZ_STATS is
// set (a long campaign adds up the figures of its jobs).
inline uint64_t operations = 0;
struct OperationReport {
    ~OperationReport()
    {
        if (std::getenv("QUELTA_FUZZ_STATS"))
            std::fprintf(stderr, "fuzz operations: %llu\n", (unsigned long long)operations);
    }
};
inline OperationReport operation_report;

} // namespace fuzz
