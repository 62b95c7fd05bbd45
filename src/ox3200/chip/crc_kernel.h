// The CRC register's arithmetic over runs of data bytes: polynomial 1021h,
// most significant bit first, each byte entering at the low end, no final XOR.
//
// Two kernels compute the three colour components of RGB pixels at once, each
// component its own register: the byte table (every processor) and a
// carry-less-multiply kernel (processors with PCLMULQDQ and SSSE3), which
// folds sixteen bytes of each component per step. The faster one the
// processor runs is chosen at run time; both give the same values.
#pragma once

#include <array>
#include <cstdint>

namespace ox3200 {

enum class CrcKernel : uint8_t { Table, CarrylessMultiply };

// One data byte through the register.
uint16_t crc_step(uint16_t crc, uint8_t d);
// `count` bytes, every third byte of `p` from the first, each inverted.
uint16_t crc_feed_component(uint16_t crc, uint8_t const* p, uint64_t count);
// `count` bytes of FFh (black pixels, a disabled selector).
uint16_t crc_feed_ones(uint16_t crc, uint64_t count);

// The processor runs this kernel.
bool crc_kernel_available(CrcKernel kernel);
// The fastest kernel the processor runs.
CrcKernel crc_best_kernel();
// Advances the registers R, G, B over `count` pixels of three bytes at `rgb`
// (R, G, B), each byte inverted: as crc_feed_component on each component.
void crc_feed_pixels(CrcKernel kernel, std::array<uint16_t, 3>& crc, uint8_t const* rgb, uint64_t count);

} // namespace ox3200
