#include "host/options.h"

#include "ox3200/faults.h"

#include "host/key_script.h"
#include "pc/civil_time.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include <sys/stat.h>

namespace host {

namespace {
// HEX as 3C, 0x3C or 3Ch, up to `max`.
uint32_t parse_hex(std::string const& key, std::string value, uint32_t max)
{
    std::string digits = value;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits = digits.substr(2);
    else if (digits.size() > 1 && (digits.back() == 'h' || digits.back() == 'H'))
        digits.pop_back();
    if (digits.empty() || digits.size() > 8)
        throw OptionError { "--board " + key + "=" + value + ": want a hexadecimal number" };
    uint32_t v = 0;
    for (char c : digits) {
        if (!std::isxdigit(uint8_t(c)))
            throw OptionError { "--board " + key + "=" + value + ": want a hexadecimal number" };
        v = v * 16 + uint32_t(std::isdigit(uint8_t(c)) ? c - '0' : std::tolower(uint8_t(c)) - 'a' + 10);
    }
    if (v > max)
        throw OptionError { "--board " + key + "=" + value + ": at most " + [max] {
            std::ostringstream s;
            s << std::hex << std::uppercase << max << "h";
            return s.str();
        }() };
    return v;
}

// Text with \xHH escapes, so that ROM bytes that do not print can be given.
std::string parse_text(std::string const& key, std::string const& value, size_t max)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 3 < value.size() && value[i + 1] == 'x' && std::isxdigit(uint8_t(value[i + 2]))
            && std::isxdigit(uint8_t(value[i + 3]))) {
            out += char(std::stoi(value.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += value[i];
        }
    }
    if (out.size() > max)
        throw OptionError { "--board " + key + "=" + value + ": at most " + std::to_string(max) + " characters" };
    return out;
}

// The host's error text in lower case, as the rest of a message.
std::string reason(int error)
{
    std::string text = std::strerror(error);
    if (!text.empty())
        text[0] = char(std::tolower(uint8_t(text[0])));
    return text;
}

// A key script is typed text: anything near the limit is not one (a device
// such as /dev/zero, or a file given by mistake).
std::string read_key_file(std::string const& path)
{
    auto fail = [&](std::string const& why) {
        return OptionError { "--keys-file " + printable(path, 200) + ": cannot read it: " + why };
    };
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        throw fail(reason(errno));
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(f, &std::fclose);
    struct stat st;
    if (::fstat(::fileno(f), &st) == 0 && S_ISDIR(st.st_mode))
        throw fail("is a directory");
    std::string text;
    char buf[65536];
    for (;;) {
        size_t n = std::fread(buf, 1, sizeof buf, f);
        text.append(buf, n);
        if (text.size() > max_key_file_bytes)
            throw OptionError { "--keys-file " + printable(path, 200) + ": longer than "
                + std::to_string(max_key_file_bytes / (1024 * 1024)) + " MB, which no key script is" };
        if (n < sizeof buf) {
            if (std::ferror(f))
                throw fail(reason(errno));
            return text;
        }
    }
}

void add_keys(std::string const& text, HostOptions& options)
{
    if (auto error = parse_key_script(text, options.keys))
        throw OptionError { *error };
}
}

