// Stand-in for the simulator's common library, built under both of its
// names. Unless told otherwise, each build answers with its own tag, so a
// test can tell which one the module reached.
#include "standin/recorder/recorder.h"

#ifndef STANDIN_COMMON_NAME
#error "STANDIN_COMMON_NAME names the library this build stands in for"
#endif

namespace {

int32_t conversion(const void *caller, const char *entry, int32_t x1, int32_t x2, int32_t x3,
                   int32_t x4)
{
    standin_note("%s %s %d %d %d %d", entry, STANDIN_COMMON_NAME, x1, x2, x3, x4);
    const uint32_t args[] = {static_cast<uint32_t>(x1), static_cast<uint32_t>(x2),
                             static_cast<uint32_t>(x3), static_cast<uint32_t>(x4)};
    const int32_t result =
        static_cast<int32_t>(standin_entry_result(caller, entry, args, 4, STANDIN_COMMON_TAG));
    standin_trace_entry(caller, entry, args, 4, static_cast<uint32_t>(result));
    standin_call_done();
    return result;
}

} // namespace

extern "C" {

__declspec(dllexport) int32_t BKFEucToWincode(int32_t x1, int32_t x2, int32_t x3, int32_t x4)
{
    return conversion(__builtin_return_address(0), "BKFEucToWincode", x1, x2, x3, x4);
}

__declspec(dllexport) int32_t BKFWincodeToEuc(int32_t x1, int32_t x2, int32_t x3, int32_t x4)
{
    return conversion(__builtin_return_address(0), "BKFWincodeToEuc", x1, x2, x3, x4);
}
}
