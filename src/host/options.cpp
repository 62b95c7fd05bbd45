/*
 * Turns the command line into a HostOptions. The define_ functions register each option on a
 * CLI::App with a callback or a bound field that writes into the options object. host_arguments
 * then asks that app which names exist and which take a value, to part the host's arguments from
 * the program's, and only the host's reach the parser. help_text builds the same table just to
 * print it. Bad input is thrown as OptionError, and resolve_display turns the Auto choice into a
 * definite display.
 */
#include "host/options.h"

#include "host/cli_format.h"
#include "host/exit_status.h"
#include "host/files.h"
#include "host/key_script.h"
#include "host/text.h"
#include "ox3200/faults/faults.h"
#include "ox3200/trace/access_trace.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <functional>
#include <initializer_list>

namespace host {

namespace {

// The column the options' texts start at.
constexpr size_t text_column = 25;

// A key script is typed text: anything near the limit is not one (a device
// such as /dev/zero, or a file given by mistake).
std::string read_key_file(std::string const& path)
{
    auto read = read_bounded(path, max_key_file_bytes);
    if (read.text)
        return *read.text;
    if (read.too_long)
        throw OptionError { "--keys-file " + printable(path, 200) + ": " + read.why + ", which no key script is" };
    throw OptionError { "--keys-file " + printable(path, 200) + ": cannot read it: " + read.why };
}

// Keys are appended, so --keys and --keys-file can be repeated and mixed, and their keys follow in
// the order given. Each text is parsed by itself: a wait= at the end of one is an error even when
// another option brings more keys.
void add_keys(std::string const& text, HostOptions& options)
{
    if (auto error = parse_key_script(text, options.keys))
        throw OptionError { *error };
}

// One of the named values of option `name`.
template <typename T>
T choice(char const* name, std::string const& value, std::initializer_list<std::pair<char const*, T>> values,
    char const* want)
{
    // The comparison is exact, capitals included. `want` serves the message alone and is not
    // derived from `values`, so a value added to the list has to be added to that text as well.
    for (auto const& [text, v] : values)
        if (value == text)
            return v;
    throw OptionError { fmt::format("{} {}: want {}", name, value, want) };
}

// A value that may not be empty.
std::string needed(char const* name, std::string const& value, char const* what)
{
    // host_arguments passes an empty value on, as from "--report=", so the test is made here.
    // Without it the field would stay empty, which looks the same as the option not being given.
    if (value.empty())
        throw OptionError { fmt::format("{} needs {}", name, what) };
    return value;
}

// The option `name` with its value text and help; `take` gets each value in
// command-line order.
void value_option(CLI::App& app, char const* name, char const* value_text, std::string const& help,
    std::function<void(std::string const&)> const& take)
{
    // trigger_on_parse runs `take` at each occurrence of the option instead of once after the
    // whole command line. Repeatable options such as --fault and --keys depend on it: otherwise
    // the parser would gather the values and refuse a second one for a single-value option.
    app.add_option_function<std::string>(name, take, help)->option_text(value_text)->trigger_on_parse();
}

// The forms lines of the fault table, without the indent the help adds itself.
std::string fault_forms()
{
    std::string out;
    // The first text_column characters of each line are cut off as indent. The min is needed
    // because substr throws when it is asked to start beyond the end of a shorter line. Each line
    // gets its newline in front, so the result can follow directly on the sentence that introduces
    // it.
    for (auto const& line : split_lines(ox3200::fault_forms_help(int(text_column)), Blanks::Drop))
        out += "\n" + line.substr(std::min(line.size(), text_column));
    return out;
}

// The callbacks here and in the other define_ functions hold `o` by reference, so the options
// object must still exist whenever `app` parses.
void define_input_options(CLI::App& app, HostOptions& o)
{
    value_option(app, "--keys", "\"TOKENS\"",
        "keys to type: letters, digits, Enter, Esc, Space, F1..F10,\n"
        "wait=DURATION (the next key is typed DURATION after the\n"
        "script reaches it; it is then seen by kbhit as well).\n"
        "Other keys are typed when the program waits for a key:\n"
        "when it blocks reading one, or after it has polled the\n"
        "keyboard for 10 s of virtual time without reading a clock.",
        [&o](std::string const& v) { add_keys(v, o); });
    value_option(app, "--keys-file", "FILE",
        "the same, read from FILE (may be combined with --keys);\n'#' starts a comment to the end of the line",
        [&o](std::string const& v) { add_keys(read_key_file(v), o); });
}

void define_display_options(CLI::App& app, HostOptions& o)
{
    value_option(app, "--display", "auto|none|term|window",
        "where to show the screen: auto (default) opens a window\n"
        "where a desktop is (DISPLAY or WAYLAND_DISPLAY), uses this\n"
        "terminal where only a terminal is (standard input and output\n"
        "are terminals), and shows nothing otherwise (scripts, CI)",
        [&o](std::string const& v) {
            // Auto is stored as it is. It becomes a window, a terminal or none only when
            // resolve_display is given what the surroundings offer.
            o.display = choice<Display>("--display", v,
                { { "auto", Display::Auto }, { "none", Display::None }, { "term", Display::Terminal },
                    { "window", Display::Window } },
                "auto, none, term or window");
        });
    value_option(app, "--scale", "N", "window: each pixel N x N (1-8; default the largest that fits)",
        [&o](std::string const& v) {
            auto n = parse_number(v);
            // The length test leaves a single character, so "04" is refused although its value is
            // in range. 0 is refused too: that is the field's default, meaning the largest scale
            // that fits, and is had by leaving the option out.
            if (!n || *n < 1 || *n > 8 || v.size() != 1)
                throw OptionError { "--scale " + v + ": want a whole number from 1 to 8" };
            o.window_scale = int(*n);
        });
    value_option(app, "--aspect", "4:3|none",
        "window: stretch the picture to 4:3 as a monitor does (default none)\n"
        "Window keys: F12 saves a PNG snapshot (quelta_NNN.png in the\n"
        "current directory, or in --snapshots DIR); closing the window\n"
        "ends the run with the log closed (exit status 0, or 1 when a row failed).\n"
        "Terminal keys: F1-F10 in xterm, rxvt and Linux console\n"
        "encodings, and Esc followed by a digit: Esc 1 ... Esc 9\n"
        "for F1-F9, Esc 0 for F10.",
        [&o](std::string const& v) {
            o.aspect_4_3 = choice<bool>("--aspect", v, { { "4:3", true }, { "none", false } }, "4:3 or none");
        });
    value_option(app, "--speed", "max|real", "run as fast as possible (default) or paced to the wall clock",
        [&o](std::string const& v) {
            o.machine.real_speed = choice<bool>(
                "--speed", v, { { "max", false }, { "real", true } }, "max or real");
        });
}

void define_board_options(CLI::App& app, HostOptions& o)
{
    value_option(app, "--board", "KEY=VALUE,...",
        "the board: memory=512K|1M|2M|4M, device_id=HEX,\n"
        "vendor_id=HEX, revision=HEX, config_base=HEX,\n"
        "bios_version=TEXT (4), bios_date=TEXT (8; \\xHH for any byte),\n"
        "memory_service=on|off, feature=0-3, switches=HEX (0-F),\n"
        "adapter=none|mda|cga, bus=pci|vl,\n"
        "memory_type=dram|mdram, start=mono|colour,\n"
        "no_modes=HEX:HEX:... (BIOS modes the BIOS refuses, both\n"
        "for AH=00h and for the chip's AX=10F0h colour modes),\n"
        "clock=YYYY-MM-DDTHH:MM:SS (default: the local time now),\n"
        "max_time=DURATION (virtual time budget, default 2h)",
        [&o](std::string const& v) { apply_board_settings(v, o); });
    value_option(app, "--fault", "FAULT",
        "inject a hardware fault (repeatable), one of these forms\n(what each breaks: docs/faults.md):"
            + fault_forms(),
        [&o](std::string const& v) {
            // The fault's text is only collected here, in the order given, and tested for being
            // empty. Whether a board accepts it is what refused_fault tells.
            o.card.faults.push_back(needed("--fault", v, "a fault such as reg:CRTC_13.bit2=1"));
        });
}

void define_output_options(CLI::App& app, HostOptions& o)
{
    value_option(app, "--snapshots", "DIR", "write pictures of the screen into DIR",
        [&o](std::string const& v) { o.snapshot_dir = needed("--snapshots", v, "a directory"); });
    value_option(app, "--text-dump", "FILE",
        "write the text screen to FILE whenever the program waits for a\n"
        "key, and at the end of every row that waited for none",
        [&o](std::string const& v) { o.text_dump_file = needed("--text-dump", v, "a file name"); });
    value_option(app, "--report", "DIR",
        "write a run report into DIR: index.html (open it in a\n"
        "browser), report.json, junit.xml (for CI), pictures/",
        [&o](std::string const& v) { o.report_dir = needed("--report", v, "a directory"); });
    value_option(app, "--trace", "CLASSES",
        "log to the trace file what no unit of the card claims\n"
        "and the classes listed: "
            + ox3200::trace_class_names()
            + "\n"
              "or all (a line each, with its virtual time)",
        [&o](std::string const& v) {
            auto classes = ox3200::parse_trace_classes(
                needed("--trace", v, "trace classes such as unclaimed,ports"));
            if (!classes)
                throw OptionError { "--trace " + v + ": " + classes.error() };
            // This assigns where --fault appends: a second --trace replaces the classes of the
            // first, so several classes have to come in one list.
            o.trace_classes = *classes;
        });
    value_option(app, "--trace-file", "FILE", "where --trace writes (default trace.txt)",
        [&o](std::string const& v) { o.trace_file = needed("--trace-file", v, "a file name"); });
    value_option(app, "--baseline", "DIR",
        "with --report: judge each row's picture against an earlier\n"
        "run's (its --report or --snapshots DIR); a row whose picture\n"
        "differs is marked, with a difference picture",
        [&o](std::string const& v) { o.baseline_dir = needed("--baseline", v, "a directory"); });
    // A flag writes straight to its bool and expects no value. That makes get_expected_max 0, by
    // which host_arguments knows not to take the next argument as its value.
    app.add_flag("--report-picture-hashes", o.report_picture_hashes,
        "the report keeps a hash of each row's picture instead\n"
        "of the PNG (quick; what the fault campaign compares)");
    app.add_flag("--quiet", o.quiet, "no progress line per row on standard error, no closing line");
    app.add_flag("--version", o.version, "print the program's version and end");
}

// Both parse_host_options and help_text call this, so an option added to one of the define_
// functions is understood and listed in the help alike. `program` appears only in the usage line.
void define(CLI::App& app, HostOptions& o, std::string const& program)
{
    define_input_options(app, o);
    define_display_options(app, o);
    define_board_options(app, o);
    define_output_options(app, o);
    use_house_format(app, text_column,
        fmt::format("usage: {} [HOST OPTIONS] [PROGRAM ARGUMENTS such as ;d or /D]\n\n"
                    "Runs the program on a virtual PC with an OX3200 card. Host options begin with\n"
                    "\"--\" and are removed before the program sees its arguments; a bare \"--\" ends them.",
            program),
        "DURATION: a number with h, min, s, ms or us (12s, 500ms, 1.5s).\n\n" + exit_status_help(Tool::Runner));
}

// Sorts the arguments: the host's (up to a bare "--") for the parser, each
// option with its value as a separate argument; the rest are the program's.
std::vector<std::string> host_arguments(
    CLI::App& app, int argc, char** argv, std::vector<std::string>& program_args)
{
    std::vector<std::string> host_args;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // What follows the bare "--" is copied unexamined and the "--" itself is dropped, so the
        // program can be given arguments that begin with "--". When it is the last argument the
        // range is empty.
        if (arg == "--") {
            program_args.insert(program_args.end(), argv + i + 1, argv + argc);
            break;
        }
        if (arg == "-h") {
            // The usual short form; the program's own arguments begin with ";" or "/".
            host_args.push_back("--help");
            continue;
        }
        // Program arguments do not end the host's: "/D --quiet ;d" gives the program "/D" and ";d"
        // and still sets --quiet.
        if (!arg.starts_with("--")) {
            program_args.push_back(arg);
            continue;
        }
        // Only the first '=' splits, so "--board=memory=1M" is the name --board and the value
        // memory=1M. Without one, eq is npos and substr yields the whole argument.
        auto eq = arg.find('=');
        std::string name = arg.substr(0, eq);
        // The lookup gives null for an unknown name, so the host's own message is thrown before
        // the parser sees the argument.
        CLI::Option const* option = app.get_option_no_throw(name);
        if (!option)
            throw OptionError { "unknown host option " + name + " (see --help)" };
        // This has to come before the branch below, which hands a flag's argument on whole, with
        // whatever follows an '='.
        if (auto error = flag_given_a_value(app, arg); !error.empty())
            throw OptionError { error };
        bool takes_value = option->get_expected_max() > 0;
        // A flag passes unchanged, while "--scale=3" becomes the two arguments "--scale" and "3".
        if (!takes_value || eq != std::string::npos) {
            host_args.push_back(takes_value ? name : arg);
            if (takes_value)
                host_args.push_back(arg.substr(eq + 1));
            continue;
        }
        if (i + 1 >= argc)
            throw OptionError { name + " needs a value" };
        // The next argument is the value whatever it looks like: even a "--" there does not end
        // the host options. The ++i keeps the loop from sorting it a second time.
        host_args.push_back(name);
        host_args.push_back(argv[++i]);
    }
    return host_args;
}

} // namespace

HostOptions parse_host_options(int argc, char** argv)
{
    HostOptions options;
    // This must precede the parse, because the callbacks write into `options` while it runs. Set
    // afterwards, the default would overwrite a limit given with --board.
    options.machine.max_virtual_time = default_max_time;
    CLI::App app;
    define(app, options, "quelta");
    auto args = host_arguments(app, argc, argv, options.program_args);
    std::reverse(args.begin(), args.end()); // the parser takes them last first
    try {
        // CallForHelp is itself a kind of ParseError, so its handler has to come first, or --help
        // would be reported as a mistake. An OptionError thrown by a callback is neither and goes
        // straight on to the caller.
        app.parse(args);
    } catch (CLI::CallForHelp const&) {
        options.help = true;
    } catch (CLI::ParseError const& e) {
        throw OptionError { one_line(e.what()) };
    }
    return options;
}

std::string help_text(std::string const& program)
{
    // Nothing is parsed here. The options exist only because the table needs an object to refer
    // to.
    HostOptions options;
    CLI::App app;
    define(app, options, program);
    return app.help();
}

// An explicit choice is returned without a look at what is available. For Auto the desktop is
// asked first, so a terminal open on a desktop still gets a window. The result is never Auto.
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
