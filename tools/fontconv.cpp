// Build-time converter: reads console fonts (PSF1 or PSF2, already
// decompressed) and writes a C++ source with the three ROM fonts of code page
// 437 in 8x8, 8x14 and 8x16 cells.
//
//   fontconv OUT.cpp --8 FONT... --14 FONT... --16 FONT...
//
// Each FONT is a file name, optionally followed by @cp437, @cp850 or @cp865: a
// font in code-page order without a Unicode table, whose glyph n shows
// character n of that code page. A font with a Unicode table needs no suffix.
// A code page may be followed by a list of codes, @cp437:30,66 (hex): the font
// then gives those characters only. Every character is looked up by its
// Unicode code point, in the fonts of its height in the order given. A character none of them has is an error: the
// ROM must show every character of the code page as itself. Code 00h is always an empty cell.
#include "../src/ox3200/bios/fonts.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

struct Font {
    std::string name;
    unsigned height = 0;
    unsigned bytes_per_glyph = 0;
    unsigned glyph_count = 0;
    std::vector<uint8_t> glyphs;
    std::map<char32_t, unsigned> glyph_of; // code point -> glyph index
};

[[noreturn]] void fail(std::string const& what)
{
    std::fprintf(stderr, "fontconv: %s\n", what.c_str());
    std::exit(1);
}

// The upper halves of the two other code pages the console fonts come in (the
// lower halves are those of code page 437).
constexpr std::array<char16_t, 128> cp850_high = {
    0x00C7,
    0x00FC,
    0x00E9,
    0x00E2,
    0x00E4,
    0x00E0,
    0x00E5,
    0x00E7,
    0x00EA,
    0x00EB,
    0x00E8,
    0x00EF,
    0x00EE,
    0x00EC,
    0x00C4,
    0x00C5,
    0x00C9,
    0x00E6,
    0x00C6,
    0x00F4,
    0x00F6,
    0x00F2,
    0x00FB,
    0x00F9,
    0x00FF,
    0x00D6,
    0x00DC,
    0x00F8,
    0x00A3,
    0x00D8,
    0x00D7,
    0x0192,
    0x00E1,
    0x00ED,
    0x00F3,
    0x00FA,
    0x00F1,
    0x00D1,
    0x00AA,
    0x00BA,
    0x00BF,
    0x00AE,
    0x00AC,
    0x00BD,
    0x00BC,
    0x00A1,
    0x00AB,
    0x00BB,
    0x2591,
    0x2592,
    0x2593,
    0x2502,
    0x2524,
    0x00C1,
    0x00C2,
    0x00C0,
    0x00A9,
    0x2563,
    0x2551,
    0x2557,
    0x255D,
    0x00A2,
    0x00A5,
    0x2510,
    0x2514,
    0x2534,
    0x252C,
    0x251C,
    0x2500,
    0x253C,
    0x00E3,
    0x00C3,
    0x255A,
    0x2554,
    0x2569,
    0x2566,
    0x2560,
    0x2550,
    0x256C,
    0x00A4,
    0x00F0,
    0x00D0,
    0x00CA,
    0x00CB,
    0x00C8,
    0x0131,
    0x00CD,
    0x00CE,
    0x00CF,
    0x2518,
    0x250C,
    0x2588,
    0x2584,
    0x00A6,
    0x00CC,
    0x2580,
    0x00D3,
    0x00DF,
    0x00D4,
    0x00D2,
    0x00F5,
    0x00D5,
    0x00B5,
    0x00FE,
    0x00DE,
    0x00DA,
    0x00DB,
    0x00D9,
    0x00FD,
    0x00DD,
    0x00AF,
    0x00B4,
    0x00AD,
    0x00B1,
    0x2017,
    0x00BE,
    0x00B6,
    0x00A7,
    0x00F7,
    0x00B8,
    0x00B0,
    0x00A8,
    0x00B7,
    0x00B9,
    0x00B3,
    0x00B2,
    0x25A0,
    0x00A0,
};

