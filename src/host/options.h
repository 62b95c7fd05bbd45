// The host's own options: every argument beginning with "--" (up to a bare
// "--"); the rest are the program's.
#pragma once

#include "ox3200/board_config.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

#include <optional>
#include <string>
#include <vector>

namespace host {

// Auto: a window where a desktop is, the terminal where only a terminal is,
// else none.
enum class Display { Auto, None, Terminal, Window };

struct HostOptions {
    pc::MachineConfig machine;
    ox3200::CardConfig card;
    pc::KeySource keys;
    Display display = Display::Auto;
    int window_scale = 0;    // 0: the largest whole multiple that fits the desktop
    bool aspect_4_3 = false; // stretch the picture to 4:3 as a monitor shows it
    bool quiet = false;      // no progress lines
    bool version = false;    // --version: print it and end
    std::string report_dir;
    std::string baseline_dir;           // --baseline: an earlier run's report or snapshot directory
    bool report_picture_hashes = false; // the report records a hash of each row's picture, no PNG
    std::string snapshot_dir;
    std::string text_dump_file;
    unsigned trace_classes = 0; // ox3200::TraceClass bits; 0: no trace
    std::string trace_file = "trace.txt";
    bool help = false;
    std::vector<std::string> program_args; // without argv[0]
    std::vector<std::string> board_keys;   // the --board keys given so far (each once)
};

// A host option or value that is not understood (exit code 64).
struct OptionError {
    std::string message;
};

constexpr size_t max_key_file_bytes = 1024 * 1024;
constexpr pc::Nanos default_max_time = 2ull * 3600 * 1'000'000'000ull;

// Throws OptionError.
HostOptions parse_host_options(int argc, char** argv);
// Applies one --board KEY=VALUE,... list; throws OptionError.
void apply_board_settings(std::string const& list, HostOptions& options);

// The first of the card's faults a board built from `card` refuses, and why
// (the board's reason without the fault's own text); nullopt when it takes
// them all. Tried on a board of its own, so that nothing is told twice.
struct FaultRefusal {
    size_t index = 0;
    std::string reason;
};
std::optional<FaultRefusal> refused_fault(ox3200::CardConfig const& card);

std::string help_text(std::string const& program);

// What Auto means here: `desktop` (DISPLAY or WAYLAND_DISPLAY set and a window
// can be opened), `terminal` (standard input and output are terminals).
Display resolve_display(Display asked, bool desktop, bool terminal);

} // namespace host
