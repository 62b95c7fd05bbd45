/*
 * Turns fault texts into typed Fault values and such values back into text, without changing the
 * card. Both parse functions go through read, which splits off the kind, finds its first row in
 * the form table and lets read_kind choose the reader. A Reading carries the text for the errors
 * and the optional board, whose register widths and memory size set the limits. The other way,
 * text_of visits the value and writes its text with or without the stuck level. A new form needs a
 * reader, a writer and a table row that agree.
 */
#include "ox3200/faults/fault_grammar.h"

#include "ox3200/card.h"
#include "ox3200/chip/sprite.h"
#include "ox3200/faults/fault_forms.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>

namespace ox3200 {

namespace {

// Held in 64 bits so that adding 1 to it gives 2^32 instead of wrapping to 0; memory() uses that
// sum as its address limit.
constexpr uint64_t k_32_bits = std::numeric_limits<uint32_t>::max();

// Digits only, in hexadecimal with an optional 0x; nothing past 64 bits.
std::optional<uint64_t> number(std::string_view text, int base = 10)
{
    // from_chars knows no 0x prefix and would stop at the x, so it is cut off first. A bare "0x"
    // is then empty and fails the next test.
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X")))
        text.remove_prefix(2);
    if (text.empty())
        return std::nullopt;
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    // Both tests are needed: ec catches a text with no digits or a value past 64 bits, and end
    // catches trailing characters, as in "3x", where from_chars alone reports success.
    if (ec != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

// A mask of the lowest count bits: 8 gives 0xFF. Shifting a 64-bit value by 64 is undefined, so
// the full width, which display-list entries use, is handled apart.
uint64_t low_bits(unsigned count) { return count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1; }

struct StuckBit {
    unsigned bit = 0;
    bool level = false;
};

// "I.bitN=L": which of several (a plane, an attribute word) and its stuck bit.
struct IndexedBit {
    unsigned index = 0;
    StuckBit stuck;
};

// One fault's text being read: its errors quote it, and the board (if any)
// says which registers and how much memory there are.
class Reading {
public:
    // Neither the text nor the board is copied, so both must outlive the Reading. A null board
    // means that the form alone is checked, against the widest limits.
    Reading(std::string_view text, FaultBoard const* board)
        : m_text(text)
        , m_board(board)
    {
    }
    FaultBoard const* board() const { return m_board; }

    // Returns a plain Error, which converts to whichever ErrorOr the calling reader returns.
    // Readers can therefore write return r.fail(...) whatever their result type.
    Error fail(std::string_view why) const
    {
        return { "fault '" + std::string(m_text) + "': " + std::string(why) };
    }

    // "bitN=L" with bit N among `bits`; `range` says which bits there are
    // ("the rotator has bits 0-7"); `usage`, when given, is the error of a
    // text not of that shape.
    ErrorOr<StuckBit> stuck_bit(
        std::string_view text, uint64_t bits, std::string const& range, std::string_view usage = {}) const
    {
        // usage replaces the message only where the shape is wrong, that is where "bit" or '=' is
        // missing. A bad number, level or range keeps its own message, which says more.
        if (!text.starts_with("bit"))
            return fail(usage.empty() ? "expected bitN=0 or bitN=1 after '.', got '" + std::string(text) + "'"
                                      : std::string(usage));
        text.remove_prefix(3);
        auto eq = text.find('=');
        if (eq == std::string_view::npos)
            return fail(usage.empty() ? "missing '=0' or '=1' after the bit number" : std::string(usage));
        auto n = number(text.substr(0, eq));
        if (!n)
            return fail("bad bit number '" + std::string(text.substr(0, eq)) + "'");
        auto level = text.substr(eq + 1);
        if (level != "0" && level != "1")
            return fail("stuck level must be 0 or 1, got '" + std::string(level) + "'");
        // The test against 64 has to come first, because a shift by 64 or more is undefined. The
        // allowed bits are a mask and not a count, so that a signal may have gaps or start above
        // bit 0. With 0xFF, bit 7 passes and bit 8 is refused.
        if (*n >= 64 || !((bits >> *n) & 1))
            return fail(range + ", no bit " + std::to_string(*n));
        return StuckBit { unsigned(*n), level == "1" };
    }

    // A number below `limit` ("the plane must be 0-3, got '4'").
    ErrorOr<unsigned> below(std::string_view text, unsigned limit, std::string_view what) const
    {
        // limit is the first value refused and must be at least 1, since the message prints limit
        // - 1. With limit 4, "3" is accepted and "4" gives "must be 0-3, got '4'".
        auto n = number(text);
        if (!n || *n >= limit)
            return fail(std::string(what) + " must be 0-" + std::to_string(limit - 1) + ", got '"
                + std::string(text) + "'");
        return unsigned(*n);
    }

    // "I.bitN=L" (`text` follows the form's "PREFIX="): I below `limit`, named
    // `what`, then the stuck bit; `usage` is the error of a text without the '.'.
    ErrorOr<IndexedBit> indexed_bit(std::string_view text, unsigned limit, std::string_view what,
        std::string_view usage, uint64_t bits, std::string const& range) const
    {
        auto dot = text.find('.');
        if (dot == std::string_view::npos)
            return fail(usage);
        // The index is checked before the bit, so a text with both wrong reports the index. Its
        // error is wrapped anew because ErrorOr<unsigned> and ErrorOr<IndexedBit> are different
        // types.
        auto index = below(text.substr(0, dot), limit, what);
        if (!index)
            return Error { index.error() };
        auto b = stuck_bit(text.substr(dot + 1), bits, range);
        if (!b)
            return Error { b.error() };
        return IndexedBit { *index, *b };
    }

private:
    std::string_view m_text;
    FaultBoard const* m_board;
};

// ---- The forms, kind by kind (the text after "KIND:") ----

ErrorOr<Fault> register_bit(Reading const& r, std::string_view rest)
{
    // Splits at the last dot, so that dots inside a register name stay part of the name.
    auto dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return r.fail("expected reg:NAME.bitN=0|1");
    auto name = rest.substr(0, dot);
    unsigned width = 32; // the widest register, when no board is asked
    if (r.board()) {
        // A width of 0 is the board's answer for an unknown name. Without a board the name cannot
        // be looked up, so any name that is not empty passes.
        width = r.board()->register_width(name);
        if (width == 0)
            return r.fail("no register named '" + std::string(name) + "'");
    }
    // The width becomes a mask of valid bits: a register of 8 bits gives 0xFF, and bit 8 is
    // refused with the name and the width in the message.
    auto b = r.stuck_bit(
        rest.substr(dot + 1), low_bits(width), std::string(name) + " has " + std::to_string(width) + " bits");
    if (!b)
        return Error { b.error() };
    // The name is copied into the fault, because the view points into the caller's text, which may
    // be gone when the fault is used.
    return RegisterBitFault { std::string(name), b->bit, b->level };
}

ErrorOr<Fault> memory(Reading const& r, std::string_view rest)
{
    if (rest.starts_with("bank=")) {
        auto n = number(rest.substr(5));
        // Without a board the number need only fit the 32 bits it is stored in. With one, the
        // stricter test against the installed banks follows.
        if (!n || (!r.board() && *n > k_32_bits))
            return r.fail("bad bank number '" + std::string(rest.substr(5)) + "'");
        if (r.board()) {
            // Banks are 64 KB, so 2 MB of memory gives 2097152 >> 16 = 32 banks, numbered 0 to 31.
            uint64_t banks = r.board()->memory_bytes >> 16;
            if (*n >= banks)
                return r.fail("bank " + std::to_string(*n) + " is beyond the installed memory ("
                    + std::to_string(banks) + " banks)");
        }
        return MemoryBankFault { unsigned(*n) };
    }
    auto dot = rest.find('.');
    if (dot == std::string_view::npos)
        return r.fail("expected vram:ADDR.bitN=0|1 or vram:bank=N");
    auto addr = number(rest.substr(0, dot), 16);
    if (!addr)
        return r.fail("bad hexadecimal address '" + std::string(rest.substr(0, dot)) + "'");
    // Without a board the limit is 2^32, so FFFFFFFF is the highest address taken. The check comes
    // before the cast to uint32_t below, which would otherwise drop the high bits unnoticed.
    if (*addr >= (r.board() ? r.board()->memory_bytes : k_32_bits + 1))
        return r.fail("address " + std::string(rest.substr(0, dot)) + " is beyond the installed memory");
    auto b = r.stuck_bit(rest.substr(dot + 1), 0xFF, "a video memory byte has bits 0-7");
    if (!b)
        return Error { b.error() };
    return MemoryBitFault { uint32_t(*addr), b->bit, b->level };
}

ErrorOr<Fault> data_path(Reading const& r, std::string_view rest)
{
    using Element = DataPathFault::Element;
    if (rest.starts_with("rotator.")) {
        auto b = r.stuck_bit(rest.substr(8), 0xFF, "the rotator has bits 0-7");
        if (!b)
            return Error { b.error() };
        // The rotator has no index, so a 0 fills that place to keep bit and level in their
        // positions.
        return DataPathFault { Element::Rotator, 0, b->bit, b->level };
    }
    // An element that takes one number below `limit`.
    struct Numbered {
        std::string_view prefix;
        Element element;
        unsigned limit;
        char const* what;
    };
    // These three forms differ only in prefix, element, limit and wording, so one loop reads them.
    // Each prefix includes its '=', so "write_mode" without a number is reported as an unknown
    // fault.
    for (Numbered n : { Numbered { "write_mode=", Element::WriteMode, 4, "the write mode" },
             Numbered { "bit_mask_plane=", Element::BitMaskPlane, 4, "the plane" },
             Numbered { "compare_plane=", Element::ComparePlane, 4, "the plane" } }) {
        if (!rest.starts_with(n.prefix))
            continue;
        auto v = r.below(rest.substr(n.prefix.size()), n.limit, n.what);
        if (!v)
            return Error { v.error() };
        return DataPathFault { n.element, *v };
    }
    if (rest == "latches")
        return DataPathFault { Element::Latches };
    if (rest == "odd_even")
        return DataPathFault { Element::OddEven };
    if (rest.starts_with("plane=")) {
        // For "plane=2.bit5=1" the reader gets "2.bit5=1" and returns index 2, bit 5, level 1.
        auto p = r.indexed_bit(
            rest.substr(6), 4, "the plane", "expected gc:plane=P.bitN=0|1", 0xFF, "a plane byte has bits 0-7");
        if (!p)
            return Error { p.error() };
        return DataPathFault { Element::Plane, p->index, p->stuck.bit, p->stuck.level };
    }
    return r.fail("unknown data-path fault '" + std::string(rest)
        + "' (rotator.bitN=L, write_mode=N, bit_mask_plane=P, latches, odd_even, plane=P.bitN=L, compare_plane=P)");
}

ErrorOr<Fault> display(Reading const& r, std::string_view rest)
{
    if (rest != "stopped")
        return r.fail("unknown display fault '" + std::string(rest) + "' (stopped)");
    return DisplayFault {};
}

// The sprite's signals as the display takes them, and the bits each has.
struct SpriteSignal {
    std::string_view name;
    SpriteFault::Signal signal;
    uint32_t bits;
    char const* range;
};
// Used in both directions: sprite() finds the signal by its name and text_of finds the name by its
// signal, so each signal needs a row here. The range text is only for messages and has to be kept
// in step with the mask beside it.
constexpr SpriteSignal k_sprite_signals[] = {
    { "colour", SpriteFault::Signal::Colour, Sprite::k_colour_bits, "0-5 (colour 0) or 8-13 (colour 1)" },
    { "x", SpriteFault::Signal::X, Sprite::k_x_bits, "0-15" },
    { "y", SpriteFault::Signal::Y, Sprite::k_y_bits, "0-11" },
    { "address", SpriteFault::Signal::Address, Sprite::k_address_bits,
        "10-25 (the image address is in 1 KB units)" },
};

ErrorOr<Fault> sprite(Reading const& r, std::string_view rest)
{
    constexpr std::string_view usage = "expected sprite:colour.bitN=L, sprite:x.bitN=L, sprite:y.bitN=L or "
                                       "sprite:address.bitN=L (L = 0 or 1)";
    auto dot = rest.find('.');
    if (dot == std::string_view::npos)
        return r.fail(usage);
    auto name = rest.substr(0, dot);
    for (auto const& s : k_sprite_signals) {
        if (s.name != name)
            continue;
        // Passing usage makes a text such as "x.5=1" answer with the whole list of sprite forms,
        // while a bit outside the mask is answered with the signal's range.
        auto b = r.stuck_bit(
            rest.substr(dot + 1), s.bits, "the sprite " + std::string(name) + " has bits " + s.range, usage);
        if (!b)
            return Error { b.error() };
        return SpriteFault { s.signal, b->bit, b->level };
    }
    return r.fail("no sprite signal '" + std::string(name) + "' (colour, x, y or address)");
}

ErrorOr<Fault> accel(Reading const& r, std::string_view rest)
{
    using Kind = AccelFault::Kind;
    // The test includes "bit" but substr(4) removes just "rop.", since stuck_bit expects to see
    // "bit" itself. Something like "rop.x" falls through to the error that lists the accelerator
    // forms.
    if (rest.starts_with("rop.bit")) {
        auto b = r.stuck_bit(
            rest.substr(4), 0xFF, "the raster-operation result has bits 0-7", "expected accel:rop.bitN=0|1");
        if (!b)
            return Error { b.error() };
        return AccelFault { Kind::RopBit, b->bit, b->level };
    }
    if (rest.starts_with("direction.bit")) {
        // This form has no level, as the bit can only be lost. Everything after the 13 characters
        // of "direction.bit" must be the number, so "direction.bit7=1" is refused.
        auto bit = number(rest.substr(13));
        if (!bit || !(*bit <= 2 || *bit == 7))
            return r.fail(
                "the engine uses direction bits 0, 1, 2 and 7, got '" + std::string(rest.substr(13)) + "'");
        return AccelFault { Kind::DirectionBit, unsigned(*bit) };
    }
    if (rest == "pattern_y_wrap")
        return AccelFault { Kind::PatternYWrap };
    if (rest == "line_last_pixel")
        return AccelFault { Kind::LineLastPixel };
    if (rest == "hang")
        return AccelFault { Kind::Hang };
    return r.fail("unknown accelerator fault '" + std::string(rest)
        + "' (rop.bitN=0|1, pattern_y_wrap, direction.bitN, line_last_pixel, hang)");
}

ErrorOr<Fault> display_list(Reading const& r, std::string_view rest)
{
    using Kind = DisplayListFault::Kind;
    if (rest == "ignore_y_scale")
        return DisplayListFault { Kind::IgnoreYScale };
    if (rest == "ignore_x_scale")
        return DisplayListFault { Kind::IgnoreXScale };
    if (rest == "off")
        return DisplayListFault { Kind::Off };
    if (rest.starts_with("attr=")) {
        // With "attr=0.bit31=1" the index is 0 and the bit 31. The index may be 0 to 7.
        auto a = r.indexed_bit(rest.substr(5), 8, "the attribute word", "expected dlist:attr=I.bitN=0|1",
            low_bits(32), "an attribute word has bits 0-31");
        if (!a)
            return Error { a.error() };
        return DisplayListFault { Kind::AttributeBit, a->index, a->stuck.bit, a->stuck.level };
    }
    struct Bits {
        std::string_view prefix;
        Kind kind;
        unsigned count;
        char const* what;
    };
    // An entry is two 32-bit words numbered as one run of 64 bits, so entry.bit33 is bit 1 of word
    // 1. The count of 64 relies on the special case in low_bits.
    for (Bits s : { Bits { "entry.", Kind::EntryBit, 64, "an entry (word 1 is bits 32-63)" },
             Bits { "fetch.", Kind::FetchBit, 26, "the span fetch address" } }) {
        if (!rest.starts_with(s.prefix))
            continue;
        auto b = r.stuck_bit(rest.substr(s.prefix.size()), low_bits(s.count),
            std::string(s.what) + " has bits 0-" + std::to_string(s.count - 1));
        if (!b)
            return Error { b.error() };
        // The 0 stands in the place of the attribute word, which these two forms do not have.
        return DisplayListFault { s.kind, 0, b->bit, b->level };
    }
    return r.fail("unknown display-list fault '" + std::string(rest)
        + "' (ignore_y_scale, ignore_x_scale, off, attr=I.bitN=L, entry.bitN=L, fetch.bitN=L)");
}

ErrorOr<Fault> crc(Reading const& r, std::string_view rest)
{
    if (rest.starts_with("value.")) {
        auto b = r.stuck_bit(rest.substr(6), 0xFFFF, "the CRC value has bits 0-15");
        if (!b)
            return Error { b.error() };
        return CrcFault { CrcFault::Kind::ValueBit, b->bit, b->level };
    }
    auto colour = [](char c) { return c == 'R' || c == 'G' || c == 'B'; };
    // The length test comes before the letters are indexed: "swap=" is 5 characters, so 7 means
    // exactly two letters, at 5 and 6. They must differ. Either order is accepted and kept, so
    // "GR" is written back as "GR".
    if (rest.starts_with("swap=") && rest.size() == 7 && colour(rest[5]) && colour(rest[6]) && rest[5] != rest[6])
        return CrcFault { CrcFault::Kind::Swap, 0, false, rest[5], rest[6] };
    return r.fail("expected crc:value.bitN=0|1 or crc:swap=RG|RB|GB");
}

ErrorOr<Fault> dac(Reading const& r, std::string_view rest)
{
    // The entry number comes straight after "dac:", with no prefix to cut. "7.bit12=1" means entry
    // 7 with its lowest red bit stuck at 1.
    auto e = r.indexed_bit(rest, 256, "the palette entry", "expected dac:ENTRY.bitN=0|1", low_bits(18),
        "a palette entry (0-5 blue, 6-11 green, 12-17 red) has bits 0-17");
    if (!e)
        return Error { e.error() };
    return DacFault { e->index, e->stuck.bit, e->stuck.level };
}

ErrorOr<Fault> clock(Reading const& r, std::string_view rest)
{
    auto dot = rest.find('.');
    // In "pll3.bit5=0" the digit is at 3 and the dot at 4. Requiring the dot at exactly 4 allows a
    // single digit and also guarantees that rest[3] exists, so the order of these tests matters.
    if (!rest.starts_with("pll") || dot != 4 || rest[3] < '0' || rest[3] > '7')
        return r.fail("expected clock:pllN.bitB=0|1 with N 0-7");
    // All 16 bits of the word are accepted, which is more than the 14 programmable ones that the
    // form table lists for a campaign.
    auto b = r.stuck_bit(rest.substr(dot + 1), 0xFFFF, "a PLL word has bits 0-15");
    if (!b)
        return Error { b.error() };
    return ClockFault { unsigned(rest[3] - '0'), b->bit, b->level };
}

// The kind's form, by the class of its first row in the table.
ErrorOr<Fault> read_kind(FaultClass first, Reading const& r, std::string_view rest)
{
    // The class serves as a key for the whole kind, so the memory classes share a reader. Clock
    // leaves the switch so that the function ends in a return. A class without a case would also
    // end up there, so a new one needs its own.
    switch (first) {
    case FaultClass::RegisterBit: return register_bit(r, rest);
    case FaultClass::MemoryBit:
    case FaultClass::MemoryBank: return memory(r, rest);
    case FaultClass::DataPath: return data_path(r, rest);
    case FaultClass::Display: return display(r, rest);
    case FaultClass::Sprite: return sprite(r, rest);
    case FaultClass::Accel: return accel(r, rest);
    case FaultClass::DisplayList: return display_list(r, rest);
    case FaultClass::Crc: return crc(r, rest);
    case FaultClass::Dac: return dac(r, rest);
    case FaultClass::Clock: break;
    }
    return clock(r, rest);
}

ErrorOr<Fault> read(std::string_view text, FaultBoard const* board)
{
    Reading const r(text, board);
    std::string kinds;
    // The kinds come from the table, so the two errors below name a new kind as soon as it has a
    // row.
    for (auto k : fault_kinds())
        kinds += (kinds.empty() ? "" : ", ") + std::string(k);
    auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return r.fail("expected KIND:WHAT (KIND one of " + kinds + ")");
    auto kind = text.substr(0, colon);
    // Stops at the first row of the kind, whatever form the text has: "vram:bank=3" gets in by the
    // MemoryBit row, and memory() then tells the forms apart.
    for (auto const& form : fault_forms())
        if (form.kind == kind)
            return read_kind(form.fault_class, r, text.substr(colon + 1));
    return r.fail("unknown fault kind '" + std::string(kind) + "' (" + kinds + ")");
}

// "PREFIXbitN=L", and with `with_level` false the same up to the '='.
std::string bit_text(std::string prefix, unsigned bit, bool level, bool with_level)
{
    // level has no effect when with_level is false, so both levels of one bit give the same text,
    // for example "gc:rotator.bit3=".
    prefix += "bit" + std::to_string(bit) + "=";
    return with_level ? prefix + (level ? "1" : "0") : prefix;
}

std::string text_of(Fault const& fault, bool with_level)
{
    // A local struct cannot use the parameters of the function around it, so with_level is passed
    // in as a member. std::visit needs an overload for each alternative of Fault, so a fault type
    // without a writer does not compile.
    struct Writer {
        bool with_level;
        std::string operator()(RegisterBitFault const& f) const
        {
            return bit_text("reg:" + f.name + ".", f.bit, f.level, with_level);
        }
        std::string operator()(MemoryBitFault const& f) const
        {
            // A 32-bit address takes at most 8 hexadecimal digits and the closing zero, which fits
            // in 16. The text is uniform: "0x000a0000" is read and written back as "A0000".
            char address[16];
            std::snprintf(address, sizeof address, "%X", unsigned(f.address));
            return bit_text("vram:" + std::string(address) + ".", f.bit, f.level, with_level);
        }
        std::string operator()(MemoryBankFault const& f) const { return "vram:bank=" + std::to_string(f.bank); }
        std::string operator()(DataPathFault const& f) const
        {
            using Element = DataPathFault::Element;
            std::string const n = std::to_string(f.index);
            switch (f.element) {
            case Element::Rotator: return bit_text("gc:rotator.", f.bit, f.level, with_level);
            case Element::WriteMode: return "gc:write_mode=" + n;
            case Element::BitMaskPlane: return "gc:bit_mask_plane=" + n;
            case Element::Latches: return "gc:latches";
            case Element::OddEven: return "gc:odd_even";
            case Element::Plane: return bit_text("gc:plane=" + n + ".", f.bit, f.level, with_level);
            case Element::ComparePlane: break;
            }
            return "gc:compare_plane=" + n;
        }
        std::string operator()(DisplayFault const&) const { return "display:stopped"; }
        std::string operator()(SpriteFault const& f) const
        {
            std::string name;
            // Looks the name up in the table the reader uses, so a signal is written under the
            // name by which it is read.
            for (auto const& s : k_sprite_signals)
                if (s.signal == f.signal)
                    name = s.name;
            return bit_text("sprite:" + name + ".", f.bit, f.level, with_level);
        }
        std::string operator()(AccelFault const& f) const
        {
            using Kind = AccelFault::Kind;
            switch (f.kind) {
            case Kind::RopBit: return bit_text("accel:rop.", f.bit, f.level, with_level);
            case Kind::PatternYWrap: return "accel:pattern_y_wrap";
            // Written without '=' or level in both modes, because the reader takes nothing after
            // the bit number.
            case Kind::DirectionBit: return "accel:direction.bit" + std::to_string(f.bit);
            case Kind::LineLastPixel: return "accel:line_last_pixel";
            case Kind::Hang: break;
            }
            return "accel:hang";
        }
        std::string operator()(DisplayListFault const& f) const
        {
            using Kind = DisplayListFault::Kind;
            switch (f.kind) {
            case Kind::IgnoreYScale: return "dlist:ignore_y_scale";
            case Kind::IgnoreXScale: return "dlist:ignore_x_scale";
            case Kind::Off: return "dlist:off";
            case Kind::AttributeBit:
                return bit_text("dlist:attr=" + std::to_string(f.word) + ".", f.bit, f.level, with_level);
            case Kind::EntryBit: return bit_text("dlist:entry.", f.bit, f.level, with_level);
            case Kind::FetchBit: break;
            }
            return bit_text("dlist:fetch.", f.bit, f.level, with_level);
        }
        std::string operator()(CrcFault const& f) const
        {
            // A swap has no level, so its full text and its site are the same.
            if (f.kind == CrcFault::Kind::Swap)
                return std::string("crc:swap=") + f.first + f.second;
            return bit_text("crc:value.", f.bit, f.level, with_level);
        }
        std::string operator()(DacFault const& f) const
        {
            return bit_text("dac:" + std::to_string(f.entry) + ".", f.bit, f.level, with_level);
        }
        std::string operator()(ClockFault const& f) const
        {
            return bit_text("clock:pll" + std::to_string(f.pll) + ".", f.bit, f.level, with_level);
        }
    };
    return std::visit(Writer { with_level }, fault);
}

} // namespace

FaultBoard fault_board(Card const& card)
{
    FaultBoard board;
    // The function keeps a reference to the card, so the board must not be used after the card is
    // gone. An unknown name gives 0, which register_bit reports as an error.
    board.register_width = [&card](std::string_view name) -> unsigned {
        auto [file, slot] = card.find_register(name);
        return file ? file->defs()[size_t(slot)].width : 0u;
    };
    // The memory size is worked out once, here, whereas register widths are looked up at each
    // call. A configured 2048 KB gives 2097152 bytes.
    board.memory_bytes = uint32_t(card.config().memory_kb * 1024u);
    return board;
}

ErrorOr<Fault> parse_fault(std::string_view text, FaultBoard const& board) { return read(text, &board); }

// With no board, register names go unchecked and bits up to 31 pass, so a text accepted here may
// still be refused by parse_fault for a given card.
ErrorOr<Fault> parse_fault_form(std::string_view text) { return read(text, nullptr); }

// The text follows the grammar above, so parsing it again gives an equal fault.
std::string fault_text(Fault const& fault) { return text_of(fault, true); }

// Names the place of a fault apart from its level: stuck at 0 and stuck at 1 on the same bit share
// one site. Forms without a level give the same string as fault_text.
std::string fault_site(Fault const& fault) { return text_of(fault, false); }

} // namespace ox3200
