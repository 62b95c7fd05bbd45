/*
 * Moves a 64 x 64 hardware sprite over a patterned 800 x 600 screen and judges the display by ten
 * frame CRCs. qltsprt sets the mode, draws the background and takes capture 0; oxsprite then loads
 * colours and image, enables the sprite and takes captures 1 to 9 along the path. The captures
 * gather in the shared hw_crc_array and are compared only after the whole path has run, so a key
 * press that stops the motion also skips the comparison. The image is written through MMU1_buf, so
 * init_sprite has to set that window's base before make_4way_box draws.
 */
#include "tests/sprite/sprite.h"

#include <cstring>
#include <initializer_list>

#include "chip/bios.h"
#include "chip/regs.h"
#include "chip/screen.h"
#include "pc/platform.h"
#include "shell/build.h"
#include "shell/catalogue.h"
#include "shell/globals.h"
#include "tests/accel/accel.h"
#include "tests/catalogue_routines.h"
#include "tests/display_list/pat256.h"

modeDef const mode256 = { 0x30, 0, 800, 600, 60, 0xA0000000u };

namespace sprite_module {
// Both colours are kept because set_color_port sends the pair to the DAC even when only one of
// them changes.
uint8_t color[2] = { sprite_color0, sprite_color1 };
}

// Row n belongs to capture n and to text n of sprite_8bit_errors. Rows 1, 5 and 9 are equal
// because the sprite is back in the left lower corner each time; rows 2 and 7 are equal for the
// right lower corner. A change to the path has to keep these pairs in step.
CRC_TRIPLE const sprite_8bit_CRC_values[SPRITE_CAPTURES] = {
    { 0x37CC, 0x4AEE, 0x0640 },
    { 0x17A7, 0xC745, 0x1096 },
    { 0xC87D, 0xCC6D, 0x2B42 },
    { 0x949A, 0x9F14, 0x4E95 },
    { 0x896C, 0x851A, 0x673A },
    { 0x17A7, 0xC745, 0x1096 },
    { 0xF300, 0x9623, 0x888B },
    { 0xC87D, 0xCC6D, 0x2B42 },
    { 0xB490, 0x18FE, 0xA75E },
    { 0x17A7, 0xC745, 0x1096 },
};

char const* const sprite_8bit_errors[SPRITE_CAPTURES] = {
    "8 Bit sprite background screen.",
    "Sprite Start - left lower corner, 1st position.",
    "Right lower corner, 1st position.",
    "Right top corner.",
    "Left top corner.",
    "Left lower corner, 2nd position, triangle base left.",
    "Triangle apex left.",
    "Right lower corner, 2nd position, triangle base right.",
    "Triangle apex right.",
    "Left lower corner, final position.",
};

