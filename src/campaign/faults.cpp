/*
 * Turns fault texts into Fault records, generates the register-bit faults of the catalogue, and
 * explains which of them the register test cannot notice. parse_fault fills the register fields
 * for "reg:" texts alone, and invisible_reason takes an empty register_name to mean a fault of
 * another kind. The fingerprint and the class are worked out from the text alone.
 */
#include "campaign/faults.h"

#include "host/text.h"
#include "ox3200/faults/fault_grammar.h"

#include <fmt/format.h>

#include <istream>
#include <map>

namespace host::campaign {

std::optional<Fault> parse_fault(std::string_view text)
{
    Fault f;
    f.text = trim(text);
    // Kinds other than "reg" need no more than a colon to pass here.
    if (f.text.empty() || f.text.find(':') == std::string::npos)
        return std::nullopt;
    // A register bit is read by the board's grammar (its form; the board
    // itself checks the name when the fault runs).
    if (f.text.starts_with("reg:")) {
        auto parsed = ox3200::parse_fault_form(f.text);
        if (!parsed)
            return std::nullopt;
        // std::get throws if the grammar returns another alternative, so a "reg:" text must always
        // parse to a RegisterBitFault.
        auto const& bit = std::get<ox3200::RegisterBitFault>(*parsed);
        f.register_name = bit.name;
        f.bit = bit.bit;
        f.level = bit.level;
    }
    return f;
}

std::optional<std::vector<Fault>> parse_fault_file(std::istream& in, std::string& error)
{
    std::vector<Fault> faults;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before blank lines and remarks are skipped, so the number in an error matches
        // the file.
        ++number;
        std::string t = trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        auto f = parse_fault(t);
        if (!f) {
            error = fmt::format("line {}: not a fault: {}", number, t);
            return std::nullopt;
        }
        f->line = number;
        faults.push_back(*f);
    }
    return faults;
}

std::string fault_list_fingerprint(std::vector<Fault> const& faults)
{
    // FNV-1a over the texts, each ended by a new line.
    uint64_t hash = 0xcbf29ce484222325ull;
    auto add = [&hash](char ch) {
        hash ^= uint8_t(ch);
        hash *= 0x100000001b3ull;
    };
    for (auto const& f : faults) {
        for (char ch : f.text)
            add(ch);
        // Without the separator, the lists "ab", "c" and "a", "bc" would hash alike.
        add('\n');
    }
    return fmt::format("{}:{:016x}", faults.size(), hash);
}

std::string fault_class(std::string_view fault)
{
    // With no colon the whole text is the kind, since substr takes npos as "to the end".
    auto colon = fault.find(':');
    std::string kind(fault.substr(0, colon));
    if (kind == "vram" && fault.substr(colon + 1).starts_with("bank="))
        return "vram-bank";
    return kind;
}

std::vector<Fault> all_register_bit_faults(std::span<RegisterRow const> catalogue)
{
    // The map sorts by name, so this vector keeps the order in which names first appear in the
    // catalogue.
    std::vector<std::string> order;
    std::map<std::string, uint32_t> masks;
    for (auto const& r : catalogue) {
        if (!r.read_write || r.write_mask == 0)
            continue;
        if (!masks.contains(r.name))
            order.push_back(r.name);
        // Two rows of one name with masks 0Fh and F0h give FFh, thus 16 faults and no duplicates.
        masks[r.name] |= r.write_mask;
    }
    std::vector<Fault> faults;
    for (auto const& name : order)
        for (unsigned bit = 0; bit < 32; ++bit)
            if (masks[name] >> bit & 1)
                for (bool level : { false, true })
                    faults.push_back(
                        { ox3200::fault_text(ox3200::RegisterBitFault { name, bit, level }), name, bit, level });
    return faults;
}

namespace {

// Why the register test's row `r` cannot see `fault`, or empty when it can.
std::string hidden_by(RegisterRow const& r, Fault const& fault)
{
    // The bit must be below 32 for this shift to be defined.
    uint32_t bit = 1u << fault.bit;
    std::string at = fmt::format("row {}", r.row);
    if (!r.read_write)
        return at + " is read-only";
    if (!(r.read_mask & bit))
        return fmt::format("{}: bit outside read_mask {:X}h", at, r.read_mask);
    // A bit that is 1 in every pattern reads as expected when stuck at 1; stuck at 0 it still
    // shows. The next test is the mirror case: a bit always written 0 hides a stuck 0.
    if ((r.ones_mask & bit) && fault.level)
        return fmt::format("{}: bit held at 1 in every pattern by ones_mask {:X}h", at, r.ones_mask);
    if (!(r.write_mask & bit) && !(r.ones_mask & bit) && !fault.level)
        return fmt::format("{}: bit outside write_mask {:X}h, always written 0", at, r.write_mask);
    return {};
}

} // namespace

std::string invisible_reason(Fault const& fault, std::span<RegisterRow const> catalogue)
{
    if (fault.register_name.empty())
        return {};
    std::string all;
    bool any_row = false;
    for (auto const& r : catalogue) {
        if (r.name != fault.register_name)
            continue;
        any_row = true;
        std::string why = hidden_by(r, fault);
        // One row that can see the bit is enough, so the reasons gathered from earlier rows are
        // dropped.
        if (why.empty())
            return {};
        all += (all.empty() ? "" : "; ") + why;
    }
    return any_row ? all : "not in the register catalogue";
}

} // namespace host::campaign
