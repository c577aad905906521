// The two conversions between a clock record and the kernel's time, checked
// against calendar arithmetic of the test's own.
#include <stdint.h>

#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "kcall/kcall.h"
#include "tests/clock/clock_record.h"

namespace {

// Checks clock_to_seconds and seconds_to_clock with fixed tables and with a large number of
// generated records. For the generated ones, reference computes the expected code and seconds from
// a separate Gregorian day count, and agrees_with_reference compares them and then converts the
// result back. Generator supplies records that are mostly valid, partly broken, or close to either
// end of the 32-bit count. Times outside the normal range are held against a second day count in
// which every fourth year is a leap year.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

std::string describe(const ClockRecord &record)
{
    std::ostringstream text;
    PrintTo(record, &text);
    return text.str();
}

// Division in C++ rounds towards zero, while dates before the epoch need rounding down. For -1 /
// 86400 the quotient is 0 with a remainder and unlike signs, so 1 is taken off and the result is
// day -1.
int64_t floor_div(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Gregorian calendar, days since 1970-01-01 of year/month(1-12)/day, after
// H. Hinnant's days_from_civil and civil_from_days.
int64_t gregorian_days(int64_t y, int64_t m, int64_t d)
{
    // January and February count as the end of the year before, which puts the leap day last,
    // where it shifts no other month.
    y -= m <= 2;
    // The Gregorian calendar repeats after 400 years, or 146097 days.
    const int64_t era = floor_div(y, 400);
    const int64_t yoe = y - era * 400;
    // Day of a year that starts on 1 March: 1 March gives 0, and 29 February gives (153 * 11 + 2)
    // / 5 + 28 = 365.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the count from 1 March of the year 0 to 1970-01-01, so that the latter comes out
    // as 0.
    return era * 146097 + doe - 719468;
}

// The inverse of gregorian_days, taking the same steps backwards.
void gregorian_date(int64_t days, int64_t *y, int64_t *m, int64_t *d)
{
    days += 719468;
    const int64_t era = floor_div(days, 146097);
    const int64_t doe = days - era * 146097;
    // The leap days are taken out before dividing by 365. The last term matters for day 146096,
    // the leap day that ends the cycle: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000
    // would give 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March, 0 to 11; the lines below turn it back into 1 to 12 and move
    // January and February into the next calendar year.
    const int64_t mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = yoe + era * 400 + (*m <= 2);
}

// What the kernel's time of a record must be: its local time as a count of
// seconds, less the zone offset, if every field is in range.
struct Expected {
    // seconds is 64 bits wide so that a time past the 32-bit limit can be computed and recognised
    // before it is refused.
    int32_t code;
    int64_t seconds;
};

Expected reference(const ClockRecord &r)
{
    // Widened before the addition, because generated records can hold years and months close to
    // the int32_t limits.
    const int64_t year = int64_t(r.year) + 1900;
    const int64_t month = int64_t(r.month) + 1;
    // Year and month are settled first, since the month length below has a meaning for valid ones
    // alone.
    if (r.year < 70 || r.year > 199 || r.month < 0 || r.month > 11)
        return {263, 0};
    // Length of the month as the distance between two firsts. For December, month % 12 + 1 is 1
    // and the year moves on, giving 1 January of the next year.
    const int64_t monthDays = gregorian_days(month == 12 ? year + 1 : year, month % 12 + 1, 1) -
                              gregorian_days(year, month, 1);
    if (r.day < 1 || r.day > monthDays || r.hour < 0 || r.hour > 23 || r.minute < 0 ||
        r.minute > 59 || r.second < 0 || r.second > 59 || r.millisecond < 0 ||
        r.millisecond > 999 || r.zoneHours < -12 || r.zoneHours > 12)
        return {263, 0};
    // Local time is ahead of offset 0 in a positive zone, so the offset is subtracted: 09:00 on 1
    // January 1970 at +9 gives 0.
    const int64_t seconds = gregorian_days(year, month, r.day) * 86400 + r.hour * 3600 +
                            r.minute * 60 + r.second - int64_t(r.zoneHours) * 3600;
    if (seconds < 0)
        return {263, 0};
    // The last accepted value is 2147483647, 03:14:07 on 19 January 2038 at offset 0. Valid dates
    // after that, up to 2099, get 300 rather than 263.
    if (seconds > kMax)
        return {300, 0};
    return {0, seconds};
}

// The record of local time `local` (seconds since 1970-01-01 00:00) at a
// zone offset, in the Gregorian calendar.
ClockRecord record_at(int64_t local, int32_t zoneHours, int32_t millisecond)
{
    // Rounding down keeps the rest within 0 to 86399 for times before 1970 too: local -1 is day -1
    // with rest 86399, or 23:59:59 on 31 December 1969.
    const int64_t days = floor_div(local, 86400);
    const int64_t rest = local - days * 86400;
    int64_t y, m, d;
    gregorian_date(days, &y, &m, &d);
    return {int32_t(y - 1900),       int32_t(m - 1),     int32_t(d),  int32_t(rest / 3600),
            int32_t(rest / 60 % 60), int32_t(rest % 60), millisecond, zoneHours};
}

testing::AssertionResult agrees_with_reference(const ClockRecord &record)
{
    const Expected expected = reference(record);
    // Filled with patterns, so a conversion that returns 0 without writing its result is caught by
    // the comparison below.
    KernelTime instant{0x5A5A5A5A, 0xA5A5A5A5};
    const int32_t code = clock_to_seconds(&record, &instant);
    if (code != expected.code)
        return testing::AssertionFailure()
               << describe(record) << " gives " << code << ", expected " << expected.code;
    // A refused record has no instant to compare or to convert back.
    if (code != 0)
        return testing::AssertionSuccess();
    if (instant.seconds != expected.seconds || instant.milliseconds != uint32_t(record.millisecond))
        return testing::AssertionFailure()
               << describe(record) << " gives " << instant.seconds << " s " << instant.milliseconds
               << " ms, expected " << expected.seconds << " s";
    // A valid record is the one normalised form of its instant and zone, so the way back must
    // reproduce each field exactly.
    ClockRecord back{};
    seconds_to_clock(&instant, record.zoneHours, &back);
    if (!(back == record))
        return testing::AssertionFailure()
               << describe(record) << " comes back as " << describe(back);
    return testing::AssertionSuccess();
}

// --- clock_to_seconds: cases of note ------------------------------------

struct Case {
    ClockRecord record;
    int32_t code;
    int32_t seconds;
};

// Makes GoogleTest name a failing case by its record.
void PrintTo(const Case &c, std::ostream *os)
{
    PrintTo(c.record, os);
}

class ClockToSecondsCase : public testing::TestWithParam<Case> {};

TEST_P(ClockToSecondsCase, GivesTheKernelsTimeOrTheCode)
{
    const Case &c = GetParam();
    KernelTime instant{0x5A5A5A5A, 0xA5A5A5A5};
    // Ends the test on a wrong code, as the instant means nothing then. For refused cases the
    // seconds in the table are a plain 0 and are not compared.
    ASSERT_EQ(clock_to_seconds(&c.record, &instant), c.code);
    if (c.code == 0) {
        EXPECT_EQ(instant.seconds, c.seconds);
        EXPECT_EQ(instant.milliseconds, uint32_t(c.record.millisecond));
    }
}

// The rows come in neighbouring pairs around each edge. For example 29 February 1972 is day 789,
// or 68169600 s, and 1 March is 86400 s later, which shows that the leap day is counted. At the
// upper end 03:14:07 is accepted and 03:14:08 gives 300, in several zones.
INSTANTIATE_TEST_SUITE_P(
    ClockToSeconds, ClockToSecondsCase,
    testing::Values(
        // In range.
        Case{{100, 1, 29, 12, 34, 56, 789, 9}, 0, 951795296},
        Case{{71, 0, 1, 0, 0, 0, 0, 0}, 0, 31536000}, Case{{72, 1, 29, 0, 0, 0, 0, 0}, 0, 68169600},
        Case{{72, 2, 1, 0, 0, 0, 0, 0}, 0, 68256000},
        Case{{70, 11, 31, 23, 59, 59, 999, 0}, 0, 31535999},
        Case{{128, 1, 29, 6, 0, 0, 0, 0}, 0, 1835416800},
        // The start of 1970 at each side of offset 0.
        Case{{70, 0, 1, 0, 0, 0, 0, 0}, 0, 0}, Case{{70, 0, 1, 9, 0, 0, 0, 9}, 0, 0},
        Case{{70, 0, 1, 8, 59, 59, 999, 9}, 263, 0}, Case{{70, 0, 1, 0, 0, 0, 0, -12}, 0, 43200},
        Case{{70, 0, 1, 0, 0, 0, 0, 12}, 263, 0}, Case{{70, 0, 1, 11, 59, 59, 0, 12}, 263, 0},
        Case{{70, 0, 1, 12, 0, 0, 0, 12}, 0, 0}, Case{{70, 0, 2, 0, 0, 0, 0, 12}, 0, 43200},
        // The end of the signed 32-bit count.
        Case{{138, 0, 19, 3, 14, 7, 999, 0}, 0, 2147483647},
        Case{{138, 0, 19, 3, 14, 8, 0, 0}, 300, 0}, Case{{138, 0, 19, 3, 14, 59, 0, 0}, 300, 0},
        Case{{138, 0, 19, 3, 15, 0, 0, 0}, 300, 0},
        Case{{138, 0, 19, 3, 13, 59, 0, 0}, 0, 2147483639},
        Case{{138, 0, 19, 12, 14, 7, 0, 9}, 0, 2147483647},
        Case{{138, 0, 19, 12, 14, 8, 0, 9}, 300, 0},
        Case{{138, 0, 18, 15, 14, 7, 0, -12}, 0, 2147483647},
        Case{{138, 0, 18, 15, 14, 8, 0, -12}, 300, 0},
        Case{{138, 0, 19, 15, 14, 7, 0, 12}, 0, 2147483647},
        Case{{199, 11, 31, 23, 59, 59, 999, 0}, 300, 0},
        Case{{199, 11, 31, 23, 59, 59, 0, 12}, 300, 0},
        Case{{196, 1, 29, 0, 0, 0, 0, 0}, 300, 0}, // a valid leap day, out of range
        // Invalid fields.
        Case{{69, 11, 31, 23, 59, 59, 0, -12}, 263, 0}, Case{{200, 0, 1, 0, 0, 0, 0, 0}, 263, 0},
        Case{{70, 12, 1, 0, 0, 0, 0, 0}, 263, 0}, Case{{70, -1, 1, 0, 0, 0, 0, 0}, 263, 0},
        Case{{70, 0, 0, 0, 0, 0, 0, 0}, 263, 0}, Case{{70, 0, 32, 0, 0, 0, 0, 0}, 263, 0},
        Case{{70, 0, -1, 0, 0, 0, 0, 0}, 263, 0}, Case{{71, 1, 29, 0, 0, 0, 0, 0}, 263, 0},
        Case{{130, 1, 29, 0, 0, 0, 0, 0}, 263, 0}, Case{{197, 1, 29, 0, 0, 0, 0, 0}, 263, 0},
        Case{{72, 1, 30, 0, 0, 0, 0, 0}, 263, 0}, Case{{70, 3, 31, 0, 0, 0, 0, 0}, 263, 0},
        Case{{70, 10, 31, 0, 0, 0, 0, 0}, 263, 0}, Case{{70, 0, 1, 24, 0, 0, 0, 0}, 263, 0},
        Case{{70, 0, 1, 0, 60, 0, 0, 0}, 263, 0}, Case{{70, 0, 1, 0, 0, 60, 0, 0}, 263, 0},
        Case{{70, 0, 1, 0, 0, 0, 1000, 0}, 263, 0}, Case{{70, 0, 1, 0, 0, 0, -1, 0}, 263, 0},
        Case{{70, 0, 1, 0, 0, 0, 0, 13}, 263, 0}, Case{{70, 0, 1, 0, 0, 0, 0, -13}, 263, 0},
        // Negative values, which would pass a signed lower bound.
        Case{{kMin + 100, 0, 1, 0, 0, 0, 0, 0}, 263, 0},
        Case{{100, kMin, 1, 0, 0, 0, 0, 0}, 263, 0},
        Case{{100, 0, kMin + 1, 0, 0, 0, 0, 0}, 263, 0}, Case{{100, 0, 1, -1, 0, 0, 0, 0}, 263, 0},
        Case{{100, 0, 1, 0, kMin, 0, 0, 0}, 263, 0}, Case{{100, 0, 1, 0, 0, -1, 0, 0}, 263, 0},
        Case{{100, 0, 1, 0, 0, 0, kMin, 0}, 263, 0}, Case{{100, 0, 1, 0, 0, 0, 0, kMin}, 263, 0},
        Case{{100, 0, 1, 0, 0, 0, 0, kMax}, 263, 0}));

// --- clock_to_seconds against the calendar ------------------------------

// Valid range of each field, for the generator; day up to 31.
struct FieldRange {
    // A pointer to member lets the generator and the boundary test go through the fields in a
    // loop.
    int32_t ClockRecord::*field;
    int32_t low, high;
};

// Has to list all the fields of ClockRecord, because Generator::record fills a record through this
// table alone. Day 31 is drawn for short months as well; reference decides whether it is valid.
const FieldRange kFields[] = {
    {&ClockRecord::year, 70, 199},       {&ClockRecord::month, 0, 11},
    {&ClockRecord::day, 1, 31},          {&ClockRecord::hour, 0, 23},
    {&ClockRecord::minute, 0, 59},       {&ClockRecord::second, 0, 59},
    {&ClockRecord::millisecond, 0, 999}, {&ClockRecord::zoneHours, -12, 12},
};

std::vector<int32_t> boundaries(const FieldRange &f)
{
    std::vector<int32_t> values = {f.low - 1, f.low,      f.low + 1, f.high - 1,
                                   f.high,    f.high + 1, kMin,      kMin + f.low,
                                   -1,        0,          kMax};
    // Month lengths differ, so the last valid day may be any of these as well as 31.
    if (f.field == &ClockRecord::day)
        values.insert(values.end(), {28, 29, 30});
    // Leap years 1972, 2000 and 2096, the plain year 2097, and the years around the end of the
    // 32-bit count in 2038.
    if (f.field == &ClockRecord::year)
        values.insert(values.end(), {72, 100, 137, 138, 139, 196, 197});
    // The last representable second is 03:14:07, so 7 and 8 fall on either side of the limit.
    if (f.field == &ClockRecord::second)
        values.insert(values.end(), {7, 8});
    return values;
}

class Generator {
  public:
    explicit Generator(uint32_t seed) : engine_(seed) {}

    int32_t uniform(int32_t low, int32_t high)
    {
        // Both ends are included, which is why callers pass the size less one for an index.
        return std::uniform_int_distribution<int32_t>(low, high)(engine_);
    }

    // Mostly a valid value, sometimes a boundary or any value at all.
    int32_t value(const FieldRange &f)
    {
        // Of 20 equally likely picks, one gives any int32_t, one a boundary and 18 a value in
        // range. With eight fields about 43 % of the records (0.9 to the 8th) have each field
        // drawn from its range, so both outcomes are well covered.
        const int32_t pick = uniform(0, 19);
        if (pick == 0)
            return uniform(kMin, kMax);
        if (pick == 1) {
            const std::vector<int32_t> values = boundaries(f);
            return values[uniform(0, int32_t(values.size()) - 1)];
        }
        return uniform(f.low, f.high);
    }

    ClockRecord record()
    {
        // Starts without values; the loop over kFields sets each field.
        ClockRecord r;
        for (const FieldRange &f : kFields)
            r.*f.field = value(f);
        return r;
    }

    // A valid record whose instant lies within a day of 1970 or of the
    // end of the 32-bit count, at either side of it.
    ClockRecord record_near_a_limit()
    {
        // The upper limit is 2147483648, the first second that is refused. The spread of 100000 s
        // is a little over 27 hours on either side.
        const int64_t limit = uniform(0, 1) == 0 ? 0 : int64_t(kMax) + 1;
        const int64_t seconds = limit + uniform(-100000, 100000);
        const int32_t zone = uniform(-12, 12);
        // record_at expects local time, so the zone is added here; reference subtracts it again.
        // Close to 0 the local date may fall in 1969, which counts as a refused year.
        return record_at(seconds + zone * 3600, zone, uniform(0, 999));
    }

  private:
    std::mt19937 engine_;
};

TEST(ClockToSecondsProperty, RandomRecordsAgreeWithTheCalendar)
{
    // Fixed seeds make a failing record come up again on the next run.
    Generator generate(20240229);
    for (int i = 0; i < 300000; ++i)
        ASSERT_TRUE(agrees_with_reference(generate.record()));
}

TEST(ClockToSecondsProperty, EveryBoundaryOfEveryFieldAgreesWithTheCalendar)
{
    Generator generate(1970);
    for (const FieldRange &f : kFields)
        for (int32_t value : boundaries(f))
            for (int i = 0; i < 500; ++i) {
                // Half the records are random and half close to a limit, so a boundary value also
                // meets times at which the neighbouring fields decide the outcome.
                ClockRecord r = i % 2 == 0 ? generate.record() : generate.record_near_a_limit();
                // Overwritten last, which may make the date invalid, such as day 31 in April; the
                // reference judges the record as it then stands.
                r.*f.field = value;
                ASSERT_TRUE(agrees_with_reference(r));
            }
}

TEST(ClockToSecondsProperty, RecordsNearTheLimitsAgreeWithTheCalendar)
{
    Generator generate(2038);
    for (int i = 0; i < 200000; ++i)
        ASSERT_TRUE(agrees_with_reference(generate.record_near_a_limit()));
}

TEST(ClockToSecondsProperty, EveryDayOfTheRangeAgreesWithTheCalendar)
{
    Generator generate(86400);
    // 1 January 2100 is day 47482 and is itself left out, so the loop runs through the local dates
    // from 1970 to the end of 2099. Those past January 2038 must give 300.
    const int64_t lastDay = gregorian_days(2100, 1, 1);
    for (int64_t day = 0; day < lastDay; ++day) {
        const int32_t zone = generate.uniform(-12, 12);
        const int64_t local = day * 86400 + generate.uniform(0, 86399);
        ASSERT_TRUE(agrees_with_reference(record_at(local, zone, generate.uniform(0, 999))));
    }
}

// --- seconds_to_clock ---------------------------------------------------

struct Instant {
    KernelTime time;
    int32_t zoneHours;
    ClockRecord record;
};

void PrintTo(const Instant &c, std::ostream *os)
{
    *os << c.time.seconds << " s " << c.time.milliseconds << " ms at " << c.zoneHours;
}

class SecondsToClockCase : public testing::TestWithParam<Instant> {};

TEST_P(SecondsToClockCase, FillsEveryField)
{
    const Instant &c = GetParam();
    // No expected record holds kMin in all fields, so a field that is not written shows up, apart
    // from a zone that is kMin itself.
    ClockRecord record{kMin, kMin, kMin, kMin, kMin, kMin, kMin, kMin};
    seconds_to_clock(&c.time, c.zoneHours, &record);
    EXPECT_EQ(record, c.record);
}

// The last row has an offset of 3600000000 s, more than a signed 32-bit value holds: 41666 days
// and 16 hours, which is 16:00 on 29 January 2084.
INSTANTIATE_TEST_SUITE_P(
    SecondsToClock, SecondsToClockCase,
    testing::Values(Instant{{0, 0}, 0, {70, 0, 1, 0, 0, 0, 0, 0}},
                    Instant{{2147483647, 999}, -12, {138, 0, 18, 15, 14, 7, 999, -12}},
                    Instant{{2147483647, 0}, 12, {138, 0, 19, 15, 14, 7, 0, 12}},
                    Instant{{951795296, 789}, 9, {100, 1, 29, 12, 34, 56, 789, 9}},
                    Instant{{68169600, 0}, 0, {72, 1, 29, 0, 0, 0, 0, 0}},
                    Instant{{68255999, 0}, 0, {72, 1, 29, 23, 59, 59, 0, 0}},
                    Instant{{31535999, 0}, 0, {70, 11, 31, 23, 59, 59, 0, 0}},
                    Instant{{3600, 0}, -1, {70, 0, 1, 0, 0, 0, 0, -1}},
                    Instant{{0, 0}, 1000000, {184, 0, 29, 16, 0, 0, 0, 1000000}}));

// Outside the range the kernel promises: a local time before 1970, or
// beyond 2099, still gives a normalised record on the 4-year leap rule.
INSTANTIATE_TEST_SUITE_P(
    SecondsToClockOutsideItsRange, SecondsToClockCase,
    testing::Values(Instant{{-1, 0}, 0, {69, 11, 31, 23, 59, 59, 0, 0}},
                    Instant{{0, 0}, -1, {69, 11, 31, 23, 0, 0, 0, -1}},
                    Instant{{3599, 0}, -1, {69, 11, 31, 23, 59, 59, 0, -1}},
                    Instant{{0, 0}, -35064, {66, 0, 1, 0, 0, 0, 0, -35064}},
                    Instant{{kMin, 0}, 0, {1, 11, 13, 20, 45, 52, 0, 0}},
                    Instant{{0, 0}, 1140984, {200, 1, 29, 0, 0, 0, 0, 1140984}},
                    Instant{{kMax, 0}, kMax, {245116, 9, 16, 10, 14, 7, 0, kMax}},
                    Instant{{kMin, 0}, kMin, {-244977, 2, 18, 12, 45, 52, 0, kMin}},
                    Instant{{kMax, 0}, kMin, {-244841, 3, 23, 19, 14, 7, 0, kMin}},
                    Instant{{kMin, 0}, kMax, {244980, 8, 10, 3, 45, 52, 0, kMax}},
                    Instant{{0, 1234}, 0, {70, 0, 1, 0, 0, 0, 1234, 0}},
                    Instant{{0, 0xFFFFFFFF}, 0, {70, 0, 1, 0, 0, 0, -1, 0}}));

// Days since 1970-01-01 in a calendar whose every fourth year, from the
// year 0 on, has 29 February.
int64_t four_year_rule_days(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2;
    const int64_t cycle = floor_div(y, 4);
    const int64_t yearOfCycle = y - cycle * 4;
    const int64_t dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    // Four years have 1461 days. The constant is 15 more than in gregorian_days, for the 15
    // century leap days up to 1970 that the Gregorian calendar leaves out, so 1970-01-01 is again
    // 0.
    return cycle * 1461 + yearOfCycle * 365 + dayOfYear - 719483;
}

TEST(SecondsToClockProperty, AnyTimeAndOffsetGiveTheNormalisedLocalTime)
{
    std::mt19937 engine(4);
    std::uniform_int_distribution<int32_t> any(kMin, kMax);
    std::uniform_int_distribution<int32_t> near(-200000, 200000);
    for (int i = 0; i < 200000; ++i) {
        const KernelTime time{i % 2 == 0 ? any(engine) : near(engine), uint32_t(any(engine))};
        // The remainder keeps its sign, so small zones run from -199 to 199. With i % 2 for the
        // time and i % 3 for the zone, wide and narrow ranges meet in all four combinations.
        const int32_t zone = i % 3 == 0 ? any(engine) : near(engine) % 200;
        ClockRecord r{kMin, kMin, kMin, kMin, kMin, kMin, kMin, kMin};
        seconds_to_clock(&time, zone, &r);

        const int64_t year = int64_t(r.year) + 1900;
        const int64_t month = int64_t(r.month) + 1;
        SCOPED_TRACE(testing::Message()
                     << time.seconds << " s at " << zone << " gives " << describe(r));
        // Checked before the month length is computed, which relies on a month from 1 to 12.
        ASSERT_TRUE(r.month >= 0 && r.month <= 11 && r.hour >= 0 && r.hour <= 23 && r.minute >= 0 &&
                    r.minute <= 59 && r.second >= 0 && r.second <= 59);
        const int64_t monthDays =
            four_year_rule_days(month == 12 ? year + 1 : year, month % 12 + 1, 1) -
            four_year_rule_days(year, month, 1);
        ASSERT_TRUE(r.day >= 1 && r.day <= monthDays);
        // With each field in its range, just one record adds up to a given local time, so this
        // equality fixes the whole date. The sum is 64 bits wide because zone * 3600 can go far
        // beyond 32.
        ASSERT_EQ(four_year_rule_days(year, month, r.day) * 86400 + r.hour * 3600 + r.minute * 60 +
                      r.second,
                  int64_t(time.seconds) + int64_t(zone) * 3600);
        // Milliseconds pass through without a range check or carry: 0xFFFFFFFF arrives as -1.
        ASSERT_EQ(r.millisecond, int32_t(time.milliseconds));
        ASSERT_EQ(r.zoneHours, zone);
    }
}

} // namespace
