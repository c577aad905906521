// The clock record and the kernel's time: seconds since 1970-01-01 00:00:00
// at offset 0. A year whose number (since 1900) is divisible by 4 is a leap
// year; from 1970 to 2099 that is the Gregorian rule.
#include <stdint.h>

#include "kcall/kcall.h"

extern "C" {

const uint8_t g_monthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
const uint8_t g_monthLengthLeap[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

} // extern "C"

namespace {

constexpr int32_t kInvalid = 263;
constexpr int32_t kOutOfRange = 300;

// One 4-year cycle from 1970: 365, 365, 366 and 365 days.
constexpr uint32_t kCycleDays = 1461;
constexpr uint32_t kCycleYearStart[4] = {0, 365, 730, 1096};

// The last whole minute whose seconds still fit a signed 32-bit count.
constexpr uint32_t kLastMinute = 35791394;
constexpr uint32_t kLastSecond = 2147483647;

const uint8_t *month_lengths(int64_t year)
{
    return (year & 3) == 0 ? g_monthLengthLeap : g_monthLength;
}

int64_t year_length(int64_t year)
{
    return (year & 3) == 0 ? 366 : 365;
}

// Division rounding towards minus infinity, and its non-negative remainder.
int64_t floor_div(int64_t value, int64_t divisor)
{
    const int64_t quotient = value / divisor;
    return (value % divisor < 0) ? quotient - 1 : quotient;
}

int64_t floor_mod(int64_t value, int64_t divisor)
{
    const int64_t remainder = value % divisor;
    return remainder < 0 ? remainder + divisor : remainder;
}

} // namespace

extern "C" {

int32_t clock_to_seconds(const ClockRecord *record, KernelTime *instant)
{
    // Unsigned compares: a negative field is out of range as well.
    const uint32_t year = static_cast<uint32_t>(record->year);
    const uint32_t month = static_cast<uint32_t>(record->month);
    const uint32_t day = static_cast<uint32_t>(record->day);
    const uint32_t hour = static_cast<uint32_t>(record->hour);
    const uint32_t minute = static_cast<uint32_t>(record->minute);
    const uint32_t second = static_cast<uint32_t>(record->second);
    const uint32_t millisecond = static_cast<uint32_t>(record->millisecond);
    const int32_t zoneHours = record->zoneHours;

    if (millisecond >= 1000 || second > 59 || minute > 59 || hour > 23 || month > 11)
        return kInvalid;
    if (year < 70 || year > 199)
        return kInvalid;
    const uint8_t *lengths = month_lengths(year);
    if (day < 1 || day > lengths[month])
        return kInvalid;
    if (zoneHours < -12 || zoneHours > 12)
        return kInvalid;

    // At most 130 years of days: every count below fits 32 bits.
    const uint32_t y = year - 70;
    uint32_t days = (y / 4) * kCycleDays + kCycleYearStart[y % 4];
    for (uint32_t m = 0; m < month; ++m)
        days += lengths[m];
    days += day - 1;

    const int32_t hours = static_cast<int32_t>(days * 24 + hour) - zoneHours;
    if (hours < 0)
        return kInvalid;
    const uint32_t minutes = static_cast<uint32_t>(hours) * 60 + minute;
    if (minutes > kLastMinute)
        return kOutOfRange;
    const uint32_t seconds = minutes * 60 + second;
    if (seconds > kLastSecond)
        return kOutOfRange;

    instant->seconds = static_cast<int32_t>(seconds);
    instant->milliseconds = millisecond;
    return 0;
}

// For any seconds and zoneHours: 64-bit counts with floor division, so a
// local time before 1970 or after 2099 still gives a normalised record on
// the same 4-year rule. The milliseconds word is carried as it is.
void seconds_to_clock(const KernelTime *instant, int32_t zoneHours, ClockRecord *record)
{
    const int64_t seconds = instant->seconds;
    const int64_t totalMinutes = floor_div(seconds, 60);
    const int64_t hours = floor_div(totalMinutes, 60) + zoneHours;
    int64_t days = floor_div(hours, 24);

    int64_t year = 70 + 4 * floor_div(days, kCycleDays);
    days = floor_mod(days, kCycleDays);
    while (days >= year_length(year)) {
        days -= year_length(year);
        ++year;
    }

    const uint8_t *lengths = month_lengths(year);
    int32_t month = 0;
    while (month < 11 && days >= lengths[month]) {
        days -= lengths[month];
        ++month;
    }

    // |year| stays below 250000 for any 32-bit inputs.
    record->year = static_cast<int32_t>(year);
    record->month = month;
    record->day = static_cast<int32_t>(days) + 1;
    record->hour = static_cast<int32_t>(floor_mod(hours, 24));
    record->minute = static_cast<int32_t>(floor_mod(totalMinutes, 60));
    record->second = static_cast<int32_t>(floor_mod(seconds, 60));
    record->millisecond = static_cast<int32_t>(instant->milliseconds);
    record->zoneHours = zoneHours;
}

} // extern "C"
