// --board KEY=VALUE,...: the board's settings, each key given once.
#include "host/key_script.h"
#include "host/options.h"
#include "host/text.h"
#include "ox3200/card.h"
#include "ox3200/faults/faults.h"
#include "pc/civil_time.h"

#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace host {

namespace {

// One item of the list, split at its first '='. Both halves stay as they were given, because the
// error messages quote them.
struct Setting {
    std::string key;
    std::string value;

    // Returns the error for the caller to throw. With the `throw` in its own body, a function such
    // as choice needs no return value after it.
    OptionError bad(std::string_view want) const
    {
        return OptionError { fmt::format("--board {}={}: want {}", key, value, want) };
    }
};

// VALUE as 3C, 0x3C or 3Ch, up to `max`.
uint32_t hexadecimal(Setting const& s, std::string_view value, uint32_t max)
{
    // One marker is removed at most, and the prefix goes first: "0x3Ch" is parsed as "3Ch". The
    // size tests leave a bare "0x" or "h" whole, so no empty text results from them.
    std::string_view digits = value;
    if (digits.size() > 2 && (digits.starts_with("0x") || digits.starts_with("0X")))
        digits.remove_prefix(2);
    else if (digits.size() > 1 && (digits.ends_with('h') || digits.ends_with('H')))
        digits.remove_suffix(1);
    // Eight hexadecimal digits fill the 32 bits returned. Leading zeros count, so 000000001 is
    // refused.
    auto v = digits.size() <= 8 ? parse_number(digits, 16) : std::nullopt;
    if (!v)
        throw s.bad("a hexadecimal number");
    // `value` may be one number out of a list, as in mode_list, while the message quotes the whole
    // setting.
    if (*v > max)
        throw OptionError { fmt::format("--board {}={}: at most {:X}h", s.key, s.value, max) };
    return uint32_t(*v);
}

// Text with \xHH escapes, so that ROM bytes that do not print can be given;
// every backslash starts one (\x5C is a backslash).
std::string text(Setting const& s, size_t max)
{
    std::string out;
    std::string_view v = s.value;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\') {
            out += v[i];
            continue;
        }
        // Near the end of the value substr gives fewer than 4 characters; the size test turns that
        // into a bad escape before escape[1] is read.
        auto escape = v.substr(i, 4);
        auto byte = escape.size() == 4 && escape[1] == 'x' ? parse_number(escape.substr(2), 16) : std::nullopt;
        if (!byte)
            throw OptionError { fmt::format("--board {}={}: bad escape \"{}\" (want \\xHH with two hexadecimal "
                                            "digits; \\x5C for a backslash)",
                s.key, s.value, escape) };
        out += char(*byte);
        // Skips the three characters after the backslash, and the loop's own step skips the
        // backslash: "A\x42C" becomes "ABC".
        i += 3;
    }
    // Measured after the escapes are resolved: "\x41\x42" counts as 2 characters, not 8.
    if (out.size() > max)
        throw OptionError { fmt::format("--board {}={}: at most {} characters", s.key, s.value, max) };
    return out;
}

// One of the named values.
template <typename T>
T choice(Setting const& s, std::initializer_list<std::pair<char const*, T>> values, char const* want)
{
    // The match is exact, including case: "1M" is taken for the memory size, "1m" is not.
    for (auto const& [name, value] : values)
        if (s.value == name)
            return value;
    throw s.bad(want);
}

// Mode numbers separated by ':' (',' separates the board keys).
std::vector<uint8_t> mode_list(Setting const& s)
{
    constexpr char const* want = "BIOS mode numbers in hex separated by ':', such as 29:3D";
    std::vector<uint8_t> modes;
    std::string_view rest = s.value;
    // The body runs at least once, so an empty value is refused, as is a gap such as "29::3D".
    // "29:3D" gives 29h and leaves "3D", which gives 3Dh and leaves nothing.
    do {
        auto colon = rest.find(':');
        auto number = rest.substr(0, colon);
        if (number.empty())
            throw s.bad(want);
        // Bit 7 of a BIOS mode number is the flag that keeps the video memory's contents, so the
        // numbers themselves end at 7Fh.
        modes.push_back(uint8_t(hexadecimal(s, number, 0x7F)));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    } while (!rest.empty());
    return modes;
}

