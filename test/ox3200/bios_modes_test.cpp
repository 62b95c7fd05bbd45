// Mode sets through INT 10h AH=00h and the chip's colour-mode call: the BIOS data
// area, the geometry the registers give, refusal of modes the memory cannot hold.
#include "bios_fixture.h"

#include "ox3200/vga/display_timing.h"
#include "ox3200/display/scanout.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace ox3200::test {
namespace {

// What a mode set must leave in the data area and in the timing. last_row is the row count minus
// one. page_size is 0 in the rows whose page is larger than 64 KB. lines counts doubled lines too,
// so the 200-line mode 13h has 400.
struct ModeCase {
    uint8_t mode;
    uint16_t columns;
    uint8_t last_row;
    uint8_t char_height;
    uint16_t crtc;
    uint16_t page_size;
    int width; // displayed pixels (dots for text) per line
    int lines; // displayed scan lines of one vertical period
};

class BiosModeTable : public BiosTest, public ::testing::WithParamInterface<ModeCase> { };

TEST_P(BiosModeTable, mode_set_fills_the_data_area_and_programs_the_geometry)
{
    auto const& c = GetParam();
    // Leftovers of an earlier screen everywhere: the mode set must clear them.
    for (uint32_t a = 0; a < card->vram().size(); ++a)
        card->vram().write(a, uint8_t(0xA5 ^ a));
    set_mode(c.mode);
    EXPECT_EQ(bda8(0x49), c.mode);
    EXPECT_EQ(bda16(0x4A), c.columns);
    // The data area keeps the number of the last row here, so 25 rows read as 24.
    EXPECT_EQ(bda8(0x84), c.last_row);
    EXPECT_EQ(bda16(0x85), c.char_height);
    EXPECT_EQ(bda16(0x63), c.crtc);
    EXPECT_EQ(bda16(0x4C), c.page_size);
    EXPECT_EQ(bda8(0x62), 0);
    EXPECT_EQ(bda16(0x4E), 0);
    EXPECT_EQ(crtc_port(), c.crtc);
    EXPECT_EQ(card->timing().active_width(), c.width);
    EXPECT_EQ(card->timing().active_height(), c.lines);
    // Display on, sequencer running.
    EXPECT_EQ(seq(0x01) & 0x20, 0);
    // Both reset bits must be 1 for the sequencer to run; either one at 0 holds it in reset.
    EXPECT_EQ(seq(0x00) & 0x03, 0x03);

    // The picture: the cleared screen with one character written by the BIOS
    // shows lit dots in the first cell and nowhere else.
    int10({ .ax = 0x0200, .dx = 0x0000 });
    // Writes one 'A' in colour 0Fh at the cursor, which the call before put at row 0, column 0 of
    // page 0.
    int10({ .ax = 0x0941, .bx = 0x000F, .cx = 1 });
    Frame f = card->scanout().render();
    ASSERT_EQ(f.width, c.width);
    ASSERT_EQ(f.height, c.lines);
    // The cell is measured in displayed pixels, not in font lines: mode 13h gives 320 / 40 = 8 by
    // 400 / 25 = 16, although its characters are 8 lines high. In mode 29h, 600 / 37 rounds down
    // to 16 and the 8 lines left at the bottom count as outside.
    int cell_w = c.width / c.columns, cell_h = c.lines / (c.last_row + 1);
    int lit_in_cell = 0, lit_outside = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            bool lit = f.r(x, y) | f.g(x, y) | f.b(x, y);
            (x < cell_w && y < cell_h ? lit_in_cell : lit_outside) += lit;
        }
    EXPECT_GT(lit_in_cell, 8);
    // One lit pixel here means that some of the old pattern survived the clear, or that the
    // geometry shows memory the BIOS did not clear.
    EXPECT_EQ(lit_outside, 0);
}

