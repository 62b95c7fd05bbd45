// The chip driver: identification, video memory size, mode sets, refresh,
// palette ramp, attribute reads and the cursor; and the mode records.
#pragma once

#include <cstdint>

// ---- Filled once at start-up ---------------------------------------------
extern char Chip_string[26];  // "Orvik OX3200" or "UNKNOWN"
extern uint8_t Revision_id;   // PCI configuration byte 08h
extern uint8_t config_msbyte; // CRTC 21h: configuration register r is at (config_msbyte << 8) | r
extern int16_t Mem_size;      // video memory in 64 KB units

// ---- Driver state --------------------------------------------------------
extern uint8_t Current_mode; // last mode set by set_mode / set_hc_mode / set_tc_mode
extern uint8_t Bytes_pp;     // 1, 2 or 3

constexpr uint16_t OX3200_DEVICE_ID = 0x5C07;

// ---- Mode records --------------------------------------------------------
struct modeDef {
    int16_t mode;
    int16_t type;
    int16_t hRes;
    int16_t vRes;
    int16_t vFreq;
    uint32_t pixSeg; // window pointer, segment in the high word
};

struct HCDef {
    int16_t mode;
    int16_t type;
    int16_t hRes;
    int16_t vRes;
    int16_t vFreq;
};

struct TCDef {
    int16_t mode; // -1 ends a list
    int16_t hRes;
    int16_t vRes;
    int16_t memsize; // 64 KB units
};

extern modeDef const M256; // 30h, 800x600, display-list test
extern modeDef const Mscr; // the same values, XY-expansion tests
extern HCDef const MHc;    // 30h, type 20h
extern HCDef const M_tc;   // 30h, type 40h
extern TCDef const Mtc[3]; // 2Eh and 30h true colour, then the end record
// (The XY-expansion tests keep their own records of the names M256, Mhc and
// Mtc; they must keep them local to their files.)

// ---- Routines ------------------------------------------------------------
uint8_t get_chip_info(char* chip_string, uint8_t* rev_id);
int16_t getmem();
int16_t set_mode(uint8_t mode); // 0 set, 1 failed
int16_t set_hc_mode(uint8_t mode);
int16_t set_tc_mode(uint8_t mode);
void set_freq(int16_t hRes, int16_t curFreq);
void set_palette(uint8_t seed);
uint8_t iatc(uint8_t index);
void set_cur(int16_t row, int16_t col);
void cursor_switch(int16_t state);

// Resolution index of the chip's refresh service: 640 -> 0, 800 -> 1,
// 1024 -> 2, 1280 -> 3 (other widths: 0).
uint8_t resolution_index(int16_t hRes);