// Like the two other apply functions, acts on the keys it knows and lets the rest pass without an
// error; apply_board_settings has refused unknown keys by then. The maximum given for each number
// matches the width of its field, so the casts cut nothing off.
void apply_card_identity(Setting const& s, ox3200::CardConfig& card)
{
    if (s.key == "device_id")
        card.device_id = uint16_t(hexadecimal(s, s.value, 0xFFFF));
    else if (s.key == "vendor_id")
        card.vendor_id = uint16_t(hexadecimal(s, s.value, 0xFFFF));
    else if (s.key == "revision")
        card.revision = uint8_t(hexadecimal(s, s.value, 0xFF));
    else if (s.key == "bios_version")
        card.bios_version = text(s, 4);
    else if (s.key == "bios_date")
        card.bios_date = text(s, 8);
    else if (s.key == "config_base") {
        // The value is the high byte of the window's port address: 03 would mean 0300h, and 04
        // means 0400h.
        card.config_base = uint8_t(hexadecimal(s, s.value, 0xFF));
        // Windows 0000h-03FFh would lie over the PC's own ports (interrupt
        // controller, CMOS clock, the VGA set itself).
        if (card.config_base < 0x04)
            throw s.bad("04 to FF (a window at 0000h-03FFh would cover the PC's own ports)");
    }
}

void apply_card_hardware(Setting const& s, ox3200::CardConfig& card)
{
    using namespace ox3200;
    // The sizes are stored in KB, so 2M becomes 2048. The type of choice has to be spelled out
    // here and below, as it cannot be deduced from nested braces.
    if (s.key == "memory")
        card.memory_kb = choice<unsigned>(
            s, { { "512K", 512 }, { "1M", 1024 }, { "2M", 2048 }, { "4M", 4096 } }, "512K, 1M, 2M or 4M");
    else if (s.key == "memory_service")
        card.bios_memory_service = choice<bool>(s, { { "on", true }, { "off", false } }, "on or off");
    else if (s.key == "feature")
        card.feature_bits = choice<uint8_t>(s, { { "0", 0 }, { "1", 1 }, { "2", 2 }, { "3", 3 } }, "0, 1, 2 or 3");
    else if (s.key == "switches")
        card.switch_sense = uint8_t(hexadecimal(s, s.value, 0xF));
    else if (s.key == "adapter")
        card.separate = choice<SeparateAdapter>(s,
            { { "none", SeparateAdapter::None }, { "mda", SeparateAdapter::Mda }, { "cga", SeparateAdapter::Cga } },
            "none, mda or cga");
    else if (s.key == "bus")
        card.bus = choice<Bus>(s, { { "pci", Bus::Pci }, { "vl", Bus::Vl } }, "pci or vl");
    else if (s.key == "memory_type")
        card.memory_type = choice<MemoryType>(
            s, { { "dram", MemoryType::Dram }, { "mdram", MemoryType::Mdram } }, "dram or mdram");
    else if (s.key == "no_modes")
        card.removed_modes = mode_list(s);
}

// What is wrong with a clock setting the calendar refuses.
std::string clock_problem(std::string const& value)
{
    // Called once parse_civil_time has refused the value. Each test rules out one cause, so what
    // is left at the end is the time of day.
    auto scanned = pc::scan_civil_time(value);
    if (!scanned)
        return "want YYYY-MM-DDTHH:MM:SS";
    pc::CivilTime const& t = *scanned;
    if (t.year < 1980 || t.year > 2099)
        return fmt::format(
            "the year {} is not between 1980 and 2099 (the years DOS and the CMOS clock hold)", t.year);
    // The month is tested first, so days_in_month is asked about months 1 to 12 only. For
    // 2024-02-30T12:00:00 the first ten characters give "2024-02-30 is not a date".
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > pc::days_in_month(t.year, t.month))
        return value.substr(0, 10) + " is not a date";
    return value.substr(11) + " is not a time of day";
}

