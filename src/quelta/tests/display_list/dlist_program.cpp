#include "tests/display_list/dlist_program.h"

#include "chip/driver.h"
#include "chip/regs.h"
#include "pc/platform.h"

uint32_t dl_base = 0;

namespace {

constexpr uint8_t SEQ_CLOCKING_MODE = 0x01;
constexpr uint8_t SCREEN_OFF = 0x20;

uint16_t config_port(uint8_t offset) { return uint16_t((uint16_t(config_msbyte) << 8) + offset); }

// The attribute words of the windows that need one, each in its slot, then the
// bank holding the list selected for reads and writes: the compiler writes the
// entries behind the words through the same window.
void set_attr(Mapping const* map, int16_t num_map)
{
    uint32_t words[DL_ATTR_SLOTS] = {};
    for (int16_t i = 0; i < num_map; ++i)
        if (map[i].vga == 0)
            words[map[i].attrid & 7] = map[i].attr.word;

    dos::outp(GDC_SEGSEL1, uint8_t(((dl_base >> 16) & 0x0F) * 0x11));
    dos::outp(GDC_SEGSEL2, uint8_t(((dl_base >> 20) & 0x03) * 0x11));

    uint16_t off = uint16_t(dl_base & 0xFFFF);
    for (int i = 0; i < DL_ATTR_SLOTS; ++i)
        dos::poked(DL_WINDOW_SEG, uint16_t(off + 4 * i), words[i]);
}

// The list's base in 1 KB units (address bits 10-21), then the engine on.
void write_list_base_and_enable(uint32_t base)
{
    dos::outp(config_port(CFG_DISP_LIST_ADD_MID), uint8_t((base >> 10) & 0xFF));
    dos::outp(config_port(CFG_DISP_LIST_ADD_HIGH), uint8_t((base >> 18) & 0x0F));
    dos::outp(config_port(CFG_CRT_DISP_FEAT), 0x02);
}

// ---- Fixed layout: seven windows over a 256-colour 800 x 600 display --------
namespace fixed {

Mapping map[8];
int16_t num_rect = 0;
int16_t num_map = 0;

Surface display { 1, 0, 0, 800, 800, 600 };

Surface surf[7] = {
    { 1, 0, 0x1D7E00, 0, 800, 600 },    // background: one line repeated
    { 1, 0, 0x1DB000, 800, 800, 600 },  // label strip below the picture
    { 1, 0, 0, 800, 800, 600 },         // the display's own top-left corner
    { 2, 0, 0x2AF80, 1600, 800, 600 },  // 5-5-5 picture
    { 3, 0, 0x76F20, 2400, 800, 600 },  // 24-bit picture
    { 4, 0, 0x10E500, 3200, 800, 600 }, // 32-bit picture
    { 1, 0, 0x1DB000, 800, 800, 600 },  // prompt strip below the picture
};

D_RECT src_r[7] = {
    { 0, 0, 800, 600, &map[0] },
    { 0, 0, 272, 15, &map[1] },
    { 0, 0, 302, 174, &map[2] },
    { 0, 0, 288, 192, &map[3] },
    { 0, 0, 256, 257, &map[4] },
    { 256, 0, 512, 257, &map[5] },
    { 273, 0, 736, 15, &map[6] },
};

D_RECT dst_r[7] = {
    { 0, 0, 800, 600, &map[0] },
    { 264, 560, 536, 575, &map[1] },
    { 50, 50, 352, 224, &map[2] },
    { 450, 50, 738, 242, &map[3] },
    { 73, 292, 329, 549, &map[4] },
    { 466, 292, 722, 549, &map[5] },
    { 0, 585, 463, 600, &map[6] },
};

void config_dlist()
{
    build_attr(map, num_map);
    set_attr(map, num_map);
    build_dlist(num_rect, dst_r);
}

void enable_dlist(uint32_t base)
{
    dos::outp(config_port(CFG_VIDEO_CONTROL_1), 0x80);
    write_list_base_and_enable(base);
}

} // namespace fixed

// ---- Ordered layout: a 200 x 150 source at 1:1 and expanded 1:2 ---------------
namespace ordered {

Mapping map[8];
int16_t num_rect = 0;
int16_t num_map = 0;
D_RECT remapped_dst_r[8];

Surface display { 1, 0, 0, 800, 800, 600 };

// Rows 0, 1 and 4 are the same for every source pixel size.
Surface surf1[5] = {
    { 1, 0, 0x57800, 0, 800, 600 },
    { 1, 0, 0x4E200, 800, 800, 5 },
    { 1, 0, 0, 512, 400, 300 },
    { 1, 0, 0, 512, 200, 150 },
    { 1, 0, 0x51400, 800, 800, 5 },
};
Surface surf2[5] = {
    { 1, 0, 0x57800, 0, 800, 600 },
    { 1, 0, 0x4E200, 800, 800, 5 },
    { 2, 0, 0, 1024, 400, 300 },
    { 2, 0, 0, 1024, 200, 150 },
    { 1, 0, 0x51400, 800, 800, 5 },
};
Surface surf3[5] = {
    { 1, 0, 0x57800, 0, 800, 600 },
    { 1, 0, 0x4E200, 800, 800, 5 },
    { 3, 0, 0, 1024, 400, 300 },
    { 3, 0, 0, 1024, 200, 150 },
    { 1, 0, 0x51400, 800, 800, 5 },
};

D_RECT src1_r[5] = {
    { 0, 0, 800, 600, nullptr },
    { 0, 0, 423, 16, nullptr },
    { 0, 0, 200, 150, nullptr },
    { 0, 0, 200, 150, nullptr },
    { 273, 0, 736, 15, nullptr },
};
D_RECT src2_r[5] = {
    { 0, 0, 800, 600, nullptr },
    { 0, 0, 423, 16, nullptr },
    { 25, 25, 225, 175, nullptr },
    { 25, 25, 225, 175, nullptr },
    { 273, 0, 736, 15, nullptr },
};
D_RECT src3_r[5] = {
    { 0, 0, 800, 600, nullptr },
    { 0, 0, 423, 16, nullptr },
    { 0, 0, 200, 150, nullptr },
    { 0, 0, 200, 150, nullptr },
    { 273, 0, 736, 15, nullptr },
};

D_RECT dst_r[5] = {
    { 0, 0, 800, 600, nullptr },
    { 188, 560, 611, 576, nullptr },
    { 400, 200, 800, 500, nullptr },
    { 0, 0, 200, 150, nullptr },
    { 0, 585, 463, 600, nullptr },
};

void config_dlist()
{
    build_attr(map, num_map);
    set_attr(map, num_map);
    build_dlist(num_rect, remapped_dst_r);
}

void enable_dlist(uint32_t base)
{
    // Overlay controls: no camera port, no YUV, 15-bit overlay pixels, no
    // 3-3-2, colour key 4 bits wide and 0.
    uint8_t const keywid = 4, procam = 0, yuv422 = 0, bpp15 = 1, rgb332 = 0, clrkey = 0;
    uint8_t const control1 = uint8_t((keywid << 5) | (procam << 4) | (yuv422 << 3) | (bpp15 ? 0 : 0x02) | rgb332);
    dos::outp(config_port(CFG_VIDEO_CONTROL_1), control1);
    dos::outp(config_port(CFG_VIDEO_CONTROL_2), uint8_t(clrkey << 4));
    write_list_base_and_enable(base);
}

} // namespace ordered

} // namespace

