#include "ox3200/chip/crc_kernel.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ox3200 {

namespace {

constexpr uint16_t k_poly = 0x1021;

constexpr std::array<uint16_t, 256> make_table()
{
    std::array<uint16_t, 256> t {};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t c = uint16_t(i << 8);
        for (int b = 0; b < 8; ++b)
            c = uint16_t((c & 0x8000) ? (c << 1) ^ k_poly : c << 1);
        t[i] = c;
    }
    return t;
}

constexpr auto k_table = make_table();

constexpr uint16_t step(uint16_t crc, uint8_t d) { return uint16_t(((crc << 8) | d) ^ k_table[crc >> 8]); }

// Two data bytes at once: the register is linear, so two steps are what two
// steps of zeros make of the old value, with the two bytes in its low end.
struct PairTables {
    std::array<uint16_t, 256> high {};
    std::array<uint16_t, 256> low {};
};

constexpr uint16_t zero_steps(uint16_t crc, int n)
{
    for (int i = 0; i < n; ++i)
        crc = step(crc, 0);
    return crc;
}

constexpr PairTables make_pair_tables()
{
    PairTables t;
    for (unsigned i = 0; i < 256; ++i) {
        t.high[i] = zero_steps(uint16_t(i << 8), 2);
        t.low[i] = zero_steps(uint16_t(i), 2);
    }
    return t;
}

constexpr auto k_pair = make_pair_tables();

inline uint16_t step2(uint16_t crc, uint8_t d1, uint8_t d2)
{
    return uint16_t(k_pair.high[crc >> 8] ^ k_pair.low[crc & 0xFF] ^ (uint16_t(d1) << 8) ^ d2);
}

void feed_pixels_table(std::array<uint16_t, 3>& crc, uint8_t const* p, uint64_t count)
{
    uint16_t r = crc[0], g = crc[1], b = crc[2];
    uint64_t i = 0;
    for (; i + 2 <= count; i += 2, p += 6) {
        r = step2(r, uint8_t(~p[0]), uint8_t(~p[3]));
        g = step2(g, uint8_t(~p[1]), uint8_t(~p[4]));
        b = step2(b, uint8_t(~p[2]), uint8_t(~p[5]));
    }
    if (i < count) {
        r = step(r, uint8_t(~p[0]));
        g = step(g, uint8_t(~p[1]));
        b = step(b, uint8_t(~p[2]));
    }
    crc = { r, g, b };
}

#if defined(__x86_64__)

// The carry-less kernel. The register value after a run of bytes is the run
// read as one polynomial (its first byte the highest, the old value above it)
// modulo P. Sixteen bytes of a component form a 128-bit block; the
// accumulator A of the blocks so far moves on by one block as
//   A * x^128 + B = A_high * x^192 + A_low * x^128 + B
// and, modulo P, x^192 and x^128 are 16-bit constants: two carry-less
// products of 64 by 16 bits fold A into 80 bits, and B is added. The final A
// goes through the byte table from zero, which leaves A modulo P.

// x^n modulo P.
constexpr uint64_t x_power_mod(unsigned n)
{
    uint32_t v = 1;
    for (unsigned i = 0; i < n; ++i) {
        v <<= 1;
        if (v & 0x10000)
            v ^= 0x10000u | k_poly;
    }
    return v;
}

// pshufb masks taking component c of sixteen pixels out of the three 16-byte
// loads, the first pixel into the highest byte (0x80: a byte from another load).
struct ComponentMasks {
    alignas(16) uint8_t mask[3][3][16] {};
};

constexpr ComponentMasks make_component_masks()
{
    ComponentMasks m;
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned load = 0; load < 3; ++load)
            for (unsigned pos = 0; pos < 16; ++pos) {
                unsigned byte = 3 * (15 - pos) + c;
                m.mask[c][load][pos] = uint8_t(byte / 16 == load ? byte % 16 : 0x80);
            }
    return m;
}

constexpr ComponentMasks k_masks = make_component_masks();

struct ClmulState {
    __m128i mask[3][3];
    __m128i ones;
};

// Component c of the sixteen pixels in the three loads, inverted, as a block.
__attribute__((target("pclmul,ssse3"))) inline __m128i component_block(
    ClmulState const& s, unsigned c, __m128i v0, __m128i v1, __m128i v2)
{
    __m128i d = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, s.mask[c][0]), _mm_shuffle_epi8(v1, s.mask[c][1])),
        _mm_shuffle_epi8(v2, s.mask[c][2]));
    return _mm_xor_si128(d, s.ones);
}

