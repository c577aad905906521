// Kernel calls 0 to 59 and 107, each made from its row in kcall/layouts.h.
// The clock calls 43, 44, 46 and 48 are with the clock record.
#include "kcall/request.h"
#include "kcall/second_entry.h"

using namespace kcall;

extern "C" {

// Each function here hands its arguments, in the order it declares them, to kernel_call, and the
// call number given as the template argument selects the row that shapes the request. The
// functions hold no state, check nothing themselves and return the result code unchanged. Number
// and argument order must therefore agree with the row: several functions have the same parameter
// list, so a wrong number can still compile and reach a different operation.
int32_t kcall_0(const char *name, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4,
                ObjectId *idOut, uint32_t x5)
{
    return kernel_call<0>(name, x1, x2, x3, x4, idOut, x5);
}

// The name field holds 8 bytes, so a longer name is cut: "PUMPCONTROL" travels as "PUMPCONT", and
// two names that differ only after the eighth byte look the same to the kernel.
int32_t kcall_2(const char *name, uint32_t x1, ObjectId *idOut)
{
    return kernel_call<2>(name, x1, idOut);
}

// The identifier is passed by value, so the caller's copy cannot change. An all-zero id makes the
// call act on the calling task.
int32_t kcall_3(ObjectId id, uint32_t x1, uint32_t x2, uint32_t x3)
{
    return kernel_call<3>(id, x1, x2, x3);
}

int32_t kcall_4(ObjectId id, uint32_t x1, uint32_t x2)
{
    return kernel_call<4>(id, x1, x2);
}

// On a failed call *r1 keeps what it held before, so callers must test the result, or preset the
// word, before reading it.
int32_t kcall_7(ObjectId id, uint32_t x1, uint32_t *r1)
{
    return kernel_call<7>(id, x1, r1);
}

int32_t kcall_8(uint32_t x1, uint32_t x2, uint32_t *r1)
{
    return kernel_call<8>(x1, x2, r1);
}

int32_t kcall_9(ObjectId id, uint32_t x1, uint32_t *r1)
{
    return kernel_call<9>(id, x1, r1);
}

int32_t kcall_10(ObjectId id, uint32_t x1, uint32_t x2)
{
    return kernel_call<10>(id, x1, x2);
}

// Six outputs of one type: the compiler cannot notice two of them swapped, so their order here has
// to stay the order of the declaration in kcall.h.
int32_t kcall_11(ObjectId id, uint32_t *r1, uint32_t *r2, uint32_t *r3, uint32_t *r4, uint32_t *r5,
                 uint32_t *r6)
{
    return kernel_call<11>(id, r1, r2, r3, r4, r5, r6);
}

int32_t kcall_12(const char *name, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4,
                 ObjectId *idOut)
{
    return kernel_call<12>(name, x1, x2, x3, x4, idOut);
}

int32_t kcall_14(const char *name, ObjectId *idOut)
{
    return kernel_call<14>(name, idOut);
}

int32_t kcall_15(ObjectId id, uint32_t x1, uint32_t *r1)
{
    return kernel_call<15>(id, x1, r1);
}

int32_t kcall_16(ObjectId id, uint32_t x1)
{
    return kernel_call<16>(id, x1);
}

// Same shape as call 23, id in and four words out; only the template number separates the two.
int32_t kcall_17(ObjectId id, uint32_t *r1, uint32_t *r2, uint32_t *r3, uint32_t *r4)
{
    return kernel_call<17>(id, r1, r2, r3, r4);
}

int32_t kcall_18(const char *name, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4,
                 ObjectId *idOut)
{
    return kernel_call<18>(name, x1, x2, x3, x4, idOut);
}

int32_t kcall_20(const char *name, uint32_t x1, ObjectId *idOut)
{
    return kernel_call<20>(name, x1, idOut);
}

int32_t kcall_21(ObjectId id, uint32_t *r1)
{
    return kernel_call<21>(id, r1);
}

int32_t kcall_22(ObjectId id, uint32_t x1)
{
    return kernel_call<22>(id, x1);
}

int32_t kcall_23(ObjectId id, uint32_t *r1, uint32_t *r2, uint32_t *r3, uint32_t *r4)
{
    return kernel_call<23>(id, r1, r2, r3, r4);
}

int32_t kcall_24(const char *name, uint32_t x1, uint32_t x2, ObjectId *idOut)
{
    return kernel_call<24>(name, x1, x2, idOut);
}

int32_t kcall_26(const char *name, uint32_t x1, ObjectId *idOut)
{
    return kernel_call<26>(name, x1, idOut);
}

int32_t kcall_27(ObjectId id, uint32_t x1, uint32_t x2)
{
    return kernel_call<27>(id, x1, x2);
}

int32_t kcall_29(ObjectId id, uint32_t *r1, uint32_t *r2, uint32_t *r3)
{
    return kernel_call<29>(id, r1, r2, r3);
}

// The three value words sit between the name and idOut. *idOut is set on success only, so an
// identifier from an earlier call survives a failed one.
int32_t kcall_30(const char *name, uint32_t x1, uint32_t x2, uint32_t x3, ObjectId *idOut)
{
    return kernel_call<30>(name, x1, x2, x3, idOut);
}

int32_t kcall_32(const char *name, uint32_t x1, ObjectId *idOut)
{
    return kernel_call<32>(name, x1, idOut);
}

int32_t kcall_33(ObjectId id, uint32_t x1, uint32_t x2)
{
    return kernel_call<33>(id, x1, x2);
}

int32_t kcall_34(ObjectId id, uint32_t x1, uint32_t x2)
{
    return kernel_call<34>(id, x1, x2);
}

// Its one reply word is never read back.
int32_t kcall_35(ObjectId id, uint32_t x1, uint32_t x2, uint32_t x3)
{
    return kernel_call<35>(id, x1, x2, x3);
}

int32_t kcall_36(ObjectId id, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4, uint32_t *r1)
{
    return kernel_call<36>(id, x1, x2, x3, x4, r1);
}

// Same parameters as call 21, so the number alone decides which operation runs.
int32_t kcall_37(ObjectId id, uint32_t *r1)
{
    return kernel_call<37>(id, r1);
}

int32_t kcall_38(ObjectId id, uint32_t *r1, uint32_t *r2, uint32_t *r3, uint32_t *r4, uint32_t *r5)
{
    return kernel_call<38>(id, r1, r2, r3, r4, r5);
}

int32_t kcall_39(ObjectId id, uint32_t x1)
{
    return kernel_call<39>(id, x1);
}

int32_t kcall_40(uint32_t x1, uint32_t x2, uint32_t x3, uint32_t *r1)
{
    return kernel_call<40>(x1, x2, x3, r1);
}

int32_t kcall_41(uint32_t x1, uint32_t x2, uint32_t x3, uint32_t *r1, uint32_t *r2)
{
    return kernel_call<41>(x1, x2, x3, r1, r2);
}

int32_t kcall_42(ObjectId id, uint32_t x1)
{
    return kernel_call<42>(id, x1);
}

// kcall_45_alias at the end of the file is a second name for this function, so a change of
// behaviour or signature here reaches callers of both.
int32_t kcall_45(uint32_t x1)
{
    return kernel_call<45>(x1);
}

int32_t kcall_47(uint32_t x1, uint32_t x2, uint32_t *r1)
{
    return kernel_call<47>(x1, x2, r1);
}

int32_t kcall_49(uint32_t x1, uint32_t x2, uint32_t *r1)
{
    return kernel_call<49>(x1, x2, r1);
}

int32_t kcall_50(uint32_t x1)
{
    return kernel_call<50>(x1);
}

int32_t kcall_51(const char *name, uint32_t x1, ObjectId *idOut)
{
    return kernel_call<51>(name, x1, idOut);
}

int32_t kcall_53(const char *name, uint32_t x1, ObjectId *idOut)
{
    return kernel_call<53>(name, x1, idOut);
}

int32_t kcall_54(ObjectId id, uint32_t x1)
{
    return kernel_call<54>(id, x1);
}

int32_t kcall_55(ObjectId id, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t *r1)
{
    return kernel_call<55>(id, x1, x2, x3, r1);
}

int32_t kcall_56(ObjectId id, uint32_t x1)
{
    return kernel_call<56>(id, x1);
}

int32_t kcall_57(ObjectId id, uint32_t *r1, uint32_t *r2, uint32_t *r3)
{
    return kernel_call<57>(id, r1, r2, r3);
}

// Nothing goes in and no output pointer comes back: the result code is the whole answer.
int32_t kcall_107(void)
{
    return kernel_call<107>();
}

// Identifier only.
KCALL_IDENTIFIER_ONLY(1);
// Each of these calls takes a single ObjectId and returns the result code. The list fills the
// numbers between 0 and 59 that neither the functions above nor the clock calls cover, so a call
// that gains a parameter must leave the list and get a function of its own.
KCALL_IDENTIFIER_ONLY(5);
KCALL_IDENTIFIER_ONLY(6);
KCALL_IDENTIFIER_ONLY(13);
KCALL_IDENTIFIER_ONLY(19);
KCALL_IDENTIFIER_ONLY(25);
KCALL_IDENTIFIER_ONLY(28);
KCALL_IDENTIFIER_ONLY(31);
KCALL_IDENTIFIER_ONLY(52);
KCALL_IDENTIFIER_ONLY(58);
KCALL_IDENTIFIER_ONLY(59);
}

// Second entry point: the same operation under another name.
KCALL_SECOND_ENTRY(kcall_45_alias, kcall_45);
