// The CRC unit seen through the program's own capture: known pictures drawn
// with the program's mode sets, bank selects and window writes give the
// signatures measured on the chip.
#include "chip/crc.h"
#include "chip/driver.h"
#include "chip/regs.h"
#include "ox3200/faults/faults.h"
#include "shell_fixture.h"

#include <functional>

namespace shell_test {
namespace {

// Draws known 800 x 600 pictures into video memory, has the program capture their blue, green and
// red signatures and compares these with stored values. A table pairs a picture function with its
// expected triple; the parameterised test runs the function, which sets the mode and then fills
// the screen through the banked window, and captures afterwards. A fatal failure inside a helper
// ends only that helper, so the tests look for one before they capture. Further tests cover a
// stuck memory bit, repeated captures and the DOS clock.
constexpr int32_t WIDTH = 800;
constexpr int32_t HEIGHT = 600;

// Writes video memory through the A000h window, selecting a bank only when
// the linear address leaves the current one.
class CrcWindow {
public:
    void put(uint32_t linear, uint8_t value)
    {
        uint16_t bank = uint16_t(linear >> 16);
        if (bank != m_bank) {
            ASSERT_EQ(segsel(bank), 0);
            m_bank = bank;
        }
        dos::pokeb(0xA000, uint16_t(linear & 0xFFFF), value);
    }

private:
    // No valid bank has this number, so the first write selects its bank even when that is 0.
    uint16_t m_bank = 0xFFFF;
};

// Every pixel of an 800 x 600 picture of `bytes` bytes a pixel, low byte first.
void draw(int bytes, std::function<uint32_t(int32_t row, int32_t col)> const& pixel)
{
    CrcWindow w;
    // Lines follow each other without a gap, so the bank can change inside a pixel: at 3 bytes a
    // pixel, pixel 21845 starts at 65535, with its low byte in bank 0 and the other two in bank 1.
    uint32_t linear = 0;
    for (int32_t row = 0; row < HEIGHT; ++row)
        for (int32_t col = 0; col < WIDTH; ++col) {
            uint32_t p = pixel(row, col);
            for (int b = 0; b < bytes; ++b)
                w.put(linear++, uint8_t(p >> (8 * b)));
        }
}

bool in_box(int32_t row, int32_t col) { return col >= 360 && col <= 439 && row >= 270 && row <= 329; }
bool striped(int32_t col) { return col < 700 && col % 4 < 2; }

void set_256() { ASSERT_EQ(set_mode(0x30), 0); }

void all_black()
{
    set_256();
    draw(1, [](int32_t, int32_t) { return 0u; });
}

void stripes_top()
{
    set_256();
    draw(1, [](int32_t row, int32_t col) { return striped(col) && row <= 500 ? 1u : 0u; });
}

// Lights 501 lines, as many as stripes_top, but at the other end of the screen; the differing blue
// signatures show that position counts, not just the amount lit.
void stripes_bottom()
{
    set_256();
    draw(1, [](int32_t row, int32_t col) { return striped(col) && row >= 99 ? 1u : 0u; });
}

void bars()
{
    set_256();
    // Sixteen bars of 25 lines, entries 20h to 2Fh: row 399 gives 20h + 15.
    draw(1, [](int32_t row, int32_t) { return row < 400 ? uint32_t(0x20 + row / 25) : 0x07u; });
}

void white_box_of_entry_ff()
{
    set_256();
    // Must follow the mode set, which loads the palette afresh; three writes of 3Fh put the
    // entry's 6-bit components at full scale.
    dos::outp(0x3C8, 0xFF);
    for (int c = 0; c < 3; ++c)
        dos::outp(0x3C9, 0x3F);
    draw(1, [](int32_t row, int32_t col) { return in_box(row, col) ? 0xFFu : 0u; });
}

void white_box_15_bit()
{
    ASSERT_EQ(set_hc_mode(0x30), 0);
    draw(2, [](int32_t row, int32_t col) { return in_box(row, col) ? 0x7FFFu : 0u; });
}

void white_box_24_bit()
{
    ASSERT_EQ(set_tc_mode(0x30), 0);
    draw(3, [](int32_t row, int32_t col) { return in_box(row, col) ? 0xFFFFFFu : 0u; });
}

struct Vector {
    char const* name;
    void (*picture)();
    uint16_t blue, green, red;
};

Vector const vectors[] = {
    { "AllColourZero", all_black, 0x4739, 0x4739, 0x4739 },
    { "StripesLines0To500", stripes_top, 0x3DF8, 0x4739, 0x4739 },
    { "StripesLines99To599", stripes_bottom, 0xCD8F, 0x4739, 0x4739 },
    { "HueBarsOverGrey", bars, 0x4406, 0x10C2, 0xA780 },
    { "Entry255WhiteBox", white_box_of_entry_ff, 0x8FEA, 0x8FEA, 0x8FEA },
    { "HiColourWhiteBox", white_box_15_bit, 0x494C, 0x494C, 0x494C },
    { "TrueColourWhiteBox", white_box_24_bit, 0x5500, 0x5500, 0x5500 },
};

void PrintTo(Vector const& v, std::ostream* os) { *os << v.name; }

class CrcVectorTest : public ShellTest, public ::testing::WithParamInterface<Vector> { };

TEST_P(CrcVectorTest, the_capture_gives_the_measured_triple)
{
    Vector const& v = GetParam();
    v.picture();
    ASSERT_FALSE(HasFatalFailure());
    CRC_TRIPLE got[1] = { { 0, 0, 0 } };
    get_hw_crc2(config_msbyte, got, 0);
    EXPECT_EQ(got[0][0], v.blue) << std::hex << got[0][0];
    EXPECT_EQ(got[0][1], v.green) << std::hex << got[0][1];
    EXPECT_EQ(got[0][2], v.red) << std::hex << got[0][2];
}

INSTANTIATE_TEST_SUITE_P(Pictures, CrcVectorTest, ::testing::ValuesIn(vectors),
    [](::testing::TestParamInfo<Vector> const& info) { return std::string(info.param.name); });

class CrcCaptureTest : public ShellTest { };

// The faulty address is (300 * 800 + 400) * 3 = 721200 = B0130h; with bit 0 held at 0, the FFh
// drawn there becomes FEh.
TEST_F(CrcCaptureTest, a_stuck_bit_of_one_true_colour_byte_changes_only_that_components_signature)
{
    // Blue byte of the pixel at line 300, column 400 of the white box.
    ASSERT_EQ(card->faults().add("vram:B0130.bit0=0"), "");
    white_box_24_bit();
    ASSERT_FALSE(HasFatalFailure());
    CRC_TRIPLE got[1] = { { 0, 0, 0 } };
    get_hw_crc2(config_msbyte, got, 0);
    EXPECT_NE(got[0][0], 0x5500);
    EXPECT_EQ(got[0][1], 0x5500);
    EXPECT_EQ(got[0][2], 0x5500);
}

TEST_F(CrcCaptureTest, an_unchanged_picture_captures_the_same_triple_and_the_mask_comes_back)
{
    bars();
    ASSERT_FALSE(HasFatalFailure());
    // The second triple starts with a filler, so a capture that left it unwritten would not match
    // the first.
    CRC_TRIPLE got[2] = { { 0, 0, 0 }, { 0xAAAA, 0xAAAA, 0xAAAA } };
    // Two different masks are tried, so putting back one fixed value could not pass both checks.
    dos::outp(0x21, 0x5A);
    get_hw_crc2(config_msbyte, got, 0);
    EXPECT_EQ(dos::inp(0x21), 0x5A);
    dos::outp(0x21, 0xB8);
    get_hw_crc2(config_msbyte, got, 1);
    EXPECT_EQ(dos::inp(0x21), 0xB8);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(got[0][c], got[1][c]) << c;
    EXPECT_EQ(got[1][0], 0x4406);
}

TEST_F(CrcCaptureTest, after_a_capture_the_dos_clock_agrees_with_the_rtc)
{
    all_black();
    ASSERT_FALSE(HasFatalFailure());
    dos::dostime_t wrong { 2, 3, 4, 50 };
    dos::_dos_settime(&wrong);
    CRC_TRIPLE got[1];
    get_hw_crc2(config_msbyte, got, 0);

    dos::dostime_t dos_now;
    dos::_dos_gettime(&dos_now);
    auto bcd = [](uint8_t v) { return int(v >> 4) * 10 + (v & 0x0F); };
    auto cmos = [&](uint8_t reg) {
        dos::outp(0x70, reg);
        return bcd(dos::inp(0x71));
    };
    int rtc_seconds = cmos(0x04) * 3600 + cmos(0x02) * 60 + cmos(0x00);
    int dos_seconds = dos_now.hour * 3600 + dos_now.minute * 60 + dos_now.second;
    // The clocks are read one after the other, so a second may turn over in between.
    EXPECT_LE(std::abs(rtc_seconds - dos_seconds), 1) << "rtc " << rtc_seconds << " dos " << dos_seconds;
    EXPECT_EQ(dos_now.hour, 13); // the board started at 13:58:10, not the 02:03 set above
}

} // namespace
} // namespace shell_test