// Code page 865 is code page 437 but for three characters.
char32_t cp865(unsigned code)
{
    switch (code) {
    case 0x9B: return 0x00F8;
    case 0x9D: return 0x00D8;
    case 0xAF: return 0x00A4;
    default: return ox3200::cp437_unicode[code];
    }
}

char32_t code_page_unicode(std::string const& page, unsigned code)
{
    if (page == "cp437")
        return ox3200::cp437_unicode[code];
    if (page == "cp865")
        return cp865(code);
    if (page == "cp850")
        return code < 0x80 ? ox3200::cp437_unicode[code] : cp850_high[code - 0x80];
    fail("unknown code page '" + page + "' (cp437, cp850 or cp865)");
}

uint32_t le32(std::vector<uint8_t> const& d, size_t at)
{
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

// Decodes one UTF-8 sequence at d[pos]; returns the code point and advances pos.
char32_t utf8_next(std::vector<uint8_t> const& d, size_t& pos)
{
    uint8_t b = d[pos++];
    if (b < 0x80)
        return b;
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    char32_t cp = b & (0x3F >> extra);
    for (int i = 0; i < extra && pos < d.size(); ++i)
        cp = (cp << 6) | (d[pos++] & 0x3F);
    return cp;
}

// Reads the Unicode table that follows the glyphs: per glyph, single code
// points, then optional sequences (not used), then a terminator.
void read_unicode_table(Font& f, std::vector<uint8_t> const& d, size_t pos, bool psf2)
{
    for (unsigned g = 0; g < f.glyph_count && pos < d.size(); ++g) {
        bool in_sequence = false;
        while (pos < d.size()) {
            if (psf2) {
                uint8_t b = d[pos];
                if (b == 0xFF) {
                    ++pos;
                    break;
                }
                if (b == 0xFE) {
                    ++pos;
                    in_sequence = true;
                    continue;
                }
                char32_t cp = utf8_next(d, pos);
                if (!in_sequence)
                    f.glyph_of.emplace(cp, g);
            } else {
                if (pos + 1 >= d.size())
                    fail(f.name + ": truncated Unicode table");
                char32_t cp = char32_t(d[pos]) | char32_t(d[pos + 1]) << 8;
                pos += 2;
                if (cp == 0xFFFF)
                    break;
                if (cp == 0xFFFE) {
                    in_sequence = true;
                    continue;
                }
                if (!in_sequence)
                    f.glyph_of.emplace(cp, g);
            }
        }
    }
}

// The codes of "HEX,HEX,...".
std::vector<unsigned> code_list(std::string const& arg, std::string const& list)
{
    std::vector<unsigned> codes;
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t comma = std::min(list.find(',', pos), list.size());
        std::string const item = list.substr(pos, comma - pos);
        char* end = nullptr;
        unsigned long code = std::strtoul(item.c_str(), &end, 16);
        if (item.empty() || *end != '\0' || code > 0xFF)
            fail(arg + ": bad character code '" + item + "' (hex, 00 to FF)");
        codes.push_back(unsigned(code));
        pos = comma + 1;
    }
    return codes;
}

