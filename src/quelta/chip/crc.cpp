/*
 * Measures displayed frames with the chip's CRC unit and provides the waits and delays around
 * that. The unit handles one colour at a time, so a capture selects a colour, resets the unit,
 * lets it run between two retrace starts and reads the sum, three times over. The picture must
 * therefore stay still for the whole capture. Interrupts are masked meanwhile, which stops the DOS
 * clock, so the captures end by restoring the mask and calling adjust_sys_timer().
 */
#include "chip/crc.h"

#include <cstring>

#include "chip/regs.h"
#include "pc/platform.h"

// The capture functions have a parameter of the same name that hides this array; they write only
// where the caller points.
CRC_TRIPLE hw_crc_array[10];
bool Frame_wait_timed_out = false;

namespace {

constexpr uint16_t PIC1_MASK = 0x21;
constexpr uint16_t DISPLAY_STATUS = 0x3DA;
constexpr uint8_t STATUS_DISPLAY = 0x80; // 1 while the frame is displayed, 0 in vertical retrace
constexpr uint8_t STATUS_BLANK = 0x01;
// The lines stored run from 0 to 1074, so a caller's array needs room for 1075 triples.
constexpr int16_t LINE_LIMIT = 0x433; // 1075 lines per colour at most

// The configuration byte forms the high half of the port: 60h with offset 67h gives port 6067h.
uint16_t clkdac_port(uint8_t config_msbyte, uint8_t offset) { return uint16_t((config_msbyte << 8) | offset); }

uint8_t read_clkdac(uint8_t config_msbyte, uint8_t index)
{
    dos::outp(clkdac_port(config_msbyte, CLKDAC_READ_INDEX), index);
    return dos::inp(clkdac_port(config_msbyte, CLKDAC_DATA));
}

void write_clkdac(uint8_t config_msbyte, uint8_t index, uint8_t value)
{
    dos::outp(clkdac_port(config_msbyte, CLKDAC_WRITE_INDEX), index);
    dos::outp(clkdac_port(config_msbyte, CLKDAC_DATA), value);
}

// The index is written once and the data port read twice; the low byte comes first, so the two
// reads must not be swapped.
uint16_t read_crc_value(uint8_t config_msbyte)
{
    dos::outp(clkdac_port(config_msbyte, CLKDAC_READ_INDEX), CLKDAC_CRC_VALUE);
    uint8_t low = dos::inp(clkdac_port(config_msbyte, CLKDAC_DATA));
    uint8_t high = dos::inp(clkdac_port(config_msbyte, CLKDAC_DATA));
    return uint16_t(low | (high << 8));
}

// The start of a vertical retrace: the display part of a frame, then its end.
void wait_retrace_start()
{
    // Waiting for display first matters when the call comes during a retrace: it skips that one
    // and stops at the beginning of the next.
    wait_for_ver_trace();
    wait_for_ver_retrace();
}

} // namespace

// Overwrites the whole control register, so the reset and enable bits are cleared too. Select the
// colour before init_crc() and enable_crc().
void select_crc_color(uint8_t config_msbyte, int16_t color)
{
    write_clkdac(config_msbyte, CLKDAC_CRC_CTRL, uint8_t(color));
}

// Pulses bit 3 to reset the unit, and leaves the enable bit 2 clear and the colour in bits 0 and 1
// intact. From 06h it writes 0Eh, then 02h.
void init_crc(uint8_t config_msbyte)
{
    uint8_t v = read_clkdac(config_msbyte, CLKDAC_CRC_CTRL);
    write_clkdac(config_msbyte, CLKDAC_CRC_CTRL, uint8_t(v | 0x08));
    write_clkdac(config_msbyte, CLKDAC_CRC_CTRL, uint8_t((v | 0x08) & 0x03));
}

void enable_crc(uint8_t config_msbyte)
{
    uint8_t v = read_clkdac(config_msbyte, CLKDAC_CRC_CTRL);
    write_clkdac(config_msbyte, CLKDAC_CRC_CTRL, uint8_t(v | 0x04));
}

void disable_crc(uint8_t config_msbyte)
{
    uint8_t v = read_clkdac(config_msbyte, CLKDAC_CRC_CTRL);
    write_clkdac(config_msbyte, CLKDAC_CRC_CTRL, uint8_t(v & 0x03));
}

void read_crc(uint8_t config_msbyte, uint16_t* hw_crc, int16_t color)
{
    hw_crc[color] = read_crc_value(config_msbyte);
}

void read_crc2(uint8_t config_msbyte, CRC_TRIPLE* hw_crc, int16_t color, uint16_t crc_count)
{
    hw_crc[crc_count][color] = read_crc_value(config_msbyte);
}

// The frame waits are bounded (see wait_display_status). A display that has
// stopped (bit 7 of 3DAh frozen) then yields a capture of whatever the unit
// accumulated, which mismatches the expected triple, instead of a hang.
void wait_for_ver_trace()
{
    wait_display_status(DISPLAY_STATUS, STATUS_DISPLAY, true);
    // The flag is only ever set here, so one failed wait stays visible through a whole capture
    // until the caller clears it.
    if (Display_wait_failed)
        Frame_wait_timed_out = true;
}

void wait_for_ver_retrace()
{
    wait_display_status(DISPLAY_STATUS, STATUS_DISPLAY, false);
    if (Display_wait_failed)
        Frame_wait_timed_out = true;
}

