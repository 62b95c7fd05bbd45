/*
 * Splits, trims, parses and re-encodes text for the rest of the host. The functions share no state
 * and each works in one pass from its arguments alone. append_cp437 encodes a single character,
 * and dos_text calls it for the high bytes of a string.
 */
#include "host/text.h"

#include "ox3200/bios/fonts.h"

#include <algorithm>
#include <charconv>

namespace host {

std::vector<std::string> split_lines(std::string_view text, Blanks blanks)
{
    std::vector<std::string> lines;
    std::string current;
    auto end_line = [&] {
        // Tested after the CRs are gone, so under Drop a bare CR LF counts as empty; a line of
        // blanks does not.
        if (blanks == Blanks::Keep || !current.empty())
            lines.push_back(current);
        current.clear();
    };
    for (char c : text) {
        if (c == '\n')
            end_line();
        else if (c != '\r')
            current += c;
    }
    if (!current.empty())
        end_line();
    return lines;
}

std::string trim(std::string_view text)
{
    constexpr std::string_view blank = " \t\r\n";
    auto first = text.find_first_not_of(blank);
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(blank);
    return std::string(text.substr(first, last - first + 1));
}

std::optional<uint64_t> parse_number(std::string_view text, int base, uint64_t max)
{
    uint64_t value = 0;
    if (text.empty() || text[0] == '+' || text[0] == '-')
        return std::nullopt;
    // from_chars stops at the first character that is no digit in this base, so "12x" parses as 12
    // but leaves `end` short of the text. A value too large for 64 bits comes back as an error.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || value > max)
        return std::nullopt;
    return value;
}

void append_cp437(std::string& out, uint8_t code)
{
    char32_t cp = code == 0 ? U' ' : char32_t(ox3200::cp437_unicode[code]);
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        // Three bytes reach up to FFFFh: U+2588 becomes E2 96 88.
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string dos_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Lower bytes bypass the table, so LF and 00h stay themselves here.
        if (uint8_t(c) >= 0x80)
            append_cp437(out, uint8_t(c));
        else
            out += c;
    }
    return out;
}

std::string printable(std::string_view text, size_t max)
{
    static char const hex[] = "0123456789abcdef";
    std::string out;
    for (char ch : text) {
        auto c = uint8_t(ch);
        std::string one = c >= 0x20 && c < 0x7F ? std::string(1, ch)
                                                : std::string { '\\', 'x', hex[c >> 4], hex[c & 15] };
        // An escape counts as four characters and is never cut in half: with `max` 5, "ab" and an
        // LF give "ab...". The dots come on top of `max`.
        if (out.size() + one.size() > max)
            return out + "...";
        out += one;
    }
    return out;
}

std::string wrap(std::string_view words, size_t indent, size_t width)
{
    // The first line follows a prefix as wide as the indent.
    std::string out;
    size_t column = indent;
    bool line_empty = true;
    size_t at = 0;
    while ((at = words.find_first_not_of(' ', at)) != std::string_view::npos) {
        size_t end = std::min(words.find(' ', at), words.size());
        std::string_view word = words.substr(at, end - at);
        at = end;
        // The 1 is the blank before the word. With indent 2 and width 10, "abcd efg hi" reaches
        // column 6, then 10, and "hi" would need 13, so it moves down. A word wider than the line
        // is not split.
        if (!line_empty && column + 1 + word.size() > width) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            line_empty = true;
        }
        if (!line_empty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        line_empty = false;
    }
    return out + "\n";
}

} // namespace host
