/*
 * Turns key script text into keystrokes added to a pc::KeySource, and duration texts into
 * nanoseconds. parse_key_script first cuts the whole text into tokens, then walks them in order: a
 * wait= token goes through parse_duration and is held until the next key token, which named_key
 * translates. A bad token stops the walk with a message, but the keys before it are by then
 * already in the caller's source.
 */
#include "host/key_script.h"

#include "host/text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace host {

namespace {
constexpr size_t shown_token_length = 32;

bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i])))
            return false;
    return true;
}

// A single letter or digit goes to key_for_char with its case kept, while the names after it match
// in any case, so "enter" is Enter.
std::optional<pc::KeyStroke> named_key(std::string_view token)
{
    if (token.size() == 1 && std::isalnum(uint8_t(token[0])))
        return pc::key_for_char(token[0]);
    if (iequals(token, "Enter"))
        return pc::KeyStroke { 0x0D, pc::scan_enter };
    if (iequals(token, "Esc"))
        return pc::KeyStroke { 0x1B, pc::scan_escape };
    if (iequals(token, "Space"))
        return pc::KeyStroke { 0x20, pc::scan_space };
    // F3 gives scan_f1 + 2, which relies on F1 to F10 having consecutive scan codes.
    for (int n = 1; n <= 10; ++n)
        if (iequals(token, "F" + std::to_string(n)))
            return pc::KeyStroke { 0, uint8_t(pc::scan_f1 + n - 1) };
    return std::nullopt;
}
}

// Splits at the first character that is neither digit nor point: "1.5s" becomes 1.5 and "s", then
// 1500000000 ns. A sign, a blank before the unit, a capital in it or no unit at all gives nullopt.
std::optional<pc::Nanos> parse_duration(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (std::isdigit(uint8_t(text[i])) || text[i] == '.'))
        ++i;
    std::string number(text.substr(0, i));
    std::string_view unit = text.substr(i);
    // stod throws on a lone point and would read only 1.2 from "1.2.3", so neither may get that
    // far.
    if (number.empty() || number == "." || std::count(number.begin(), number.end(), '.') > 1)
        return std::nullopt;
    double scale;
    if (unit == "h")
        scale = 3600e9;
    else if (unit == "min" || unit == "m")
        scale = 60e9;
    else if (unit == "s")
        scale = 1e9;
    else if (unit == "ms")
        scale = 1e6;
    else if (unit == "us")
        scale = 1e3;
    else
        return std::nullopt;
    double value = std::stod(number) * scale;
    if (!(value >= 0) || value > 1e18)
        return std::nullopt;
    return pc::Nanos(std::llround(value));
}

std::optional<std::string> parse_key_script(std::string_view text, pc::KeySource& out)
{
    // A file saved by an editor that marks UTF-8.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::vector<std::string_view> tokens;
    size_t i = 0;
    // '#' ends a token too, so "Enter#start" is the key Enter and a comment.
    auto separator = [&](size_t at) {
        return std::isspace(uint8_t(text[at])) || text[at] == ',' || text[at] == '#';
    };
    while (i < text.size()) {
        while (i < text.size() && separator(i)) {
            // '#' comments out the rest of its line.
            if (text[i] == '#')
                i = std::min(text.find('\n', i), text.size());
            else
                ++i;
        }
        size_t start = i;
        while (i < text.size() && !separator(i))
            ++i;
        if (i > start)
            tokens.push_back(text.substr(start, i - start));
    }
    // Waits add up until a key takes them: "wait=1s wait=500ms A" adds A with 1500000000 ns.
    // `waiting` is kept apart from the sum because "wait=0s A" must still make a timed key.
    pc::Nanos wait = 0;
    bool waiting = false;
    for (auto token : tokens) {
        // A bare "wait=" is too short for this branch and is reported below as an unknown key.
        if (token.size() > 5 && iequals(token.substr(0, 5), "wait=")) {
            // Any duration, zero too: the next key is then typed the moment
            // the script reaches it.
            auto d = parse_duration(token.substr(5));
            if (!d)
                return "bad key script token \"" + printable(token, shown_token_length)
                    + "\" (want wait=DURATION such as wait=12s or wait=500ms)";
            wait += *d;
            waiting = true;
            continue;
        }
        auto key = named_key(token);
        if (!key)
            return "bad key script token \"" + printable(token, shown_token_length)
                + "\" (keys are letters, digits, Enter, Esc, Space, F1..F10 and wait=DURATION)";
        out.add(pc::ScriptKey { *key, wait, waiting });
        wait = 0;
        waiting = false;
    }
    if (waiting)
        return std::string("key script ends with a wait= that no key follows");
    return std::nullopt;
}

} // namespace host