INSTANTIATE_TEST_SUITE_P(AllModes, BiosModeTable,
    ::testing::Values(ModeCase { 0x00, 40, 24, 16, 0x3D4, 0x0800, 360, 400 },
        ModeCase { 0x01, 40, 24, 16, 0x3D4, 0x0800, 360, 400 },
        ModeCase { 0x02, 80, 24, 16, 0x3D4, 0x1000, 720, 400 },
        ModeCase { 0x03, 80, 24, 16, 0x3D4, 0x1000, 720, 400 },
        ModeCase { 0x07, 80, 24, 16, 0x3B4, 0x1000, 720, 400 },
        ModeCase { 0x04, 40, 24, 8, 0x3D4, 0x4000, 320, 400 },
        ModeCase { 0x06, 80, 24, 8, 0x3D4, 0x4000, 640, 400 },
        ModeCase { 0x0D, 40, 24, 8, 0x3D4, 0x2000, 320, 400 },
        ModeCase { 0x0E, 80, 24, 8, 0x3D4, 0x4000, 640, 400 },
        ModeCase { 0x0F, 80, 24, 14, 0x3B4, 0x8000, 640, 350 },
        ModeCase { 0x10, 80, 24, 14, 0x3D4, 0x8000, 640, 350 },
        ModeCase { 0x11, 80, 29, 16, 0x3D4, 0xA000, 640, 480 },
        ModeCase { 0x12, 80, 29, 16, 0x3D4, 0xA000, 640, 480 },
        ModeCase { 0x13, 40, 24, 8, 0x3D4, 0xFA00, 320, 400 },
        ModeCase { 0x22, 132, 43, 8, 0x3D4, 0x2E00, 1056, 352 },
        ModeCase { 0x23, 132, 24, 16, 0x3D4, 0x1A00, 1056, 400 },
        ModeCase { 0x26, 80, 59, 8, 0x3D4, 0x2600, 640, 480 },
        ModeCase { 0x29, 100, 36, 16, 0x3D4, 0xEA60, 800, 600 },
        ModeCase { 0x37, 128, 47, 16, 0x3D4, 0x0000, 1024, 768 },
        ModeCase { 0x3D, 160, 63, 16, 0x3D4, 0x0000, 1280, 1024 },
        ModeCase { 0x2E, 80, 29, 16, 0x3D4, 0x0000, 640, 480 },
        ModeCase { 0x30, 100, 36, 16, 0x3D4, 0x0000, 800, 600 },
        ModeCase { 0x38, 128, 47, 16, 0x3D4, 0x0000, 1024, 768 },
        ModeCase { 0x3F, 160, 63, 16, 0x3D4, 0x0000, 1280, 1024 }),
    [](auto const& info) {
        // The test name is built from the hex mode number, which keeps it unique in the table and
        // within the letters, digits and underscores that the test library accepts.
        char name[16];
        std::snprintf(name, sizeof name, "mode_%02X", info.param.mode);
        return std::string(name);
    });

TEST_F(BiosTest, power_on_sets_mode_03h_or_07h_by_the_equipment_byte)
{
    EXPECT_EQ(bda8(0x49), 0x03);
    EXPECT_EQ(bda16(0x63), 0x3D4);
    EXPECT_EQ(bda8(0x89) & 0x90, 0x10); // 400-line text selected
    // Boots again with the equipment value for a monochrome display; the fixture's own boot used
    // 2, for colour with 80 columns.
    boot(CardConfig {}, 3);
    EXPECT_EQ(bda8(0x49), 0x07);
    EXPECT_EQ(bda16(0x63), 0x3B4);
    EXPECT_EQ(bda8(0x87) & 0x02, 0x02); // mono monitor
    // A cleared text screen is not zero: it holds blanks (20h) in plane 0 and the normal attribute
    // (07h) in plane 1.
    EXPECT_EQ(plane(0, 0), 0x20);
    EXPECT_EQ(plane(1, 0), 0x07);
}

