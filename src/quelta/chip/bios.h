// The video BIOS service layer (one INT 10h per routine) and the BIOS data
// area locations the program reads, addressed through segment 0.
#pragma once

#include <cstdint>

#include "pc/platform.h"

// ---- BIOS data area ------------------------------------------------------
constexpr dos::FarPtr EQUIP_FLAG { 0x0000, 0x0410 };
constexpr dos::FarPtr CRT_MODE { 0x0000, 0x0449 };
constexpr dos::FarPtr CRT_COLUMNS { 0x0000, 0x044A };
constexpr dos::FarPtr ACTIVE_PAGE { 0x0000, 0x0462 };
constexpr dos::FarPtr ADDRESS_6845 { 0x0000, 0x0463 };
constexpr dos::FarPtr TIMER_LOW { 0x0000, 0x046C };
constexpr dos::FarPtr CRT_ROWS { 0x0000, 0x0484 };
constexpr dos::FarPtr CHAR_HEIGHT { 0x0000, 0x0485 };
constexpr dos::FarPtr INFO_0 { 0x0000, 0x0487 };
constexpr dos::FarPtr INFO_1 { 0x0000, 0x0488 };
constexpr dos::FarPtr INFO_4 { 0x0000, 0x0489 };

// ---- Records -------------------------------------------------------------
struct FN_INFO {
    int16_t fn_points;   // bytes per character
    int16_t fn_rows;     // character rows less one
    dos::FarPtr fn_addr; // the font
};

struct V_INFO {
    uint16_t video_segment;
    uint16_t op_mode;
};

extern V_INFO const VINFO_TBL[0x39]; // modes 00h..38h

// ---- Services ------------------------------------------------------------
void setvmode(int16_t ax);
void set_cursor(int16_t page, int16_t row, int16_t col);
void get_cursor(int16_t page, int16_t* row, int16_t* col);
void set_cursor_type(int16_t start, int16_t end);
void get_cursor_type(int16_t* start, int16_t* end);
void select_vpage(int16_t page);
int16_t set_refresh(int16_t on); // 1 when the BIOS supports the screen switch
void set_extpal(int16_t reg, int16_t dx, int16_t green, int16_t blue);
// `table` holds count RGB triples; it is copied to conventional memory for ES:DX.
void setblk_extpal(int16_t first, int16_t count, uint8_t const* table);
void set_scanline(int16_t code); // 0 = 200, 1 = 350, 2 = 400 lines
void set_dcc(int16_t to_vga);
void get_font_info(int16_t which, FN_INFO* info);
// The table entry for a mode; nullptr (the original FFFF:FFFF) for 39h or above.
V_INFO const* get_video_info(int16_t mode);
uint16_t call_int(int16_t n, int16_t ax, int16_t bx, int16_t cx, int16_t dx);
