// Stand-in for the simulator's common library, built under both of its
// names. Each build answers with its own tag, so a test can tell which one
// the module reached.
#include "standin/recorder/recorder.h"

#ifndef STANDIN_COMMON_NAME
#error "STANDIN_COMMON_NAME names the library this build stands in for"
#endif

namespace {

int32_t conversion(const char *entry, int32_t x1, int32_t x2, int32_t x3, int32_t x4)
{
    standin_note("%s %s %d %d %d %d", entry, STANDIN_COMMON_NAME, x1, x2, x3, x4);
    return STANDIN_COMMON_TAG;
}

} // namespace

extern "C" {

__declspec(dllexport) int32_t BKFEucToWincode(int32_t x1, int32_t x2, int32_t x3, int32_t x4)
{
    return conversion("BKFEucToWincode", x1, x2, x3, x4);
}

__declspec(dllexport) int32_t BKFWincodeToEuc(int32_t x1, int32_t x2, int32_t x3, int32_t x4)
{
    return conversion("BKFWincodeToEuc", x1, x2, x3, x4);
}
}