void apply_board_settings(std::string const& list, HostOptions& options)
{
    std::stringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        if (item.empty())
            continue;
        auto eq = item.find('=');
        if (eq == std::string::npos || eq == 0)
            throw OptionError { "--board " + item + ": want KEY=VALUE" };
        std::string key = item.substr(0, eq);
        std::string value = item.substr(eq + 1);
        auto bad = [&](char const* want) { return OptionError { "--board " + key + "=" + value + ": want " + want }; };
        // One board has one value for each key: a second one is a slip, not
        // an override.
        if (std::find(options.board_keys.begin(), options.board_keys.end(), key) != options.board_keys.end())
            throw OptionError { "--board " + key + "=" + value + ": the key " + key
                + " is given twice (a board has one value for it)" };
        auto& card = options.card;
        if (key == "memory") {
            if (value == "512K")
                card.memory_kb = 512;
            else if (value == "1M")
                card.memory_kb = 1024;
            else if (value == "2M")
                card.memory_kb = 2048;
            else if (value == "4M")
                card.memory_kb = 4096;
            else
                throw bad("512K, 1M, 2M or 4M");
        } else if (key == "device_id") {
            card.device_id = uint16_t(parse_hex(key, value, 0xFFFF));
        } else if (key == "vendor_id") {
            card.vendor_id = uint16_t(parse_hex(key, value, 0xFFFF));
        } else if (key == "revision") {
            card.revision = uint8_t(parse_hex(key, value, 0xFF));
        } else if (key == "config_base") {
            card.config_base = uint8_t(parse_hex(key, value, 0xFF));
            // Windows 0000h-03FFh would lie over the PC's own ports (interrupt
            // controller, CMOS clock, the VGA set itself).
            if (card.config_base < 0x04)
                throw bad("04 to FF (a window at 0000h-03FFh would cover the PC's own ports)");
        } else if (key == "bios_version") {
            card.bios_version = parse_text(key, value, 4);
        } else if (key == "bios_date") {
            card.bios_date = parse_text(key, value, 8);
        } else if (key == "memory_service") {
            if (value != "on" && value != "off")
                throw bad("on or off");
            card.bios_memory_service = value == "on";
        } else if (key == "feature") {
            if (value.size() != 1 || value[0] < '0' || value[0] > '3')
                throw bad("0, 1, 2 or 3");
            card.feature_bits = uint8_t(value[0] - '0');
        } else if (key == "switches") {
            card.switch_sense = uint8_t(parse_hex(key, value, 0xF));
        } else if (key == "adapter") {
            if (value == "none")
                card.separate = ox3200::SeparateAdapter::None;
            else if (value == "mda")
                card.separate = ox3200::SeparateAdapter::Mda;
            else if (value == "cga")
                card.separate = ox3200::SeparateAdapter::Cga;
            else
                throw bad("none, mda or cga");
        } else if (key == "bus") {
            if (value == "pci")
                card.bus = ox3200::Bus::Pci;
            else if (value == "vl")
                card.bus = ox3200::Bus::Vl;
            else
                throw bad("pci or vl");
        } else if (key == "memory_type") {
            if (value == "dram")
                card.memory_type = ox3200::MemoryType::Dram;
            else if (value == "mdram")
                card.memory_type = ox3200::MemoryType::Mdram;
            else
                throw bad("dram or mdram");
        } else if (key == "start") {
            if (value == "mono")
                options.machine.initial_video = 3;
            else if (value == "colour" || value == "color")
                options.machine.initial_video = 2;
            else
                throw bad("mono or colour");
        } else if (key == "no_modes") {
            // Mode numbers separated by ':' (',' separates the board keys).
            std::stringstream numbers(value);
            std::string number;
            card.removed_modes.clear();
            while (std::getline(numbers, number, ':')) {
                if (number.empty())
                    throw bad("BIOS mode numbers in hex separated by ':', such as 29:3D");
                card.removed_modes.push_back(uint8_t(parse_hex(key, number, 0x7F)));
            }
            if (card.removed_modes.empty())
                throw bad("BIOS mode numbers in hex separated by ':', such as 29:3D");
        } else if (key == "clock") {
            if (!pc::parse_civil_time(value))
                throw bad("YYYY-MM-DDTHH:MM:SS between 1980 and 2099");
            options.machine.start_time = value;
        } else if (key == "max_time") {
            auto d = parse_duration(value);
            if (!d || *d == 0)
                throw bad("a duration above zero such as 90s, 30min or 2h");
            options.machine.max_virtual_time = *d;
        } else {
            throw OptionError { "--board: unknown key \"" + key
                + "\" (keys: memory, device_id, vendor_id, revision, config_base, bios_version, bios_date, "
                  "memory_service, feature, switches, adapter, bus, memory_type, start, no_modes, clock, max_time)" };
        }
        options.board_keys.push_back(key);
    }
}