TEST_F(BiosTest, get_mode_reports_mode_columns_page_and_the_no_clear_bit)
{
    set_mode(0x12);
    auto r = int10({ .ax = 0x0F00 });
    EXPECT_EQ(r.h.al, 0x12);
    EXPECT_EQ(r.h.ah, 80);
    EXPECT_EQ(r.h.bh, 0);
    set_mode(0x03);
    machine->write8(0xB8000, 'Z');
    // Bit 7 of AL asks for the memory to be kept: 83h is mode 03h with that bit. The BIOS stores
    // the request in bit 7 of 40:87 and puts it back into AL when asked for the mode.
    int10({ .ax = 0x0083 }); // mode 3, memory kept
    EXPECT_EQ(plane(0, 0), 'Z');
    EXPECT_EQ(bda8(0x87) & 0x80, 0x80);
    EXPECT_EQ(int10({ .ax = 0x0F00 }).h.al, 0x83);
    // The same mode without bit 7 has to clear the screen and also drop the flag left by the call
    // before.
    set_mode(0x03);
    EXPECT_EQ(plane(0, 0), 0x20);
    EXPECT_EQ(bda8(0x87) & 0x80, 0);
}

TEST_F(BiosTest, scan_line_service_selects_the_next_text_mode_height)
{
    struct Case {
        uint8_t code;
        uint8_t char_height;
        int lines;
        uint8_t info4;
    };
    // The screen keeps 25 rows in all three cases, so the height follows from the font: 25 x 14 =
    // 350 and 25 x 16 = 400. With 8-line characters the 200 lines are doubled to 400.
    for (auto c : { Case { 0, 8, 400, 0x80 }, Case { 1, 14, 350, 0x00 }, Case { 2, 16, 400, 0x10 } }) {
        auto r = int10({ .ax = uint16_t(0x1200 | c.code), .bx = 0x30 });
        EXPECT_EQ(r.h.al, 0x12);
        set_mode(0x03);
        EXPECT_EQ(bda16(0x85), c.char_height) << int(c.code);
        EXPECT_EQ(bda8(0x84), 24);
        EXPECT_EQ(bda8(0x89) & 0x90, c.info4);
        EXPECT_EQ(card->timing().active_height(), c.lines);
        // The low five bits hold the character height minus one; the bits above them have other
        // uses and are masked off.
        EXPECT_EQ((crtc(0x09) & 0x1F) + 1, c.char_height);
    }
}

TEST_F(BiosTest, unknown_mode_leaves_everything_as_it_was)
{
    // Starts from a mode other than the power-on one, so that falling back to mode 03h would show
    // as a change.
    set_mode(0x12);
    set_mode(0x08);
    EXPECT_EQ(bda8(0x49), 0x12);
    set_mode(0x5A);
    EXPECT_EQ(bda8(0x49), 0x12);
    EXPECT_EQ(card->timing().active_height(), 480);
}

struct MemoryCase {
    uint32_t memory_kb;
    uint8_t mode;
    bool accepted;
};

class BiosModeMemory : public BiosTest, public ::testing::WithParamInterface<MemoryCase> { };

TEST_P(BiosModeMemory, a_mode_the_memory_cannot_hold_is_refused)
{
    auto const& c = GetParam();
    CardConfig config;
    config.memory_kb = c.memory_kb;
    boot(config);
    set_mode(0x03);
    set_mode(c.mode);
    // A refused AH=00h call is recognised by the mode byte, which must still name the text mode
    // set just before.
    EXPECT_EQ(bda8(0x49), c.accepted ? c.mode : 0x03);
    if (!c.accepted) {
        EXPECT_EQ(card->timing().active_width(), 720);
        EXPECT_EQ(bda16(0x4A), 80);
    }
}

// The limits follow from the picture size. 1280x1024 takes 655,360 bytes with 16 colours, so 3Dh
// needs 1 MB, and 1,310,720 with 256 colours, so 3Fh needs 2 MB. 1024x768 with 16 colours takes
// 393,216 and fits in 512 KB.
INSTANTIATE_TEST_SUITE_P(Sizes, BiosModeMemory,
    ::testing::Values(MemoryCase { 512, 0x30, true }, MemoryCase { 512, 0x29, true },
        MemoryCase { 512, 0x37, true }, MemoryCase { 512, 0x38, false }, MemoryCase { 512, 0x3D, false },
        MemoryCase { 512, 0x3F, false }, MemoryCase { 1024, 0x38, true }, MemoryCase { 1024, 0x3D, true },
        MemoryCase { 1024, 0x3F, false }, MemoryCase { 2048, 0x3F, true }));

