// Kernel calls 43, 44, 46 and 48, which take or give a clock record. The
// kernel sees the record as its KernelTime at bytes 12 to 19: the values
// their rows convert from the record follow the parameters.
#include "kcall/request.h"

using namespace kcall;

namespace {

// Converts *record first; an invalid or out-of-range record is reported
// without a kernel call. Otherwise sends the call with the time.
template <class Send> int32_t with_time(const ClockRecord *record, Send send)
{
    KernelTime instant;
    const int32_t conversion = clock_to_seconds(record, &instant);
    if (conversion != 0)
        return record_result(conversion);
    return send(instant);
}

} // namespace

extern "C" {

int32_t kcall_43(const ClockRecord *record)
{
    return with_time(record, [record](const KernelTime &time) {
        return kernel_call<43>(record, time.seconds, time.milliseconds, record->zoneHours);
    });
}

// The kernel answers with its time at 12 and a zone offset at 20.
int32_t kcall_44(ClockRecord *record)
{
    Request<44> request(record);
    const int32_t result = request.send();
    if (request.copies<12>(result)) {
        KernelTime instant;
        request.copy_out<12, sizeof instant>(&instant);
        seconds_to_clock(&instant, static_cast<int32_t>(request.word<20>()), record);
    }
    return record_result(result);
}

int32_t kcall_46(const ClockRecord *record)
{
    return with_time(record, [record](const KernelTime &time) {
        return kernel_call<46>(record, time.seconds, time.milliseconds);
    });
}

int32_t kcall_48(const ClockRecord *record, uint32_t x1, uint32_t *r1)
{
    return with_time(record, [=](const KernelTime &time) {
        return kernel_call<48>(record, x1, r1, time.seconds, time.milliseconds);
    });
}

} // extern "C"
