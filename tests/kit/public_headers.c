/* Compiles in every C and C++ mode a task may be written in, with all
 * warnings as errors, and fixes the layout of every public record: a task
 * built by another compiler can include this file to see that it agrees. */
#include <stddef.h>

#include "hostbind/hostbind.h"
#include "kcall/kcall.h"
#include "standin/recorder/recorder.h"

/* A static assertion that C89 accepts: a negative array size stops it. */
#define LAYOUT_IS(name, condition) typedef char layout_##name[(condition) ? 1 : -1]

LAYOUT_IS(request_size, sizeof(KernelRequest) == 12);
LAYOUT_IS(request_code, offsetof(KernelRequest, code) == 0);
LAYOUT_IS(request_total, offsetof(KernelRequest, totalSize) == 4);
LAYOUT_IS(request_reply, offsetof(KernelRequest, replySize) == 8);

LAYOUT_IS(id_size, sizeof(ObjectId) == 12);
LAYOUT_IS(id_words, offsetof(ObjectId, word) == 0);

LAYOUT_IS(name_size, sizeof(ObjectName) == 8);
LAYOUT_IS(name_bytes, offsetof(ObjectName, byte) == 0);

LAYOUT_IS(clock_size, sizeof(ClockRecord) == 32);
LAYOUT_IS(clock_year, offsetof(ClockRecord, year) == 0);
LAYOUT_IS(clock_month, offsetof(ClockRecord, month) == 4);
LAYOUT_IS(clock_day, offsetof(ClockRecord, day) == 8);
LAYOUT_IS(clock_hour, offsetof(ClockRecord, hour) == 12);
LAYOUT_IS(clock_minute, offsetof(ClockRecord, minute) == 16);
LAYOUT_IS(clock_second, offsetof(ClockRecord, second) == 20);
LAYOUT_IS(clock_millisecond, offsetof(ClockRecord, millisecond) == 24);
LAYOUT_IS(clock_zone, offsetof(ClockRecord, zoneHours) == 28);

LAYOUT_IS(time_size, sizeof(KernelTime) == 8);
LAYOUT_IS(time_seconds, offsetof(KernelTime, seconds) == 0);
LAYOUT_IS(time_milliseconds, offsetof(KernelTime, milliseconds) == 4);

/* Calls through the open argument lists, as task code makes them. */
int32_t task_uses_open_lists(void);
int32_t task_uses_open_lists(void)
{
    return local_nop_1() + forward_free((void *)0);
}
