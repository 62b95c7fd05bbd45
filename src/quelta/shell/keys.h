// Operator keys: the menu's transition table, the mode toggles, the status line
// and the key poll of the test phase.
#pragma once

#include <cstdint>

enum QUELT_STATES : int16_t {
    STATE_FAULT = -1,
    STATE_START = 0,
    STATE_MENU = 3,
    STATE_EXIT = 12,
};

// Key codes as getkey returns them.
constexpr int16_t KEY_ESC = 0x1B;
constexpr int16_t KEY_ENTER = 0x0D;
constexpr int16_t KEY_F7 = 0xC1;
constexpr int16_t KEY_F8 = 0xC2;
constexpr int16_t KEY_F9 = 0xC3;
constexpr int16_t KEY_F10 = 0xC4;

struct Tran_S {
    int16_t next_s;
    void (*act)();
};

// A screen text at a fixed place.
struct MSG {
    int16_t locy;
    int16_t locx;
    char const* msg;
};

extern Tran_S m_table[11];
extern int16_t m_table_len; // 11
extern void (*menu)();      // the menu drawer, menu_v after init_fsm
extern MSG Fkeys[4];        // key labels, row 23
extern MSG file_log[2];     // Data_log state texts, row 24
extern MSG contmode[2];     // Continuous
extern MSG direct[2];       // forward
extern MSG control[2];      // Automatic

void init_fsm();
int16_t get_token();

// Actions of m_table.
void skip();
void setdirection();
void setctrl();
void setcont();
void setlog();
void fault();
void report();

void clear_warning();
void prt_status();
int16_t chkkey(int16_t* result);
