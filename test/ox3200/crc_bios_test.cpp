// The measured signatures through the video BIOS's own 800x600 modes: mode
// 30h with its default palette, and its hi-colour and true-colour variants.
#include "config_fixture.h"

namespace ox3200::test {
namespace {

// Sets 800x600 modes through int 10h rather than mode800x600(), so each test must set m_bytes_pp
// itself between the mode call and draw(), then compares the captured CRC triple.
class CrcBiosTest : public ChipTest {
protected:
    void SetUp() override
    {
        // The global pointer is cleared before its machine is destroyed, and the machine goes
        // before the card it was attached to.
        pc::set_active_machine(nullptr);
        machine.reset();
        card = std::make_unique<Card>(CardConfig {});
        pc::MachineConfig mc;
        mc.start_time = "1996-07-09T13:58:10";
        machine = std::make_unique<pc::Machine>(mc);
        card->attach(*machine); // power-on runs the BIOS
        pc::set_active_machine(machine.get());
    }
    dos::REGS bios(uint16_t ax, uint16_t bx = 0)
    {
        dos::REGS r {};
        r.x.ax = ax;
        r.x.bx = bx;
        machine->int86(0x10, r);
        return r;
    }
    void draw(std::function<uint32_t(int, int)> const& pixel)
    {
        // No bank has this number, so a bank remembered from before the mode set is not reused.
        m_bank = ~0u;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                put_pixel(x, y, pixel(x, y));
    }
};

// Inclusive bounds: 80x60 pixels, with 360 columns left on either side.
bool centre(int x, int y) { return x >= 360 && x <= 439 && y >= 270 && y <= 329; }

TEST_F(CrcBiosTest, mode_30h_with_the_bios_default_palette)
{
    bios(0x0030);
    ASSERT_EQ(machine->peek8(0x449), 0x30);
    m_bytes_pp = 1;
    draw([](int, int y) -> uint32_t { return y < 400 ? 0x20 + y / 25 : 0x07; });
    EXPECT_EQ(capture_triple(), (Triple { 0x4406, 0x10C2, 0xA780 }));
    // Draws only colours 0 and 1; green and red keep the all-black signature 4739h, so colour 1
    // must be pure blue.
    draw([](int x, int y) -> uint32_t { return x < 700 && x % 4 < 2 && y <= 500; });
    EXPECT_EQ(capture_triple(), (Triple { 0x3DF8, 0x4739, 0x4739 }));
}

TEST_F(CrcBiosTest, hi_colour_and_true_colour_800x600)
{
    ASSERT_EQ(bios(0x10F0, 0x0030).h.ah, 0x00);
    m_bytes_pp = 2;
    draw([](int x, int y) -> uint32_t { return centre(x, y) ? 0x7FFF : 0; });
    EXPECT_EQ(capture_triple(), (Triple { 0x494C, 0x494C, 0x494C }));

    // For true colour BL holds FFh and the mode number moves to BH.
    ASSERT_EQ(bios(0x10F0, 0x30FF).h.ah, 0x00);
    m_bytes_pp = 3;
    draw([](int x, int y) -> uint32_t { return centre(x, y) ? 0xFFFFFF : 0; });
    EXPECT_EQ(capture_triple(), (Triple { 0x5500, 0x5500, 0x5500 }));
}

} // namespace
} // namespace ox3200::test