TEST_F(BiosTest, a_mode_the_board_removes_is_refused_by_both_mode_calls)
{
    CardConfig config;
    config.memory_kb = 4096;
    config.removed_modes = { 0x3D, 0x30, 0x12 };
    boot(config);
    struct Case {
        uint16_t ax, bx;
        uint8_t mode;
        bool refused;
    };
    // 00BDh is mode 3Dh with the keep-memory bit, which must not get round the removal. Mode 30h
    // is tried through the plain call and as hi and true colour. The last three modes are still on
    // the board and show that the removal does not spread.
    for (auto c : { Case { 0x003D, 0, 0x3D, true }, Case { 0x00BD, 0, 0x3D, true }, Case { 0x0012, 0, 0x12, true },
             Case { 0x10F0, 0x0030, 0x30, true }, Case { 0x10F0, 0x30FF, 0x30, true },
             Case { 0x0030, 0, 0x30, true }, Case { 0x003F, 0, 0x3F, false }, Case { 0x10F0, 0x002E, 0x2E, false },
             Case { 0x0037, 0, 0x37, false } }) {
        // Back to text before every case; otherwise a mode accepted earlier would be taken for the
        // result of this call.
        set_mode(0x03);
        auto r = int10({ .ax = c.ax, .bx = c.bx });
        EXPECT_EQ(bda8(0x49), c.refused ? 0x03 : c.mode) << std::hex << c.ax << " " << c.bx;
        // The colour call reports its outcome in AH, so that is checked here; for the plain mode
        // call the data area has to tell.
        if (c.ax == 0x10F0) {
            EXPECT_EQ(r.h.ah != 0, c.refused) << std::hex << c.bx;
        }
        if (c.refused) {
            EXPECT_EQ(card->timing().active_width(), 720);
        }
    }
}

// For a refused case pitch is 0 and is not looked at, because the test returns before reading the
// registers.
struct ColourCase {
    uint32_t memory_kb;
    bool true_colour;
    uint8_t mode;
    bool accepted;
    unsigned pitch; // bytes per line
};

class BiosColourModes : public BiosTest, public ::testing::WithParamInterface<ColourCase> { };

TEST_P(BiosColourModes, hi_and_true_colour_calls_answer_in_ah_and_program_the_pixel_format)
{
    auto const& c = GetParam();
    CardConfig config;
    config.memory_kb = c.memory_kb;
    boot(config);
    // Builds BX in the call's two forms: true colour in mode 38h gives 38FFh, hi-colour gives
    // 0038h.
    Regs in { .ax = 0x10F0, .bx = uint16_t(c.true_colour ? (0xFF | c.mode << 8) : c.mode) };
    auto r = int10(in);
    if (!c.accepted) {
        EXPECT_NE(r.h.ah, 0x00);
        EXPECT_EQ(bda8(0x49), 0x03);
        return;
    }
    EXPECT_EQ(r.h.ah, 0x00);
    EXPECT_EQ(bda8(0x49), c.mode);
    // The pixel size reads back without the key, as software reads it.
    uint8_t atc16 = atc(0x16);
    key_on();
    // The line offset has nine bits, the ninth being bit 7 of 3Fh, and counts units of 8 bytes. A
    // pitch of 2400 is 300 = 12Ch: 2Ch in 13h plus the extra bit. A pitch of 2048 leaves 13h at 0,
    // so 13h alone would mislead.
    unsigned offset = crtc(0x13) | (crtc(0x3F) & 0x80) << 1;
    key_off();
    EXPECT_EQ((atc16 >> 4) & 3, c.true_colour ? 2 : 1);
    EXPECT_EQ(offset * 8, c.pitch);
    EXPECT_EQ(seq(0x04) & 0x08, 0x08); // chain-4: linear layout
}