namespace {

// 64 pixels at two bits each make 16 bytes a line, and 64 such lines make the 1024 bytes of the
// image.
constexpr uint16_t SPRITE_LINE_BYTES = 16;
constexpr uint16_t SPRITE_IMAGE_BYTES = 1024;

// The configuration byte forms the high half of the port number: 0x12 with offset 0x84 gives port
// 0x1284.
uint16_t config_port(uint8_t config_upbyte, uint8_t offset) { return uint16_t((config_upbyte << 8) | offset); }

// The image address for a screen: the first 1 KB boundary after its frame
// buffer, for the widths and pixel sizes the test knows.
struct SpriteAddress {
    uint32_t width;
    uint32_t height;     // 0: any height
    uint32_t address[3]; // 1, 2 and 3 bytes per pixel
};

// The first match wins, so the 640 x 400 row has to stand before the 640 row that takes any
// height. At 800 x 600 and one byte per pixel the frame ends at 480000 (0x75300), and the next 1
// KB boundary is 0x75400.
constexpr SpriteAddress sprite_addresses[] = {
    { 320, 0, { 0x0FC00, 0x1F400, 0x2F000 } },
    { 640, 400, { 0x3E800, 0x7D000, 0xBB800 } },
    { 640, 0, { 0x4B000, 0x96000, 0xE1000 } },
    { 800, 0, { 0x75400, 0xEA800, 0x15FC00 } },
    { 1024, 0, { 0xC0000, 0x180000, 0x240000 } },
    { 1280, 0, { 0x140000, 0x280000, 0x3C0000 } },
};

// On false, for an unlisted width or pixel size, *address is left untouched.
bool sprite_address(uint8_t BytesPP, uint32_t scrn_wid, uint32_t scrn_ht, uint32_t* address)
{
    if (BytesPP < 1 || BytesPP > 3)
        return false;
    for (auto const& entry : sprite_addresses) {
        if (entry.width == scrn_wid && (entry.height == 0 || entry.height == scrn_ht)) {
            *address = entry.address[BytesPP - 1];
            return true;
        }
    }
    return false;
}

// first and count are in bytes, so each unit covers four pixels; line * 16 finds the start of the
// line.
void fill_sprite_line(uint16_t line, uint16_t first, uint16_t count, uint8_t value)
{
    for (uint16_t i = 0; i < count; ++i)
        dos::pokeb(MMU1_buf + uint32_t(line * SPRITE_LINE_BYTES + first + i), value);
}

void put_sprite_byte(uint16_t line, uint16_t byte, uint8_t value)
{
    dos::pokeb(MMU1_buf + uint32_t(line * SPRITE_LINE_BYTES + byte), value);
}

// One step of the motion: the key check (non-prompting build), the move, and
// in manual stepping a 4 ms pause.
bool sprite_step(uint8_t config_msbyte, int16_t x, int16_t y)
{
    // The key is tested before the move, so on a stop the sprite stays where the previous step put
    // it.
    if (sprite_motion_key())
        return false;
    pos_hardcur(config_msbyte, uint16_t(x), uint16_t(y), 0, 0);
    if (Automatic == 0)
        my_delay(4000);
    return true;
}

} // namespace

int16_t qltsprt()
{
    // Eight 64 KB banks reach to 0x80000, which covers both the frame and the 1 KB image at
    // 0x75400.
    if (Mem_size < 8)
        return diag_result(MEM_ERROR, 8);

    // Read before setfreq overwrites it; each exit from here on puts this rate back.
    int16_t const orig_vert_freq = get_freq(800);
    setfreq(800, 60);
    setmode(0x30);
    if (dos::peekb(CRT_MODE) != 0x30) {
        setfreq(800, orig_vert_freq);
        return diag_result(CANT_SET_MODE, 0x30);
    }

    pat256(&mode256);
    // Capture 0 is the background alone, so it has to come before oxsprite sets the sprite's
    // enable bit.
    get_hw_crc2(config_msbyte, hw_crc_array, 0);

    // The sprite's top line starts at 600 - 64 = 536, which rests its lower edge on the last
    // screen line. Array position 1 keeps capture 0 intact.
    if (oxsprite(config_msbyte, 800, 600, 1, 600 - sprite_size, 1) != 0) {
        setfreq(800, orig_vert_freq);
        return USER_ESC;
    }

    int16_t status = NO_ERRORS;
    if (print_CRC_results(sprite_8bit_CRC_values, hw_crc_array, Loopcount, SPRITE_CAPTURES, sprite_8bit_errors)
        != 0)
        status = TEST_FAILED;
    setfreq(800, orig_vert_freq);
    return status;
}

