// The chip's direct-colour mode call: what a refusal leaves alone and what a
// mode set clears.
#include "bios_fixture.h"

#include "ox3200/display/scanout.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace ox3200;
using namespace ox3200::test;

// One call of AX=10F0h that has to fail. BX takes two forms: 002Eh asks for hi-colour in mode 2Eh,
// while a low byte of FFh asks for true colour with the mode in the high byte, so 30FFh is mode
// 30h.
struct RefusalCase {
    char const* name;
    uint32_t memory_kb;
    std::vector<uint8_t> removed;
    uint16_t bx;
};

class ColourModeRefusal : public BiosTest, public ::testing::WithParamInterface<RefusalCase> { };

TEST_P(ColourModeRefusal, refused_call_keeps_the_mode_registers_and_memory)
{
    auto const& c = GetParam();
    CardConfig config;
    config.memory_kb = c.memory_kb;
    config.removed_modes = c.removed;
    boot(config);
    set_mode(0x12); // 640x480 16 colours
    ASSERT_EQ(bda8(0x49), 0x12);
    // The mark goes in after the set of mode 12h, since that set clears memory itself. A refusal
    // that came after the clearing step would wipe it.
    card->vram().raw()[0x1234] = 0x5A;
    uint8_t misc = in(0x3CC);
    uint8_t offset = crtc(0x13);
    auto r = int10({ .ax = 0x10F0, .bx = c.bx });
    EXPECT_EQ(r.h.ah, 0x01);
    EXPECT_EQ(bda8(0x49), 0x12);
    EXPECT_EQ(card->vram().raw()[0x1234], 0x5A);
    EXPECT_EQ(in(0x3CC), misc);
    EXPECT_EQ(crtc(0x13), offset);
    // Bits 4 and 5 of this register give the pixel size of a direct-colour mode; zero means
    // palette pixels.
    EXPECT_EQ(atc(0x16) & 0x30, 0x00);
    EXPECT_EQ(seq(0x04) & 0x08, 0x00) << "still planar";
}

// The first four fail on size: 1024x768x2 is 1,572,864 bytes, more than 1 MB. The others have 4
// MB, so it is the removed mode, or a mode with no direct-colour form, that is refused.
INSTANTIATE_TEST_SUITE_P(Calls, ColourModeRefusal,
    ::testing::Values(RefusalCase { "hc640_512K", 512, {}, 0x002E }, RefusalCase { "hc1024_1M", 1024, {}, 0x0038 },
        RefusalCase { "tc800_1M", 1024, {}, 0x30FF }, RefusalCase { "tc1024_2M", 2048, {}, 0x38FF },
        RefusalCase { "hc640_removed", 4096, { 0x2E }, 0x002E },
        RefusalCase { "tc800_removed", 4096, { 0x30 }, 0x30FF }, RefusalCase { "hc_mode_13h", 4096, {}, 0x0013 },
        RefusalCase { "tc_mode_12h", 4096, {}, 0x12FF }),
    [](auto const& info) { return std::string(info.param.name); });

struct ClearCase {
    char const* name;
    uint16_t bx;
    uint32_t width, height, bytes_pp;
};

class ColourModeClear : public BiosTest, public ::testing::WithParamInterface<ClearCase> { };

TEST_P(ColourModeClear, mode_set_clears_the_picture_to_black_in_whole_banks)
{
    auto const& c = GetParam();
    CardConfig config;
    config.memory_kb = 4096;
    boot(config);
    uint8_t* vram = card->vram().raw();
    // A nonzero fill, so that a zero found later was written by the mode set.
    std::fill(vram, vram + card->vram().size(), uint8_t(0xA5));
    ASSERT_EQ(int10({ .ax = 0x10F0, .bx = c.bx }).h.ah, 0x00);
    uint32_t need = c.width * c.height * c.bytes_pp;
    // Rounds up to 64 KB: 640x480x2 is 96000h bytes, which gives A0000h. 1024x768x2 is exactly
    // 180000h and stays as it is.
    uint32_t cleared = (need + 0xFFFF) & ~0xFFFFu;
    EXPECT_EQ(std::count(vram, vram + cleared, 0), std::ptrdiff_t(cleared));
    EXPECT_EQ(vram[cleared], 0xA5) << "the bank after the picture's last is left alone";
    Frame f = card->scanout().render();
    ASSERT_EQ(f.width, int(c.width));
    ASSERT_EQ(f.height, int(c.height));
    EXPECT_EQ(std::count(f.rgb.begin(), f.rgb.end(), 0), std::ptrdiff_t(f.rgb.size()));
    // The last pixel of the last line is the last bytes of the picture.
    std::memset(vram + need - c.bytes_pp, 0xFF, c.bytes_pp);
    f = card->scanout().render();
    // Five bits of red, all set, come out as 31 << 3 = F8h; true colour has the full eight. The
    // pixel to the left staying black shows that the write covered one pixel.
    EXPECT_EQ(f.r(int(c.width) - 1, int(c.height) - 1), c.bytes_pp == 2 ? 0xF8 : 0xFF);
    EXPECT_EQ(f.b(int(c.width) - 2, int(c.height) - 1), 0x00);
}

INSTANTIATE_TEST_SUITE_P(Modes, ColourModeClear,
    ::testing::Values(ClearCase { "hc640", 0x002E, 640, 480, 2 }, ClearCase { "hc800", 0x0030, 800, 600, 2 },
        ClearCase { "hc1024", 0x0038, 1024, 768, 2 }, ClearCase { "tc640", 0x2EFF, 640, 480, 3 },
        ClearCase { "tc800", 0x30FF, 800, 600, 3 }),
    [](auto const& info) { return std::string(info.param.name); });

} // namespace