// `arg` is PATH, PATH@CODEPAGE or PATH@CODEPAGE:CODES.
Font load(std::string const& arg)
{
    std::string path = arg;
    std::string page;
    std::vector<unsigned> only;
    if (auto at = arg.rfind('@'); at != std::string::npos) {
        path = arg.substr(0, at);
        page = arg.substr(at + 1);
        if (auto colon = page.find(':'); colon != std::string::npos) {
            only = code_list(arg, page.substr(colon + 1));
            page.resize(colon);
        }
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail("cannot open " + path);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Font f;
    f.name = path;
    size_t table = 0;
    bool psf2 = false;
    bool has_table = false;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        uint8_t mode = d[2];
        f.height = d[3];
        f.bytes_per_glyph = d[3];
        f.glyph_count = (mode & 0x01) ? 512 : 256;
        has_table = mode & 0x02;
        table = 4 + size_t(f.glyph_count) * f.bytes_per_glyph;
        if (table > d.size())
            fail(path + ": truncated");
        f.glyphs.assign(d.begin() + 4, d.begin() + long(table));
    } else if (d.size() >= 32 && le32(d, 0) == 0x864AB572u) {
        psf2 = true;
        uint32_t header = le32(d, 8);
        has_table = le32(d, 12) & 1;
        f.glyph_count = le32(d, 16);
        f.bytes_per_glyph = le32(d, 20);
        f.height = le32(d, 24);
        if (le32(d, 28) != 8)
            fail(path + ": glyphs are not 8 dots wide");
        table = header + size_t(f.glyph_count) * f.bytes_per_glyph;
        if (table > d.size())
            fail(path + ": truncated");
        f.glyphs.assign(d.begin() + header, d.begin() + long(table));
    } else {
        fail(path + ": not a PSF font");
    }
    if (!page.empty() || !only.empty()) {
        if (f.glyph_count < 256)
            fail(path + ": fewer than 256 glyphs for a code-page font");
        for (unsigned code = 0; code < 256; ++code)
            if (only.empty() || std::find(only.begin(), only.end(), code) != only.end())
                f.glyph_of.emplace(code_page_unicode(page, code), code);
    } else if (has_table) {
        read_unicode_table(f, d, table, psf2);
    } else {
        fail(path + ": no Unicode table; name its code page (" + path + "@cp865)");
    }
    return f;
}

// The glyph rows of code page 437 character `code`, from the first font that
// has it.
std::vector<uint8_t> glyph(std::vector<Font> const& fonts, unsigned code, unsigned height, char const* name)
{
    if (code == 0)
        return std::vector<uint8_t>(height, 0);
    char32_t cp = ox3200::cp437_unicode[code];
    for (auto const& f : fonts) {
        auto it = f.glyph_of.find(cp);
        if (it == f.glyph_of.end())
            continue;
        uint8_t const* p = f.glyphs.data() + size_t(it->second) * f.bytes_per_glyph;
        return std::vector<uint8_t>(p, p + height);
    }
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s: no font has code %02Xh (U+%04X)", name, code, unsigned(cp));
    fail(buf);
}

void emit(std::FILE* out, std::vector<Font> const& fonts, unsigned height, char const* name)
{
    if (fonts.empty())
        fail(std::string(name) + ": no font given");
    for (auto const& f : fonts)
        if (f.height != height)
            fail(f.name + ": not " + std::to_string(height) + " rows high");
    std::fprintf(out, "const uint8_t %s[256 * %u] = {\n", name, height);
    for (unsigned c = 0; c < 256; ++c) {
        auto rows = glyph(fonts, c, height, name);
        std::fprintf(out, "    ");
        for (unsigned r = 0; r < height; ++r)
            std::fprintf(out, "0x%02X,", rows[r]);
        std::fprintf(out, " // %02Xh\n", c);
    }
    std::fprintf(out, "};\n\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        fail("usage: fontconv OUT.cpp --8 FONT... --14 FONT... --16 FONT...");
    std::map<unsigned, std::vector<Font>> fonts;
    unsigned height = 0;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--8" || a == "--14" || a == "--16")
            height = unsigned(std::stoul(a.substr(2)));
        else if (height == 0)
            fail("a font before --8, --14 or --16: " + a);
        else
            fonts[height].push_back(load(a));
    }
    std::string tmp = std::string(argv[1]) + ".tmp";
    std::FILE* out = std::fopen(tmp.c_str(), "w");
    if (!out)
        fail(std::string("cannot write ") + argv[1]);
    std::fprintf(out, "// Generated by tools/fontconv from the console font package. Do not edit.\n");
    std::fprintf(out, "#include \"ox3200/bios/fonts.h\"\n\nnamespace ox3200 {\n\n");
    emit(out, fonts[8], 8, "font8x8");
    emit(out, fonts[14], 14, "font8x14");
    emit(out, fonts[16], 16, "font8x16");
    std::fprintf(out, "} // namespace ox3200\n");
    if (std::fclose(out) != 0 || std::rename(tmp.c_str(), argv[1]) != 0)
        fail(std::string("cannot write ") + argv[1]);
    return 0;
}
