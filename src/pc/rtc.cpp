/*
 * Emulates the CMOS clock and its configuration memory behind an index port and a data port. A
 * write to the even port selects a register, and the odd port then reads or writes it, so the
 * index has to be set first. Time and date are not kept in the cells: they are computed from a
 * start second plus the virtual clock's elapsed time, and setting them moves that start. Other
 * cells are mostly plain storage, with a checksum kept over the configuration range.
 */
#include "pc/rtc.h"

namespace pc {

namespace {
constexpr uint8_t reg_seconds = 0x00, reg_minutes = 0x02, reg_hours = 0x04, reg_weekday = 0x06, reg_day = 0x07,
                  reg_month = 0x08, reg_year = 0x09, reg_a = 0x0A, reg_b = 0x0B, reg_c = 0x0C, reg_d = 0x0D,
                  reg_century = 0x32;
constexpr uint8_t b_binary = 0x04, b_24_hour = 0x02;
constexpr Nanos update_in_progress_window = 244'000
    + 1'984'000; // UIP rises 244 us before the update, which takes ~2 ms
}

Rtc::Rtc(Machine& machine, CivilTime start)
    : m_machine(machine)
    , m_start_seconds(seconds_from_civil(start))
{
    m_cmos[reg_a] = 0x26; // 32.768 kHz time base, 1024 Hz periodic rate
    // The binary bit stays clear, so the clock registers start out in BCD.
    m_cmos[reg_b] = b_24_hour;
    m_cmos[reg_d] = 0x80;                                               // battery good
    m_cmos[0x10] = 0x40;                                                // drive A: 1.44 MB
    m_cmos[0x14] = 0x01 | uint8_t(machine.config().initial_video << 4); // equipment
    // Low byte here, high byte in the next cell: 0x0280 is 640.
    m_cmos[0x15] = 0x80;                                                // base memory 640 KB
    m_cmos[0x16] = 0x02;
    update_checksum();
}

// The division drops the fraction, so the seconds change exactly on whole seconds of virtual time.
int64_t Rtc::seconds_now() const { return m_start_seconds + int64_t(m_machine.clock().now() / 1'000'000'000ull); }

CivilTime Rtc::now() const { return civil_from_seconds(seconds_now()); }

uint8_t Rtc::encode(int value) const
{
    if (m_cmos[reg_b] & b_binary)
        return uint8_t(value);
    // BCD puts one decimal digit in each nibble, so 59 becomes 0x59; this holds for values from 0
    // to 99.
    return uint8_t((value / 10) << 4 | value % 10);
}

int Rtc::decode(uint8_t value) const
{
    if (m_cmos[reg_b] & b_binary)
        return value;
    return (value >> 4) * 10 + (value & 0x0F);
}

uint8_t Rtc::read_register(uint8_t index) const
{
    index &= 0x7F;
    CivilTime t = now();
    switch (index) {
    case reg_seconds: return encode(t.second);
    case reg_minutes: return encode(t.minute);
    case reg_hours: {
        if (m_cmos[reg_b] & b_24_hour)
            return encode(t.hour);
        // In 12-hour mode hours 0 and 12 both show as 12, and bit 7 marks the afternoon. It is
        // added after encoding: 13 h reads as 0x81 in BCD.
        int h12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
        return uint8_t(encode(h12) | (t.hour >= 12 ? 0x80 : 0));
    }
    case reg_weekday: return encode(day_of_week(t.year, t.month, t.day) + 1);
    case reg_day: return encode(t.day);
    case reg_month: return encode(t.month);
    case reg_year: return encode(t.year % 100);
    case reg_century: return encode(t.year / 100);
    case reg_a: {
        Nanos into_second = m_machine.clock().now() % 1'000'000'000ull;
        // The window is 2,228,000 ns, so the flag is up from 997,772,000 ns into each second until
        // the second turns.
        bool uip = into_second >= 1'000'000'000ull - update_in_progress_window;
        return uint8_t((m_cmos[reg_a] & 0x7F) | (uip ? 0x80 : 0));
    }
    default: return m_cmos[index];
    }
}

void Rtc::write_register(uint8_t index, uint8_t value)
{
    index &= 0x7F;
    // One field of the current time is replaced and the rest kept, so a program sets the clock one
    // register at a time.
    CivilTime t = now();
    switch (index) {
    case reg_seconds: t.second = decode(value) % 60; break;
    case reg_minutes: t.minute = decode(value) % 60; break;
    case reg_hours:
        if (m_cmos[reg_b] & b_24_hour)
            t.hour = decode(value) % 24;
        else
            t.hour = decode(uint8_t(value & 0x7F)) % 12 + ((value & 0x80) ? 12 : 0);
        break;
    case reg_day: t.day = decode(value); break;
    case reg_month: t.month = decode(value); break;
    // The century is kept: writing 05 in 1999 gives 1905 until the century register is written
    // too.
    case reg_year: t.year = t.year / 100 * 100 + decode(value) % 100; break;
    case reg_century: t.year = decode(value) * 100 + t.year % 100; break;
    case reg_weekday: return; // derived from the date
    // Bit 7 is worked out on each read, so it is not stored.
    case reg_a: m_cmos[reg_a] = value & 0x7F; return;
    case reg_c:
    case reg_d: return; // read-only
    // Register B also lands here, and its new mode bits apply to the clock accesses that follow.
    default:
        m_cmos[index] = value;
        if (index >= 0x10 && index <= 0x2D)
            update_checksum();
        return;
    }
    // The month is settled first because the day's limit depends on it. Writing month 2 on the
    // 31st moves the date to the 1st, so the day should be written after the month.
    if (t.month < 1 || t.month > 12)
        t.month = 1;
    if (t.day < 1 || t.day > days_in_month(t.year, t.month))
        t.day = 1;
    // Elapsed time is taken off because seconds_now() adds it back: with 100 s elapsed, setting
    // second 5000 stores 4900. The position within the current second does not change.
    int64_t elapsed = seconds_now() - m_start_seconds;
    m_start_seconds = seconds_from_civil(t) - elapsed;
}

void Rtc::update_checksum()
{
    unsigned sum = 0;
    // Thirty cells add up to at most 7650, so two bytes hold the sum, high byte first.
    for (int i = 0x10; i <= 0x2D; ++i)
        sum += m_cmos[size_t(i)];
    m_cmos[0x2E] = uint8_t(sum >> 8);
    m_cmos[0x2F] = uint8_t(sum);
}

uint8_t Rtc::io_read8(uint16_t port)
{
    if ((port & 1) == 0)
        return 0xFF; // the index register is write-only
    // Any data port read counts as a clock look, whichever register is selected.
    m_machine.note_clock_look();
    return read_register(m_index);
}

void Rtc::io_write8(uint16_t port, uint8_t value)
{
    if ((port & 1) == 0)
        m_index = value; // bit 7 masks NMI, which nothing here raises
    else
        write_register(m_index, value);
}

} // namespace pc
