// The text dump's form: code page 437 as UTF-8, trimmed rows, form feed lines.
#include "host/frontends.h"
#include "host/text_dump.h"

#include <gtest/gtest.h>

namespace host {
namespace {

ox3200::TextScreen screen(int columns, int rows)
{
    ox3200::TextScreen s;
    s.text_mode = true;
    s.columns = columns;
    s.rows = rows;
    s.cells.assign(size_t(columns) * rows, uint16_t(0x0720));
    return s;
}

TEST(TextDump, cp437_characters_become_utf8_and_rows_are_trimmed)
{
    ox3200::TextScreen s = screen(6, 3);
    auto put = [&](int c, int r, uint8_t ch) { s.cells[size_t(r) * 6 + c] = uint16_t(0x0700 | ch); };
    put(0, 0, 0xC9); // double frame corner
    put(1, 0, 0xCD);
    put(2, 0, 'A');
    put(0, 1, 0x01); // smiling face
    put(1, 1, 0x00); // blank, inside the row
    put(2, 1, 0xDB); // full block
    put(3, 1, 0xE1); // sharp s
    put(5, 2, 0xFF); // no-break space at the end: trimmed
    EXPECT_EQ(format_text_screen(s, 0x03), "\u2554\u2550A\n\u263A \u2588\u00DF\n\n\f\n");
}

TEST(TextDump, graphics_modes_give_the_mode_line)
{
    ox3200::TextScreen s; // not a text mode
    EXPECT_EQ(format_text_screen(s, 0x13), "[graphics mode 13h]\n\f\n");
    EXPECT_EQ(format_text_screen(s, 0x2E), "[graphics mode 2Eh]\n\f\n");
}

TEST(TextDump, an_unwritable_file_is_an_output_error)
{
    EXPECT_THROW(make_text_dump_frontend("/nonexistent-dir/dump.txt"), OutputError);
}

} // namespace
} // namespace host