void simple_dlist_mode(int16_t num_wind)
{
    using namespace fixed;
    for (int16_t i = 0; i < num_wind; ++i) {
        map[i].source = { &surf[i], &src_r[i] };
        map[i].destination = { &display, &dst_r[i] };
        map[i].priority = uint32_t(i);
        map[i].overlay = 0;
    }
    dl_base = SIMPLE_DL_BASE;
    num_rect = num_map = num_wind;

    // The engine may be fetching an earlier list here: keep the screen off
    // while the list is rewritten.
    dos::outp(SEQ_INDEX, SEQ_CLOCKING_MODE);
    dos::outp(SEQ_INDEX + 1, uint8_t(dos::inp(SEQ_INDEX + 1) | SCREEN_OFF));
    config_dlist();
    dos::outp(SEQ_INDEX + 1, uint8_t(dos::inp(SEQ_INDEX + 1) & ~SCREEN_OFF));

    enable_dlist(dl_base);
}

void create_dlist_mode(MAP_SPEC const* map_spec, int16_t num_win, int16_t bytes_pp)
{
    using namespace ordered;
    Surface* surfaces = bytes_pp == 2 ? surf2 : bytes_pp == 3 ? surf3 : surf1;
    D_RECT* sources = bytes_pp == 2 ? src2_r : bytes_pp == 3 ? src3_r : src1_r;

    for (int16_t i = 0; i < num_win; ++i) {
        int16_t o = map_spec[i].order;
        map[i].source = { &surfaces[o], &sources[o] };
        sources[o].mapping = &map[i];
        map[i].destination = { &display, &dst_r[o] };
        map[i].priority = uint32_t(map_spec[i].priority);
        map[i].overlay = 0;
        dst_r[o].mapping = &map[i];
        remapped_dst_r[i] = dst_r[o];
        remapped_dst_r[i].mapping = &map[i];
    }
    dl_base = ORDERED_DL_BASE;
    num_rect = num_map = num_win;

    config_dlist();
    enable_dlist(dl_base);
}