int16_t oxsprite(uint8_t config_msbyte, uint32_t scrn_width, uint32_t scrn_height, uint8_t BytesPP,
    int16_t start_line, int16_t array_pos)
{
    uint8_t const x_preset = 0;
    uint8_t const y_preset = 0;

    set_color_port(config_msbyte, sprite_color0, 0);
    set_color_port(config_msbyte, sprite_color1, 1);
    // Aims the MMU1 window at the image memory; make_4way_box writes through that window and
    // depends on it.
    init_sprite(BytesPP, scrn_width, scrn_height, config_msbyte);
    make_4way_box();

    // The position is set before the enable bit, so the sprite first shows in its starting corner.
    pos_hardcur(config_msbyte, 0, uint16_t(start_line), x_preset, y_preset);
    uint16_t const feat = config_port(config_msbyte, CRT_DISP_FEAT);
    // Read, change and write back, so that the other display feature bits keep their values.
    dos::outp(feat, uint8_t(dos::inp(feat) | 0x01));

    char prompt[32];
    std::strcpy(prompt, " All 4 Sprite effects enabled. ");
    // 800 / 16 = 50 is the middle of a row of 100 eight-pixel characters; less half of the 31
    // characters, rounded down to 15, the text starts in column 35. It is drawn after capture 0
    // and is therefore part of captures 1 to 9 only.
    setCur(13, int16_t(int16_t(scrn_width / 16) - int16_t(std::strlen(prompt) / 2)));
    dos::printf("%s", prompt);

    int16_t const right = int16_t(scrn_width - uint32_t(sprite_size)); // 736 at 800 pixels
    int16_t const apex = int16_t(right / 2);                           // 368
    int16_t x;
    int16_t y;

    get_hw_crc2(config_msbyte, hw_crc_array, array_pos);

    // Bottom edge to the right.
    for (x = 0, y = start_line; x <= right; ++x)
        if (!sprite_step(config_msbyte, x, y))
            return 1;
    get_hw_crc2(config_msbyte, hw_crc_array, int16_t(array_pos + 1));

    // Right edge up.
    for (x = right, y = start_line; y >= 0; --y)
        if (!sprite_step(config_msbyte, x, y))
            return 1;
    get_hw_crc2(config_msbyte, hw_crc_array, int16_t(array_pos + 2));

    // Top edge to the left.
    for (x = right, y = 0; x >= 0; --x)
        if (!sprite_step(config_msbyte, x, y))
            return 1;
    get_hw_crc2(config_msbyte, hw_crc_array, int16_t(array_pos + 3));

    // Left edge down.
    for (x = 0, y = 0; y <= start_line; ++y)
        if (!sprite_step(config_msbyte, x, y))
            return 1;
    get_hw_crc2(config_msbyte, hw_crc_array, int16_t(array_pos + 4));

    // Left triangle: up to the apex, then down to the right corner; the second
    // side starts where the first side's counters stopped.
    for (x = 0, y = start_line; x < apex; ++x, --y)
        if (!sprite_step(config_msbyte, x, y))
            return 1;
    get_hw_crc2(config_msbyte, hw_crc_array, int16_t(array_pos + 5));

    // The counters stand at (368, 168), one step past the last position shown, (367, 169), which
    // is what the apex capture saw. From there 368 more steps bring x to 736 and y back to 536.
    for (; x <= right; ++x, ++y)
        if (!sprite_step(config_msbyte, x, y))
            return 1;
    get_hw_crc2(config_msbyte, hw_crc_array, int16_t(array_pos + 6));

    // Right triangle: up to the apex, then down to the left corner.
    for (x = right, y = start_line; x > apex; --x, --y)
        if (!sprite_step(config_msbyte, x, y))
            return 1;
    get_hw_crc2(config_msbyte, hw_crc_array, int16_t(array_pos + 7));

    // Again the apex capture saw the step before, here (369, 169), so it differs from the left
    // triangle's. Going on from (368, 168) ends exactly at (0, 536).
    for (; x >= 0; --x, ++y)
        if (!sprite_step(config_msbyte, x, y))
            return 1;
    get_hw_crc2(config_msbyte, hw_crc_array, int16_t(array_pos + 8));

    return 0;
}

void init_sprite(uint8_t BytesPP, uint32_t scrn_wid, uint32_t scrn_ht, uint8_t config_msByte)
{
    uint32_t address = 0;
    // For a size outside the table the address registers keep their values and only the fill below
    // runs.
    if (sprite_address(BytesPP, scrn_wid, scrn_ht, &address)) {
        if (scrn_wid == 320)
            dos::outp(config_port(config_msByte, MMU_MAP_CONTROL), 0x06);
        oxRegs->ulMmuMemoryBasePointer1 = address;
        // The CRTC takes the image address in 1 KB units, high byte in index 0x0E and low byte in
        // 0x0F: 0x75400 / 1024 = 0x1D5, sent as 0x01 and 0xD5.
        uint32_t const units = address / 1024;
        dos::outp(COLOR_CRTC, 0x0E);
        dos::outp(COLOR_CRTC + 1, uint8_t(units >> 8));
        dos::outp(COLOR_CRTC, 0x0F);
        dos::outp(COLOR_CRTC + 1, uint8_t(units & 0xFF));
    }
    // 0xAA is the transparent value 2 in all four pixels of a byte.
    for (uint16_t i = 0; i < SPRITE_IMAGE_BYTES; ++i)
        dos::pokeb(MMU1_buf + i, 0xAA);
}