void apply_machine(Setting const& s, pc::MachineConfig& machine)
{
    if (s.key == "start") {
        machine.initial_video = choice<int>(
            s, { { "mono", 3 }, { "colour", 2 }, { "color", 2 } }, "mono or colour");
    } else if (s.key == "clock") {
        // Parsed here just as a check; start_time takes the text itself.
        if (!pc::parse_civil_time(s.value))
            throw OptionError { fmt::format("--board {}={}: {}", s.key, s.value, clock_problem(s.value)) };
        machine.start_time = s.value;
    } else if (s.key == "max_time") {
        auto d = parse_duration(s.value);
        if (!d || *d == 0)
            throw s.bad("a duration above zero such as 90s, 30min or 2h");
        machine.max_virtual_time = *d;
    }
}

// A key has to stand both here and in one of the apply functions. Left out here it is refused as
// unknown; left out there it would be accepted and change nothing. The error message lists the
// keys in this order.
constexpr char const* board_keys[] = { "memory", "device_id", "vendor_id", "revision", "config_base",
    "bios_version", "bios_date", "memory_service", "feature", "switches", "adapter", "bus", "memory_type", "start",
    "no_modes", "clock", "max_time" };

} // namespace

// The keys applied so far are kept in `options`, so a key repeated in a later call with the same
// options is refused too. When an item throws, the settings before it stay applied.
void apply_board_settings(std::string const& list, HostOptions& options)
{
    std::string_view rest = list;
    while (!rest.empty()) {
        auto comma = rest.find(',');
        std::string item(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        // Empty items are skipped, so "bus=vl,,feature=1" and a comma at the end are accepted.
        if (item.empty())
            continue;
        // The first '=' splits the item, so a value may hold more of them. An empty value gets
        // past this point and is left to the key's own checks.
        auto eq = item.find('=');
        if (eq == std::string::npos || eq == 0)
            throw OptionError { "--board " + item + ": want KEY=VALUE" };
        Setting s { item.substr(0, eq), item.substr(eq + 1) };
        if (std::find(std::begin(board_keys), std::end(board_keys), s.key) == std::end(board_keys))
            throw OptionError { fmt::format(
                "--board: unknown key \"{}\" (keys: {})", s.key, fmt::join(board_keys, ", ")) };
        // One board has one value for each key: a second one is a slip, not
        // an override.
        if (std::find(options.board_keys.begin(), options.board_keys.end(), s.key) != options.board_keys.end())
            throw OptionError { fmt::format(
                "--board {}={}: the key {} is given twice (a board has one value for it)", s.key, s.value, s.key) };
        apply_card_identity(s, options.card);
        apply_card_hardware(s, options.card);
        apply_machine(s, options.machine);
        // Recorded after the value was accepted, so a key whose value threw does not count as
        // given.
        options.board_keys.push_back(s.key);
    }
}

// Tries the faults one by one on a scratch card and returns the first one refused, with its place
// in the list. Those before it have been added by then, so a fault is judged together with its
// predecessors.
std::optional<FaultRefusal> refused_fault(ox3200::CardConfig const& card)
{
    ox3200::CardConfig bare = card;
    // The scratch card starts without faults; adding them singly below is what ties a refusal to
    // its index.
    bare.faults.clear();
    ox3200::Card board(bare);
    for (size_t i = 0; i < card.faults.size(); ++i) {
        std::string error = board.faults().add(card.faults[i]);
        if (error.empty())
            continue;
        // The index already tells which fault is meant, so the message loses this prefix if it has
        // it.
        std::string own = "fault '" + card.faults[i] + "': ";
        if (error.starts_with(own))
            error.erase(0, own.size());
        return FaultRefusal { i, error };
    }
    return std::nullopt;
}

} // namespace host
