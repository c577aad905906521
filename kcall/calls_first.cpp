// Kernel calls 0 to 59 and 107, one row each.
#include "kcall/request.h"

using namespace kcall;

extern "C" {

int32_t kcall_5(ObjectId id)
{
    return kernel_call<5, 24, 12>(at<12>(id));
}
}
