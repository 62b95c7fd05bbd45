#include "ox3200/faults/faults.h"

#include "ox3200/chip/accelerator.h"
#include "ox3200/card.h"
#include "ox3200/chip/clock_dac.h"
#include "ox3200/vga/cpu_window.h"
#include "ox3200/chip/crc_unit.h"
#include "ox3200/vga/dac.h"
#include "ox3200/chip/display_list.h"
#include "ox3200/vga/display_timing.h"
#include "ox3200/chip/sprite.h"
#include "ox3200/vga/video_memory.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

namespace ox3200 {

namespace {

std::optional<unsigned long> parse_number(std::string_view text, int base)
{
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X")))
        text.remove_prefix(2);
    if (text.empty())
        return std::nullopt;
    unsigned long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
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

std::string add_register(Faults& faults, std::string const& fault, std::string_view rest)
{
    auto dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return "fault '" + fault + "': expected reg:NAME.bitN=0|1";
    auto name = rest.substr(0, dot);
    auto [file, slot] = faults.card().find_register(name);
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

std::string add_memory(Faults& faults, std::string const& fault, std::string_view rest)
{
    auto& vram = faults.card().vram();
    if (rest.starts_with("bank=")) {
        auto n = parse_number(rest.substr(5), 10);
        if (!n)
            return "fault '" + fault + "': bad bank number '" + std::string(rest.substr(5)) + "'";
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

std::string add_data_path(Faults& faults, std::string const& fault, std::string_view rest)
{
    auto& f = faults.data_path();
    // Each data-path element holds one fault: a second would replace the first.
    auto taken = [&](std::string_view element) {
        return "fault '" + fault + "': the " + std::string(element) + " already has a fault (one per element)";
    };
    auto value_of = [&](std::string_view prefix, unsigned limit, int& out, char const* what) -> std::string {
        auto n = parse_number(rest.substr(prefix.size()), 10);
        if (!n || *n >= limit)
            return "fault '" + fault + "': " + what + " must be 0-" + std::to_string(limit - 1) + ", got '"
                + std::string(rest.substr(prefix.size())) + "'";
        if (out != -1)
            return taken(prefix.substr(0, prefix.size() - 1));
        out = int(*n);
        return {};
    };
    if (rest.starts_with("rotator.")) {
        auto bl = parse_bit_level(rest.substr(8), fault);
        if (!bl.error.empty())
            return bl.error;
        if (bl.bit >= 8)
            return "fault '" + fault + "': the rotator has bits 0-7, no bit " + std::to_string(bl.bit);
        if (f.rotator_stuck_bit != -1)
            return taken("rotator");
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
        auto p = parse_number(rest.substr(6, dot - 6), 10);
        if (!p || *p >= 4)
            return "fault '" + fault + "': the plane must be 0-3, got '" + std::string(rest.substr(6, dot - 6))
                + "'";
        auto bl = parse_bit_level(rest.substr(dot + 1), fault);
        if (!bl.error.empty())
            return bl.error;
        if (bl.bit >= 8)
            return "fault '" + fault + "': a plane byte has bits 0-7, no bit " + std::to_string(bl.bit);
        if (f.plane_stuck_plane != -1)
            return taken("plane data path");
        f.plane_stuck_plane = int(*p);
        f.plane_stuck_bit = int(bl.bit);
        f.plane_stuck_level = bl.level;
        return {};
    }
    return "fault '" + fault + "': unknown data-path fault '" + std::string(rest)
        + "' (rotator.bitN=L, write_mode=N, bit_mask_plane=P, latches, odd_even, plane=P.bitN=L, compare_plane=P)";
}

std::string add_display(Faults& faults, std::string const& fault, std::string_view rest)
{
    if (rest != "stopped")
        return "fault '" + fault + "': unknown display fault '" + std::string(rest) + "' (stopped)";
    faults.card().timing().stop(faults.card().now());
    return {};
}

std::string add_sprite(Faults& faults, std::string const& fault, std::string_view rest)
{
    return faults.card().sprite().add_fault(fault, rest);
}

std::string add_accel(Faults& faults, std::string const& fault, std::string_view rest)
{
    return faults.card().accelerator().add_fault(fault, rest);
}

std::string add_dlist(Faults& faults, std::string const& fault, std::string_view rest)
{
    return faults.card().display_list().add_fault(fault, rest);
}

std::string add_crc(Faults& faults, std::string const& fault, std::string_view rest)
{
    return faults.card().crc().add_fault(fault, rest);
}

std::string add_dac(Faults& faults, std::string const& fault, std::string_view rest)
{
    return faults.card().dac().add_fault(fault, rest);
}

std::string add_clock(Faults& faults, std::string const& fault, std::string_view rest)
{
    return faults.card().clock_dac().add_fault(fault, rest);
}

// What a fault breaks, without its stuck level: "KIND:PATH.bitN=" for a
// stuck bit (the address of vram in canonical hex), else the fault itself.
std::string fault_site(std::string_view kind, std::string_view rest)
{
    std::string site = std::string(kind) + ":";
    auto eq = rest.rfind('=');
    auto bit = rest.rfind("bit", eq);
    bool stuck_bit = eq != std::string_view::npos && bit != std::string_view::npos
        && (bit == 0 || rest[bit - 1] == '.') && (rest.substr(eq + 1) == "0" || rest.substr(eq + 1) == "1");
    if (!stuck_bit)
        return site + std::string(rest);
    auto path = rest.substr(0, bit);
    if (kind == "vram" && path.size() > 1) {
        if (auto addr = parse_number(path.substr(0, path.size() - 1), 16)) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%lx.", *addr);
            site += buf;
            path = {};
        }
    }
    site += std::string(path) + "bit";
    if (auto n = parse_number(rest.substr(bit + 3, eq - bit - 3), 10))
        site += std::to_string(*n);
    else
        site += std::string(rest.substr(bit + 3, eq - bit - 3));
    return site + "=";
}

// Instance lists.
using List = std::vector<std::string>;

// Both stuck levels of every bit in `mask`: PREFIXbitN=0, PREFIXbitN=1.
void stuck_bits(List& out, std::string const& prefix, uint64_t mask)
{
    for (unsigned bit = 0; bit < 64; ++bit)
        if (mask >> bit & 1)
            for (int level = 0; level <= 1; ++level)
                out.push_back(prefix + "bit" + std::to_string(bit) + "=" + std::to_string(level));
}

void each(List& out, std::string const& prefix, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        out.push_back(prefix + std::to_string(i));
}

// A portable generator: the same seed draws the same faults everywhere.
uint64_t split_mix(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

List registers(Card& card, FaultSampling const&)
{
    List out;
    std::set<std::string> seen;
    for (auto const* file : card.register_files())
        for (auto const& def : file->defs())
            if (def.write_mask != 0 && seen.insert(def.name).second)
                stuck_bits(out, std::string("reg:") + def.name + ".", def.write_mask);
    return out;
}

List memory_bits(Card& card, FaultSampling const& s)
{
    List out;
    uint64_t state = s.seed;
    uint32_t size = card.vram().size();
    for (unsigned i = 0; i < s.vram_addresses && size; ++i) {
        uint64_t r = split_mix(state);
        uint32_t addr = uint32_t(r % size);
        unsigned bit = unsigned((r >> 40) % 8);
        std::ostringstream a;
        a << std::hex << std::uppercase << addr;
        for (int level = 0; level <= 1; ++level)
            out.push_back("vram:" + a.str() + ".bit" + std::to_string(bit) + "=" + std::to_string(level));
    }
    return out;
}

List memory_banks(Card& card, FaultSampling const&)
{
    List out;
    each(out, "vram:bank=", card.vram().size() >> 16);
    return out;
}

List data_path(Card&, FaultSampling const&)
{
    List out;
    stuck_bits(out, "gc:rotator.", 0xFF);
    each(out, "gc:write_mode=", 4);
    each(out, "gc:bit_mask_plane=", 4);
    out.push_back("gc:latches");
    out.push_back("gc:odd_even");
    for (unsigned p = 0; p < 4; ++p)
        stuck_bits(out, "gc:plane=" + std::to_string(p) + ".", 0xFF);
    each(out, "gc:compare_plane=", 4);
    return out;
}

List display(Card&, FaultSampling const&) { return { "display:stopped" }; }

List sprite(Card&, FaultSampling const&)
{
    List out;
    stuck_bits(out, "sprite:colour.", 0x3F3F);
    stuck_bits(out, "sprite:x.", 0xFFFF);
    stuck_bits(out, "sprite:y.", 0x0FFF);
    stuck_bits(out, "sprite:address.", 0x3FFFC00);
    return out;
}

List accel(Card&, FaultSampling const&)
{
    List out;
    stuck_bits(out, "accel:rop.", 0xFF);
    out.push_back("accel:pattern_y_wrap");
    for (unsigned bit : { 0u, 1u, 2u, 7u })
        out.push_back("accel:direction.bit" + std::to_string(bit));
    out.push_back("accel:line_last_pixel");
    out.push_back("accel:hang");
    return out;
}

List dlist(Card&, FaultSampling const&)
{
    List out { "dlist:ignore_y_scale", "dlist:ignore_x_scale", "dlist:off" };
    stuck_bits(out, "dlist:attr=0.", 0xFFFFFFFFull);
    stuck_bits(out, "dlist:entry.", ~0ull);
    stuck_bits(out, "dlist:fetch.", 0x3FFFFFF);
    return out;
}

List crc(Card&, FaultSampling const&)
{
    List out;
    stuck_bits(out, "crc:value.", 0xFFFF);
    for (char const* swap : { "RG", "RB", "GB" })
        out.push_back(std::string("crc:swap=") + swap);
    return out;
}

List dac(Card&, FaultSampling const& s)
{
    // Entries 0, 7 and 15 (text background, the usual foreground, bright white)
    // and a seeded sample of the rest.
    std::vector<unsigned> entries { 0, 7, 15 };
    uint64_t state = s.seed ^ 0xDAC;
    while (entries.size() < 3 + s.dac_entries) {
        unsigned e = unsigned(split_mix(state) % 256);
        if (std::find(entries.begin(), entries.end(), e) == entries.end())
            entries.push_back(e);
    }
    List out;
    for (unsigned e : entries)
        stuck_bits(out, "dac:" + std::to_string(e) + ".", 0x3FFFF);
    return out;
}

List clock(Card&, FaultSampling const&)
{
    List out;
    for (unsigned n = 0; n < 8; ++n)
        stuck_bits(out, "clock:pll" + std::to_string(n) + ".", 0x7F7F);
    return out;
}

constexpr FaultForm k_forms[] = {
    { "reg", "reg:NAME.bitN=0|1",
        "Bit N of register NAME is stuck at the level given as software reads it back; the unit still acts on "
        "what was written. NAME is the chip's own register name (CRTC_13, ACL_X_COUNT, CLK0_PLL3 ...).",
        "Both levels of every writable bit (the register's write mask) of every register on the card.",
        add_register, registers },
    { "vram", "vram:ADDR.bitN=0|1",
        "Bit N (0-7) of the video-memory byte at linear address ADDR (hexadecimal) is stuck: a bad cell or data "
        "line of one memory chip, as every reader (CPU, display, engines) sees it.",
        "A seeded random sample of addresses over the installed memory, one random bit each, both levels; the "
        "seed is in the campaign's report.",
        add_memory, memory_bits },
    { "vram", "vram:bank=N",
        "Writes to 64 KB bank N are lost (a missing or dead memory bank); reads give what the bank held.",
        "Every bank of the installed memory.", add_memory, memory_banks },
    { "gc", "gc:rotator.bitN=0|1",
        "Bit N of the graphics controller's data rotator output is stuck (write modes 0 and 3).",
        "Both levels of bits 0-7.", add_data_path, data_path },
    { "gc", "gc:write_mode=N",
        "Write mode N (0-3) stores the CPU byte unprocessed: the mode's data selector is broken.", "Modes 0-3.",
        add_data_path, nullptr },
    { "gc", "gc:bit_mask_plane=P", "The bit mask has no effect on plane P (0-3) in write modes 0 and 2.",
        "Planes 0-3.", add_data_path, nullptr },
    { "gc", "gc:latches", "CPU reads do not load the four data latches.", "The one fault.", add_data_path,
        nullptr },
    { "gc", "gc:odd_even", "Odd/even addressing writes odd bytes to the even plane.", "The one fault.",
        add_data_path, nullptr },
    { "gc", "gc:plane=P.bitN=0|1", "Bit N of every byte of plane P is stuck on the plane's data lines.",
        "Both levels of bits 0-7 of planes 0-3.", add_data_path, nullptr },
    { "gc", "gc:compare_plane=P", "The colour comparator (read mode 1) treats plane P (0-3) as \"don't care\".",
        "Planes 0-3.", add_data_path, nullptr },
    { "display", "display:stopped",
        "The CRT timing generator stops: the beam stays where it is, no further line is displayed and no "
        "vertical retrace begins.",
        "The one fault.", add_display, display },
    { "sprite", "sprite:SIGNAL.bitN=0|1",
        "A bit of a sprite signal stuck as the display takes it (the registers still read back what was "
        "written): colour (the colour word the DAC gets, bits 0-5 colour 0, 8-13 colour 1), x (column, bits "
        "0-15), y (line, bits 0-11), address (image address in video memory, bits 10-25).",
        "Both levels of every bit of the four signals.", add_sprite, sprite },
    { "accel", "accel:rop.bitN=0|1",
        "Bit N (0-7) of the raster-operation unit's output is stuck in every byte the engine writes.",
        "Both levels of bits 0-7.", add_accel, accel },
    { "accel", "accel:pattern_y_wrap",
        "The pattern's line counter never wraps at the pattern height: fills run on into the memory after the "
        "pattern.",
        "The one fault.", add_accel, nullptr },
    { "accel", "accel:direction.bitN",
        "ACL_DIRECTION bit N (0 x decreasing, 1 y decreasing, 2 x major, 7 line mode) never reaches the engine: "
        "it acts as if 0.",
        "Bits 0, 1, 2 and 7.", add_accel, nullptr },
    { "accel", "accel:line_last_pixel", "The line engine stops one pixel before the end point.", "The one fault.",
        add_accel, nullptr },
    { "accel", "accel:hang",
        "Once started the engine never goes idle: the busy status stays set and terminate does not clear it.",
        "The one fault.", add_accel, nullptr },
    { "dlist", "dlist:ignore_y_scale",
        "The display-list vertical scaler steps one source line per display line: an expanded window is not "
        "doubled in height.",
        "The one fault.", add_dlist, dlist },
    { "dlist", "dlist:ignore_x_scale", "The horizontal expander is off: spans are fetched 1:1.", "The one fault.",
        add_dlist, nullptr },
    { "dlist", "dlist:off",
        "The display-list engine never composes the picture although CRT_DISP_FEAT holds its enable.",
        "The one fault.", add_dlist, nullptr },
    { "dlist", "dlist:attr=I.bitN=0|1",
        "Bit N (0-31) of window attribute word I (0-7) stuck as the engine reads it.",
        "Both levels of every bit of attribute word 0.", add_dlist, nullptr },
    { "dlist", "dlist:entry.bitN=0|1",
        "Bit N of every display-list entry stuck as the engine reads it (bits 0-31 word 0, 32-63 word 1).",
        "Both levels of bits 0-63.", add_dlist, nullptr },
    { "dlist", "dlist:fetch.bitN=0|1", "Address line N (0-25) of the display-list span fetcher stuck.",
        "Both levels of bits 0-25.", add_dlist, nullptr },
    { "crc", "crc:value.bitN=0|1",
        "Bit N (0-15) of the frame-signature (CRC) result stuck as CLKDAC_CRC_VALUE gives it: a bad output "
        "latch of the signature register.",
        "Both levels of bits 0-15.", add_crc, crc },
    { "crc", "crc:swap=XY",
        "The CRC unit's component selector has two colour inputs swapped (RG, RB or GB): selecting one of them "
        "signs the other.",
        "RG, RB and GB.", add_crc, nullptr },
    { "dac", "dac:ENTRY.bitN=0|1",
        "Bit N of palette entry ENTRY (0-255) stuck as the DAC outputs it (bits 0-5 blue, 6-11 green, 12-17 "
        "red, of the 6-bit values); reading the palette back still gives what was written.",
        "Both levels of the 18 bits of entries 0, 7 and 15 and of a seeded random sample of other entries.",
        add_dac, dac },
    { "clock", "clock:pllN.bitB=0|1",
        "Bit B of PLL word N (0-7, CLK0_PLL0-7) stuck as the clock synthesiser takes it: a dot clock (and with it "
        "the refresh rate) off frequency, while the register still reads back what was written.",
        "Both levels of the 14 programmable bits (bits 0-6 and 8-14) of the eight PLL words.", add_clock, clock },
};

} // namespace

std::string parse_stuck_bit(
    std::string_view text, unsigned bits, char const* what, std::string const& fault, unsigned& bit, bool& level)
{
    auto bl = parse_bit_level(text, fault);
    if (!bl.error.empty())
        return bl.error;
    if (bl.bit >= bits)
        return "fault '" + fault + "': " + what + " has bits 0-" + std::to_string(bits - 1) + ", no bit "
            + std::to_string(bl.bit);
    bit = bl.bit;
    level = bl.level;
    return {};
}

std::span<FaultForm const> fault_forms() { return k_forms; }

std::vector<std::string_view> fault_kinds()
{
    std::vector<std::string_view> kinds;
    for (auto const& f : k_forms)
        if (kinds.empty() || kinds.back() != f.kind)
            kinds.push_back(f.kind);
    return kinds;
}

std::vector<std::string> fault_instances(Card& card, FaultSampling const& sampling, std::string_view kind)
{
    std::vector<std::string> out;
    for (auto const& f : k_forms) {
        if (!f.enumerate || (!kind.empty() && f.kind != kind))
            continue;
        auto list = f.enumerate(card, sampling);
        out.insert(out.end(), list.begin(), list.end());
    }
    return out;
}

std::string fault_forms_markdown()
{
    std::ostringstream out;
    out << "# Fault classes\n\n"
           "Generated from the fault injector's table (src/ox3200/faults.cpp) by "
           "`quelta_campaign --fault-doc`; do not edit by hand.\n\n"
           "Each fault is given to `quelta`/`quelta_np` as `--fault FORM` (repeatable) and to "
           "`quelta_campaign` as one line of a fault file. The last column says which instances the campaign "
           "(`quelta_campaign --classes`) runs.\n";
    for (auto kind : fault_kinds()) {
        out << "\n## " << kind << ":\n\n| form | what it breaks | campaign instances |\n|---|---|---|\n";
        for (auto const& f : k_forms)
            if (f.kind == kind)
                out << "| `" << f.syntax << "` | " << f.breaks << " | " << f.instances << " |\n";
    }
    return out.str();
}

std::string fault_forms_help(int indent)
{
    std::string pad(size_t(std::max(0, indent)), ' ');
    size_t const room = 80 - std::min<size_t>(pad.size(), 40);
    std::string out;
    for (auto kind : fault_kinds()) {
        std::string line;
        for (auto const& f : k_forms) {
            if (f.kind != kind)
                continue;
            if (!line.empty() && line.size() + f.syntax.size() + 2 > room) {
                out += pad + line + ",\n";
                line.clear();
            } else if (!line.empty()) {
                line += ", ";
            }
            line += f.syntax;
        }
        out += pad + line + "\n";
    }
    return out;
}

Faults::Faults(Card& card)
    : m_card(card)
{
}

DataPathFaults& Faults::data_path()
{
    m_card.window().changed();
    return m_data_path;
}

std::string Faults::add(std::string const& fault)
{
    m_card.picture_changed();
    m_card.window().changed();
    std::string_view s = fault;
    auto colon = s.find(':');
    std::string kinds;
    for (auto k : fault_kinds())
        kinds += (kinds.empty() ? "" : ", ") + std::string(k);
    if (colon == std::string_view::npos)
        return "fault '" + fault + "': expected KIND:WHAT (KIND one of " + kinds + ")";
    auto kind = s.substr(0, colon);
    for (auto const& f : k_forms) {
        if (f.kind != kind)
            continue;
        // One bit has one stuck level, one unit one instance of a fault: a
        // second fault on the same site would silently replace the first.
        std::string site = fault_site(kind, s.substr(colon + 1));
        for (size_t i = 0; i < m_sites.size(); ++i)
            if (m_sites[i] == site)
                return "fault '" + fault + "': '" + m_active[i] + "' is already given for the same "
                    + (site.ends_with("=") ? "bit (two faults on the same bit)" : "hardware (a fault given twice)");
        std::string error = f.add(*this, fault, s.substr(colon + 1));
        m_card.timing().follow(); // a clock fault moves the dot clock
        if (error.empty()) {
            m_active.push_back(fault);
            m_sites.push_back(site);
        }
        return error;
    }
    return "fault '" + fault + "': unknown fault kind '" + std::string(kind) + "' (" + kinds + ")";
}

} // namespace ox3200
