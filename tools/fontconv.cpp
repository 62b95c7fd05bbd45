// Build-time converter: reads three console fonts (PSF1 or PSF2 with a Unicode
// table, already decompressed) holding 8x8, 8x14 and 8x16 glyphs, picks the glyph
// of every code page 437 character through the font's Unicode table and writes a
// C++ source with the three ROM fonts.
//
//   fontconv FONT8.psf FONT14.psf FONT16.psf OUT.cpp
//
// A code point a font does not map is taken, in this order: from the other two
// fonts (nearest height first; rows rescaled to the nearest row, shade patterns
// tiled); the pointers 10h/11h, which none of the fonts has, are drawn as solid
// triangles; anything still missing becomes U+FFFD (reported), or an empty cell
// when even that is missing. Code 00h is always empty; FFh (no-break space) is
// the font's own.
#include "../src/ox3200/fonts.h"

#include <algorithm>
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

Font load(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail("cannot open " + path);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Font f;
    size_t table = 0;
    bool psf2 = false;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        uint8_t mode = d[2];
        f.height = d[3];
        f.bytes_per_glyph = d[3];
        f.glyph_count = (mode & 0x01) ? 512 : 256;
        if (!(mode & 0x02))
            fail(path + ": PSF1 font without a Unicode table");
        f.glyphs.assign(d.begin() + 4, d.begin() + 4 + f.glyph_count * f.bytes_per_glyph);
        table = 4 + size_t(f.glyph_count) * f.bytes_per_glyph;
    } else if (d.size() >= 32 && le32(d, 0) == 0x864AB572u) {
        psf2 = true;
        uint32_t header = le32(d, 8);
        uint32_t flags = le32(d, 12);
        f.glyph_count = le32(d, 16);
        f.bytes_per_glyph = le32(d, 20);
        f.height = le32(d, 24);
        uint32_t width = le32(d, 28);
        if (width != 8)
            fail(path + ": glyphs are not 8 dots wide");
        if (!(flags & 1))
            fail(path + ": PSF2 font without a Unicode table");
        f.glyphs.assign(d.begin() + header, d.begin() + header + f.glyph_count * f.bytes_per_glyph);
        table = header + size_t(f.glyph_count) * f.bytes_per_glyph;
    } else {
        fail(path + ": not a PSF font");
    }
    if (table > d.size())
        fail(path + ": truncated");

    // Unicode table: per glyph, single code points, then optional sequences, then a terminator.
    size_t pos = table;
    for (unsigned g = 0; g < f.glyph_count && pos < d.size(); ++g) {
        bool in_sequence = false;
        while (pos < d.size()) {
            if (psf2) {
                uint8_t b = d[pos];
                if (b == 0xFF) { ++pos; break; }
                if (b == 0xFE) { ++pos; in_sequence = true; continue; }
                char32_t cp = utf8_next(d, pos);
                if (!in_sequence)
                    f.glyph_of.emplace(cp, g);
            } else {
                if (pos + 1 >= d.size())
                    fail(path + ": truncated Unicode table");
                char32_t cp = char32_t(d[pos]) | char32_t(d[pos + 1]) << 8;
                pos += 2;
                if (cp == 0xFFFF) break;
                if (cp == 0xFFFE) { in_sequence = true; continue; }
                if (!in_sequence)
                    f.glyph_of.emplace(cp, g);
            }
        }
    }
    return f;
}

// The two pointers (10h, 11h) no font of the package has: drawn as the solid
// triangles of the usual PC character set, centred in the cell.
std::vector<uint8_t> pointer(char32_t cp, unsigned height)
{
    std::vector<uint8_t> rows(height, 0);
    std::vector<unsigned> widths = height >= 14 ? std::vector<unsigned> { 1, 2, 3, 4, 5, 7, 5, 4, 3, 2, 1 }
                                                : std::vector<unsigned> { 1, 3, 5, 7, 5, 3, 1 };
    unsigned top = height >= 16 ? 2 : height >= 14 ? 1 : 0;
    for (size_t i = 0; i < widths.size() && top + i < height; ++i) {
        unsigned w = widths[i];
        rows[top + i] = cp == 0x25BA ? uint8_t(0xFF << (8 - w)) : uint8_t(((1u << w) - 1) << 1);
    }
    return rows;
}

