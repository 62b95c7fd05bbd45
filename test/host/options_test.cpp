/*
 * Checks how the host's command line, key scripts and durations are turned into settings, and how
 * bad input is reported. The command-line tests mostly go through parse, which builds an argv for
 * parse_host_options, or through error_of, which turns a thrown OptionError into its message. The
 * key script tests call parse_key_script directly and empty the resulting key queue from the
 * front, so the order of keys is checked along with their values. Larger sets of inputs are kept
 * in local tables that one loop walks. No mutable state is shared between the tests, so they can
 * run in any order.
 */
#include "host/key_script.h"
#include "host/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <string>
#include <vector>

namespace host {
namespace {

// The program name is inserted before the pointers are taken, because inserting can move the
// strings. argv gets no closing null here, so the parser has to go by the count.
HostOptions parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "quelta");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    return parse_host_options(int(argv.size()), argv.data());
}

// Gives an empty string when the options are accepted. A search for a non-empty fragment then
// fails, so a bad option that slips through is noticed.
std::string error_of(std::vector<std::string> args)
{
    try {
        parse(std::move(args));
    } catch (OptionError const& e) {
        return e.message;
    }
    return "";
}

TEST(HostOptions, host_options_are_removed_before_the_program_arguments)
{
    // Both spellings, "--keys VALUE" and "--speed=VALUE", are mixed with program arguments, which
    // must keep their order. The size 1M arrives as 1024 KB, and the script holds three keys.
    auto o = parse({ "--keys", "F10 C X", ";d", "--speed=real", "/D", "--board", "memory=1M", "x" });
    EXPECT_EQ(o.program_args, (std::vector<std::string> { ";d", "/D", "x" }));
    EXPECT_TRUE(o.machine.real_speed);
    EXPECT_EQ(o.card.memory_kb, 1024u);
    EXPECT_EQ(o.keys.size(), 3u);
}

TEST(HostOptions, a_bare_double_dash_hands_the_rest_to_the_program)
{
    // The "--keys" after the bare dashes is no longer a host option, so it reaches the program and
    // no key is queued.
    auto o = parse({ "--speed", "max", "--", "--keys", ";d" });
    EXPECT_EQ(o.program_args, (std::vector<std::string> { "--keys", ";d" }));
    EXPECT_TRUE(o.keys.empty());
}

TEST(HostOptions, defaults_are_a_fast_run_with_a_finite_budget_and_the_display_found)
{
    auto o = parse({});
    EXPECT_EQ(o.display, Display::Auto);
    EXPECT_FALSE(o.quiet);
    EXPECT_TRUE(o.report_dir.empty());
    EXPECT_EQ(o.card.bus, ox3200::Bus::Pci);
    EXPECT_EQ(o.card.memory_type, ox3200::MemoryType::Dram);
    EXPECT_FALSE(o.machine.real_speed);
    EXPECT_EQ(o.machine.max_virtual_time, default_max_time);
    EXPECT_GT(o.machine.max_virtual_time, 0u);
    EXPECT_TRUE(o.machine.start_time.empty());
}

