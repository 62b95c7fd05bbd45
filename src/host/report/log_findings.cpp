/*
 * Recovers structured findings from the text of a row's log. parse_crc_findings walks the lines by
 * index, tries the failure titles and then the pass lines, and takes in the lines that belong to a
 * title; parse_register_findings and log_reports_failure judge each line by itself. Matching is
 * case-sensitive and tied to the program's exact wording, so a changed message changes what is
 * found.
 */
#include "host/report/log_findings.h"

#include "host/text.h"

#include <charconv>

namespace host {

namespace {

// The number the text starts with (0 when none), as the log writes it: digits
// that may be followed by anything.
uint32_t leading_number(std::string_view text, int base = 10)
{
    uint32_t value = 0;
    // from_chars leaves value alone when it fails, so a number too large for 32 bits also gives 0.
    // It skips neither leading blanks nor a 0x prefix.
    std::from_chars(text.data(), text.data() + text.size(), value, base);
    return value;
}

// "<name> CRC FAILED on loop N"
bool parse_title(std::string_view line, CrcFinding& f)
{
    static constexpr std::string_view marker = " CRC FAILED on loop ";
    // Searching from the end keeps a test name whole even if it contains the marker's words.
    auto at = line.rfind(marker);
    if (at == std::string_view::npos)
        return false;
    f.test = std::string(line.substr(0, at));
    f.loop = int(leading_number(line.substr(at + marker.size())));
    return true;
}

// "<name> test N FAILED on loop M"
bool parse_screen_title(std::string_view line, CrcFinding& f)
{
    static constexpr std::string_view marker = " FAILED on loop ";
    auto at = line.rfind(marker);
    if (at == std::string_view::npos)
        return false;
    std::string_view head = line.substr(0, at);
    auto test_at = head.rfind(" test ");
    if (test_at == std::string_view::npos)
        return false;
    // The 6 is the length of " test ". For "Accelerator test 12 FAILED on loop 3" the head is
    // "Accelerator test 12", test_at is 11 and the number is read from offset 17, giving screen
    // 12.
    auto screen = parse_number(head.substr(test_at + 6));
    if (!screen)
        return false;
    // f is filled only after every check has passed, because the caller hands the same finding to
    // the next parser when this one refuses the line.
    f.test = std::string(head.substr(0, test_at));
    f.screen = int(*screen);
    f.loop = int(leading_number(line.substr(at + marker.size())));
    return true;
}

// The pass lines of the CRC-judged rows (written on the first pass only):
// "<name> test PASSED!", "<name> PASSED!", "All N Accelerator tests PASS!",
// "All Sprite tests PASS!". Every screen's three components matched.
bool parse_pass_line(std::string_view line, CrcFinding& f)
{
    // The patterns below are matched at the end of the line, so trailing blanks would hide them.
    while (line.ends_with(' '))
        line.remove_suffix(1);
    static constexpr std::string_view all = "All ";
    static constexpr std::string_view accel = " Accelerator tests PASS!";
    if (line == "All Sprite tests PASS!") {
        f.test = "Sprite";
        f.description = "all screens";
        return true;
    }
    // The size test ensures there is text between the two parts. "All Accelerator tests PASS!" has
    // 27 characters and matches both by sharing a blank, but 27 - 4 - 24 would wrap around as an
    // unsigned length.
    if (line.starts_with(all) && line.size() > all.size() + accel.size() && line.ends_with(accel)) {
        auto n = line.substr(all.size(), line.size() - all.size() - accel.size());
        if (!parse_number(n))
            return false;
        f.test = "Accelerator";
        f.description = "all " + std::string(n) + " screens";
        return true;
    }
    static constexpr std::string_view passed = " PASSED!";
    static constexpr std::string_view test_passed = " test PASSED!";
    if (line.size() <= passed.size() || !line.ends_with(passed))
        return false;
    // The longer ending goes first, since " PASSED!" also matches it: "Line test PASSED!" must
    // give "Line", not "Line test".
    if (line.size() > test_passed.size() && line.ends_with(test_passed))
        f.test = std::string(line.substr(0, line.size() - test_passed.size()));
    else
        f.test = std::string(line.substr(0, line.size() - passed.size()));
    return !f.test.empty();
}

// The component a "<Colour> CRC Failed" line names, or -1.
int failed_component(std::string_view line)
{
    // The index returned is also the slot in CrcFinding::differs, so "Red CRC Failed" gives 2.
    for (int k = 0; k < 3; ++k)
        if (line == std::string(component_names[k]) + " CRC Failed")
            return k;
    return -1;
}

} // namespace

std::vector<CrcFinding> parse_crc_findings(std::string_view log)
{
    std::vector<CrcFinding> found;
    auto lines = split_lines(log);
    for (size_t i = 0; i < lines.size(); ++i) {
        CrcFinding f;
        // The CRC title is tried first because its line also contains the screen title's marker.
        if (parse_title(lines[i], f)) {
            for (auto& d : f.differs)
                d = false;
            // The differing components follow, one line each, blue first.
            for (int c; i + 1 < lines.size() && (c = failed_component(lines[i + 1])) >= 0; ++i)
                f.differs[c] = true;
            found.push_back(f);
        } else if (parse_screen_title(lines[i], f)) {
            // The screen's description is the next line.
            if (i + 1 < lines.size() && !lines[i + 1].empty())
                f.description = lines[++i];
            // differs stays empty here, as the line names a screen but no component;
            // signature_differs counts that as a difference.
            found.push_back(f);
        } else if (parse_pass_line(lines[i], f)) {
            for (auto& d : f.differs)
                d = false;
            found.push_back(f);
        }
    }
    return found;
}

std::vector<RegisterFinding> parse_register_findings(std::string_view log)
{
    std::vector<RegisterFinding> found;
    for (std::string_view line : split_lines(log)) {
        static constexpr std::string_view head = "Register ";
        static constexpr std::string_view mid = ": FAILED. Wrote 0x";
        static constexpr std::string_view tail = ", Read 0x";
        if (!line.starts_with(head))
            continue;
        auto m = line.find(mid);
        auto t = line.find(tail);
        // With the tail after the middle part, the length t - m - mid.size() below cannot wrap.
        if (m == std::string_view::npos || t == std::string_view::npos || t < m)
            continue;
        RegisterFinding f;
        f.name = std::string(line.substr(head.size(), m - head.size()));
        // The 0x is part of mid and tail, so only bare hex digits are left: "Wrote 0x5A, Read
        // 0x58" gives 90 and 88.
        f.wrote = leading_number(line.substr(m + mid.size(), t - m - mid.size()), 16);
        f.read = leading_number(line.substr(t + tail.size()), 16);
        found.push_back(f);
    }
    return found;
}

bool log_reports_failure(std::string_view log)
{
    for (std::string_view line : split_lines(log))
        if (line.find("FAILED") != std::string_view::npos || line.find("Failed") != std::string_view::npos
            || line.find("USER ABORTED") != std::string_view::npos)
            return true;
    return false;
}

} // namespace host