void set_color_port(uint8_t config_upbyte, uint8_t color_byte, int16_t port_num)
{
    using sprite_module::color;
    // Only the lowest bit of port_num counts, which keeps the index inside the two-entry array.
    color[port_num & 1] = color_byte;
    dos::outp(config_port(config_upbyte, CLKDAC_WRITE_INDEX), CLKDAC_SPRITE_CLR);
    dos::outp(config_port(config_upbyte, CLKDAC_DATA), color[0]);
    dos::outp(config_port(config_upbyte, CLKDAC_DATA), color[1]);
}

void pos_hardcur(uint8_t config_upbyte, uint16_t x_pos, uint16_t y_pos, uint8_t h_preset, uint8_t v_preset)
{
    dos::outp(config_port(config_upbyte, SPRITE_HOR_PRESET), h_preset);
    dos::outp(config_port(config_upbyte, SPRITE_VERT_PRESET), v_preset);
    // A word write fills the low and high position registers together: x = 736 (0x02E0) puts 0xE0
    // in the low one and 0x02 in the next.
    dos::outpw(config_port(config_upbyte, SPRITE_HOR_POS_LOW), x_pos);
    dos::outpw(config_port(config_upbyte, SPRITE_VER_POS_LOW), y_pos);
}

// Two bits make a pixel, so 0x00, 0x55, 0xAA and 0xFF are four pixels of colour 0, colour 1,
// transparent and inverting. The borders overwrite parts of the fills and have to be drawn after
// them.
void make_4way_box()
{
    // Quadrants: colour 0 top left, colour 1 top right, transparent bottom
    // left, inverting bottom right (line 63 keeps the transparent fill).
    for (uint16_t line = 0; line < 32; ++line) {
        fill_sprite_line(line, 0, 8, 0x00);
        fill_sprite_line(line, 8, 8, 0x55);
    }
    for (uint16_t line = 32; line < 63; ++line) {
        fill_sprite_line(line, 0, 8, 0xAA);
        fill_sprite_line(line, 8, 8, 0xFF);
    }
    // Borders: whole lines 0, 31, 32 and 63, and the outer pixels of the others.
    for (uint16_t line : { uint16_t(0), uint16_t(31), uint16_t(32), uint16_t(63) }) {
        fill_sprite_line(line, 0, 8, 0x55);
        fill_sprite_line(line, 8, 8, 0x00);
    }
    for (uint16_t line = 1; line <= 30; ++line) {
        // The leftmost pixel sits in the lowest two bits: 0x01 colours only the left pixel of byte
        // 0, and 0x40 only the right pixel of byte 7. 0x54 and 0x15 do the reverse, putting colour
        // 0 at the outer edges of the colour 1 quadrant.
        put_sprite_byte(line, 0, 0x01);
        put_sprite_byte(line, 7, 0x40);
        put_sprite_byte(line, 8, 0x54);
        put_sprite_byte(line, 15, 0x15);
    }
    for (uint16_t line = 33; line <= 62; ++line) {
        // The same outer pixels over the lower fills: 0xA9 and 0x6A are transparent bytes with one
        // colour 1 pixel, 0xFC and 0x3F inverting bytes with one colour 0 pixel.
        put_sprite_byte(line, 0, 0xA9);
        put_sprite_byte(line, 7, 0x6A);
        put_sprite_byte(line, 8, 0xFC);
        put_sprite_byte(line, 15, 0x3F);
    }
}

void my_delay(uint16_t delay_val)
{
    dos::REGS r;
    std::memset(&r, 0, sizeof r);
    // BIOS interrupt 15h, function 86h, waits CX:DX microseconds. With CX at zero the longest wait
    // is 65535, about 65 ms.
    r.h.ah = 0x86;
    r.x.cx = 0;
    r.x.dx = delay_val;
    dos::int86(0x15, &r, &r);
}
