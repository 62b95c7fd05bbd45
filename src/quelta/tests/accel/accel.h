// The chip's memory-mapped accelerator and memory-management register block
// at B800:7F00, the two CPU apertures at B800:0000 and B800:2000, the bounded
// accelerator status waits, and the report of a table of CRC triples.
//
// The block is reached through the platform's far-memory calls only: every
// field is an accessor object whose read is one bus read and whose write is
// one bus write, in program order (the program's view of a volatile struct).
// 32-bit registers go as two 16-bit accesses, low word first; the write of the
// high word of ulDestinationAddress starts an operation.
#pragma once

#include <array>
#include <cstdint>

#include "chip/crc.h"
#include "pc/platform.h"

// ---- Field accessors ------------------------------------------------------

// One register of the block: `Offset` bytes from the block's start.
template <typename T, uint16_t Offset>
class MmReg {
public:
    static constexpr uint16_t offset = Offset;
    static constexpr unsigned width = sizeof(T) * 8;

    constexpr explicit MmReg(dos::FarPtr block)
        : m_at(block + Offset)
    {
    }
    MmReg(MmReg const&) = default;

    // A bus read.
    operator T() const
    {
        if constexpr (sizeof(T) == 1)
            return dos::peekb(m_at);
        else if constexpr (sizeof(T) == 2)
            return dos::peekw(m_at);
        else {
            uint32_t low = dos::peekw(m_at);
            uint32_t high = dos::peekw(m_at + 2);
            return T(low | (high << 16));
        }
    }
    // A bus write (two, low word first, for a 32-bit register).
    MmReg& operator=(T value)
    {
        if constexpr (sizeof(T) == 1)
            dos::pokeb(m_at, value);
        else if constexpr (sizeof(T) == 2)
            dos::pokew(m_at, value);
        else {
            dos::pokew(m_at, uint16_t(value & 0xFFFF));
            dos::pokew(m_at + 2, uint16_t(value >> 16));
        }
        return *this;
    }
    // Register to register: read the one, write the other (never an address copy).
    MmReg& operator=(MmReg const& other) { return *this = T(other); }
    template <uint16_t O>
    MmReg& operator=(MmReg<T, O> const& other)
    {
        return *this = T(other);
    }

    dos::FarPtr address() const { return m_at; }

private:
    dos::FarPtr m_at;
};

template <uint16_t O>
using MmReg8 = MmReg<uint8_t, O>;
template <uint16_t O>
using MmReg16 = MmReg<uint16_t, O>;
template <uint16_t O>
using MmReg32 = MmReg<uint32_t, O>;

// ---- The block --------------------------------------------------------------

constexpr dos::FarPtr OX3REGS_BASE { 0xB800, 0x7F00 };
constexpr uint16_t OX3REGS_SIZE = 184;
constexpr uint16_t MMUREGS_SIZE = 20;

// The memory-management registers, the block's first 20 bytes (08h-12h reserved).
struct MMUREGS {
    constexpr explicit MMUREGS(dos::FarPtr block = OX3REGS_BASE)
        : ulMmuMemoryBasePointer0(block)
        , ulMmuMemoryBasePointer1(block)
        , bMmuControl(block)
    {
    }
    // Views are copied as addresses; assigning one block to another would be
    // a bus copy of every register, which nothing wants.
    MMUREGS(MMUREGS const&) = default;
    MMUREGS& operator=(MMUREGS const&) = delete;

    MmReg32<0x00> ulMmuMemoryBasePointer0;
    MmReg32<0x04> ulMmuMemoryBasePointer1;
    MmReg8<0x13> bMmuControl;
};

