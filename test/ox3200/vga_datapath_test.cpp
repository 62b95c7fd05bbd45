// The planar data path as a program sees it through the A000h window.
#include "vga_fixture.h"

#include "ox3200/faults/faults.h"
#include "ox3200/vga/graphics_controller.h"
#include "ox3200/vga/video_memory.h"

#include <array>

namespace ox3200::test {
namespace {

using Planes = std::array<uint8_t, 4>;

constexpr uint32_t k_a000 = 0xA0000;
constexpr Planes k_latched { 0x0F, 0xF0, 0x55, 0xAA }; // at A000:0000
constexpr Planes k_target { 0x11, 0x22, 0x33, 0x44 };  // at A000:0001

class DataPathTest : public VgaTest {
protected:
    // The base class has to boot first, since mode12() programs the machine that boot() creates.
    void SetUp() override
    {
        VgaTest::SetUp();
        mode12();
    }
    // Fills one byte offset with a separate value per plane, by opening one plane at a time in the
    // map mask. It leaves write mode 0, no rotation or function, bit mask FFh and all planes open,
    // so a test must set its own write registers after calling it.
    void store_planes(uint32_t offset, Planes const& p)
    {
        // Set/reset is disabled and the bit mask fully open, so the CPU byte reaches the plane
        // unchanged and nothing comes from the latches.
        gc(5, 0x00), gc(3, 0x00), gc(1, 0x00), gc(8, 0xFF);
        for (unsigned i = 0; i < 4; ++i) {
            seq(2, uint8_t(1u << i));
            machine->write8(k_a000 + offset, p[i]);
        }
        seq(2, 0x0F);
    }
    // Reads one offset plane by plane and restores the mode register, but leaves read map select
    // at 3. Each read also reloads the latches, so latches needed for a later write must be loaded
    // after this call.
    Planes read_planes(uint32_t offset)
    {
        uint8_t mode = gc(5);
        gc(5, uint8_t(mode & ~0x18)); // read mode 0, no odd/even
        Planes p;
        for (unsigned i = 0; i < 4; ++i) {
            gc(4, uint8_t(i));
            p[i] = machine->read8(k_a000 + offset);
        }
        gc(5, mode);
        return p;
    }
};

// The fields are raw register values, except that function and rotate are joined into one
// register. For example, "mode 3 rotate 4 and bit mask" turns 0Fh into F0h, ANDs it with 3Ch to
// get 30h, and sets those bits from set/reset. Plane 0 keeps the rest of its latch: 0Fh becomes
// 3Fh.
struct WriteCase {
    char const* name;
    uint8_t write_mode, rotate, function, set_reset, enable_set_reset, bit_mask, map_mask, cpu;
    Planes expected; // at A000:0001 after latching A000:0000 and writing there
};

// Latches 0F F0 55 AA, target 11 22 33 44 before each write.
constexpr WriteCase k_write_cases[] = {
    { "mode 0 replace", 0, 0, 0, 0, 0, 0xFF, 0x0F, 0x3C, { 0x3C, 0x3C, 0x3C, 0x3C } },
    { "mode 0 rotate 2", 0, 2, 0, 0, 0, 0xFF, 0x0F, 0x3C, { 0x0F, 0x0F, 0x0F, 0x0F } },
    { "mode 0 rotate 1", 0, 1, 0, 0, 0, 0xFF, 0x0F, 0x81, { 0xC0, 0xC0, 0xC0, 0xC0 } },
    { "mode 0 rotate 7", 0, 7, 0, 0, 0, 0xFF, 0x0F, 0x01, { 0x02, 0x02, 0x02, 0x02 } },
    { "mode 0 set/reset on planes 0 and 2", 0, 0, 0, 0x4, 0x5, 0xFF, 0x0F, 0x12, { 0x00, 0x12, 0xFF, 0x12 } },
    { "mode 0 AND", 0, 0, 1, 0, 0, 0xFF, 0x0F, 0x3C, { 0x0C, 0x30, 0x14, 0x28 } },
    { "mode 0 OR", 0, 0, 2, 0, 0, 0xFF, 0x0F, 0x3C, { 0x3F, 0xFC, 0x7D, 0xBE } },
    { "mode 0 XOR", 0, 0, 3, 0, 0, 0xFF, 0x0F, 0x3C, { 0x33, 0xCC, 0x69, 0x96 } },
    { "mode 0 bit mask 0F", 0, 0, 0, 0, 0, 0x0F, 0x0F, 0x00, { 0x00, 0xF0, 0x50, 0xA0 } },
    { "mode 0 map mask 6", 0, 0, 0, 0, 0, 0xFF, 0x06, 0x77, { 0x11, 0x77, 0x77, 0x44 } },
    { "mode 1 copies the latches", 1, 3, 3, 0xF, 0xF, 0x00, 0x0F, 0x99, { 0x0F, 0xF0, 0x55, 0xAA } },
    { "mode 1 map mask 9", 1, 0, 0, 0, 0, 0xFF, 0x09, 0x00, { 0x0F, 0x22, 0x33, 0xAA } },
    { "mode 2 colour 5", 2, 3, 0, 0, 0, 0xFF, 0x0F, 0x05, { 0xFF, 0x00, 0xFF, 0x00 } },
    { "mode 2 bit mask 3C", 2, 0, 0, 0, 0, 0x3C, 0x0F, 0x0A, { 0x03, 0xFC, 0x41, 0xBE } },
    { "mode 2 XOR", 2, 0, 3, 0, 0, 0xFF, 0x0F, 0x03, { 0xF0, 0x0F, 0x55, 0xAA } },
    { "mode 3 set/reset 0", 3, 0, 0, 0x0, 0x0, 0xFF, 0x0F, 0xF0, { 0x0F, 0x00, 0x05, 0x0A } },
    { "mode 3 rotate 4 and bit mask", 3, 4, 0, 0xF, 0x0, 0x3C, 0x0F, 0x0F, { 0x3F, 0xF0, 0x75, 0xBA } },
    { "mode 3 OR ignores enable set/reset", 3, 0, 2, 0x5, 0x0, 0xFF, 0x0F, 0xFF, { 0xFF, 0xF0, 0xFF, 0xAA } },
};

TEST_F(DataPathTest, write_modes_rotate_functions_and_masks)
{
    for (auto const& c : k_write_cases) {
        SCOPED_TRACE(c.name);
        store_planes(0, k_latched);
        store_planes(1, k_target);
        // The latches come from offset 0 but the write goes to offset 1. A plane closed by the map
        // mask therefore keeps its target byte, while bits closed by the bit mask show the latch
        // byte.
        machine->read8(k_a000); // loads the latches
        // The case's registers are set only now, because store_planes() overwrites most of them.
        seq(2, c.map_mask);
        gc(0, c.set_reset);
        gc(1, c.enable_set_reset);
        // The function sits in bits 3-4 above the rotate count, so XOR without rotation is 18h.
        gc(3, uint8_t((c.function << 3) | c.rotate));
        gc(8, c.bit_mask);
        gc(5, c.write_mode);
        machine->write8(k_a000 + 1, c.cpu);
        // Set/reset at index 0 has to be cleared here, as store_planes() does not touch it.
        gc(5, 0x00), gc(3, 0x00), gc(1, 0x00), gc(0, 0x00), gc(8, 0xFF), seq(2, 0x0F);
        EXPECT_EQ(read_planes(1), c.expected);
    }
}

// Ten write-mode-3 steps with every parameter moving at once, from planes
// holding 00h; each step latches the byte it then overwrites.
TEST_F(DataPathTest, write_mode_3_steps_from_cleared_planes)
{
    store_planes(0, { 0, 0, 0, 0 });
    constexpr Planes expected[10] = {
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
    };
    uint8_t cpu = 0x35, set_reset = 0, bit_mask = 0x0F, function = 0, rotate = 0;
    gc(5, 0x03);
    for (int step = 0; step < 10; ++step) {
        SCOPED_TRACE(step);
        // The reads run through all planes, but each loads all four latches; the last one supplies
        // the old bytes for the write below.
        for (uint8_t p = 0; p < 4; ++p)
            gc(4, p), machine->read8(k_a000);
        gc(0, set_reset);
        gc(8, bit_mask);
        gc(3, uint8_t((function << 3) | rotate));
        machine->write8(k_a000, cpu);
        Planes got;
        for (uint8_t p = 0; p < 4; ++p)
            gc(4, p), got[p] = machine->read8(k_a000);
        EXPECT_EQ(got, expected[step]);
        cpu = uint8_t(cpu + 1);
        // Set/reset, function and rotate wrap at the width of their register fields, so function
        // runs through its four values more than twice in ten steps.
        set_reset = (set_reset + 1) & 0x0F;
        bit_mask = uint8_t(bit_mask + 1);
        function = (function + 1) & 3;
        rotate = (rotate + 1) & 7;
    }
}

// A set bit in dont_care makes its plane count in the comparison, and a clear bit leaves the plane
// out.
struct ReadCase {
    uint8_t compare, dont_care, expected;
};

// A result bit is 1 where the counted planes match the compare colour. For colour 5 planes 0 and 2
// must be 1 and planes 1 and 3 must be 0: 0Fh & 0Fh & 55h & 55h = 05h. With mask 3 only planes 0
// and 1 count, so colour 1 gives 0Fh.
TEST_F(DataPathTest, read_mode_1_compares_colours)
{
    store_planes(0, k_latched);
    constexpr ReadCase cases[] = {
        { 0x0, 0xF, 0x00 }, { 0x5, 0xF, 0x05 }, { 0xA, 0xF, 0xA0 }, { 0x1, 0x3, 0x0F }, { 0x2, 0x3, 0xF0 },
        { 0x7, 0x0, 0xFF }, // nothing counts: every bit matches
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "compare " << int(c.compare) << " don't care " << int(c.dont_care));
        gc(2, c.compare);
        gc(7, c.dont_care);
        gc(5, 0x08);
        EXPECT_EQ(machine->read8(k_a000), c.expected);
        gc(5, 0x00);
    }
}

TEST_F(DataPathTest, read_mode_0_returns_the_selected_plane)
{
    store_planes(0, k_latched);
    for (uint8_t p = 0; p < 4; ++p) {
        gc(4, p);
        EXPECT_EQ(machine->read8(k_a000), k_latched[p]);
    }
}

TEST_F(DataPathTest, every_read_loads_the_latches_of_its_address)
{
    store_planes(0x20, { 1, 2, 3, 4 });
    store_planes(0x21, { 5, 6, 7, 8 });
    machine->read8(k_a000 + 0x21);
    machine->read8(k_a000 + 0x20); // the last read wins
    // Write mode 1 stores the latches and ignores the CPU byte, so the destination shows which
    // address was latched last.
    gc(5, 0x01);
    machine->write8(k_a000 + 0x30, 0);
    gc(5, 0x00);
    EXPECT_EQ(read_planes(0x30), (Planes { 1, 2, 3, 4 }));
}

TEST_F(DataPathTest, latches_dont_load_fault_breaks_the_copy)
{
    // The fault does not disturb store_planes(), whose writes use bit mask FFh and take nothing
    // from the latches. Only the copy below depends on them.
    card->gc().data_path().latches_dont_load = true;
    store_planes(0x20, { 1, 2, 3, 4 });
    machine->read8(k_a000 + 0x20);
    gc(5, 0x01);
    machine->write8(k_a000 + 0x30, 0);
    gc(5, 0x00);
    EXPECT_NE(read_planes(0x30), (Planes { 1, 2, 3, 4 }));
}

TEST_F(DataPathTest, data_path_faults_act_where_they_are_named)
{
    auto& f = card->gc().data_path();
    // The fields name a bit and its level. A CPU byte of 00h therefore reaches all four planes as
    // 01h.
    f.rotator_stuck_bit = 0;
    f.rotator_stuck_level = true;
    machine->write8(k_a000 + 2, 0x00);
    EXPECT_EQ(read_planes(2), (Planes { 0x01, 0x01, 0x01, 0x01 }));
    // -1 switches the fault off, so that the next one is seen alone.
    f.rotator_stuck_bit = -1;

    f.bit_mask_broken_plane = 2;
    // With FFh latched and 00h written under mask 0Fh, working planes keep their high nibble, F0h.
    // Plane 2 ignores the mask and takes the whole 00h.
    store_planes(3, { 0xFF, 0xFF, 0xFF, 0xFF });
    machine->read8(k_a000 + 3);
    gc(8, 0x0F);
    machine->write8(k_a000 + 3, 0x00);
    gc(8, 0xFF);
    EXPECT_EQ(read_planes(3), (Planes { 0xF0, 0xF0, 0x00, 0xF0 }));
    f.bit_mask_broken_plane = -1;

    // Write mode 2 would expand colour 5 to FF 00 FF 00. With this fault the raw CPU byte 05h
    // lands in each plane instead.
    f.write_mode_wrong_source = 2;
    gc(5, 0x02);
    machine->write8(k_a000 + 4, 0x05);
    gc(5, 0x00);
    EXPECT_EQ(read_planes(4), (Planes { 0x05, 0x05, 0x05, 0x05 }));
    f.write_mode_wrong_source = -1;

    f.plane_stuck_plane = 1;
    f.plane_stuck_bit = 7;
    f.plane_stuck_level = true;
    store_planes(5, { 0, 0, 0, 0 });
    EXPECT_EQ(read_planes(5), (Planes { 0x00, 0x80, 0x00, 0x00 }));
}

TEST_F(DataPathTest, odd_even_addressing_pairs_planes)
{
    seq(4, 0x02); // odd/even writes
    gc(5, 0x10);  // odd/even reads
    seq(2, 0x03);
    // The low byte AAh goes to the even address and plane 0, the high byte 55h to the odd address
    // and plane 1. Both land at plane offset 10h, which is why offset 11h is still empty below.
    machine->write16(k_a000 + 0x10, 0x55AA);
    EXPECT_EQ(machine->read16(k_a000 + 0x10), 0x55AA);
    seq(2, 0x0F);
    machine->write8(k_a000 + 0x13, 0x77); // odd: planes 1 and 3 at plane offset 12h
    gc(4, 0x02);                          // read map bit 1 picks planes 2/3
    EXPECT_EQ(machine->read8(k_a000 + 0x13), 0x77);
    // Sequential addressing has to return before read_planes(), which turns off only the odd/even
    // bit of the graphics controller.
    seq(4, 0x06);
    EXPECT_EQ(read_planes(0x10), (Planes { 0xAA, 0x55, 0x00, 0x00 }));
    EXPECT_EQ(read_planes(0x11), (Planes { 0x00, 0x00, 0x00, 0x00 }));
    EXPECT_EQ(read_planes(0x12), (Planes { 0x00, 0x77, 0x00, 0x77 }));
}

TEST_F(DataPathTest, odd_even_fault_puts_odd_bytes_on_the_even_plane)
{
    card->gc().data_path().odd_even_ignores_odd = true;
    seq(4, 0x02);
    gc(5, 0x10);
    seq(2, 0x03);
    machine->write16(k_a000, 0x55AA);
    // 55h overwrites AAh in plane 0. The odd read still looks in plane 1, where nothing was
    // stored, so the high byte is 00h.
    EXPECT_EQ(machine->read16(k_a000), 0x0055);
}

// Write mode 3 masks with the CPU byte ANDed with the bit mask, FFh & 0Fh. Plane 0 must show the
// same 0Fh as the others although its ordinary bit mask gate is broken.
TEST_F(DataPathTest, broken_bit_mask_gate_leaves_write_mode_3_masking)
{
    card->gc().data_path().bit_mask_broken_plane = 0;
    store_planes(6, { 0, 0, 0, 0 });
    machine->read8(k_a000 + 6);
    gc(0, 0x0F);
    gc(8, 0x0F);
    gc(5, 0x03);
    machine->write8(k_a000 + 6, 0xFF);
    gc(5, 0x00), gc(8, 0xFF), gc(0, 0x00);
    EXPECT_EQ(read_planes(6), (Planes { 0x0F, 0x0F, 0x0F, 0x0F }));
}

TEST_F(DataPathTest, chain_4_reaches_linear_bytes)
{
    // Chain-4 takes the plane from the low two address bits. Window byte 6 is plane 2 of plane
    // offset 1, as the planar reads after unchaining show.
    seq(4, 0x0E);
    for (uint8_t i = 0; i < 8; ++i)
        machine->write8(k_a000 + i, uint8_t(0x10 + i));
    EXPECT_EQ(machine->read8(k_a000 + 6), 0x16);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(card->vram().read(i), 0x10 + i);
    seq(4, 0x06);
    EXPECT_EQ(read_planes(0), (Planes { 0x10, 0x11, 0x12, 0x13 }));
    EXPECT_EQ(read_planes(1), (Planes { 0x14, 0x15, 0x16, 0x17 }));
}

TEST_F(DataPathTest, planar_offsets_interleave_in_linear_memory)
{
    store_planes(0x123, { 0xA1, 0xB2, 0xC3, 0xD4 });
    // Plane p of offset 123h is linear byte 48Ch + p.
    for (uint32_t p = 0; p < 4; ++p)
        EXPECT_EQ(card->vram().read(0x123 * 4 + p), (Planes { 0xA1, 0xB2, 0xC3, 0xD4 })[p]);
}

TEST_F(DataPathTest, memory_map_select_moves_the_window)
{
    struct Case {
        uint8_t map;
        uint32_t base, size, outside;
    };
    seq(4, 0x0E); // chain-4: the window offset is the linear byte
    // Map 0 covers the whole 128 KB from A0000h, so it has no outside address, and 0 skips that
    // check.
    for (auto c : { Case { 0, 0xA0000, 0x20000, 0 }, Case { 1, 0xA0000, 0x10000, 0xB0000 },
             Case { 2, 0xB0000, 0x8000, 0xA0000 }, Case { 3, 0xB8000, 0x8000, 0xB0000 } }) {
        SCOPED_TRACE(int(c.map));
        gc(6, uint8_t(0x01 | (c.map << 2)));
        machine->write8(c.base + 0x100, uint8_t(0x40 + c.map));
        EXPECT_EQ(card->vram().read(0x100), 0x40 + c.map);
        // The last byte proves the window's size: offset 1FFFFh for map 0, FFFFh for map 1 and
        // 7FFFh for the two 32 KB maps.
        machine->write8(c.base + c.size - 1, uint8_t(0x50 + c.map));
        EXPECT_EQ(card->vram().read(c.size - 1), 0x50 + c.map);
        if (c.outside) {
            EXPECT_EQ(machine->read8(c.outside), 0xFF) << "outside the window";
        }
    }
}

TEST_F(DataPathTest, ram_disable_in_misc_output_cuts_the_cpu_off)
{
    seq(4, 0x0E);
    machine->write8(k_a000, 0x5A);
    // Bit 1 of misc output enables CPU access to video memory. The other bits are read back from
    // 3CCh and kept, so the mode stays as it was.
    out(0x3C2, uint8_t(in(0x3CC) & ~0x02));
    EXPECT_EQ(machine->read8(k_a000), 0xFF);
    // This write must be lost, so that 5Ah is still there when access returns.
    machine->write8(k_a000, 0x00);
    out(0x3C2, uint8_t(in(0x3CC) | 0x02));
    EXPECT_EQ(machine->read8(k_a000), 0x5A);
}

} // namespace
} // namespace ox3200::test
