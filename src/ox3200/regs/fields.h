// Bit fields by name. A field is bits hi..lo of a register; a value wider
// than one register (a CRTC count with its overflow bits, a start address)
// is the list of its pieces, each placed at bit `at` of the whole, so that a
// reader sees which register bit is meant instead of a mask and a shift.
#pragma once

#include <cstdint>
#include <cstddef>

namespace ox3200 {

// Bits hi..lo of `value`, moved down to bit 0.
constexpr uint32_t bits(uint32_t value, unsigned hi, unsigned lo)
{
    return (value >> lo) & ((2u << (hi - lo)) - 1u); // hi - lo = 31 wraps to every bit, as meant
}

// Bits hi..lo of register `reg`, placed at bit `at` of the value they are part of.
struct FieldPiece {
    uint8_t reg;
    uint8_t hi;
    uint8_t lo;
    uint8_t at;
};

// The value `pieces` make, each register's byte given by `read(index)`. (A
// table of known size, so that the pieces fold into plain shifts.)
template <size_t N, typename Read>
constexpr uint32_t assemble(FieldPiece const (&pieces)[N], Read const& read)
{
    uint32_t v = 0;
    for (auto const& p : pieces)
        v |= bits(read(p.reg), p.hi, p.lo) << p.at;
    return v;
}

// The other way: bits of `value` into the registers, piece by piece.
// `place(piece, bits)` puts `bits` (already moved down) into bits hi..lo of
// the piece's register.
template <size_t N, typename Place>
constexpr void scatter(FieldPiece const (&pieces)[N], uint32_t value, Place const& place)
{
    for (auto const& p : pieces)
        place(p, bits(value, p.at + p.hi - p.lo, p.at));
}

// The mask of a piece's bits in its register.
constexpr uint8_t piece_mask(FieldPiece const& p) { return uint8_t(((2u << (p.hi - p.lo)) - 1u) << p.lo); }

} // namespace ox3200