// a * x^(64 + n) with the constants x^(n + 64) mod P (high) and x^n mod P (low).
__attribute__((target("pclmul,ssse3"))) inline __m128i fold(__m128i a, __m128i constants)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(a, constants, 0x11), _mm_clmulepi64_si128(a, constants, 0x00));
}

__attribute__((target("pclmul,ssse3"))) void feed_pixels_clmul(
    std::array<uint16_t, 3>& crc, uint8_t const* p, uint64_t count)
{
    ClmulState s;
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned load = 0; load < 3; ++load)
            s.mask[c][load] = _mm_load_si128(reinterpret_cast<__m128i const*>(k_masks.mask[c][load]));
    s.ones = _mm_set1_epi8(-1);
    __m128i const by_one = _mm_set_epi64x(int64_t(x_power_mod(192)), int64_t(x_power_mod(128)));
    __m128i const by_two = _mm_set_epi64x(int64_t(x_power_mod(320)), int64_t(x_power_mod(256)));
    auto load = [&](unsigned k) { return _mm_loadu_si128(reinterpret_cast<__m128i const*>(p + 16 * k)); };
    // Two accumulators a component, of the even and the odd blocks, each
    // folded two blocks on per step so that the products overlap; the old
    // value stands before the first block, so in the odd accumulator.
    __m128i even[3], odd[3];
    for (unsigned c = 0; c < 3; ++c) {
        even[c] = _mm_setzero_si128();
        odd[c] = _mm_cvtsi32_si128(crc[c]);
    }
    uint64_t blocks = count / 16;
    for (; blocks >= 2; blocks -= 2, p += 96) {
        __m128i const v0 = load(0), v1 = load(1), v2 = load(2), v3 = load(3), v4 = load(4), v5 = load(5);
#pragma GCC unroll 3
        for (unsigned c = 0; c < 3; ++c) {
            even[c] = _mm_xor_si128(fold(even[c], by_two), component_block(s, c, v0, v1, v2));
            odd[c] = _mm_xor_si128(fold(odd[c], by_two), component_block(s, c, v3, v4, v5));
        }
    }
    __m128i acc[3];
    for (unsigned c = 0; c < 3; ++c)
        acc[c] = _mm_xor_si128(fold(even[c], by_one), odd[c]);
    if (blocks == 1) {
        __m128i const v0 = load(0), v1 = load(1), v2 = load(2);
        for (unsigned c = 0; c < 3; ++c)
            acc[c] = _mm_xor_si128(fold(acc[c], by_one), component_block(s, c, v0, v1, v2));
        p += 48;
    }
    for (unsigned c = 0; c < 3; ++c) {
        uint64_t const low = uint64_t(_mm_cvtsi128_si64(acc[c]));
        uint64_t const high = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc[c], acc[c])));
        uint16_t r = 0;
        for (int i = 7; i >= 0; --i)
            r = step(r, uint8_t(high >> (8 * i)));
        for (int i = 7; i >= 0; --i)
            r = step(r, uint8_t(low >> (8 * i)));
        crc[c] = r;
    }
    feed_pixels_table(crc, p, count % 16);
}

#endif

} // namespace

uint16_t crc_step(uint16_t crc, uint8_t d) { return step(crc, d); }

uint16_t crc_feed_component(uint16_t crc, uint8_t const* p, uint64_t count)
{
    uint64_t i = 0;
    for (; i + 2 <= count; i += 2, p += 6)
        crc = step2(crc, uint8_t(~p[0]), uint8_t(~p[3]));
    if (i < count)
        crc = step(crc, uint8_t(~p[0]));
    return crc;
}

uint16_t crc_feed_ones(uint16_t crc, uint64_t count)
{
    uint64_t i = 0;
    for (; i + 2 <= count; i += 2)
        crc = step2(crc, 0xFF, 0xFF);
    if (i < count)
        crc = step(crc, 0xFF);
    return crc;
}

bool crc_kernel_available(CrcKernel kernel)
{
    if (kernel == CrcKernel::Table)
        return true;
#if defined(__x86_64__)
    static bool const clmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return clmul;
#else
    return false;
#endif
}

CrcKernel crc_best_kernel()
{
    return crc_kernel_available(CrcKernel::CarrylessMultiply) ? CrcKernel::CarrylessMultiply : CrcKernel::Table;
}

void crc_feed_pixels(CrcKernel kernel, std::array<uint16_t, 3>& crc, uint8_t const* rgb, uint64_t count)
{
#if defined(__x86_64__)
    if (kernel == CrcKernel::CarrylessMultiply && crc_kernel_available(kernel)) {
        feed_pixels_clmul(crc, rgb, count);
        return;
    }
#endif
    (void)kernel;
    feed_pixels_table(crc, rgb, count);
}

} // namespace ox3200
