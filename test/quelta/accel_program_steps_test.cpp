// The accelerator tests' register steps, seen on the bus: a memory that
// stands where the card's B800h window is records what the program writes to
// the register block, in order, and reads back what was written (the status
// byte reads 00h, an idle engine).
#include "pc/machine.h"
#include "pc/platform.h"
#include "tests/accel/accel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

// The window is 32 KB, B8000h to BFFFFh, and the register block is its last 256 bytes. BLOCK -
// WINDOW is 7F00h, so the register at offset 9Fh is found at bytes[7F9Fh].
constexpr uint32_t WINDOW = 0xB8000;
constexpr uint32_t BLOCK = 0xBFF00;

// One write as it crossed the bus, with its width in bits. The defaulted comparison covers all
// three fields, so comparing two lists checks order, width and value together.
struct Write {
    uint16_t offset; // from the block's start
    unsigned width;
    uint32_t value;
    bool operator==(Write const&) const = default;
};

class BlockMemory : public pc::MemoryDevice {
public:
    uint8_t mem_read8(uint32_t linear) override
    {
        // The status byte reads as idle whatever was stored there, so a poll ends on its first
        // read. Counting the reads shows how many polls the program made.
        if (linear == BLOCK + 0x36)
            ++status_reads;
        return linear == BLOCK + 0x36 ? 0 : bytes[linear - WINDOW];
    }
    void mem_write8(uint32_t linear, uint8_t value) override { store(linear, 8, value); }
    // A 16-bit write stays one record instead of becoming two bytes, which lets a test tell the
    // two kinds of access apart.
    void mem_write16(uint32_t linear, uint16_t value) override { store(linear, 16, value); }

    // The block's 16-bit register at `offset` as last written.
    uint16_t word(uint16_t offset) const
    {
        // The low byte is at the lower address: 45h followed by 23h gives 2345h.
        return uint16_t(bytes[BLOCK - WINDOW + offset] | bytes[BLOCK - WINDOW + offset + 1] << 8);
    }
    // Operation starts: the destination addresses, in order.
    std::vector<uint32_t> starts() const
    {
        std::vector<uint32_t> s;
        // The bound is i + 1 < size() because size() - 1 would wrap round on an empty log. A pair
        // counts when the A2h write directly follows the A0h write; 2345h then 0001h gives 12345h.
        for (size_t i = 0; i + 1 < writes.size(); ++i)
            if (writes[i].offset == 0xA0 && writes[i + 1].offset == 0xA2)
                s.push_back(writes[i].value | writes[i + 1].value << 16);
        return s;
    }

    // Holds the whole window, including the pattern area below the register block, and starts out
    // as zeros.
    std::array<uint8_t, 0x8000> bytes {};
    std::vector<Write> writes; // to the block only
    unsigned status_reads = 0;

private:
    void store(uint32_t linear, unsigned width, uint32_t value)
    {
        // Lowest byte first, as the bus would place it, so word() and single-byte checks see the
        // same contents.
        for (unsigned b = 0; b < width / 8; ++b)
            bytes[linear - WINDOW + b] = uint8_t(value >> (8 * b));
        // Writes below the block change bytes but are not logged, so a pattern load does not shift
        // the positions of register writes in the log.
        if (linear >= BLOCK)
            writes.push_back({ uint16_t(linear - BLOCK), width, value });
    }
};

class AccelSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The memory has to be mapped and the machine made active before the program code runs,
        // since its register accesses go to the active machine.
        machine.map_memory(WINDOW, 0x8000, &memory);
        pc::set_active_machine(&machine);
        // The time-out flag is global and could be left over from another test, where it would
        // make polls give up at once.
        accel_reset_timeout();
    }
    // The machine is a member of the fixture, so the global pointer is cleared before that object
    // is destroyed.
    void TearDown() override { pc::set_active_machine(nullptr); }
    // 449h is 0040:0049, the current video mode in the BIOS data area. It is set straight in RAM,
    // with no mode change on the card.
    void set_crt_mode(uint8_t mode) { machine.ram()[0x449] = mode; }

    pc::Machine machine;
    BlockMemory memory;
};

TEST_F(AccelSteps, one_blit_writes_the_counts_less_one_and_then_the_destination_low_word_first)
{
    // 8 bytes by 2 lines are programmed as 7 and 1, since the registers hold the counts less one.
    accelop(0xF0, 0x00012345, 8, 2, 1);
    std::vector<Write> const want = {
        { 0x9F, 8, 0xF0 },
        { 0x9A, 16, 1 },
        { 0x98, 16, 7 },
        { 0xA0, 16, 0x2345 },
        { 0xA2, 16, 0x0001 },
    };
    EXPECT_EQ(memory.writes, want);
    EXPECT_EQ(memory.status_reads, 2u); // idle before the counts, room before the start
}

