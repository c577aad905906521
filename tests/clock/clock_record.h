// Comparing and printing clock records in tests.
#ifndef TESTS_CLOCK_CLOCK_RECORD_H
#define TESTS_CLOCK_CLOCK_RECORD_H

#include <ostream>

#include "kcall/kcall.h"

// Lets tests compare two ClockRecords field by field and lets GoogleTest print them as readable
// text.
inline bool operator==(const ClockRecord &a, const ClockRecord &b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second && a.millisecond == b.millisecond &&
           a.zoneHours == b.zoneHours;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ClockRecord.
inline void PrintTo(const ClockRecord &r, std::ostream *os)
{
    *os << "{year " << r.year << ", month " << r.month << ", day " << r.day << ", " << r.hour << ":"
        << r.minute << ":" << r.second << "." << r.millisecond << ", zone " << r.zoneHours << "}";
}

#endif
