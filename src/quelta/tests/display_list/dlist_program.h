// Putting a compiled display list into the chip: the two window layouts of the
// display-list tests, the attribute words, the bank holding the list and the
// display-list registers in configuration space.
#pragma once

#include <cstdint>

#include "tests/display_list/dlist.h"

// Video memory address of the display-list memory (attribute words, then the
// entries from 20h on). A multiple of 10000h.
extern uint32_t dl_base;

// Where each entry puts its list: the list and its entries fill part of that
// 64 KB bank.
constexpr uint32_t SIMPLE_DL_BASE = 0x1F0000;
constexpr uint32_t ORDERED_DL_BASE = 0xD0000;

// Configuration-space offsets of the display-list registers.
constexpr uint8_t CFG_CRT_DISP_FEAT = 0x46;
constexpr uint8_t CFG_VIDEO_CONTROL_1 = 0x58;
constexpr uint8_t CFG_VIDEO_CONTROL_2 = 0x59;
constexpr uint8_t CFG_DISP_LIST_ADD_MID = 0x80;
constexpr uint8_t CFG_DISP_LIST_ADD_HIGH = 0x81;

// Windows 0 .. num_wind - 1 (1 to 7) of the fixed seven-window layout,
// compiled with the screen blanked; list at 1F0000h.
void simple_dlist_mode(int16_t num_wind);

// The five-window layout in the order and at the priorities `map_spec` gives
// (num_win rows, 1 to 5), for source pixels of bytes_pp bytes (1, 2 or 3; any
// other value is taken as 1); list at D0000h.
void create_dlist_mode(MAP_SPEC const* map_spec, int16_t num_win, int16_t bytes_pp);