TEST_F(AccelSteps, the_edge_fill_steps_by_the_pattern_width_from_each_corner)
{
    struct Case {
        uint8_t dir;
        uint16_t x_count;
        size_t blits;
        uint32_t first, last;
    };
    // The fill spans 700 bytes and the X count is the pattern width less one. A count of 3 means
    // steps of 4: 175 blits, the last at 174 * 4 = 696. A count of 2 means steps of 3: 700 / 3
    // rounds up to 234, the last at 699. Direction 1 runs back from 799 to 799 - 699 = 100.
    // Directions 2 and 3 start on the bottom line, and a count of 63 needs 11 steps of 64.
    Case const cases[] = {
        { 0, 3, 175, 0, 696 },
        { 0, 2, 234, 0, 699 },
        { 1, 2, 234, 799, 100 },
        { 2, 3, 175, 599 * 800, 599 * 800 + 696 },
        { 3, 63, 11, 800 * 600 - 1, 800 * 600 - 1 - 640 },
    };
    for (auto const& c : cases) {
        // Drops the previous case's writes, so that starts() counts the blits of this one alone.
        memory.writes.clear();
        // Must be set before the fill, which takes its step from this register and has no argument
        // for it.
        oxRegs->wXCount = c.x_count;
        top_bottom_fill(800, 600, 1, c.dir, 700);
        auto s = memory.starts();
        ASSERT_EQ(s.size(), c.blits) << int(c.dir) << " " << c.x_count;
        EXPECT_EQ(s.front(), c.first);
        EXPECT_EQ(s.back(), c.last);
        EXPECT_EQ(memory.bytes[BLOCK - WINDOW + 0x8F], c.dir);
    }
}

TEST_F(AccelSteps, clearing_blits_every_line_and_puts_the_four_registers_back)
{
    // Four values that differ from what the clear itself programs, so a register that is not put
    // back is noticed.
    oxRegs->bForegroundRasterOperation = 0xF0;
    oxRegs->wYCount = 500;
    oxRegs->wXCount = 47;
    oxRegs->bXYDirection = 3;
    // The positions checked below count from the first write of clear_screen, so the four writes
    // above must not be in the log.
    memory.writes.clear();
    clear_screen(800, 600, 1);

    auto s = memory.starts();
    ASSERT_EQ(s.size(), 600u);
    // One blit per line at a pitch of 800 bytes: 0, 800, and so on to 599 * 800 = 479200.
    for (uint32_t y = 0; y < 600; ++y)
        ASSERT_EQ(s[y], y * 800) << y;
    // During the clear: raster operation 0, one line, a whole line wide, rightward.
    EXPECT_EQ(memory.writes[2], (Write { 0x9F, 8, 0x00 }));
    EXPECT_EQ(memory.writes[3], (Write { 0x9A, 16, 0 }));
    EXPECT_EQ(memory.writes[4], (Write { 0x98, 16, 799 }));
    EXPECT_EQ(memory.writes[5], (Write { 0x8F, 8, 0 }));
    EXPECT_EQ(memory.bytes[BLOCK - WINDOW + 0x9F], 0xF0);
    EXPECT_EQ(memory.word(0x9A), 500);
    EXPECT_EQ(memory.word(0x98), 47);
    EXPECT_EQ(memory.bytes[BLOCK - WINDOW + 0x8F], 3);
}

TEST_F(AccelSteps, the_pattern_area_follows_the_screen_and_the_mode)
{
    struct Case {
        uint8_t mode;
        uint32_t width, height;
        uint32_t pattern_buf;
    };
    // 800 * 600 is 75300h; rounded up to 1 KB it is 75400h, and 1 KB more gives 75800h. 1024 * 768
    // is C0000h, already on a boundary, so the result is C0400h.
    for (auto const& c : { Case { 0x30, 800, 600, 0x75800 }, Case { 0x38, 1024, 768, 0xC0400 } }) {
        set_crt_mode(c.mode);
        uint32_t buf = 0;
        init_accel(c.width, c.height, 1, &buf);
        EXPECT_EQ(buf, c.pattern_buf);
        EXPECT_EQ(uint32_t(oxRegs->ulPatternAddress), c.pattern_buf);
        // The engine's pattern address and the base of memory window 1 must agree, so that a
        // pattern written through the window lands where the engine reads it.
        EXPECT_EQ(uint32_t(oxRegs->ulMmuMemoryBasePointer1), c.pattern_buf);
        // Line offsets are held less one, so an 800-byte line is programmed as 799.
        EXPECT_EQ(memory.word(0x8C), c.width - 1);
        EXPECT_EQ(memory.word(0x8A), c.width - 1);
        EXPECT_EQ(memory.bytes[BLOCK - WINDOW + 0x90], 0x03);
        EXPECT_EQ(memory.bytes[BLOCK - WINDOW + 0x92], 0x77);
    }
    // The suspend request is taken back before anything else is set.
    EXPECT_EQ(memory.writes[0], (Write { 0x30, 8, 0x10 }));
    // Both entries come from the first screen, as the log is not cleared between the two.
    EXPECT_EQ(memory.writes[1], (Write { 0x30, 8, 0x00 }));
}

