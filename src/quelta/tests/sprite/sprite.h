// The sprite test: the hardware sprite moved over the block-pattern screen in
// 800 x 600 at one byte per pixel, judged by ten frame CRCs.
#pragma once

#include <cstdint>

#include "chip/crc.h"
#include "chip/driver.h"

constexpr int16_t sprite_size = 64;
constexpr uint8_t sprite_color0 = 0x30;
constexpr uint8_t sprite_color1 = 0x03;
constexpr int SPRITE_CAPTURES = 10;

// Configuration-space offsets of the sprite's registers.
constexpr uint8_t MMU_MAP_CONTROL = 0x40;
constexpr uint8_t CRT_DISP_FEAT = 0x46;
constexpr uint8_t SPRITE_HOR_PRESET = 0x82;
constexpr uint8_t SPRITE_VERT_PRESET = 0x83;
constexpr uint8_t SPRITE_HOR_POS_LOW = 0x84; // with SPRITE_HOR_POS_HIGH, one word
constexpr uint8_t SPRITE_VER_POS_LOW = 0x86; // with SPRITE_VER_POS_HIGH, one word
constexpr uint8_t CLKDAC_SPRITE_CLR = 0x09;  // clock/DAC index: colour 0, then colour 1

extern modeDef const mode256;
// The module's two sprite colours, as last given to set_color_port (its own
// namespace: the shell's global `color` is the colour-catalogue flag).
namespace sprite_module {
extern uint8_t color[2];
}
extern CRC_TRIPLE const sprite_8bit_CRC_values[SPRITE_CAPTURES];
extern char const* const sprite_8bit_errors[SPRITE_CAPTURES];

int16_t oxsprite(uint8_t config_msbyte, uint32_t scrn_width, uint32_t scrn_height, uint8_t BytesPP,
    int16_t start_line, int16_t array_pos);
void init_sprite(uint8_t BytesPP, uint32_t scrn_wid, uint32_t scrn_ht, uint8_t config_msByte);
void set_color_port(uint8_t config_upbyte, uint8_t color_byte, int16_t port_num);
void pos_hardcur(uint8_t config_upbyte, uint16_t x_pos, uint16_t y_pos, uint8_t h_preset, uint8_t v_preset);
void make_4way_box();
void my_delay(uint16_t delay_val);