// Memory sizes lie on both sides of each limit where one is tested: 800x600x3 is 1,440,000 bytes,
// refused with 1 MB and accepted with 2 MB. Modes 13h and 12h are refused even with 4 MB, as they
// have no direct-colour form.
INSTANTIATE_TEST_SUITE_P(Sizes, BiosColourModes,
    ::testing::Values(ColourCase { 512, false, 0x2E, false, 0 }, ColourCase { 1024, false, 0x2E, true, 1280 },
        ColourCase { 1024, false, 0x30, true, 1600 }, ColourCase { 1024, false, 0x38, false, 0 },
        ColourCase { 2048, false, 0x38, true, 2048 }, ColourCase { 1024, true, 0x2E, true, 1920 },
        ColourCase { 1024, true, 0x30, false, 0 }, ColourCase { 2048, true, 0x30, true, 2400 },
        ColourCase { 2048, true, 0x38, false, 0 }, ColourCase { 4096, true, 0x38, true, 3072 },
        ColourCase { 4096, false, 0x13, false, 0 }, ColourCase { 4096, true, 0x12, false, 0 }));

TEST_F(BiosTest, palette_mode_after_a_colour_mode_clears_the_pixel_format)
{
    int10({ .ax = 0x10F0, .bx = 0x30FF });
    EXPECT_EQ(atc(0x16) & 0x30, 0x20);
    set_mode(0x30);
    EXPECT_EQ(atc(0x16) & 0x30, 0);
    // 100 x 8 = 800 bytes, one per pixel; the true-colour mode before it needed 2400.
    EXPECT_EQ(crtc(0x13), 100);
}

TEST_F(BiosTest, the_1280_modes_are_interlaced_and_the_others_are_not)
{
    // The line compare the mode set leaves: 18h, 07h bit 4, 09h bit 6, 25h bit 4.
    auto line_compare = [&] {
        return crtc(0x18) | (crtc(0x07) >> 4 & 1) << 8 | (crtc(0x09) >> 6 & 1) << 9 | (crtc(0x25) >> 4 & 1) << 10;
    };
    set_mode(0x3D);
    EXPECT_TRUE(card->timing().interlaced());
    EXPECT_NEAR(card->timing().refresh_hz(), 43.0, 1.0);
    // All eleven bits set puts the split below the picture, so the screen never divides. Mode 30h
    // leaves the eleventh bit at 0 and gets 3FFh, still beyond its 600 lines.
    EXPECT_EQ(line_compare(), 0x7FF);
    EXPECT_EQ(crtc(0x35) & 0x90, 0x80) << "interlace set, bit 4 clear";
    set_mode(0x30);
    EXPECT_FALSE(card->timing().interlaced());
    EXPECT_EQ(line_compare(), 0x3FF);
    EXPECT_EQ(crtc(0x25), 0x00);
}

struct MemoryServiceCase {
    uint32_t memory_kb;
    uint16_t units;
};

class BiosMemoryService : public BiosTest, public ::testing::WithParamInterface<MemoryServiceCase> { };

TEST_P(BiosMemoryService, memory_size_in_64k_units)
{
    CardConfig config;
    config.memory_kb = GetParam().memory_kb;
    boot(config);
    auto r = int10({ .ax = 0x1203, .bx = 0x00F2 });
    // AL = 12h says that the service exists. AH already held 12h from the call, which is why the
    // whole register reads 1212h.
    EXPECT_EQ(r.x.ax, 0x1212);
    EXPECT_EQ(r.x.bx, GetParam().units);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BiosMemoryService,
    ::testing::Values(MemoryServiceCase { 512, 8 }, MemoryServiceCase { 1024, 16 }, MemoryServiceCase { 2048, 32 },
        MemoryServiceCase { 4096, 64 }));

TEST_F(BiosTest, without_the_memory_service_the_call_returns_unanswered)
{
    CardConfig config;
    config.bios_memory_service = false;
    boot(config);
    auto r = int10({ .ax = 0x1203, .bx = 0x00F2 });
    // With no service to answer, AX and BX come back as they went in; a program tells by AL not
    // being 12h.
    EXPECT_EQ(r.x.ax, 0x1203);
    EXPECT_EQ(r.x.bx, 0x00F2);
}