TEST_F(AccelSteps, the_pattern_load_writes_eight_lines_of_sixteen_groups)
{
    load_mmu1_buf(MMU1_buf, 1);
    for (int line = 0; line < 8; ++line)
        for (int c = 1; c <= 16; ++c) {
            size_t at = 0x2000 + size_t(line * 64 + (c - 1) * 4);
            ASSERT_EQ(memory.bytes[at], c);
            ASSERT_EQ(memory.bytes[at + 1], c);
            ASSERT_EQ(memory.bytes[at + 2], 0);
            ASSERT_EQ(memory.bytes[at + 3], 0);
        }
    // 8 lines of 64 bytes end at 511, and the next byte must still hold its initial zero.
    EXPECT_EQ(memory.bytes[0x2000 + 512], 0);
}

TEST_F(AccelSteps, a_line_is_set_up_from_its_deltas_and_directions)
{
    struct Case {
        int16_t x2, y2;
        uint32_t bytes_pp;
        uint8_t direction;
        uint16_t x_count, y_count, minor, major;
        uint32_t destination, pattern;
    };
    constexpr uint32_t P = 0x76000;
    constexpr uint32_t centre = 300 * 800 + 400;
    // In the direction byte, bit 0 goes with leftward, bit 1 with upward and bit 2 with lines
    // longer in x; bit 4 is set in the upward cases. The long axis gets the real count, in bytes
    // for x, and the other gets FFFh so that it does not end the line. For 400 to 360 at 2 bytes a
    // pixel, x_count is 40 * 2 = 80. Leftward lines start at a pixel's last byte, hence centre * 2
    // + 1 and P + 1.
    Case const cases[] = {
        { 360, 270, 1, 0x97, 40, 0xFFF, 30, 40, centre, P },
        { 360, 270, 2, 0x97, 80, 0xFFF, 30, 40, centre * 2 + 1, P + 1 },
        { 360, 270, 3, 0x97, 120, 0xFFF, 30, 40, centre * 3 + 2, P + 2 },
        { 400, 599, 1, 0x80, 0xFFF, 299, 0, 299, centre, P },
        { 400, 599, 3, 0x80, 0xFFF, 299, 0, 299, centre * 3, P },
        { 439, 300, 2, 0x84, 78, 0xFFF, 0, 39, centre * 2, P },
        { 399, 599, 1, 0x81, 0xFFF, 299, 1, 299, centre, P },
        { 440, 0, 1, 0x92, 0xFFF, 300, 40, 300, centre, P },
    };
    for (auto const& c : cases) {
        accel_linedraw(400, c.x2, 300, c.y2, c.bytes_pp, P);
        EXPECT_EQ(memory.bytes[BLOCK - WINDOW + 0x8F], c.direction) << c.x2 << "," << c.y2;
        EXPECT_EQ(memory.word(0x98), c.x_count) << c.x2 << "," << c.y2;
        EXPECT_EQ(memory.word(0x9A), c.y_count) << c.x2 << "," << c.y2;
        EXPECT_EQ(memory.word(0xAC), c.minor) << c.x2 << "," << c.y2;
        EXPECT_EQ(memory.word(0xAE), c.major) << c.x2 << "," << c.y2;
        // The log grows across the cases, so the newest start is the one to compare.
        EXPECT_EQ(memory.starts().back(), c.destination) << c.x2 << "," << c.y2;
        EXPECT_EQ(uint32_t(oxRegs->ulPatternAddress), c.pattern) << c.x2 << "," << c.y2;
    }
    // The error-term registers are never written.
    EXPECT_TRUE(std::none_of(memory.writes.begin(), memory.writes.end(),
        [](Write const& w) { return w.offset == 0xAA || w.offset == 0xB2; }));
}

