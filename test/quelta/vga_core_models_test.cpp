// The software models the data-path tests compare the hardware with.
#include "tests/vga_core/vga_core.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(VgaCoreModels, rotate_right_is_an_eight_bit_rotate_for_counts_zero_to_eight)
{
    EXPECT_EQ(rotate_right(0x01, 7), 0x02);
    EXPECT_EQ(rotate_right(0x80, 7), 0x01);
    EXPECT_EQ(rotate_right(0x35, 0), 0x35);
    EXPECT_EQ(rotate_right(0x37, 2), 0xCD);
    EXPECT_EQ(rotate_right(0xA5, 8), 0xA5);
    // The bytes the rotation test expects for 01h, 02h, ..., 80h rotated by 7.
    constexpr uint8_t expected[] = { 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x01 };
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(rotate_right(uint8_t(1u << i), 7), expected[i]) << "rottest " << (1u << i);
}

TEST(VgaCoreModels, write_mode_3_model_uses_set_reset_through_the_rotated_mask)
{
    EXPECT_EQ(soft_wm3(1, 0x37, 0x00, 2, 2, 2, 0x11), 0x01);
    EXPECT_EQ(soft_wm3(0, 0x38, 0x00, 3, 3, 3, 0x12), 0x02);
    // Bits outside the mask keep the latch.
    EXPECT_EQ(soft_wm3(0, 0xFF, 0xA5, 0, 0, 0, 0x0F), 0xA0);
}

// The ten steps of test_write_mode3 on planes that start at 00h, as the design
// tabulates them: the model, fed its own results as the next latches, must
// reproduce the table.
TEST(VgaCoreModels, write_mode_3_steps_from_cleared_planes_match_the_table)
{
    constexpr std::array<std::array<uint8_t, 4>, 10> table = { {
        { 0x00, 0x00, 0x00, 0x00 },
        { 0x00, 0x00, 0x00, 0x00 },
        { 0x00, 0x01, 0x00, 0x00 },
        { 0x02, 0x03, 0x00, 0x00 },
        { 0x00, 0x00, 0x13, 0x00 },
        { 0x00, 0x00, 0x13, 0x00 },
        { 0x00, 0x04, 0x17, 0x00 },
        { 0x10, 0x14, 0x07, 0x00 },
        { 0x00, 0x00, 0x02, 0x15 },
        { 0x00, 0x00, 0x02, 0x15 },
    } };
    std::array<uint8_t, 4> planes {};
    uint8_t cpu_data = 0x35, set_reset = 0, bit_mask = 0x0F, alu_func = 0, rotate = 0;
    for (unsigned step = 0; step < 10; ++step) {
        std::array<uint8_t, 4> next {};
        for (int16_t p = 0; p < 4; ++p)
            next[p] = soft_wm3(p, cpu_data, planes[p], set_reset, rotate, alu_func, bit_mask);
        planes = next;
        EXPECT_EQ(planes, table[step]) << "step " << step;
        cpu_data = uint8_t(cpu_data + 1);
        set_reset = uint8_t((set_reset + 1) & 0x0F);
        bit_mask = uint8_t(bit_mask + 1);
        alu_func = uint8_t((alu_func + 1) & 3);
        rotate = uint8_t((rotate + 1) & 7);
    }
}

TEST(VgaCoreModels, read_mode_1_model_compares_the_planes_the_writes_reached)
{
    // All planes written, every plane counts, compare colour 15: the pattern itself.
    EXPECT_EQ(soft_rm1(15, 15, 15, 0x10), 0x10);
    // Compare colour 0 on all planes: the complement.
    EXPECT_EQ(soft_rm1(15, 0, 15, 0x10), 0xEF);
    // Don't care 0: every bit matches whatever the planes hold.
    EXPECT_EQ(soft_rm1(9, 3, 0, 0x40), 0xFF);
    // The image persists: only planes 0 and 3 take the new byte, planes 1 and 2 keep 10h.
    EXPECT_EQ(soft_rm1(9, 0x06, 0x06, 0x02), 0x10);
    EXPECT_EQ(soft_rm1(9, 0x09, 0x09, 0x02), 0x02);
}

} // namespace