bool is_shade(char32_t cp) { return cp >= 0x2591 && cp <= 0x2593; }

// Copies glyph `g` of font `src` into `height` rows: nearest-row scaling, except
// that the shade patterns are tiled so that their dot pattern stays regular.
std::vector<uint8_t> rows_from(Font const& src, unsigned g, unsigned height, char32_t cp)
{
    std::vector<uint8_t> rows(height, 0);
    uint8_t const* p = src.glyphs.data() + size_t(g) * src.bytes_per_glyph;
    unsigned period = src.height - src.height % 4;
    for (unsigned r = 0; r < height; ++r) {
        unsigned from = is_shade(cp) ? r % period : r * src.height / height;
        rows[r] = p[from];
    }
    return rows;
}

// The glyph rows of code page 437 character `code` for font `fonts[own]`. A code
// point the font lacks is taken, in this order, from the other fonts (nearest in
// height first, rescaled), drawn (the pointers), as U+FFFD, or left empty.
std::vector<uint8_t> glyph(std::vector<Font> const& fonts, size_t own, unsigned code, char const* name)
{
    unsigned height = fonts[own].height;
    char32_t cp = ox3200::cp437_unicode[code];
    if (code == 0)
        return std::vector<uint8_t>(height, 0);
    std::vector<size_t> order { own };
    for (size_t i = 0; i < fonts.size(); ++i)
        if (i != own)
            order.push_back(i);
    std::stable_sort(order.begin() + 1, order.end(), [&](size_t a, size_t b) {
        auto da = std::abs(int(fonts[a].height) - int(height));
        auto db = std::abs(int(fonts[b].height) - int(height));
        return da < db;
    });
    for (size_t i : order) {
        auto it = fonts[i].glyph_of.find(cp);
        if (it != fonts[i].glyph_of.end())
            return rows_from(fonts[i], it->second, height, cp);
    }
    if (cp == 0x25BA || cp == 0x25C4)
        return pointer(cp, height);
    auto it = fonts[own].glyph_of.find(0xFFFD);
    std::fprintf(stderr, "fontconv: %s: code %02Xh U+%04X missing, %s\n", name, code, unsigned(cp),
        it == fonts[own].glyph_of.end() ? "left empty" : "using U+FFFD");
    if (it == fonts[own].glyph_of.end())
        return std::vector<uint8_t>(height, 0);
    return rows_from(fonts[own], it->second, height, 0xFFFD);
}

void emit(std::FILE* out, std::vector<Font> const& fonts, size_t own, unsigned height, char const* name)
{
    if (fonts[own].height != height)
        fail(std::string(name) + ": font has the wrong height");
    std::fprintf(out, "const uint8_t %s[256 * %u] = {\n", name, height);
    for (unsigned c = 0; c < 256; ++c) {
        auto rows = glyph(fonts, own, c, name);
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
    if (argc != 5)
        fail("usage: fontconv FONT8.psf FONT14.psf FONT16.psf OUT.cpp");
    std::vector<Font> fonts { load(argv[1]), load(argv[2]), load(argv[3]) };
    std::string tmp = std::string(argv[4]) + ".tmp";
    std::FILE* out = std::fopen(tmp.c_str(), "w");
    if (!out)
        fail(std::string("cannot write ") + argv[4]);
    std::fprintf(out, "// Generated by tools/fontconv from the console font package. Do not edit.\n");
    std::fprintf(out, "#include \"ox3200/fonts.h\"\n\nnamespace ox3200 {\n\n");
    emit(out, fonts, 0, 8, "font8x8");
    emit(out, fonts, 1, 14, "font8x14");
    emit(out, fonts, 2, 16, "font8x16");
    std::fprintf(out, "} // namespace ox3200\n");
    if (std::fclose(out) != 0 || std::rename(tmp.c_str(), argv[4]) != 0)
        fail(std::string("cannot write ") + argv[4]);
    return 0;
}