TEST(HostOptions, board_settings_reach_the_card_and_machine_configuration)
{
    // One --board carries many settings separated by commas, while --fault is repeated and
    // collects its values in order. Hex numbers appear in three spellings: bare as 5C08, with 0x
    // as in 0x6A14, and with a trailing h as in 4h.
    auto o = parse({ "--board",
        "memory=512K,device_id=5C08,vendor_id=0x6A14,revision=4h,config_base=E0,bios_version=2.10,"
        "bios_date=12/31/95,memory_service=off,feature=2,switches=A,adapter=mda,bus=vl,memory_type=mdram,start=mono,"
        "clock=1996-07-09T13:58:10,max_time=90s",
        "--fault", "reg:CRTC_13.bit2", "--fault", "vram:stuck", "--snapshots", "snaps", "--text-dump",
        "screens.txt", "--display", "term" });
    EXPECT_EQ(o.card.memory_kb, 512u);
    EXPECT_EQ(o.card.device_id, 0x5C08);
    EXPECT_EQ(o.card.vendor_id, 0x6A14);
    EXPECT_EQ(o.card.revision, 0x04);
    EXPECT_EQ(o.card.config_base, 0xE0);
    EXPECT_EQ(o.card.bios_version, "2.10");
    EXPECT_EQ(o.card.bios_date, "12/31/95");
    EXPECT_FALSE(o.card.bios_memory_service);
    EXPECT_EQ(o.card.feature_bits, 2);
    EXPECT_EQ(o.card.switch_sense, 0xA);
    EXPECT_EQ(o.card.separate, ox3200::SeparateAdapter::Mda);
    EXPECT_EQ(o.card.bus, ox3200::Bus::Vl);
    EXPECT_EQ(o.card.memory_type, ox3200::MemoryType::Mdram);
    EXPECT_EQ(o.machine.initial_video, 3);
    EXPECT_EQ(o.machine.start_time, "1996-07-09T13:58:10");
    // Virtual time is kept in nanoseconds, so 90s is 90,000,000,000; that is too large for 32
    // bits, hence the ull.
    EXPECT_EQ(o.machine.max_virtual_time, 90ull * 1'000'000'000);
    EXPECT_EQ(o.card.faults, (std::vector<std::string> { "reg:CRTC_13.bit2", "vram:stuck" }));
    EXPECT_EQ(o.snapshot_dir, "snaps");
    EXPECT_EQ(o.text_dump_file, "screens.txt");
    EXPECT_EQ(o.display, Display::Terminal);
}

TEST(HostOptions, keys_file_and_keys_add_up_in_order)
{
    auto path = std::filesystem::temp_directory_path() / ("keys-" + std::to_string(::getpid()) + ".txt");
    {
        // The inner block closes the stream, so the text is on disk before the parser opens the
        // file.
        std::ofstream out(path);
        out << "F10\n  C\twait=1s Esc\n";
    }
    auto o = parse({ "--keys", "y n", "--keys-file", path.string(), "--keys", "X" });
    std::vector<uint8_t> codes;
    while (!o.keys.empty()) {
        // Function keys have no ASCII code, so their scan code is recorded instead: F10 shows up
        // as 0x44.
        codes.push_back(o.keys.front().key.ascii ? o.keys.front().key.ascii : o.keys.front().key.scan);
        o.keys.pop();
    }
    // Two keys come from the first script, three from the file and one from the last script. The
    // wait in the file is not a key of its own; it only delays the Esc.
    EXPECT_EQ(codes, (std::vector<uint8_t> { 'y', 'n', 0x44, 'C', 0x1B, 'X' }));
    std::filesystem::remove(path);
}

TEST(HostOptions, no_modes_takes_hex_mode_numbers_separated_by_colons)
{
    // Colons separate the modes because a comma already ends a board setting; the bus given after
    // the list shows that the list stopped there.
    auto o = parse({ "--board", "memory=4M,no_modes=3D:0x38:2eh,bus=vl" });
    EXPECT_EQ(o.card.removed_modes, (std::vector<uint8_t> { 0x3D, 0x38, 0x2E }));
    EXPECT_EQ(o.card.bus, ox3200::Bus::Vl);
    EXPECT_TRUE(o.card.mode_removed(0x38));
    EXPECT_FALSE(o.card.mode_removed(0x30));
    EXPECT_TRUE(parse({}).card.removed_modes.empty());
}

TEST(HostOptions, bios_text_takes_escaped_bytes)
{
    // The option text holds single backslashes. An escape takes exactly two hex digits, so in
    // \xFF9Z the 9 is an ordinary character after the byte FF.
    auto o = parse({ "--board", "bios_version=\\x01\\xFF9Z,bios_date=a\\x5Cb" });
    // The literal is split because a C++ hex escape swallows every hex digit that follows and
    // would read the 9 as part of it.
    EXPECT_EQ(o.card.bios_version,
        std::string("\x01\xFF"
                    "9Z"));
    EXPECT_EQ(o.card.bios_date, "a\\b");
}

// Each fault is tried in order on a board of its own: the first it refuses
// is named with its own reason, not another fault's.
TEST(HostOptions, the_board_names_the_fault_it_refuses_and_why)
{
    struct Case {
        unsigned memory_kb;
        std::vector<std::string> faults;
        // Index into faults of the one that is refused, or empty when the board takes them all.
        std::optional<size_t> refused;
        char const* reason;
    };
    // 4096 KB end at 400000h, so that address is the first one outside and 3FFFFF the last one
    // inside; 2048 KB end at 200000h. In the duplicate case the later fault, index 2, is refused,
    // and the reason quotes the earlier one.
    Case cases[] = {
        { 4096, { "reg:CRTC_13.bit2=1", "vram:400000.bit0=1", "accel:hang" }, 1,
            "address 400000 is beyond the installed memory" },
        { 2048, { "vram:200000.bit0=1" }, 0, "address 200000 is beyond the installed memory" },
        { 4096, { "accel:hang", "reg:CRTC_13.bit2=1", "reg:CRTC_13.bit2=0" }, 2,
            "'reg:CRTC_13.bit2=1' is already given for the same bit (two faults on the same bit)" },
        { 4096, { "accel:hang", "reg:NOPE.bit0=1" }, 1, "no register named 'NOPE'" },
        { 4096, { "reg:CRTC_13.bit2=1", "accel:hang", "vram:3FFFFF.bit7=0" }, std::nullopt, "" },
    };
    for (auto const& c : cases) {
        ox3200::CardConfig card;
        card.memory_kb = c.memory_kb;
        card.faults = c.faults;
        auto refused = refused_fault(card);
        // Stops the test on a mismatch, since *c.refused below may only be read when it holds a
        // value.
        ASSERT_EQ(refused.has_value(), c.refused.has_value()) << c.faults.back();
        if (refused) {
            EXPECT_EQ(refused->index, *c.refused) << c.faults.back();
            EXPECT_EQ(refused->reason, c.reason) << c.faults.back();
        }
    }
}

TEST(HostOptions, bad_options_and_values_are_named_in_the_error)
{
    struct Case {
        std::vector<std::string> args;
        // A fragment the message must contain, not the whole message.
        char const* names;
    };
    // The dates cover the leap year rule: 1996 has a 29 February but no 30th, while 2026 has no
    // 29th. A wait at the end of a script is refused because no key follows it to be delayed.
    Case cases[] = {
        { { "--colour" }, "--colour" },
        { { "--keys" }, "--keys needs a value" },
        { { "--display", "vga" }, "vga" },
        { { "--speed", "slow" }, "slow" },
        { { "--board", "memory=3M" }, "memory=3M" },
        { { "--board", "colour=1" }, "unknown key \"colour\"" },
        { { "--board", "memory" }, "want KEY=VALUE" },
        { { "--board", "device_id=12345" }, "device_id" },
        { { "--board", "revision=G1" }, "revision" },
        { { "--board", "config_base=3" }, "config_base=3" },
        { { "--board", "switches=10" }, "switches" },
        { { "--board", "feature=4" }, "feature" },
        { { "--board", "memory_service=yes" }, "memory_service" },
        { { "--board", "adapter=ega" }, "adapter" },
        { { "--board", "bus=isa" }, "bus=isa: want pci or vl" },
        { { "--board", "memory_type=sdram" }, "memory_type=sdram: want dram or mdram" },
        { { "--board", "start=green" }, "start" },
        { { "--board", "clock=1996-02-30T10:00:00" }, "clock=1996-02-30T10:00:00: 1996-02-30 is not a date" },
        { { "--board", "clock=2026-02-29T00:00:00" }, "2026-02-29 is not a date" },
        { { "--board", "clock=2026-13-01T00:00:00" }, "2026-13-01 is not a date" },
        { { "--board", "clock=2026-01-01T23:60:00" }, "23:60:00 is not a time of day" },
        { { "--board", "clock=1979-12-31T23:59:59" }, "the year 1979 is not between 1980 and 2099" },
        { { "--board", "clock=now" }, "clock=now: want YYYY-MM-DDTHH:MM:SS" },
        { { "--board", "bios_date=\\xZZ" }, "bios_date=\\xZZ: bad escape \"\\xZZ\"" },
        { { "--board", "bios_date=07/09\\x9" }, "bad escape \"\\x9\"" },
        { { "--board", "bios_version=1\\03" }, "bad escape \"\\03\"" },
        { { "--quiet=no" }, "--quiet takes no value" },
        { { "--report-picture-hashes=yes" }, "--report-picture-hashes takes no value" },
        { { "--help=1" }, "--help takes no value" },
        { { "--board", "max_time=0s" }, "max_time" },
        { { "--board", "max_time=forever" }, "max_time" },
        { { "--board", "bios_version=12345" }, "bios_version" },
        { { "--board", "no_modes=" }, "no_modes=" },
        { { "--board", "no_modes=3D::38" }, "no_modes" },
        { { "--board", "no_modes=80" }, "no_modes=80" },
        { { "--board", "no_modes=3G" }, "no_modes=3G" },
        { { "--keys", "F10 Ctrl X" }, "\"Ctrl\"" },
        { { "--keys", "F11" }, "\"F11\"" },
        { { "--keys", "wait=12q C" }, "\"wait=12q\"" },
        { { "--keys", "C wait=2s" }, "wait=" },
        { { "--keys-file", "/nonexistent/keys.txt" }, "/nonexistent/keys.txt" },
    };
    for (auto const& c : cases) {
        std::string message = error_of(c.args);
        EXPECT_NE(message.find(c.names), std::string::npos) << c.args.back() << " gave: \"" << message << "\"";
    }
}

TEST(KeyScript, tokens_become_keystrokes)
{
    struct Case {
        char const* token;
        uint8_t ascii, scan;
    };
    // Upper and lower case letters keep the ASCII code they were written with, while key names are
    // matched in either case, as Enter and esc show. The function keys have ASCII 0 and are told
    // apart by scan code.
    Case cases[] = {
        { "C", 'C', 0x2E },
        { "x", 'x', 0x2D },
        { "7", '7', 0x08 },
        { "Enter", 0x0D, 0x1C },
        { "esc", 0x1B, 0x01 },
        { "Space", 0x20, 0x39 },
        { "F1", 0, 0x3B },
        { "F7", 0, 0x41 },
        { "F10", 0, 0x44 },
    };
    for (auto const& c : cases) {
        pc::KeySource keys;
        // parse_key_script returns the error, so an empty result means success.
        ASSERT_FALSE(parse_key_script(c.token, keys)) << c.token;
        ASSERT_EQ(keys.size(), 1u) << c.token;
        EXPECT_EQ(keys.front().key, (pc::KeyStroke { c.ascii, c.scan })) << c.token;
        EXPECT_EQ(keys.front().wait, 0u) << c.token;
    }
}

TEST(KeyScript, a_wait_times_the_key_after_it_and_only_that_key)
{
    pc::KeySource keys;
    // Commas separate tokens just as spaces do. Waits in a row add up, 1s and 500ms making
    // 1,500,000,000 ns for Enter, and 0.0000001s comes to 100 ns.
    ASSERT_FALSE(
        parse_key_script("F10, C wait=12s Esc X wait=1s wait=500ms Enter wait=0s Y wait=0.0000001s 1", keys));
    std::vector<pc::Nanos> waits;
    std::vector<bool> timed;
    while (!keys.empty()) {
        waits.push_back(keys.front().wait);
        // Asked separately because the wait alone cannot tell: the Y after wait=0s and the X
        // without a wait both have 0 here.
        timed.push_back(keys.front().timed());
        keys.pop();
    }
    EXPECT_EQ(waits, (std::vector<pc::Nanos> { 0, 0, 12'000'000'000ull, 0, 1'500'000'000ull, 0, 100 }));
    // One rule for every wait, zero too: the key after it is a timed one.
    EXPECT_EQ(timed, (std::vector<bool> { false, false, true, false, true, true, true }));
}

// What a key file holds besides keys: an editor's byte-order mark, comments.
TEST(KeyScript, a_leading_byte_order_mark_and_comments_are_not_keys)
{
    struct Case {
        char const* text;
        // A null pointer means that the script must be refused.
        char const* keys; // the letters typed, F10 as '*'
    };
    // A # starts a comment even in the middle of a token, so C#X types C and the rest of that line
    // is dropped. The literals break after the mark because the F of F10 would otherwise be read
    // as part of the hex escape.
    Case cases[] = {
        { "\xEF\xBB\xBF"
          "F10 C X",
            "*CX" },
        { "# automatic stepping, one pass\nF10 C\nX\n", "*CX" }, { "F10 # automatic\nC # colour\nX", "*CX" },
        { "F10 C#X\nY", "*CY" }, { "F10\n#", "*" },
        { "F10 C X \xEF\xBB\xBF", nullptr }, // a mark inside the script is a bad token
    };
    for (auto const& c : cases) {
        pc::KeySource keys;
        auto error = parse_key_script(c.text, keys);
        if (!c.keys) {
            EXPECT_TRUE(error) << c.text;
            continue;
        }
        ASSERT_FALSE(error) << c.text << ": " << *error;
        std::string typed;
        for (; !keys.empty(); keys.pop())
            typed += keys.front().key.ascii ? char(keys.front().key.ascii) : '*';
        EXPECT_EQ(typed, c.keys) << c.text;
    }
}

TEST(KeyScript, durations)
{
    struct Case {
        char const* text;
        std::optional<pc::Nanos> value;
    };
    // Fractions below a nanosecond are cut off rather than refused: 0.0000000001s is a tenth of
    // one and gives 0. A missing unit, a missing number, a second point, a sign or a space gives
    // no value.
    Case cases[] = {
        { "12s", 12'000'000'000ull },
        { "500ms", 500'000'000ull },
        { "250us", 250'000ull },
        { "2min", 120'000'000'000ull },
        { "1h", 3'600'000'000'000ull },
        { "1.5s", 1'500'000'000ull },
        { "0s", 0 },
        { "0.0000000001s", 0 },
        { "12", std::nullopt },
        { "s", std::nullopt },
        { "1.2.3s", std::nullopt },
        { "-1s", std::nullopt },
        { "3 s", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(parse_duration(c.text), c.value) << c.text;
}

} // namespace
} // namespace host

namespace host {
namespace {

TEST(HostOptions, the_display_found_is_a_window_on_a_desktop_the_terminal_on_a_terminal_else_none)
{
    struct Case {
        Display asked;
        bool desktop, terminal;
        Display shown;
    };
    // Only Auto looks at what is there, and it prefers the desktop when both are present. A
    // display asked for by name is kept even when nothing was found for it, as with Terminal on
    // the sixth line.
    for (Case const& c : {
             Case { Display::Auto, true, true, Display::Window },
             Case { Display::Auto, true, false, Display::Window },
             Case { Display::Auto, false, true, Display::Terminal },
             Case { Display::Auto, false, false, Display::None },
             Case { Display::None, true, true, Display::None },
             Case { Display::Terminal, false, false, Display::Terminal },
             Case { Display::Window, false, true, Display::Window },
         })
        EXPECT_EQ(resolve_display(c.asked, c.desktop, c.terminal), c.shown)
            << int(c.asked) << " " << c.desktop << " " << c.terminal;
}

TEST(HostOptions, window_and_report_options_take_their_values_and_refuse_others)
{
    auto o = parse({ "--display", "auto", "--scale", "3", "--aspect", "4:3", "--report", "rep", "--quiet" });
    EXPECT_EQ(o.display, Display::Auto);
    EXPECT_EQ(o.window_scale, 3);
    EXPECT_TRUE(o.aspect_4_3);
    EXPECT_EQ(o.report_dir, "rep");
    EXPECT_TRUE(o.quiet);
    // The scales just outside the range, 0 and 9, are tried along with trailing text. An empty
    // --report value and a missing one are both refused; the missing one is why bad[1] is guarded
    // in the message.
    for (std::vector<std::string> bad : std::vector<std::vector<std::string>> { { "--scale", "0" },
             { "--scale", "9" }, { "--scale", "2x" }, { "--aspect", "16:9" }, { "--report", "" }, { "--report" } })
        EXPECT_THROW(parse(bad), OptionError) << bad[0] << " " << (bad.size() > 1 ? bad[1] : "");
}

} // namespace
} // namespace host