void get_hw_crc2(uint8_t config_msbyte, CRC_TRIPLE* hw_crc_array, int16_t array_pos)
{
    uint8_t mask = dos::inp(PIC1_MASK);
    // An interrupt handler running between two polls could make the loop miss a retrace edge, so
    // all lines of the first interrupt controller are masked.
    dos::outp(PIC1_MASK, 0xFF);
    for (int16_t colour = 0; colour < 3; ++colour) {
        wait_retrace_start();
        select_crc_color(config_msbyte, colour);
        init_crc(config_msbyte);
        enable_crc(config_msbyte);
        // The unit was enabled at a retrace start, so running to the next one covers exactly one
        // frame.
        wait_retrace_start();
        disable_crc(config_msbyte);
        read_crc2(config_msbyte, hw_crc_array, colour, uint16_t(array_pos));
    }
    dos::outp(PIC1_MASK, mask);
    adjust_sys_timer();
}

void get_hw_crc(uint8_t config_msbyte, CRC_TRIPLE* hw_crc_array, int16_t interlace_count)
{
    uint8_t mask = dos::inp(PIC1_MASK);
    dos::outp(PIC1_MASK, 0xFF);
    for (int16_t colour = 0; colour < 3; ++colour) {
        // An interlace_count of 0 stores one triple; 1 stores two, one per field.
        for (int16_t interlace_loop = 0; interlace_loop <= interlace_count; ++interlace_loop) {
            wait_retrace_start();
            // The first pass ends one field after it began. A single wait would reach the same
            // kind of field again, so a second one is needed to land on the other.
            if (interlace_loop == 1)
                wait_retrace_start(); // the other field
            select_crc_color(config_msbyte, colour);
            init_crc(config_msbyte);
            enable_crc(config_msbyte);
            wait_retrace_start();
            disable_crc(config_msbyte);
            read_crc2(config_msbyte, hw_crc_array, colour, uint16_t(interlace_loop));
        }
    }
    dos::outp(PIC1_MASK, mask);
    adjust_sys_timer();
}

int16_t get_line_by_line_crc(uint8_t config_msbyte, CRC_TRIPLE* linewise_crc_array, int16_t interlace_count)
{
    (void)interlace_count;
    uint8_t mask = dos::inp(PIC1_MASK);
    dos::outp(PIC1_MASK, 0xFF);
    int16_t line = 0;
    for (int16_t colour = 0; colour < 3; ++colour) {
        wait_retrace_start();
        select_crc_color(config_msbyte, colour);
        init_crc(config_msbyte);
        enable_crc(config_msbyte);
        // The unit is not reset between lines, so each value covers the frame from its top down to
        // that line. The first differing entry shows where a picture starts to go wrong.
        line = 0;
        wait_for_ver_trace();
        for (;;) {
            // Past the blanking of the line just read, then to the next one;
            // a stopped display ends the capture.
            uint32_t poll = 0;
            while (!Display_wait_failed
                && (dos::inp(DISPLAY_STATUS) & (STATUS_DISPLAY | STATUS_BLANK)) == (STATUS_DISPLAY | STATUS_BLANK))
                if (++poll >= DISPLAY_WAIT_LIMIT)
                    Display_wait_failed = true;
            uint8_t status = wait_display_status(DISPLAY_STATUS, STATUS_BLANK, true);
            // Blanking with the display bit clear means the vertical retrace has begun and the
            // frame has no more lines.
            if (Display_wait_failed || !(status & STATUS_DISPLAY) || line >= LINE_LIMIT)
                break;
            linewise_crc_array[line][colour] = read_crc_value(config_msbyte);
            ++line;
        }
    }
    dos::outp(PIC1_MASK, mask);
    adjust_sys_timer();
    // This is the line count of the last colour measured, since the counter restarts for each one.
    return line;
}

// Reloads the DOS time from the CMOS clock, which kept running while timer interrupts were masked.
// It expects the clock in BCD and 24-hour form.
void adjust_sys_timer()
{
    auto bcd = [](uint8_t v) { return uint8_t((v >> 4) * 10 + (v & 0x0F)); };
    auto cmos = [](uint8_t reg) {
        dos::outp(0x70, reg);
        return dos::inp(0x71);
    };
    // The register index and its data go through two ports, so a handler using the clock in
    // between could change the index.
    dos::_disable();
    dos::dostime_t t;
    t.hour = bcd(cmos(0x04));
    t.minute = bcd(cmos(0x02));
    t.second = bcd(cmos(0x00));
    t.hsecond = 0;
    dos::_dos_settime(&t);
    dos::_enable();
}

// The BIOS takes the wait in CX:DX; with CX at 0 the longest is 65,535 microseconds.
void delay_us(uint16_t delay_time)
{
    dos::REGS r;
    std::memset(&r, 0, sizeof r);
    r.h.ah = 0x86;
    r.x.cx = 0;
    r.x.dx = delay_time;
    dos::int86(0x15, &r, &r);
}

void delay_ms(uint16_t delay_time)
{
    for (uint16_t i = 0; i < delay_time; ++i)
        delay_us(1000);
}

// Built from 1000-microsecond BIOS waits, so one second takes 1000 interrupt calls.
void delay_s(uint16_t delay_time)
{
    for (uint16_t i = 0; i < delay_time; ++i)
        delay_ms(1000);
}
