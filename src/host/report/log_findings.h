// What the run report reads from a row's log lines: the CRC findings of the
// signature-judged rows, the register test's failures, and whether the lines
// report a failure at all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One component comparison a CRC-judged row reported: which screen, and for
// each of blue, green and red whether it differed (nullopt: the log names a
// failing screen but not which component).
struct CrcFinding {
    std::string test; // the test name the line carries
    int screen = -1;  // the screen index, -1 for a single-screen test
    int loop = 0;
    std::string description;        // the failing screen's own text, when logged
    std::optional<bool> differs[3]; // blue, green, red
};
// The CRC findings in a row's log lines, in order: each failure, and each
// pass line (every component matched).
std::vector<CrcFinding> parse_crc_findings(std::string_view log);

// A register the register test logged as failing: what it wrote and read back.
struct RegisterFinding {
    std::string name;
    uint32_t wrote = 0;
    uint32_t read = 0;
};
std::vector<RegisterFinding> parse_register_findings(std::string_view log);

// Whether a row's log lines report a failure.
bool log_reports_failure(std::string_view log);

// The names of the three components, blue first.
inline constexpr char const* component_names[3] = { "Blue", "Green", "Red" };

} // namespace host