// The whole block. Reserved bytes (08h-12h, 14h-2Fh, 33h, 38h-7Fh, 94h-97h,
// B0h-B1h) have no accessor: the program never touches them.
struct OX3REGS : MMUREGS {
    constexpr explicit OX3REGS(dos::FarPtr block = OX3REGS_BASE)
        : MMUREGS(block)
        , bSuspendTerminate(block)
        , bOperationState(block)
        , bConfiguration(block)
        , bInterruptMask(block)
        , bInterruptStatus(block)
        , bAcceleratorStatus(block)
        , bPowerControl(block)
        , ulPatternAddress(block)
        , ulSourceAddress(block)
        , wPatternYOffset(block)
        , wSourceYOffset(block)
        , wDestinationYOffset(block)
        , bPixelDepth(block)
        , bXYDirection(block)
        , bPatternWrap(block)
        , bLoaddis(block)
        , bSourceWrap(block)
        , bSecondaryEdge(block)
        , wXCount(block)
        , wYCount(block)
        , bMixControl(block)
        , bStepInhibit(block)
        , bBackgroundRasterOperation(block)
        , bForegroundRasterOperation(block)
        , ulDestinationAddress(block)
        , ulMixAddress(block)
        , wMixYOffset(block)
        , wErrorTerm(block)
        , wDeltaMinor(block)
        , wDeltaMajor(block)
        , wErrorTermSecondary(block)
        , wDeltaMinorSecondary(block)
        , wDeltaMajorSecondary(block)
    {
    }
    OX3REGS(OX3REGS const&) = default;
    OX3REGS& operator=(OX3REGS const&) = delete;

    MmReg8<0x30> bSuspendTerminate;
    MmReg8<0x31> bOperationState;
    MmReg8<0x32> bConfiguration;
    MmReg8<0x34> bInterruptMask;
    MmReg8<0x35> bInterruptStatus;
    MmReg8<0x36> bAcceleratorStatus;
    MmReg8<0x37> bPowerControl;
    MmReg32<0x80> ulPatternAddress;
    MmReg32<0x84> ulSourceAddress;
    MmReg16<0x88> wPatternYOffset;
    MmReg16<0x8A> wSourceYOffset;
    MmReg16<0x8C> wDestinationYOffset;
    MmReg8<0x8E> bPixelDepth;
    MmReg8<0x8F> bXYDirection;
    MmReg8<0x90> bPatternWrap;
    MmReg8<0x91> bLoaddis;
    MmReg8<0x92> bSourceWrap;
    MmReg8<0x93> bSecondaryEdge;
    MmReg16<0x98> wXCount;
    MmReg16<0x9A> wYCount;
    MmReg8<0x9C> bMixControl;
    MmReg8<0x9D> bStepInhibit;
    MmReg8<0x9E> bBackgroundRasterOperation;
    MmReg8<0x9F> bForegroundRasterOperation;
    MmReg32<0xA0> ulDestinationAddress;
    MmReg32<0xA4> ulMixAddress;
    MmReg16<0xA8> wMixYOffset;
    MmReg16<0xAA> wErrorTerm;
    MmReg16<0xAC> wDeltaMinor;
    MmReg16<0xAE> wDeltaMajor;
    MmReg16<0xB2> wErrorTermSecondary;
    MmReg16<0xB4> wDeltaMinorSecondary;
    MmReg16<0xB6> wDeltaMajorSecondary;
};

// The accelerator tests' pointer to the block.
extern OX3REGS* const oxRegs;

// CPU apertures 0 and 1 (8 KB each); their video-memory bases are
// ulMmuMemoryBasePointer0 and ulMmuMemoryBasePointer1.
constexpr dos::FarPtr MMU0_buf { 0xB800, 0x0000 };
constexpr dos::FarPtr MMU1_buf { 0xB800, 0x2000 };

// ---- Accelerator status -----------------------------------------------------

constexpr uint8_t ACCEL_BUSY = 0x01;       // bAcceleratorStatus bit 0: an operation runs
constexpr uint8_t ACCEL_QUEUE_FULL = 0x02; // bit 1: no room for the next start

// A status poll gives up after this many reads of bAcceleratorStatus. Each
// read is one bus cycle to the card (180 ns or more), so the bound is at least
// 0.36 s of bus time, far above the longest healthy wait (a 1024x768 fill).
constexpr uint32_t ACCEL_WAIT_LIMIT = 2'000'000;

// Set by the first status poll that gave up, cleared by accel_reset_timeout.
// While it is set every poll returns at once, so a hung engine costs one bound,
// not one per step; the tests check it and end their row with a failure.
extern bool Accel_timed_out;

