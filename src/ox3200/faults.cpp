/*
 * Reads a fault text of the form KIND:WHAT and installs the fault in the card. Faults::add splits
 * the text at the first colon and hands the rest to one parser per kind: reg, vram and display act
 * on the card's registers, memory and timing, gc fills in the data-path record kept here, and
 * sprite, accel and dlist go to those units' own add_fault. Errors come back as text, and an empty
 * string means success. Each parser finishes its checks before it changes anything.
 */
#include "ox3200/faults.h"

#include "ox3200/accelerator.h"
#include "ox3200/card.h"
#include "ox3200/display_list.h"
#include "ox3200/display_timing.h"
#include "ox3200/sprite.h"
#include "ox3200/video_memory.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace ox3200 {

namespace {

// Accepts a text only if it is a number from its first to its last character. A sign, a space, an
// empty text and a value too large for unsigned long all give nullopt.
std::optional<unsigned long> parse_number(std::string_view text, int base)
{
    // from_chars does not take a 0x prefix itself: it would read "0x1F" as 0 and stop at the x.
    // After this step a bare "0x" is empty and is refused below.
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X")))
        text.remove_prefix(2);
    if (text.empty())
        return std::nullopt;
    unsigned long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    // from_chars succeeds on a leading number, so "12a" gives 12 with end at the 'a'. Comparing
    // end with the end of the text is what turns that into a failure.
    if (ec != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

// "bitN=L" -> {N, L}; the error names the part that is wrong.
struct BitLevel {
    unsigned bit = 0;
    bool level = false;
    std::string error;
};

// The upper limit of the bit number is left to the caller, since it depends on the register or
// byte meant. When error is not empty, bit and level still hold their defaults and must not be
// used.
BitLevel parse_bit_level(std::string_view text, std::string const& fault)
{
    BitLevel r;
    if (!text.starts_with("bit")) {
        r.error = "fault '" + fault + "': expected bitN=0 or bitN=1 after '.', got '" + std::string(text) + "'";
        return r;
    }
    text.remove_prefix(3);
    auto eq = text.find('=');
    if (eq == std::string_view::npos) {
        r.error = "fault '" + fault + "': missing '=0' or '=1' after the bit number";
        return r;
    }
    auto bit = parse_number(text.substr(0, eq), 10);
    if (!bit) {
        r.error = "fault '" + fault + "': bad bit number '" + std::string(text.substr(0, eq)) + "'";
        return r;
    }
    auto level = text.substr(eq + 1);
    if (level != "0" && level != "1") {
        r.error = "fault '" + fault + "': stuck level must be 0 or 1, got '" + std::string(level) + "'";
        return r;
    }
    r.bit = unsigned(*bit);
    r.level = level == "1";
    return r;
}

} // namespace

// The card is kept by reference, so it has to outlive this object.
Faults::Faults(Card& card)
    : m_card(card)
{
}

std::string Faults::add(std::string const& fault)
{
    // s and the parts cut from it are views into fault, which stays alive for the whole call. The
    // parsers get both: rest to read, fault to quote in their errors.
    std::string_view s = fault;
    auto colon = s.find(':');
    if (colon == std::string_view::npos)
        return "fault '" + fault + "': expected KIND:WHAT (reg:, vram:, gc:, display:, sprite:, accel: or dlist:)";
    auto kind = s.substr(0, colon);
    auto rest = s.substr(colon + 1);
    std::string error;
    if (kind == "reg")
        error = add_register(fault, rest);
    else if (kind == "vram")
        error = add_memory(fault, rest);
    else if (kind == "gc")
        error = add_data_path(fault, rest);
    else if (kind == "display")
        error = add_display(fault, rest);
    else if (kind == "sprite")
        error = m_card.sprite().add_fault(fault, rest);
    else if (kind == "accel")
        error = m_card.accelerator().add_fault(fault, rest);
    else if (kind == "dlist")
        error = m_card.display_list().add_fault(fault, rest);
    else
        return "fault '" + fault + "': unknown fault kind '" + std::string(kind) + "' (reg, vram, gc, display, sprite, accel or dlist)";
    // The text is recorded as it was given and only once its parser has accepted it. The same
    // fault added twice is listed twice.
    if (error.empty())
        m_active.push_back(fault);
    return error;
}

// reg:NAME.bitN=L
std::string Faults::add_register(std::string const& fault, std::string_view rest)
{
    // The last dot separates the name from the bit, so a register name may itself contain dots. A
    // dot at position 0 would leave an empty name.
    auto dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return "fault '" + fault + "': expected reg:NAME.bitN=0|1";
    auto name = rest.substr(0, dot);
    // A null file is how the lookup reports an unknown name, so it has to be tested before
    // file->defs() is used for the width.
    auto [file, slot] = m_card.find_register(name);
    if (file == nullptr)
        return "fault '" + fault + "': no register named '" + std::string(name) + "'";
    auto bl = parse_bit_level(rest.substr(dot + 1), fault);
    if (!bl.error.empty())
        return bl.error;
    unsigned width = file->defs()[size_t(slot)].width;
    if (bl.bit >= width)
        return "fault '" + fault + "': " + std::string(name) + " has " + std::to_string(width) + " bits, no bit "
            + std::to_string(bl.bit);
    file->stick_bit(slot, bl.bit, bl.level);
    return {};
}

// vram:ADDR.bitN=L or vram:bank=N
std::string Faults::add_memory(std::string const& fault, std::string_view rest)
{
    auto& vram = m_card.vram();
    if (rest.starts_with("bank=")) {
        auto n = parse_number(rest.substr(5), 10);
        if (!n)
            return "fault '" + fault + "': bad bank number '" + std::string(rest.substr(5)) + "'";
        // A bank is 64 KB, hence the shift by 16. With 1 MB installed, 1048576 >> 16 gives 16
        // banks, so bank=15 is accepted and bank=16 refused.
        unsigned banks = vram.size() >> 16;
        if (*n >= banks)
            return "fault '" + fault + "': bank " + std::to_string(*n) + " is beyond the installed memory ("
                + std::to_string(banks) + " banks)";
        vram.lose_bank(unsigned(*n));
        return {};
    }
    auto dot = rest.find('.');
    if (dot == std::string_view::npos)
        return "fault '" + fault + "': expected vram:ADDR.bitN=0|1 or vram:bank=N";
    auto addr = parse_number(rest.substr(0, dot), 16);
    if (!addr)
        return "fault '" + fault + "': bad hexadecimal address '" + std::string(rest.substr(0, dot)) + "'";
    if (*addr >= vram.size())
        return "fault '" + fault + "': address " + std::string(rest.substr(0, dot))
            + " is beyond the installed memory";
    auto bl = parse_bit_level(rest.substr(dot + 1), fault);
    if (!bl.error.empty())
        return bl.error;
    if (bl.bit >= 8)
        return "fault '" + fault + "': a video memory byte has bits 0-7, no bit " + std::to_string(bl.bit);
    vram.stick_bit(uint32_t(*addr), bl.bit, bl.level);
    return {};
}

// gc:rotator.bitN=L, gc:write_mode=N, gc:bit_mask_plane=P, gc:latches,
// gc:odd_even, gc:plane=P.bitN=L, gc:compare_plane=P
std::string Faults::add_data_path(std::string const& fault, std::string_view rest)
{
    auto& f = m_data_path;
    // Reads the number after prefix and stores it in out only if it is below limit, so a bad text
    // leaves the record as it was. The limit itself is excluded: 4 allows 0 to 3, which is also
    // what the message prints.
    auto value_of = [&](std::string_view prefix, unsigned limit, int& out, char const* what) -> std::string {
        auto n = parse_number(rest.substr(prefix.size()), 10);
        if (!n || *n >= limit)
            return "fault '" + fault + "': " + what + " must be 0-" + std::to_string(limit - 1) + ", got '"
                + std::string(rest.substr(prefix.size())) + "'";
        out = int(*n);
        return {};
    };
    if (rest.starts_with("rotator.")) {
        auto bl = parse_bit_level(rest.substr(8), fault);
        if (!bl.error.empty())
            return bl.error;
        if (bl.bit >= 8)
            return "fault '" + fault + "': the rotator has bits 0-7, no bit " + std::to_string(bl.bit);
        f.rotator_stuck_bit = int(bl.bit);
        f.rotator_stuck_level = bl.level;
        return {};
    }
    if (rest.starts_with("write_mode="))
        return value_of("write_mode=", 4, f.write_mode_wrong_source, "the write mode");
    if (rest.starts_with("bit_mask_plane="))
        return value_of("bit_mask_plane=", 4, f.bit_mask_broken_plane, "the plane");
    if (rest.starts_with("compare_plane="))
        return value_of("compare_plane=", 4, f.compare_ignores_plane, "the plane");
    // Forms without a parameter are compared whole, so "latches=1" does not match and ends in the
    // error at the bottom.
    if (rest == "latches") {
        f.latches_dont_load = true;
        return {};
    }
    if (rest == "odd_even") {
        f.odd_even_ignores_odd = true;
        return {};
    }
    if (rest.starts_with("plane=")) {
        auto dot = rest.find('.');
        if (dot == std::string_view::npos)
            return "fault '" + fault + "': expected gc:plane=P.bitN=0|1";
        // The prefix "plane=" is 6 characters long. In "plane=2.bit5=1" the dot is at 7, so one
        // character, "2", is read as the plane.
        auto p = parse_number(rest.substr(6, dot - 6), 10);
        if (!p || *p >= 4)
            return "fault '" + fault + "': the plane must be 0-3, got '" + std::string(rest.substr(6, dot - 6)) + "'";
        auto bl = parse_bit_level(rest.substr(dot + 1), fault);
        if (!bl.error.empty())
            return bl.error;
        if (bl.bit >= 8)
            return "fault '" + fault + "': a plane byte has bits 0-7, no bit " + std::to_string(bl.bit);
        // The three fields describe one fault together, so they are set after plane, bit and level
        // have all passed. There is one such set: a second gc:plane fault replaces the first.
        f.plane_stuck_plane = int(*p);
        f.plane_stuck_bit = int(bl.bit);
        f.plane_stuck_level = bl.level;
        return {};
    }
    return "fault '" + fault + "': unknown data-path fault '" + std::string(rest)
        + "' (rotator.bitN=L, write_mode=N, bit_mask_plane=P, latches, odd_even, plane=P.bitN=L, compare_plane=P)";
}

// display:stopped
std::string Faults::add_display(std::string const& fault, std::string_view rest)
{
    if (rest != "stopped")
        return "fault '" + fault + "': unknown display fault '" + std::string(rest) + "' (stopped)";
    // The generator is stopped with the card's time at the moment the fault is added, so it
    // matters when in a run add is called.
    m_card.timing().stop(m_card.now());
    return {};
}

} // namespace ox3200
