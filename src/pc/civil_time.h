// Calendar arithmetic for the machine's clocks (the RTC, the DOS date, the
// tick counter's start). Local time without zones: a PC's clock holds wall time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pc {

struct CivilTime {
    int year = 1996, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
};

// Days since 1970-01-01 of a proleptic Gregorian date (negative before).
int64_t days_from_civil(int year, int month, int day);
CivilTime civil_from_seconds(int64_t seconds_since_1970);
int64_t seconds_from_civil(CivilTime const& t);
// 0 = Sunday.
int day_of_week(int year, int month, int day);
int days_in_month(int year, int month);

// "YYYY-MM-DDTHH:MM:SS"; nullopt when malformed or out of range (years 1980-2099,
// the span DOS and the CMOS clock hold).
std::optional<CivilTime> parse_civil_time(std::string const& text);
// The same form read as numbers, whatever their range (to tell what is wrong).
std::optional<CivilTime> scan_civil_time(std::string const& text);
// The host's local time now.
CivilTime local_time_now();

} // namespace pc