// Polls until every bit of `bits` reads 0 in bAcceleratorStatus. Returns
// false when the bound ran out (or had run out before).
bool accel_wait(uint8_t bits);
void accel_reset_timeout();
// Logs the line that reports a hung engine for `test_name` and returns TEST_FAILED.
int16_t accel_timeout_result(char const* test_name);

// ---- Result report ----------------------------------------------------------

// Compares num_members measured triples with the expected ones, logs each
// failing screen with its description, and puts the summary line on screen.
// With 134 members the name is "Accelerator", else "Sprite". Returns the
// number of failing screens.
int16_t print_CRC_results(CRC_TRIPLE const* orig_array, CRC_TRIPLE* test_array, uint32_t loopnum,
    uint16_t num_members, char const* const* error_array);

// ---- BitBLT test ------------------------------------------------------------

constexpr uint16_t ACCEL_SCREENS = 134;

extern CRC_TRIPLE const (&accel_CRC_values)[ACCEL_SCREENS];
extern std::array<char const*, ACCEL_SCREENS> const accel_errors; // each screen's description
extern CRC_TRIPLE curr_CRC_results[ACCEL_SCREENS];

int16_t qltaccel();
void init_accel(uint32_t scrn_wid, uint32_t scrn_hgt, uint8_t BytesPP, uint32_t* pat_buf);
void accelop(uint16_t fRop, uint32_t DestAddr, uint16_t xCnt, uint16_t yCnt, uint8_t BytesPP);
void clear_screen(uint32_t scrn_wid, uint32_t scrn_hgt, uint8_t BytesPP);
void top_bottom_fill(uint32_t scrn_wid, uint32_t scrn_hgt, uint8_t BytesPP, uint8_t dir, uint16_t line_len);
void load_mmu1_buf(dos::FarPtr mmu1_buffer, uint8_t BytesPP);
void test_DIR_reg(int16_t* CRC_array_index);
void run_DIR_regtest(uint8_t pattern_len, uint32_t pattern_buf, int16_t** CRC_array_index);
int16_t color_lines(uint32_t scrn_wid, uint32_t scrn_hgt, uint8_t BytesPP, dos::FarPtr mmu1_buffer,
    int16_t* CRC_array_index, int16_t* lines_in_bar);
void scr_to_scr(uint32_t scrn_wid, uint32_t scrn_hgt, uint8_t BytesPP, int16_t* CRC_array_index,
    int16_t gray_line_start, int16_t lines_in_bar);
void src_pat(uint32_t scrn_wid, uint32_t scrn_hgt, uint8_t BytesPP, int16_t* CRC_array_index,
    int16_t gray_line_start, int16_t lines_in_bar, uint32_t pat_buf);
void pat_src_dest(uint32_t scrn_wid, uint32_t scrn_hgt, uint8_t BytesPP, int16_t* CRC_array_index,
    int16_t gray_line_start, int16_t lines_in_bar, uint32_t pat_buf);
void dest_inv(int16_t* CRC_array_index);
void plotword(int16_t hRes);
void plot_8bit_pat(int16_t hRes);
uint32_t plot_8bit_pixel(uint32_t pixOff, int16_t scrn_width, char color, int32_t row, int32_t col);

// ---- Line sweep ---------------------------------------------------------------

constexpr int LINESWP_RECTANGLES = 10;

extern CRC_TRIPLE const Lineswp_expected_crc8[LINESWP_RECTANGLES];
extern CRC_TRIPLE const Lineswp_expected_crc16[LINESWP_RECTANGLES];
extern CRC_TRIPLE const Lineswp_expected_crc24[LINESWP_RECTANGLES];

int16_t lineswp_1bpp();
int16_t lineswp_2bpp();
int16_t lineswp_3bpp();
int16_t lineswp(int16_t test_case);
// The line sweep's own set-up (the BitBLT test's takes the screen size).
void init_accel(uint32_t BytesPP, uint32_t* pattern_buf);
void accel_linedraw(int16_t x1, int16_t x2, int16_t y1, int16_t y2, uint32_t bytes_pp, uint32_t pattern_buf);
void draw_box(int16_t x1, int16_t x2, int16_t y1, int16_t y2, uint32_t bytes_pp, uint32_t pattern_buf);