TEST_F(AccelSteps, the_line_sweep_set_up_places_the_pattern_after_the_screen_at_each_depth)
{
    struct Case {
        uint32_t bytes_pp;
        uint32_t pattern_buf;
        uint8_t depth, wrap;
    };
    // The pattern begins 1024 bytes after the 480000 or 960000 bytes of the screen. At 3 bytes a
    // pixel the gap is 768, which holds a whole number of pixels: 1440000 + 768 = 1440768.
    for (auto const& c :
        { Case { 1, 481024, 0x00, 0x04 }, Case { 2, 961024, 0x10, 0x05 }, Case { 3, 1440768, 0x20, 0x0E } }) {
        uint32_t buf = 0;
        init_accel(c.bytes_pp, &buf);
        EXPECT_EQ(buf, c.pattern_buf);
        EXPECT_EQ(uint32_t(oxRegs->ulMmuMemoryBasePointer1), c.pattern_buf);
        EXPECT_EQ(uint32_t(oxRegs->ulPatternAddress), c.pattern_buf);
        EXPECT_EQ(memory.bytes[BLOCK - WINDOW + 0x8E], c.depth);
        EXPECT_EQ(memory.bytes[BLOCK - WINDOW + 0x90], c.wrap);
        // The two-argument form takes no screen size, and the expected line is 800 pixels: 799,
        // 1599 and 2399 at the three depths.
        EXPECT_EQ(memory.word(0x8C), 800 * c.bytes_pp - 1);
        EXPECT_EQ(memory.bytes[BLOCK - WINDOW + 0x13], 0x70);
    }
}

TEST(AccelTables, descriptions_name_each_screen)
{
    struct Case {
        int index;
        char const* text;
    };
    // Screens 2 to 129 are indexed 2 + 32 * height + 4 * width + direction. 45 is 2 + 32 + 8 + 3:
    // height 1, width 2, direction 3. Here bit 0 of the direction means up and bit 1 means left,
    // the reverse of the direction register.
    Case const cases[] = {
        { 0, "1024x768 Screen before the destination invert" },
        { 1, "1024x768 Screen after the destination invert" },
        { 2, "Y wrap = 1 line, X wrap = 4 bytes, x dir = right, y dir = down" },
        { 45, "Y wrap = 2 lines, X wrap = 16 bytes, x dir = left, y dir = up" },
        { 2 + 32 * 2 + 4 * 5 + 1, "Y wrap = 4 lines, X wrap = 3 bytes, x dir = right, y dir = up" },
        { 2 + 32 * 3 + 4 * 6 + 2, "Y wrap = 8 lines, X wrap = 24 bytes, x dir = left, y dir = down" },
        { 129, "Y wrap = 8 lines, X wrap = 48 bytes, x dir = left, y dir = up" },
        { 130, "X wrap = 8 bytes, Y wrap = 1 line, dual Ycount colorbar test" },
        { 131, "Screen to screen" },
        { 132, "Pattern copy" },
        { 133, "(Destination anded with pattern) ored with screen" },
    };
    for (auto const& c : cases)
        EXPECT_STREQ(accel_errors[size_t(c.index)], c.text) << c.index;
}

TEST(AccelTables, direction_screens_share_a_triple_across_pattern_heights)
{
    struct Case {
        int w, d;
        uint16_t b, g, r;
    };
    Case const cases[] = {
        { 0, 0, 0x3DF8, 0x4739, 0x4739 },
        { 1, 3, 0xF207, 0x476C, 0x4739 },
        { 4, 2, 0x2680, 0xDDA9, 0x5749 },
        { 5, 1, 0xB007, 0x4739, 0x4739 },
        { 7, 3, 0x3CD1, 0xF45E, 0xB139 },
    };
    for (auto const& c : cases)
        for (int h = 0; h < 4; ++h) {
            // The same width and direction recur 32 entries apart: width 5, direction 1 is at 23,
            // 55, 87 and 119. A triple is stored blue, green, red.
            auto const& t = accel_CRC_values[2 + 32 * h + 4 * c.w + c.d];
            EXPECT_EQ(t[0], c.b) << h << " " << c.w << " " << c.d;
            EXPECT_EQ(t[1], c.g);
            EXPECT_EQ(t[2], c.r);
        }
    // Spot checks on entries outside the block of direction screens, which the formula above does
    // not reach.
    EXPECT_EQ(accel_CRC_values[0][0], 0x8772);
    EXPECT_EQ(accel_CRC_values[1][2], 0x0F72);
    EXPECT_EQ(accel_CRC_values[130][1], 0x10C2);
    EXPECT_EQ(accel_CRC_values[133][2], 0xF9FF);
}

} // namespace
