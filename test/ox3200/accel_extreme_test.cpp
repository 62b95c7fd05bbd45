// The engine with register contents no sane program writes: the largest
// counts and offsets, addresses at the end of memory, every direction and
// wrap code, and random contents. Every access stays in video memory (its
// addresses wrap at the installed size), every operation ends, and nothing
// else on the board or in the PC changes.
#include "accel_fixture.h"

#include "ox3200/chip/mmio_block.h"
#include "ox3200/regs/regdef.h"

namespace ox3200::test {
namespace {

class AccelExtreme : public AccelTest {
protected:
    void SetUp() override
    {
        CardConfig config;
        config.memory_kb = 512;
        boot(config);
        mode800x600(1);
    }

    // Every register of every unit but the register block, and the PC's memory.
    std::vector<uint32_t> board_state()
    {
        std::vector<uint32_t> state;
        for (RegFile* file : card->register_files()) {
            if (file == &card->mmio().regs())
                continue;
            for (size_t s = 0; s < file->size(); ++s)
                state.push_back(file->value(int(s)));
        }
        // The PC's memory but the BIOS data area (the timer ticks on).
        uint8_t const* ram = machine->ram();
        for (uint32_t a = 0x500; a < 0x10'0000; a += 4)
            state.push_back(uint32_t(ram[a]) | ram[a + 1] << 8 | ram[a + 2] << 16 | uint32_t(ram[a + 3]) << 24);
        return state;
    }

    // Runs `op` and checks that it ends within the longest time any operation can take.
    void run_checked(AccelOp const& op, char const* what, int n)
    {
        run(op);
        // 8192 x 4096 bytes, each read three times and written once, plus the mix map.
        constexpr pc::Nanos longest = 200 + 8192ull * 4096 * 5 * 10;
        ASSERT_TRUE(wait_idle(longest)) << what << " " << n;
        ASSERT_EQ(status(), 0x00) << what << " " << n;
    }
};

TEST_F(AccelExtreme, writes_wrap_at_the_installed_size)
{
    uint32_t last = vram().size() - 1;
    AccelOp op;
    op.rop = 0xFF;
    op.x_count = 1;
    op.destination = last; // the register holds 22 bits; memory is 512 KB
    run(op);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(vram().read(last), 0xFF);
    EXPECT_EQ(vram().read(0), 0xFF);
    // An address beyond the installed memory lands where it wraps to.
    op.destination = 0x3F'0010;
    op.x_count = 0;
    run(op);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(vram().read(0x3F'0010 & last), 0xFF);
    // A source copy read across the end.
    vram().write(last, 0x5A);
    vram().write(0, 0xA5);
    op.rop = 0xCC;
    op.source = last;
    op.x_count = 1;
    op.destination = 0x1000;
    run(op);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(vram().read(0x1000), 0x5A);
    EXPECT_EQ(vram().read(0x1001), 0xA5);
}

TEST_F(AccelExtreme, largest_counts_and_offsets_in_every_direction_end_and_touch_nothing_else)
{
    auto before = board_state();
    uint32_t near_end = vram().size() - 3;
    struct Case {
        uint8_t direction;
        uint16_t x_count, y_count;
        uint8_t wrap;
    };
    Case cases[] = {
        { 0x00, 0x1FFF, 0x0FFF, 0x77 }, // the largest blit: 32 MB of writes over 512 KB
        { 0x03, 0x1FFF, 0x07FF, 0x7F },
        { 0x01, 0x1FFF, 0x0003, 0xFF },
        { 0x02, 0x0003, 0x0FFF, 0x0F },
        { 0x01, 0x1FFF, 0x0003, 0x70 },
        { 0x02, 0x0003, 0x0FFF, 0x0E },
    };
    int n = 0;
    for (Case c : cases) {
        AccelOp op;
        op.rop = 0x96; // pattern XOR source XOR destination: every operand read
        op.direction = c.direction;
        op.x_count = c.x_count;
        op.y_count = c.y_count;
        op.pattern_wrap = c.wrap;
        op.source_wrap = uint8_t(c.wrap ^ 0x70);
        op.pattern_y_offset = op.source_y_offset = op.destination_y_offset = 0x0FFF;
        op.pattern = op.source = op.destination = near_end;
        op.depth = 0x30;
        run_checked(op, "blit", n++);
    }
    // Lines with the largest deltas and error terms, every direction combination.
    for (uint8_t low = 0; low < 8; ++low) {
        for (uint8_t load : { uint8_t(0x00), uint8_t(0x01) }) {
            AccelOp op;
            op.rop = 0x5A;
            op.direction = uint8_t(0x80 | 0x10 | low);
            op.x_count = 0x1FFF;
            op.y_count = 0x0FFF;
            op.delta_major = 0x0FFF;
            op.delta_minor = uint16_t(0x0FFF - low);
            op.error_term = 0x1000;
            op.load_disable = load;
            op.destination_y_offset = 0x0FFF;
            op.destination = near_end;
            op.pattern = near_end;
            op.pattern_wrap = 0x7F;
            op.depth = uint8_t((low & 3) << 4);
            run_checked(op, "line", n++);
        }
    }
    EXPECT_EQ(board_state(), before);
}

TEST_F(AccelExtreme, random_register_contents_end_and_touch_nothing_else)
{
    auto before = board_state();
    std::mt19937 gen(20261224);
    auto bits = [&](unsigned n) { return uint32_t(gen()) & ((1u << n) - 1u); };
    for (int n = 0; n < 1500; ++n) {
        AccelOp op;
        op.destination = bits(22);
        op.pattern = bits(22);
        op.source = bits(22);
        op.mix_address = bits(25);
        op.pattern_y_offset = uint16_t(bits(12));
        op.source_y_offset = uint16_t(bits(12));
        op.destination_y_offset = uint16_t(bits(12));
        op.mix_y_offset = uint16_t(bits(12));
        op.depth = uint8_t(bits(8));
        op.direction = uint8_t(bits(8));
        op.pattern_wrap = uint8_t(bits(8));
        op.source_wrap = uint8_t(bits(8));
        op.load_disable = uint8_t(bits(8));
        op.mix_control = uint8_t(bits(8));
        op.rop = uint8_t(bits(8));
        op.background_rop = uint8_t(bits(8));
        op.error_term = uint16_t(bits(16));
        op.delta_minor = uint16_t(bits(16));
        op.delta_major = uint16_t(bits(16));
        // One axis at any count, the other short, so that the run stays quick.
        if (n % 2) {
            op.x_count = uint16_t(bits(16));
            op.y_count = uint16_t(bits(4));
        } else {
            op.x_count = uint16_t(bits(5));
            op.y_count = uint16_t(bits(16));
        }
        run_checked(op, "random", n);
    }
    EXPECT_EQ(board_state(), before);
    // And the engine still draws.
    AccelOp fill;
    fill.rop = 0xFF;
    fill.x_count = 9;
    fill.destination = 0x100;
    run(fill);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(vram().read(0x109), 0xFF);
}

} // namespace
} // namespace ox3200::test
