/*
 * Converts between calendar dates and running counts of days or seconds from 1970-01-01, using
 * integer arithmetic only. Years are counted from 1 March, so a leap day falls at the end of its
 * year, and are grouped into 400-year eras of 146097 days. The seconds functions build on the day
 * count, and parsing puts range checks on top of a plain scan.
 */
#include "pc/civil_time.h"

#include <cstdio>
#include <ctime>

namespace pc {

int64_t days_from_civil(int year, int month, int day)
{
    int64_t y = year - (month <= 2 ? 1 : 0);
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    // March becomes 0 and February 11, which lets (153 * mp + 2) / 5 give the days before each
    // month; January is 10, so 1532 / 5 = 306.
    int64_t mp = (month + 9) % 12;
    int64_t doy = (153 * mp + 2) / 5 + day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CivilTime civil_from_seconds(int64_t seconds)
{
    // Rounds toward minus infinity so that rem stays within 0 to 86399: second -1 is day -1,
    // 23:59:59.
    int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    int64_t rem = seconds - days * 86400;
    int64_t z = days + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365; the last term keeps day 146096 in year 399
    // instead of 400.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    CivilTime t;
    t.day = int(doy - (153 * mp + 2) / 5 + 1);
    t.month = int(mp < 10 ? mp + 3 : mp - 9);
    t.year = int(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
    t.hour = int(rem / 3600);
    t.minute = int(rem / 60 % 60);
    t.second = int(rem % 60);
    return t;
}

int64_t seconds_from_civil(CivilTime const& t)
{
    return days_from_civil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

int day_of_week(int year, int month, int day)
{
    int64_t d = days_from_civil(year, month, day); // 1970-01-01 was a Thursday
    return int(((d % 7) + 7 + 4) % 7);
}

int days_in_month(int year, int month)
{
    static constexpr int lengths[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : lengths[month - 1];
}

std::optional<CivilTime> scan_civil_time(std::string const& text)
{
    CivilTime t;
    int consumed = 0;
    // %2d also accepts one digit, so both the length and the consumed count must be 19.
    if (text.size() != 19
        || std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &t.year, &t.month, &t.day, &t.hour, &t.minute,
               &t.second, &consumed)
            != 6
        || consumed != 19)
        return std::nullopt;
    return t;
}

std::optional<CivilTime> parse_civil_time(std::string const& text)
{
    auto scanned = scan_civil_time(text);
    if (!scanned)
        return std::nullopt;
    CivilTime t = *scanned;
    if (t.year < 1980 || t.year > 2099 || t.month < 1 || t.month > 12 || t.day < 1
        || t.day > days_in_month(t.year, t.month) || t.hour > 23 || t.minute > 59 || t.second > 59)
        return std::nullopt;
    return t;
}

CivilTime local_time_now()
{
    std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    CivilTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    // A leap second can be reported as 60.
    t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
    return t;
}

} // namespace pc
