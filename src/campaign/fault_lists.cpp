/*
 * Builds the fault texts a campaign runs, class by class. fault_instances walks the board's form
 * table, instances_of picks the generator for each form's class, and fault_text writes out the
 * typed faults it returns. The generators list fixed sets of bits, take their extent from the
 * card, or draw a sample from the seed in FaultSampling. Nothing is kept between calls, so the
 * same card, sampling and kind give the same faults in the same order.
 */
#include "campaign/fault_lists.h"

#include "ox3200/card.h"
#include "ox3200/chip/sprite.h"
#include "ox3200/faults/fault_forms.h"
#include "ox3200/faults/fault_grammar.h"

#include <algorithm>
#include <set>

namespace host::campaign {

// The instance lists in a namespace of their own: the directive below reaches
// no other file that shares a unit with this one.
namespace instances {
namespace {

using namespace ox3200;
using List = std::vector<ox3200::Fault>;

// Both stuck levels of every bit in `mask`, each fault made by `make(bit, level)`.
template <typename Make>
void stuck_bits(List& out, uint64_t mask, Make const& make)
{
    // Bits ascend and level 0 comes before level 1: mask 0x5 gives bit 0 at 0, bit 0 at 1, bit 2
    // at 0, bit 2 at 1.
    for (unsigned bit = 0; bit < 64; ++bit)
        if (mask >> bit & 1)
            for (bool level : { false, true })
                out.push_back(make(bit, level));
}

// A portable generator: the same seed draws the same faults everywhere.
uint64_t split_mix(uint64_t& state)
{
    // The state moves on by a fixed step and the value returned is a mixed copy of it, so the
    // caller must keep passing the same variable to go on through the sequence. Unsigned
    // arithmetic wraps the same way on every platform.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The result has 32 bits, so memory_kb must stay below 4194304.
uint32_t memory_bytes(Card const& card) { return card.config().memory_kb * 1024u; }

List registers(Card const& card, FaultSampling const&)
{
    List out;
    // A name defined more than once is listed once, with the mask of its first writable
    // definition; later masks are not merged in. The mask is tested first, so a definition with
    // nothing writable does not use up the name.
    std::set<std::string> seen;
    for (auto const* file : card.register_files())
        for (auto const& def : file->defs())
            if (def.write_mask != 0 && seen.insert(def.name).second)
                stuck_bits(out, def.write_mask, [&](unsigned bit, bool level) {
                    return RegisterBitFault { def.name, bit, level };
                });
    return out;
}

List memory_bits(Card const& card, FaultSampling const& s)
{
    List out;
    uint64_t state = s.seed;
    uint32_t const size = memory_bytes(card);
    // With no memory the loop never starts, which also keeps the remainder below from dividing by
    // zero.
    for (unsigned i = 0; i < s.vram_addresses && size; ++i) {
        // One draw gives both values: the address from the remainder, the bit from the part above
        // bit 39. Addresses are not checked for repeats, so the list has two faults per draw
        // whatever comes up.
        uint64_t r = split_mix(state);
        uint32_t address = uint32_t(r % size);
        unsigned bit = unsigned((r >> 40) % 8);
        for (bool level : { false, true })
            out.push_back(MemoryBitFault { address, bit, level });
    }
    return out;
}

List memory_banks(Card const& card, FaultSampling const&)
{
    List out;
    // A bank is 64 KB: 2048 KB is 2097152 bytes, which gives banks 0 to 31. A remainder under 64
    // KB gets no fault.
    for (unsigned bank = 0; bank < memory_bytes(card) >> 16; ++bank)
        out.push_back(MemoryBankFault { bank });
    return out;
}

List data_path(Card const&, FaultSampling const&)
{
    using Element = DataPathFault::Element;
    List out;
    auto each = [&](Element e) {
        for (unsigned n = 0; n < 4; ++n)
            out.push_back(DataPathFault { e, n });
    };
    // The whole list is 94 faults: 16 rotator, 4 write mode, 4 bit mask, 2 single ones, 64 plane
    // bits and 4 compare.
    stuck_bits(out, 0xFF, [](unsigned bit, bool level) {
        return DataPathFault { Element::Rotator, 0, bit, level };
    });
    each(Element::WriteMode);
    each(Element::BitMaskPlane);
    out.push_back(DataPathFault { Element::Latches });
    out.push_back(DataPathFault { Element::OddEven });
    for (unsigned p = 0; p < 4; ++p)
        stuck_bits(out, 0xFF, [p](unsigned bit, bool level) {
            return DataPathFault { Element::Plane, p, bit, level };
        });
    each(Element::ComparePlane);
    return out;
}

List display(Card const&, FaultSampling const&) { return { DisplayFault {} }; }

List sprite(Card const&, FaultSampling const&)
{
    using Signal = SpriteFault::Signal;
    List out;
    // The masks come from the chip's own Sprite class, so a change of width there changes this
    // list too.
    for (auto [signal, bits] :
        { std::pair { Signal::Colour, Sprite::k_colour_bits }, std::pair { Signal::X, Sprite::k_x_bits },
            std::pair { Signal::Y, Sprite::k_y_bits }, std::pair { Signal::Address, Sprite::k_address_bits } })
        stuck_bits(out, bits, [s = signal](unsigned bit, bool level) { return SpriteFault { s, bit, level }; });
    return out;
}

List accel(Card const&, FaultSampling const&)
{
    using Kind = AccelFault::Kind;
    List out;
    stuck_bits(out, 0xFF, [](unsigned bit, bool level) { return AccelFault { Kind::RopBit, bit, level }; });
    out.push_back(AccelFault { Kind::PatternYWrap });
    // Direction faults give no level, so each of these bits appears once and not as a stuck pair.
    for (unsigned bit : { 0u, 1u, 2u, 7u })
        out.push_back(AccelFault { Kind::DirectionBit, bit });
    out.push_back(AccelFault { Kind::LineLastPixel });
    out.push_back(AccelFault { Kind::Hang });
    return out;
}

List display_list(Card const&, FaultSampling const&)
{
    using Kind = DisplayListFault::Kind;
    List out { DisplayListFault { Kind::IgnoreYScale }, DisplayListFault { Kind::IgnoreXScale },
        DisplayListFault { Kind::Off } };
    // The index stays 0 for these. With the three faults above, the list comes to 3 + 64 + 128 +
    // 52 = 247.
    auto bits_of = [&](Kind kind, uint64_t mask) {
        stuck_bits(out, mask, [kind](unsigned bit, bool level) {
            return DisplayListFault { kind, 0, bit, level };
        });
    };
    bits_of(Kind::AttributeBit, 0xFFFFFFFFull); // attribute word 0
    bits_of(Kind::EntryBit, ~0ull);
    bits_of(Kind::FetchBit, 0x3FFFFFF);
    return out;
}

List crc(Card const&, FaultSampling const&)
{
    using Kind = CrcFault::Kind;
    List out;
    stuck_bits(out, 0xFFFF, [](unsigned bit, bool level) { return CrcFault { Kind::ValueBit, bit, level }; });
    // A swap is the same in either direction, so three pairs cover the three channels.
    for (auto [a, b] : { std::pair { 'R', 'G' }, std::pair { 'R', 'B' }, std::pair { 'G', 'B' } })
        out.push_back(CrcFault { Kind::Swap, 0, false, a, b });
    return out;
}

List dac(Card const&, FaultSampling const& s)
{
    // Entries 0, 7 and 15 (text background, the usual foreground, bright white)
    // and a seeded sample of the rest.
    std::vector<unsigned> entries { 0, 7, 15 };
    // Changing the seed keeps the palette draws from repeating the sequence that memory_bits takes
    // from the same seed.
    uint64_t state = s.seed ^ 0xDAC;
    // A repeated entry is drawn again, so dac_entries must not exceed 253, the 256 entries less
    // the three fixed ones. The default of 6 gives 9 entries of 36 faults, 324 in all.
    while (entries.size() < 3 + s.dac_entries) {
        unsigned e = unsigned(split_mix(state) % 256);
        if (std::find(entries.begin(), entries.end(), e) == entries.end())
            entries.push_back(e);
    }
    List out;
    for (unsigned e : entries)
        stuck_bits(out, 0x3FFFF, [e](unsigned bit, bool level) { return DacFault { e, bit, level }; });
    return out;
}

List clock(Card const&, FaultSampling const&)
{
    List out;
    // The mask leaves out bits 7 and 15, so each n has 14 bits and 28 faults, 224 in all.
    for (unsigned n = 0; n < 8; ++n)
        stuck_bits(out, 0x7F7F, [n](unsigned bit, bool level) { return ClockFault { n, bit, level }; });
    return out;
}

List instances_of(FaultClass c, Card const& card, FaultSampling const& s)
{
    // There is no default label, so a compiler can warn when a new class has no case. Clock leaves
    // the switch so that the function ends in a return.
    switch (c) {
    case FaultClass::RegisterBit: return registers(card, s);
    case FaultClass::MemoryBit: return memory_bits(card, s);
    case FaultClass::MemoryBank: return memory_banks(card, s);
    case FaultClass::DataPath: return data_path(card, s);
    case FaultClass::Display: return display(card, s);
    case FaultClass::Sprite: return sprite(card, s);
    case FaultClass::Accel: return accel(card, s);
    case FaultClass::DisplayList: return display_list(card, s);
    case FaultClass::Crc: return crc(card, s);
    case FaultClass::Dac: return dac(card, s);
    case FaultClass::Clock: break;
    }
    return clock(card, s);
}

} // namespace
} // namespace instances

std::vector<std::string> fault_instances(
    ox3200::Card const& card, FaultSampling const& sampling, std::string_view kind)
{
    std::vector<std::string> out;
    // Several forms may share a class, and its instances are made once, at the first form that
    // passes the kind filter. A form of another kind is skipped before it can mark its class as
    // listed. An unknown kind gives an empty list.
    std::set<ox3200::FaultClass> listed;
    for (auto const& form : ox3200::fault_forms()) {
        if ((!kind.empty() && form.kind != kind) || !listed.insert(form.fault_class).second)
            continue;
        for (auto const& fault : instances::instances_of(form.fault_class, card, sampling))
            out.push_back(ox3200::fault_text(fault));
    }
    return out;
}

} // namespace host::campaign
