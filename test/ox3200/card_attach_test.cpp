// What attaching the card sets up: the register files of every unit found by
// name, and the faults of the board configuration in force from the start.
#include "vga_fixture.h"

#include "ox3200/vga/display_timing.h"

#include <string>

namespace ox3200::test {
namespace {

using AttachTest = VgaTest;

// Samples one name or more from several units; a hit gives a register file and a slot inside it, a
// miss gives null and -1, so a caller must check before indexing.
TEST_F(AttachTest, registers_of_every_unit_are_found_by_name)
{
    for (char const* name : { "TS_4", "GDC_5", "CRTC_3F", "ATC_16", "LUT_PIX_MASK", "MISC_OUT", "KEY_CTRL",
             "GDC_SEGSEL2", "VENDOR_ID", "CLK0_PLL1", "MMU_MEM_BP_0" }) {
        auto [file, slot] = card->find_register(name);
        EXPECT_NE(file, nullptr) << name;
        EXPECT_GE(slot, 0) << name;
    }
    auto [file, slot] = card->find_register("NO_SUCH_REG");
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(slot, -1);
}

TEST_F(AttachTest, configured_faults_are_in_force_and_announced)
{
    CardConfig c;
    // The first entry is one the board accepts and the second is not, so one boot shows both
    // outcomes: the good fault works although a bad one stands beside it.
    c.faults = { "reg:GDC_8.bit0=0", "gc:nonsense" };
    // Capture has to start before the boot, because the messages are printed to stderr while the
    // card is being set up.
    testing::internal::CaptureStderr();
    boot(c);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("board: fault in force: reg:GDC_8.bit0=0\n"), std::string::npos) << err;
    EXPECT_NE(err.find("board: fault 'gc:nonsense'"), std::string::npos) << err;
    EXPECT_EQ(err.find("fault in force: gc:nonsense"), std::string::npos) << err;
    // FFh with bit 0 forced to 0 reads back as FEh.
    gc(8, 0xFF);
    EXPECT_EQ(gc(8), 0xFE);
}

TEST_F(AttachTest, bios_power_on_leaves_a_running_text_display)
{
    // The global pointer is cleared before the machine it refers to is destroyed, and is set again
    // only once the new machine has its card.
    pc::set_active_machine(nullptr);
    machine.reset();
    card = std::make_unique<Card>(CardConfig {});
    machine = std::make_unique<pc::Machine>();
    card->attach(*machine); // through the BIOS
    pc::set_active_machine(machine.get());
    EXPECT_TRUE(in(0x3CC) & 0x01) << "colour addressing";
    EXPECT_EQ(card->timing().active_height(), 400);
    EXPECT_NEAR(card->timing().refresh_hz(), 70.0, 0.5);
    // Getting past both loops needs bit 3 of the status port to rise and then fall, which only a
    // running display timing gives.
    while (!(in(0x3DA) & 0x08)) { }
    while (in(0x3DA) & 0x08) { }
    EXPECT_EQ(in(0x3DA) & 0x08, 0);
}

TEST_F(AttachTest, window_ports_outside_the_vga_set_read_ff)
{
    for (uint16_t port : { 0x3B0, 0x3B1, 0x3BF, 0x3C3 + 0, 0x3D0, 0x3DF }) {
        if (port == 0x3C3)
            continue; // the video subsystem enable reads 01h
        EXPECT_EQ(in(port), 0xFF) << std::hex << port;
    }
}

} // namespace
} // namespace ox3200::test
