// The register block at B800:7F00 and the apertures at B800:0000 and
// B800:2000, through the CPU's memory accesses.
#include "config_fixture.h"

#include "ox3200/chip/mmio_block.h"

#include <algorithm>

namespace ox3200::test {
namespace {

struct BlockRow {
    char const* name;
    uint8_t offset;
    uint8_t width;
    uint32_t write_mask;
    bool queued;
};

// Catalogue rows 131-164.
constexpr BlockRow k_block_rows[] = {
    { "MMU_MEM_BP_0", 0x00, 32, 0x003F'FFFC, false },
    { "MMU_MEM_BP_1", 0x04, 32, 0x003F'FFFC, false },
    { "MMU_CONTROL", 0x13, 8, 0x70, false },
    { "ACL_SUS_TERM", 0x30, 8, 0x11, false },
    { "ACL_OP_STATE", 0x31, 8, 0x10, false },
    { "ACL_CONFIGURATION", 0x32, 8, 0x66, false },
    { "ACL_INT_MASK", 0x34, 8, 0x83, false },
    { "ACL_POWER_CONTROL", 0x37, 8, 0x01, false },
    { "ACL_PAT_ADDRESS", 0x80, 32, 0x003F'FFFF, true },
    { "ACL_SOURCE_ADDRESS", 0x84, 32, 0x003F'FFFF, true },
    { "ACL_PAT_Y_OFF", 0x88, 16, 0x0FFF, true },
    { "ACL_SOURCE_Y_OFF", 0x8A, 16, 0x0FFF, true },
    { "ACL_DEST_Y_OFF", 0x8C, 16, 0x0FFF, true },
    { "ACL_PIX_DEPTH", 0x8E, 8, 0x30, true },
    { "ACL_DIRECTION", 0x8F, 8, 0xF7, true },
    { "ACL_PATTERN_WRAP", 0x90, 8, 0x7F, true },
    { "ACL_LOAD_DISABLE", 0x91, 8, 0x7F, true },
    { "ACL_SOURCE_WRAP", 0x92, 8, 0x7F, true },
    { "ACL_SECONDARY_EDGE", 0x93, 8, 0xE5, true },
    { "ACL_X_COUNT", 0x98, 16, 0x1FFF, true },
    { "ACL_Y_COUNT", 0x9A, 16, 0x0FFF, true },
    { "ACL_MIX_CONTROL", 0x9C, 8, 0xB3, true },
    { "ACL_STEP_INHIBIT", 0x9D, 8, 0xFF, true },
    { "ACL_BG_RASTER_OP", 0x9E, 8, 0xFF, true },
    { "ACL_FG_RASTER_OP", 0x9F, 8, 0xFF, true },
    { "ACL_DEST_ADDRESS", 0xA0, 32, 0x003F'FFFF, true },
    { "ACL_MIX_ADDRESS", 0xA4, 32, 0x01FF'FFFF, true },
    { "ACL_MIX_Y_OFFSET", 0xA8, 16, 0x0FFF, true },
    { "ACL_ERROR_TERM", 0xAA, 16, 0x1FFF, true },
    { "ACL_DELTA_MINOR", 0xAC, 16, 0x0FFF, true },
    { "ACL_DELTA_MAJOR", 0xAE, 16, 0x0FFF, true },
    { "ACL_ERR_TERM_SEC", 0xB2, 16, 0x1FFF, true },
    { "ACL_DEL_MINOR_SEC", 0xB4, 16, 0x0FFF, true },
    { "ACL_DEL_MAJOR_SEC", 0xB6, 16, 0x0FFF, true },
};

class MmioTest : public ChipTest {
protected:
    void SetUp() override
    {
        ChipTest::SetUp();
        mode800x600(1); // graphics controller 6 maps A000h 64K: B8000h is the chip's
    }
    uint32_t rd(BlockRow const& r)
    {
        return r.width == 8 ? blk8(r.offset) : r.width == 16 ? blk16(r.offset) : blk32(r.offset);
    }
    void wr(BlockRow const& r, uint32_t v)
    {
        if (r.width == 8)
            blk8(r.offset, uint8_t(v));
        else if (r.width == 16)
            blk16(r.offset, uint16_t(v));
        else
            blk32(r.offset, v);
    }
};

class BlockRows : public MmioTest, public ::testing::WithParamInterface<BlockRow> { };

TEST_P(BlockRows, reset_value_and_write_mask)
{
    auto const& r = GetParam();
    auto [file, slot] = card->find_register(r.name);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->defs()[size_t(slot)].index, r.offset);
    EXPECT_EQ(rd(r), 0u);
    uint32_t all = r.width == 32 ? 0xFFFF'FFFFu : (1u << r.width) - 1u;
    std::vector<uint32_t> patterns { all, 0 };
    for (unsigned b = 0; b < r.width; ++b)
        patterns.push_back(1u << b);
    for (uint32_t p : patterns) {
        uint32_t before = rd(r);
        wr(r, p);
        // Queued for the engine: reads show the value it last took. The
        // destination's top byte starts an operation, which takes the queue.
        if (r.queued) {
            if (r.offset != 0xA0) {
                EXPECT_EQ(rd(r), before) << r.name << " before ACL_OP_STATE, wrote " << std::hex << p;
            }
            blk8(0x31, 0x01);
        }
        ASSERT_EQ(rd(r), p & r.write_mask) << r.name << " wrote " << std::hex << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, BlockRows, ::testing::ValuesIn(k_block_rows),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(MmioTest, every_register_of_the_block_is_one_of_the_table)
{
    auto const& regs = card->mmio().regs();
    EXPECT_EQ(regs.size(), std::size(k_block_rows) + 2); // and the two status registers
    for (auto const& d : regs.defs()) {
        if (d.name == std::string("ACL_INT_STATUS") || d.name == std::string("ACL_ACCEL_STATUS")) {
            EXPECT_EQ(d.write_mask, 0u);
            continue;
        }
        auto row = std::find_if(std::begin(k_block_rows), std::end(k_block_rows),
            [&](auto const& r) { return d.name == std::string(r.name); });
        ASSERT_NE(row, std::end(k_block_rows)) << d.name;
        EXPECT_EQ(d.index, row->offset) << d.name;
        EXPECT_EQ(d.width, row->width) << d.name;
        EXPECT_EQ(d.write_mask, row->write_mask) << d.name;
        EXPECT_EQ(d.reset, 0u) << d.name;
    }
}

TEST_F(MmioTest, status_reads_idle_and_reserved_bytes_read_zero)
{
    EXPECT_EQ(blk8(0x36), 0x00); // neither busy nor queue full
    blk8(0x36, 0xFF);
    EXPECT_EQ(blk8(0x36), 0x00);
    for (uint8_t off : { uint8_t(0x08), uint8_t(0x10), uint8_t(0x33), uint8_t(0x38), uint8_t(0x94), uint8_t(0xB0),
             uint8_t(0xB8), uint8_t(0xFF) }) {
        blk8(off, 0xFF);
        EXPECT_EQ(blk8(off), 0x00) << int(off);
    }
}

TEST_F(MmioTest, wide_accesses_compose_byte_lanes)
{
    machine->write32(k_block + 0x84, 0x0012'3456);
    blk8(0x31, 0x01);
    EXPECT_EQ(blk16(0x84), 0x3456);
    EXPECT_EQ(blk8(0x86), 0x12);
    EXPECT_EQ(machine->read32(k_block + 0x84), 0x0012'3456u);
    // A byte write changes its lane only.
    blk8(0x85, 0xAB);
    blk8(0x31, 0x01);
    EXPECT_EQ(blk32(0x84), 0x0012'AB56u);
}

TEST_F(MmioTest, apertures_reach_video_memory_at_their_base_pointers)
{
    blk32(0x00, 0x0001'0000);
    blk32(0x04, 0x0007'5400);
    machine->write8(0xB8000 + 0x10, 0x5A);
    machine->write8(0xBA000 + 0x1FFF, 0xC3);
    // The same bytes through the A000h window, chain-4 linear with the banks.
    segsel(1);
    EXPECT_EQ(machine->read8(0xA0000 + 0x10), 0x5A);
    segsel(7);
    EXPECT_EQ(machine->read8(0xA0000 + 0x5400 + 0x1FFF), 0xC3);
    // And back through the other aperture moved over them.
    blk32(0x00, 0x0007'5400);
    EXPECT_EQ(machine->read8(0xB8000 + 0x1FFF), 0xC3);
    // Base bits 0-1 do not exist: the apertures start on 4-byte boundaries.
    blk32(0x00, 0x0001'0003);
    EXPECT_EQ(blk32(0x00), 0x0001'0000u);
    EXPECT_EQ(machine->read8(0xB8000 + 0x10), 0x5A);
}

TEST_F(MmioTest, decoding_follows_the_vga_memory_map_and_mmu_map_control)
{
    auto& mmio = card->mmio();
    EXPECT_TRUE(mmio.decodes(0xB8000));
    EXPECT_TRUE(mmio.decodes(0xBBFFF));
    EXPECT_FALSE(mmio.decodes(0xBC000)); // between the apertures and the block
    EXPECT_TRUE(mmio.decodes(0xBFF00));
    blk8(0x9F, 0xCC);
    blk8(0x31, 0x01);
    // Text mode maps B8000h to the VGA: the block is out of reach there.
    mode03();
    EXPECT_FALSE(mmio.decodes(0xBFF00));
    machine->write8(0xBFF9F, 0x11); // text memory
    EXPECT_EQ(machine->read8(0xBFF9F), 0x11);
    // MMU_MAP_CONTROL bits 1-2 both set: the chip decodes anyway.
    cfg8(0x40, 0x06);
    EXPECT_TRUE(mmio.decodes(0xBFF00));
    EXPECT_EQ(machine->read8(0xBFF9F), 0xCC);
    cfg8(0x40, 0x02);
    EXPECT_FALSE(mmio.decodes(0xBFF00));
    // The B000h 32K map leaves B8000h free as well.
    gc(6, uint8_t((gc(6) & ~0x0C) | 0x08));
    EXPECT_TRUE(mmio.decodes(0xBFF00));
}

TEST_F(MmioTest, queued_registers_are_taken_by_an_operation_start)
{
    int starts = 0;
    card->mmio().on_operation_start = [&] {
        ++starts;
        EXPECT_EQ(card->mmio().regs().value(card->mmio().regs().slot_named("ACL_X_COUNT")), 0x31Fu & 0x1FFF);
    };
    blk16(0x98, 0x031F);
    blk16(0xA0, 0x1234); // low word: no start yet
    EXPECT_EQ(starts, 0);
    blk16(0xA2, 0x0005); // high word: the operation starts with the registers as they stand
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(blk32(0xA0), 0x0005'1234u);
    EXPECT_EQ(blk16(0x98), 0x031F);
}

} // namespace
} // namespace ox3200::test