TEST_F(BiosTest, refresh_selection_is_used_by_the_next_mode_set_of_that_resolution)
{
    // The mode records' code 1 selects the standard rate.
    auto r = int10({ .ax = 0x1200, .bx = 0x01F1, .cx = 1 });
    EXPECT_EQ(r.h.al, 0x12);
    // BH picks the resolution: 0 is 640x480, 1 is 800x600, 2 is 1024x768. AL = 03h reads the
    // selection back in CX as a rate in Hz, even when it was set by code as here.
    EXPECT_EQ(int10({ .ax = 0x1203, .bx = 0x01F1 }).x.cx, 60);
    set_mode(0x30);
    EXPECT_NEAR(card->timing().refresh_hz(), 60.0, 0.5);

    struct Case {
        uint8_t index;
        uint16_t hz;
        uint8_t mode;
    };
    // Modes 30h and 29h share the selection for 800x600, as 38h and 37h do for 1024x768. The order
    // matters: index 1 is left at 56 Hz, which the check after the loop relies on.
    for (auto c : { Case { 1, 72, 0x30 }, Case { 1, 56, 0x29 }, Case { 2, 70, 0x38 }, Case { 2, 60, 0x37 },
             Case { 0, 75, 0x2E }, Case { 0, 60, 0x2E } }) {
        int10({ .ax = 0x1202, .bx = uint16_t(c.index << 8 | 0xF1), .cx = c.hz });
        EXPECT_EQ(int10({ .ax = 0x1203, .bx = uint16_t(c.index << 8 | 0xF1) }).x.cx, c.hz);
        set_mode(c.mode);
        EXPECT_NEAR(card->timing().refresh_hz(), c.hz, 1.0) << int(c.mode) << " at " << c.hz;
    }
    // Another resolution's selection does not change this one.
    int10({ .ax = 0x1202, .bx = 0x02F1, .cx = 72 });
    set_mode(0x30);
    EXPECT_NEAR(card->timing().refresh_hz(), 56.0, 1.0);
    // A rate not offered takes the nearest.
    int10({ .ax = 0x1202, .bx = 0x01F1, .cx = 75 });
    // Of the 800x600 rates, 72 is the closest to 75. The read-back gives the rate taken, not the
    // one asked for.
    EXPECT_EQ(int10({ .ax = 0x1203, .bx = 0x01F1 }).x.cx, 72);
}

TEST_F(BiosTest, mode_sets_leave_the_key_locked_and_the_standard_clock_for_standard_modes)
{
    // Goes through an extended mode first, so that the standard mode has extended clock and offset
    // bits to clear.
    set_mode(0x30);
    set_mode(0x03);
    // Locked: the keyed CRTC 34h reads 00h.
    EXPECT_EQ(crtc(0x34), 0x00);
    key_on();
    // Read with the key on, because the locked register gives 00h whatever it holds.
    EXPECT_EQ(crtc(0x34) & 0x03, 0);
    EXPECT_EQ(crtc(0x3F), 0x00);
    key_off();
    EXPECT_EQ(in(0x3CC) & 0x0C, 0x04); // 28 MHz for 9-dot text
    EXPECT_NEAR(card->timing().refresh_hz(), 70.0, 0.5);
}

TEST_F(BiosTest, host_time_per_mode_set)
{
    // Not a limit: reports what a mode set costs on the host.
    for (uint8_t mode : { 0x03, 0x12, 0x13, 0x30, 0x38, 0x3F }) {
        auto start = std::chrono::steady_clock::now();
        constexpr int n = 5;
        for (int i = 0; i < n; ++i)
            set_mode(mode);
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        std::printf("mode %02Xh: %.2f ms host per mode set\n", mode, double(us.count()) / n / 1000.0);
        // Makes sure that the mode was really set; a refused call would return early and report a
        // time that means nothing.
        EXPECT_EQ(bda8(0x49), mode);
    }
}

} // namespace
} // namespace ox3200::test
