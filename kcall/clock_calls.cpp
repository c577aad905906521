// Kernel calls 43, 44, 46 and 48, which take or give a clock record. The
// kernel sees the record as its KernelTime at bytes 12 to 19.
#include "kcall/request.h"

using namespace kcall;

namespace {

// Converts *record first; an invalid or out-of-range record is reported
// without a kernel call. Otherwise sends the row with the time at 12.
template <int32_t Code, uint32_t Total, uint32_t Reply, class... Fields>
int32_t call_with_time(const ClockRecord *record, const Fields &...fields)
{
    KernelTime instant;
    const int32_t conversion = clock_to_seconds(record, &instant);
    if (conversion != 0)
        return record_result(conversion);
    return kernel_call<Code, Total, Reply>(at<12>(instant), fields...);
}

} // namespace

extern "C" {

int32_t kcall_43(const ClockRecord *record)
{
    return call_with_time<43, 28, 24>(record, at<20>(record->zoneHours), at<24>(record));
}

// The kernel answers with its time at 12 and a zone offset at 20.
int32_t kcall_44(ClockRecord *record)
{
    Request<44, 28, 24> request(at<24>(record));
    const int32_t result = request.send();
    if (result == 0) {
        KernelTime instant;
        request.copy_out<12, sizeof instant>(&instant);
        seconds_to_clock(&instant, static_cast<int32_t>(request.word<20>()), record);
    }
    return record_result(result);
}

int32_t kcall_46(const ClockRecord *record)
{
    return call_with_time<46, 24, 20>(record, at<20>(record));
}

int32_t kcall_48(const ClockRecord *record, uint32_t x1, uint32_t *r1)
{
    return call_with_time<48, 40, 28>(record, at<20>(x1), at<28>(record), at<32>(x1), at<36>(r1),
                                      back<24>(r1));
}

} // extern "C"