HostOptions parse_host_options(int argc, char** argv)
{
    HostOptions options;
    options.machine.max_virtual_time = default_max_time;
    bool host_options_end = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (host_options_end || arg.rfind("--", 0) != 0) {
            options.program_args.push_back(arg);
            continue;
        }
        if (arg == "--") {
            host_options_end = true;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool has_value = false;
        if (auto eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        auto take_value = [&]() -> std::string {
            if (has_value)
                return value;
            if (i + 1 >= argc)
                throw OptionError { name + " needs a value" };
            return argv[++i];
        };
        if (name == "--help") {
            options.help = true;
        } else if (name == "--keys") {
            add_keys(take_value(), options);
        } else if (name == "--keys-file") {
            add_keys(read_key_file(take_value()), options);
        } else if (name == "--display") {
            std::string v = take_value();
            if (v == "auto")
                options.display = Display::Auto;
            else if (v == "none")
                options.display = Display::None;
            else if (v == "term")
                options.display = Display::Terminal;
            else if (v == "window")
                options.display = Display::Window;
            else
                throw OptionError { "--display " + v + ": want auto, none, term or window" };
        } else if (name == "--scale") {
            std::string v = take_value();
            if (v.size() != 1 || v[0] < '1' || v[0] > '8')
                throw OptionError { "--scale " + v + ": want a whole number from 1 to 8" };
            options.window_scale = v[0] - '0';
        } else if (name == "--aspect") {
            std::string v = take_value();
            if (v == "4:3")
                options.aspect_4_3 = true;
            else if (v == "none")
                options.aspect_4_3 = false;
            else
                throw OptionError { "--aspect " + v + ": want 4:3 or none" };
        } else if (name == "--quiet") {
            options.quiet = true;
        } else if (name == "--report-picture-hashes") {
            options.report_picture_hashes = true;
        } else if (name == "--report") {
            options.report_dir = take_value();
            if (options.report_dir.empty())
                throw OptionError { "--report needs a directory" };
        } else if (name == "--speed") {
            std::string v = take_value();
            if (v == "max")
                options.machine.real_speed = false;
            else if (v == "real")
                options.machine.real_speed = true;
            else
                throw OptionError { "--speed " + v + ": want max or real" };
        } else if (name == "--board") {
            apply_board_settings(take_value(), options);
        } else if (name == "--fault") {
            std::string v = take_value();
            if (v.empty())
                throw OptionError { "--fault needs a fault such as reg:CRTC_13.bit2=1" };
            options.card.faults.push_back(v);
        } else if (name == "--snapshots") {
            options.snapshot_dir = take_value();
            if (options.snapshot_dir.empty())
                throw OptionError { "--snapshots needs a directory" };
        } else if (name == "--text-dump") {
            options.text_dump_file = take_value();
            if (options.text_dump_file.empty())
                throw OptionError { "--text-dump needs a file name" };
        } else {
            throw OptionError { "unknown host option " + name + " (see --help)" };
        }
    }
    return options;
}

std::string help_text(std::string const& program)
{
    return "usage: " + program + R"( [HOST OPTIONS] [PROGRAM ARGUMENTS such as ;d or /D]

Runs the program on a virtual PC with an OX3200 card. Host options begin with
"--" and are removed before the program sees its arguments; a bare "--" ends them.

  --keys "TOKENS"        keys to type: letters, digits, Enter, Esc, Space, F1..F10,
                         wait=DURATION (the next key is typed DURATION after the
                         script reaches it; it is then seen by kbhit as well).
                         Other keys are typed when the program waits for a key:
                         when it blocks reading one, or after it has polled the
                         keyboard for 10 s of virtual time without reading a clock.
  --keys-file FILE       the same, read from FILE (may be combined with --keys)
  --display auto|none|term|window
                         where to show the screen: auto (default) opens a window
                         where a desktop is (DISPLAY or WAYLAND_DISPLAY), uses this
                         terminal where only a terminal is (standard input and output
                         are terminals), and shows nothing otherwise (scripts, CI)
  --scale N              window: each pixel N x N (1-8; default the largest that fits)
  --aspect 4:3|none      window: stretch the picture to 4:3 as a monitor does (default none)
                         Window keys: F12 saves a PNG snapshot (quelta_NNN.png in the
                         current directory, or in --snapshots DIR); closing the window
                         ends the run with the log closed (exit status 0).
                         Terminal keys: F1-F10 in xterm, rxvt and Linux console
                         encodings, and Esc followed by a digit: Esc 1 ... Esc 9
                         for F1-F9, Esc 0 for F10.
  --speed max|real       run as fast as possible (default) or paced to the wall clock
  --board KEY=VALUE,...  the board: memory=512K|1M|2M|4M, device_id=HEX,
                         vendor_id=HEX, revision=HEX, config_base=HEX,
                         bios_version=TEXT (4), bios_date=TEXT (8; \xHH for any byte),
                         memory_service=on|off, feature=0-3, switches=HEX (0-F),
                         adapter=none|mda|cga, bus=pci|vl,
                         memory_type=dram|mdram, start=mono|colour,
                         no_modes=HEX:HEX:... (BIOS modes the BIOS refuses, both
                         for AH=00h and for the chip's AX=10F0h colour modes),
                         clock=YYYY-MM-DDTHH:MM:SS (default: the local time now),
                         max_time=DURATION (virtual time budget, default 2h)
  --fault FAULT          inject a hardware fault (repeatable), one of these forms
                         (what each breaks: docs/faults.md):
)" + ox3200::fault_forms_help(25) + R"(  --snapshots DIR        write pictures of the screen into DIR
  --text-dump FILE       write the text screen to FILE whenever the program waits for a
                         key, and at the end of every row that waited for none
  --report DIR           write a run report into DIR: index.html (open it in a
                         browser), report.json, junit.xml (for CI), pictures/
  --report-picture-hashes  the report keeps a hash of each row's picture instead
                         of the PNG (quick; what the fault campaign compares)
  --quiet                without a display: no progress line per row on standard error
  --help                 this text

DURATION: a number with h, min, s, ms or us (12s, 500ms, 1.5s).

Exit status: the program's own, or
  64  a host option or its value was not understood (a --board key or a
      fault on one bit given twice counts: the board has one of each)
  65  the key script ran dry while the program waited for a key
  66  the virtual time budget (max_time) was used up
  67  an output could not be written: a snapshot directory, the text dump, the
      screen (--display term), or a file the program wrote, such as its
      log QUELTA.OUT (the program runs on as with a closed log; the host
      says which file and why at the end)
  70  the virtual machine failed internally
)";
}

Display resolve_display(Display asked, bool desktop, bool terminal)
{
    if (asked != Display::Auto)
        return asked;
    if (desktop)
        return Display::Window;
    if (terminal)
        return Display::Terminal;
    return Display::None;
}

} // namespace host
