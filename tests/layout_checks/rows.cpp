// Rows that the compiler must reject, one per LAYOUT_CASE; case 0 is a
// correct row and must compile.
#include "kcall/request.h"

using namespace kcall;

// The checks are made for the module's own target, whatever the machine.
#ifndef _WIN32
#error "rows are checked for 32-bit Windows"
#endif
static_assert(sizeof(void *) == 4, "rows are checked for 32-bit Windows");

extern "C" int32_t row(ObjectId id, uint32_t x1, uint32_t *r1)
{
#if LAYOUT_CASE == 0
    return kernel_call<7, 36, 16>(at<16>(id), at<28>(x1), at<32>(r1), back<12>(r1));
#elif LAYOUT_CASE == 1 // an input past totalSize
    return kernel_call<7, 36, 16>(at<16>(id), at<28>(x1), at<36>(r1), back<12>(r1));
#elif LAYOUT_CASE == 2 // a misaligned word
    return kernel_call<7, 36, 16>(at<16>(id), at<30>(x1), at<32>(r1), back<12>(r1));
#elif LAYOUT_CASE == 3 // a block larger than its inputs
    return kernel_call<7, 40, 16>(at<16>(id), at<28>(x1), at<32>(r1), back<12>(r1));
#elif LAYOUT_CASE == 4 // two inputs on the same word
    return kernel_call<7, 36, 16>(at<16>(id), at<24>(x1), at<32>(r1), back<12>(r1));
#elif LAYOUT_CASE == 5 // copy-back from an input
    return kernel_call<7, 36, 16>(at<16>(id), at<28>(x1), at<32>(r1), back<16>(r1));
#elif LAYOUT_CASE == 6 // a header word overwritten
    return kernel_call<7, 36, 16>(at<8>(x1), at<16>(id), at<28>(x1), at<32>(r1), back<12>(r1));
#elif LAYOUT_CASE == 7 // a single word put past the block
    Request<7, 36, 16> request(at<16>(id), at<28>(x1), at<32>(r1));
    request.put<36>(x1);
    return request.send();
#elif LAYOUT_CASE == 8 // an 8-bit input is zero-extended, a signed one has no defined word
    return kernel_call<7, 36, 16>(at<16>(id), at<28>(static_cast<int8_t>(x1)), at<32>(r1),
                                  back<12>(r1));
#elif LAYOUT_CASE == 9 // a 64-bit input would lose its high word
    return kernel_call<7, 36, 16>(at<16>(id), at<28>(static_cast<uint64_t>(x1)), at<32>(r1),
                                  back<12>(r1));
#endif
}
