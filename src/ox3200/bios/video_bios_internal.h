// What the video BIOS's service files share: the BIOS data area fields, the
// card's ports as the BIOS reaches them, and the register state a service saves.
#pragma once

#include "ox3200/bios/video_bios.h"

#include <cstdint>

namespace ox3200 {

namespace bios_detail {

// BIOS data area offsets (segment 0040h).
constexpr uint16_t EQUIP_FLAG = 0x10;
constexpr uint16_t CRT_MODE = 0x49;
constexpr uint16_t CRT_COLUMNS = 0x4A;
constexpr uint16_t CRT_LEN = 0x4C;
constexpr uint16_t CRT_START = 0x4E;
constexpr uint16_t CURSOR_POSN = 0x50;
constexpr uint16_t CURSOR_MODE = 0x60;
constexpr uint16_t ACTIVE_PAGE = 0x62;
constexpr uint16_t ADDR_6845 = 0x63;
constexpr uint16_t CRT_MODE_SET = 0x65;
constexpr uint16_t CRT_PALETTE = 0x66;
constexpr uint16_t ROWS = 0x84;
constexpr uint16_t POINTS = 0x85;
constexpr uint16_t INFO = 0x87;
constexpr uint16_t INFO_3 = 0x88;
constexpr uint16_t INFO_4 = 0x89;

constexpr uint8_t INFO_4_400_LINES = 0x10;
constexpr uint8_t INFO_4_200_LINES = 0x80;
constexpr uint8_t INFO_4_NO_PALETTE_LOAD = 0x08;
constexpr uint8_t INFO_4_GREY_SUMMING = 0x02;
constexpr uint8_t INFO_NO_CLEAR = 0x80;
constexpr uint8_t INFO_NO_CURSOR_EMULATION = 0x01;

constexpr uint16_t SEQ = 0x3C4;
constexpr uint16_t GC = 0x3CE;
constexpr uint16_t ATC = 0x3C0;
constexpr uint16_t MISC_WRITE = 0x3C2;
constexpr uint16_t MISC_READ = 0x3CC;
constexpr uint16_t DAC_MASK = 0x3C6;
constexpr uint16_t DAC_READ_INDEX = 0x3C7;
constexpr uint16_t DAC_WRITE_INDEX = 0x3C8;
constexpr uint16_t DAC_DATA = 0x3C9;
constexpr uint16_t BANK_LOW = 0x3CD;
constexpr uint16_t BANK_HIGH = 0x3CB;
constexpr uint16_t KEY_PORT = 0x3BF;

// Where character block n lies in plane 2.
constexpr uint16_t font_block_offset[8] = { 0x0000, 0x4000, 0x8000, 0xC000, 0x2000, 0x6000, 0xA000, 0xE000 };

} // namespace bios_detail

struct VideoBios::SavedState {
    uint8_t seq_index, gc_index, crtc_index;
    uint8_t map_mask;
    std::array<uint8_t, 9> gc;
    uint8_t bank_low, bank_high;
};

} // namespace ox3200
