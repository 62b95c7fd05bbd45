// Injected faults: each form installs a fault that a program sees through the
// hardware, and each malformed one is refused with a text naming what is wrong.
#include "config_fixture.h"

#include "ox3200/faults/faults.h"
#include "ox3200/vga/graphics_controller.h"

namespace ox3200::test {
namespace {

// Faults go in as text and are observed where a program would meet them: in register reads over
// several access paths, in bytes seen through the CPU windows, and in the planes behind the
// graphics controller. One test reads the controller's fault settings directly instead, tying the
// gc forms to the fields they fill; the two after it show such settings acting on data. Loops over
// accepted gc forms boot again per case, so faults do not add up. The last test feeds in bad texts
// and checks that the card stays as it was.
class FaultsTest : public ChipTest {
protected:
    std::string add(std::string const& fault) { return card->faults().add(fault); }
};

TEST_F(FaultsTest, register_bits_stick_on_reads_through_every_path)
{
    mode800x600(1);
    ASSERT_EQ(add("reg:CLK0_PLL3.bit9=1"), "");
    ASSERT_EQ(add("reg:VENDOR_ID.bit0=0"), "");
    ASSERT_EQ(add("reg:ACL_X_COUNT.bit12=0"), "");
    ASSERT_EQ(add("reg:CRTC_13.bit2=1"), "");
    ASSERT_EQ(add("reg:SPRITE_HOR_PRESET.bit5=0"), "");
    EXPECT_EQ(clk16(0x03), 0x2A77 | 0x0200);
    EXPECT_EQ(cfg16(0x00), 0x6A14); // bit 0 was 0 already
    // A second fault on the same register joins the first, as it names another bit: 0x6A14 with
    // bit 1 set reads 0x6A16.
    ASSERT_EQ(add("reg:VENDOR_ID.bit1=1"), "");
    EXPECT_EQ(cfg16(0x00), 0x6A16);
    blk16(0x98, 0x1FFF);
    // ACL_X_COUNT is queued, so a read shows the new value only after this write to ACL_OP_STATE
    // hands the queue over. 0x1FFF then reads 0x0FFF, with bit 12 held at 0.
    blk8(0x31, 0x01);
    EXPECT_EQ(blk16(0x98), 0x0FFF);
    crtc(0x13, 0x00);
    EXPECT_EQ(crtc(0x13), 0x04);
    cfg8(0x82, 0x3F);
    EXPECT_EQ(cfg8(0x82), 0x1F);
    // Five faults from the top of the test and the later one on VENDOR_ID. The list keeps the
    // order in which they were given.
    EXPECT_EQ(card->faults().active().size(), 6u);
    EXPECT_EQ(card->faults().active().front(), "reg:CLK0_PLL3.bit9=1");
}

TEST_F(FaultsTest, stuck_video_memory_bit)
{
    mode800x600(1);
    ASSERT_EQ(add("vram:12345.bit7=1"), "");
    ASSERT_EQ(add("vram:0x12346.bit0=0"), "");
    // With the aperture's base at 0x12340, CPU address B8005h is video memory byte 0x12345. Fault
    // addresses are hexadecimal with or without the 0x prefix.
    blk32(0x00, 0x12340);
    machine->write8(0xB8005, 0x00);
    machine->write8(0xB8006, 0xFF);
    machine->write8(0xB8007, 0x00);
    EXPECT_EQ(machine->read8(0xB8005), 0x80);
    EXPECT_EQ(machine->read8(0xB8006), 0xFE);
    // The neighbouring byte 0x12347 has no fault and must come back as written.
    EXPECT_EQ(machine->read8(0xB8007), 0x00);
}

TEST_F(FaultsTest, lost_bank_drops_its_writes_only)
{
    mode800x600(1);
    ASSERT_EQ(add("vram:bank=3"), "");
    // The banks on either side of the lost one are written too, and reading waits for a second
    // loop, so a write landing in the wrong bank would show. Banks 2 and 4 return 0x42 and 0x44.
    for (unsigned bank : { 2u, 3u, 4u }) {
        segsel(bank);
        machine->write8(0xA0000 + 0x100, uint8_t(0x40 + bank));
    }
    for (unsigned bank : { 2u, 3u, 4u }) {
        segsel(bank);
        EXPECT_EQ(machine->read8(0xA0000 + 0x100), bank == 3 ? 0x00 : 0x40 + bank) << bank;
    }
}

TEST_F(FaultsTest, data_path_forms_fill_the_graphics_controller_faults)
{
    struct Case {
        char const* text;
        // A lambda without captures converts to this plain function pointer, which lets a row
        // carry its own check.
        void (*check)(DataPathFaults const&);
    };
    Case const cases[] = {
        { "gc:rotator.bit3=1",
            [](auto const& f) {
                EXPECT_EQ(f.rotator_stuck_bit, 3);
                EXPECT_TRUE(f.rotator_stuck_level);
            } },
        { "gc:write_mode=2", [](auto const& f) { EXPECT_EQ(f.write_mode_wrong_source, 2); } },
        { "gc:bit_mask_plane=1", [](auto const& f) { EXPECT_EQ(f.bit_mask_broken_plane, 1); } },
        { "gc:latches", [](auto const& f) { EXPECT_TRUE(f.latches_dont_load); } },
        { "gc:odd_even", [](auto const& f) { EXPECT_TRUE(f.odd_even_ignores_odd); } },
        { "gc:plane=2.bit6=0",
            [](auto const& f) {
                EXPECT_EQ(f.plane_stuck_plane, 2);
                EXPECT_EQ(f.plane_stuck_bit, 6);
                EXPECT_FALSE(f.plane_stuck_level);
            } },
        { "gc:compare_plane=3", [](auto const& f) { EXPECT_EQ(f.compare_ignores_plane, 3); } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        boot(CardConfig {});
        ASSERT_EQ(add(c.text), "");
        // Looks at the settings only; whether the data path obeys them is left to the tests that
        // move bytes through the planes.
        c.check(card->gc().data_path());
        EXPECT_EQ(card->faults().active(), std::vector<std::string> { c.text });
    }
}

TEST_F(FaultsTest, data_path_fault_reaches_the_planes)
{
    mode12();
    ASSERT_EQ(add("gc:plane=1.bit0=1"), "");
    // Write mode 0 with no rotation, no set/reset, a full bit mask and four planes enabled: the
    // CPU's 0x00 reaches the planes unaltered, so a 1 read back can only come from the fault.
    gc(5, 0x00), gc(3, 0x00), gc(1, 0x00), gc(8, 0xFF), seq(2, 0x0F);
    machine->write8(0xA0000, 0x00);
    for (uint8_t p = 0; p < 4; ++p) {
        // Graphics register 4 picks the plane that read mode 0 returns, so the planes are checked
        // one by one.
        gc(4, p);
        EXPECT_EQ(machine->read8(0xA0000), p == 1 ? 0x01 : 0x00) << int(p);
    }
}

// Read mode 1 with plane 1 differing from its compare bit in the low nibble
// only: healthy, those bits read 0; with the comparator blind to plane 1 they
// read 1. Other planes and colour don't care keep working.
TEST_F(FaultsTest, compare_fault_makes_the_comparator_ignore_its_plane)
{
    struct Case {
        char const* fault; // nullptr: healthy
        uint8_t dont_care;
        uint8_t reads;
    };
    Case const cases[] = {
        { nullptr, 0x0F, 0xF0 },
        { "gc:compare_plane=1", 0x0F, 0xFF },
        { "gc:compare_plane=0", 0x0F, 0xF0 }, // plane 0 matches anyway
        { "gc:compare_plane=3", 0x0F, 0xF0 },
        { nullptr, 0x0B, 0xF0 }, // plane 2 left out by don't care
        { "gc:compare_plane=1", 0x0B, 0xFF },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.fault ? c.fault : "healthy");
        boot(CardConfig {});
        mode12();
        if (c.fault) {
            ASSERT_EQ(add(c.fault), "");
        }
        gc(5, 0x00), gc(3, 0x00), gc(1, 0x00), gc(8, 0xFF);
        uint8_t const planes[4] = { 0xFF, 0xF0, 0x00, 0xFF };
        for (uint8_t p = 0; p < 4; ++p) {
            // The map mask opens a single plane per write, giving the four planes different bytes
            // at the same address.
            seq(2, uint8_t(1u << p));
            machine->write8(0xA0000, planes[p]);
        }
        seq(2, 0x0F);
        gc(2, 0x0B); // planes 0, 1 and 3 compare with 1, plane 2 with 0
        gc(7, c.dont_care);
        // Bit 3 selects read mode 1, where a bit reads 1 if the planes taken into account match
        // their compare bits. Planes 0, 2 and 3 match throughout and plane 1 (0xF0) only in the
        // high nibble, hence 0xF0, or 0xFF once plane 1 is ignored.
        gc(5, 0x08);
        EXPECT_EQ(machine->read8(0xA0000), c.reads);
        gc(5, 0x00);
    }
}

TEST_F(FaultsTest, faults_from_the_board_configuration_are_in_force_from_reset)
{
    CardConfig config;
    config.faults = { "reg:DEVICE_ID.bit15=1", "vram:bank=0" };
    boot(config);
    // Bit 15 is already set in the first read after boot(), with no call to add() in between.
    EXPECT_EQ(cfg16(0x02), 0xDC07);
    EXPECT_EQ(card->faults().active(), config.faults);
}

TEST_F(FaultsTest, malformed_faults_are_refused_with_what_is_wrong)
{
    struct Case {
        char const* text;
        char const* says;
    };
    // Limits are tried at the first value beyond them: 32 banks of 64K end at 1FFFFF, so address
    // 200000 is refused. Empty and negative numbers are covered as well.
    Case const cases[] = {
        { "CRTC_13.bit2=1", "expected KIND:WHAT" },
        { "mem:1234.bit0=1", "unknown fault kind 'mem'" },
        { "reg:NO_SUCH_REG.bit0=1", "no register named 'NO_SUCH_REG'" },
        { "reg:CRTC_13", "expected reg:NAME.bitN=0|1" },
        { "reg:CRTC_13.bit8=1", "CRTC_13 has 8 bits, no bit 8" },
        { "reg:CLK0_PLL3.bit16=0", "CLK0_PLL3 has 16 bits, no bit 16" },
        { "reg:CRTC_13.bitx=1", "bad bit number 'x'" },
        { "reg:CRTC_13.bit2=2", "stuck level must be 0 or 1, got '2'" },
        { "reg:CRTC_13.bit2", "missing '=0' or '=1'" },
        { "reg:CRTC_13.b2=1", "expected bitN=0 or bitN=1" },
        { "vram:bank=64", "bank 64 is beyond the installed memory (32 banks)" },
        { "vram:bank=-1", "bad bank number '-1'" },
        { "vram:bank=", "bad bank number ''" },
        { "vram:XYZ.bit0=1", "bad hexadecimal address 'XYZ'" },
        { "vram:200000.bit0=1", "address 200000 is beyond the installed memory" },
        { "vram:100.bit8=1", "no bit 8" },
        { "vram:100", "expected vram:ADDR.bitN=0|1 or vram:bank=N" },
        { "gc:rotator.bit8=1", "the rotator has bits 0-7" },
        { "gc:write_mode=4", "the write mode must be 0-3, got '4'" },
        { "gc:bit_mask_plane=x", "the plane must be 0-3, got 'x'" },
        { "gc:plane=4.bit0=1", "the plane must be 0-3, got '4'" },
        { "gc:plane=1", "expected gc:plane=P.bitN=0|1" },
        { "gc:compare_plane=4", "the plane must be 0-3, got '4'" },
        { "gc:compare_plane=", "the plane must be 0-3, got ''" },
        { "gc:latch", "unknown data-path fault 'latch'" },
    };
    for (auto const& c : cases) {
        std::string error = add(c.text);
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " gave: " << error;
        // Besides the reason, the message has to contain the whole fault text, so that a user who
        // gave several can tell which was refused.
        EXPECT_NE(error.find(c.text), std::string::npos) << "the error quotes the fault: " << error;
    }
    EXPECT_TRUE(card->faults().active().empty());
    // Nothing was installed by the refused faults.
    mode03();
    // Zero is written because a bit stuck at 1 would show in it: had bit 2 of this register been
    // installed, the read would give 0x04.
    crtc(0x13, 0x00);
    EXPECT_EQ(crtc(0x13), 0x00);
}

} // namespace
} // namespace ox3200::test
