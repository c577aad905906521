// Kernel calls 0 to 59 and 107, one row each: call number, total and reply
// size, each input at its offset, and what is copied back on result 0. The
// clock calls 43, 44, 46 and 48 are with the clock record.
#include "kcall/request.h"
#include "kcall/second_entry.h"

using namespace kcall;

extern "C" {

int32_t kcall_0(const char *name, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4,
                ObjectId *idOut, uint32_t x5)
{
    return kernel_call<0, 60, 32>(object_name<12>(name), at<32>(name), at<36>(x1), at<40>(x2),
                                  at<44>(x3), at<48>(x4), at<52>(idOut), at<56>(x5),
                                  back<20>(idOut));
}

int32_t kcall_2(const char *name, uint32_t x1, ObjectId *idOut)
{
    return kernel_call<2, 44, 32>(object_name<12>(name), at<32>(name), at<36>(x1), at<40>(idOut),
                                  back<20>(idOut));
}

int32_t kcall_3(ObjectId id, uint32_t x1, uint32_t x2, uint32_t x3)
{
    return kernel_call<3, 36, 12>(at<12>(id), at<24>(x1), at<28>(x2), at<32>(x3));
}

int32_t kcall_4(ObjectId id, uint32_t x1, uint32_t x2)
{
    return kernel_call<4, 36, 12>(at<12>(id), zero<24>(), at<28>(x1), at<32>(x2));
}

int32_t kcall_7(ObjectId id, uint32_t x1, uint32_t *r1)
{
    return kernel_call<7, 36, 16>(at<16>(id), at<28>(x1), at<32>(r1), back<12>(r1));
}

int32_t kcall_8(uint32_t x1, uint32_t x2, uint32_t *r1)
{
    return kernel_call<8, 28, 16>(at<16>(x1), at<20>(x2), at<24>(r1), back<12>(r1));
}

int32_t kcall_9(ObjectId id, uint32_t x1, uint32_t *r1)
{
    return kernel_call<9, 36, 16>(at<16>(id), at<28>(x1), at<32>(r1), back<12>(r1));
}

int32_t kcall_10(ObjectId id, uint32_t x1, uint32_t x2)
{
    return kernel_call<10, 32, 12>(at<12>(id), at<24>(x1), at<28>(x2));
}

int32_t kcall_11(ObjectId id, uint32_t *r1, uint32_t *r2, uint32_t *r3, uint32_t *r4, uint32_t *r5,
                 uint32_t *r6)
{
    return kernel_call<11, 72, 36>(at<36>(id), at<48>(r1), at<52>(r2), at<56>(r3), at<60>(r4),
                                   at<64>(r5), at<68>(r6), back<12>(r1), back<16>(r2), back<20>(r3),
                                   back<24>(r4), back<28>(r5), back<32>(r6));
}

int32_t kcall_12(const char *name, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4,
                 ObjectId *idOut)
{
    return kernel_call<12, 56, 32>(object_name<12>(name), zero<32>(), at<36>(x1), at<40>(x2),
                                   at<44>(x3), at<48>(x4), at<52>(idOut), back<20>(idOut));
}

int32_t kcall_14(const char *name, ObjectId *idOut)
{
    return kernel_call<14, 40, 32>(object_name<12>(name), zero<32>(), at<36>(idOut),
                                   back<20>(idOut));
}

int32_t kcall_15(ObjectId id, uint32_t x1, uint32_t *r1)
{
    return kernel_call<15, 36, 16>(at<16>(id), at<28>(x1), at<32>(r1), back<12>(r1));
}

int32_t kcall_16(ObjectId id, uint32_t x1)
{
    return kernel_call<16, 28, 12>(at<12>(id), at<24>(x1));
}

int32_t kcall_17(ObjectId id, uint32_t *r1, uint32_t *r2, uint32_t *r3, uint32_t *r4)
{
    return kernel_call<17, 56, 28>(at<28>(id), at<40>(r1), at<44>(r2), at<48>(r3), at<52>(r4),
                                   back<12>(r1), back<16>(r2), back<20>(r3), back<24>(r4));
}

int32_t kcall_18(const char *name, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4,
                 ObjectId *idOut)
{
    return kernel_call<18, 56, 32>(object_name<12>(name), zero<32>(), at<36>(x1), at<40>(x2),
                                   at<44>(x3), at<48>(x4), at<52>(idOut), back<20>(idOut));
}

int32_t kcall_20(const char *name, uint32_t x1, ObjectId *idOut)
{
    return kernel_call<20, 44, 32>(object_name<12>(name), zero<32>(), at<36>(x1), at<40>(idOut),
                                   back<20>(idOut));
}

int32_t kcall_21(ObjectId id, uint32_t *r1)
{
    return kernel_call<21, 32, 16>(at<16>(id), at<28>(r1), back<12>(r1));
}

int32_t kcall_22(ObjectId id, uint32_t x1)
{
    return kernel_call<22, 28, 12>(at<12>(id), at<24>(x1));
}

int32_t kcall_23(ObjectId id, uint32_t *r1, uint32_t *r2, uint32_t *r3, uint32_t *r4)
{
    return kernel_call<23, 56, 28>(at<28>(id), at<40>(r1), at<44>(r2), at<48>(r3), at<52>(r4),
                                   back<12>(r1), back<16>(r2), back<20>(r3), back<24>(r4));
}

int32_t kcall_24(const char *name, uint32_t x1, uint32_t x2, ObjectId *idOut)
{
    return kernel_call<24, 48, 32>(object_name<12>(name), zero<32>(), at<36>(x1), at<40>(x2),
                                   at<44>(idOut), back<20>(idOut));
}

int32_t kcall_26(const char *name, uint32_t x1, ObjectId *idOut)
{
    return kernel_call<26, 44, 32>(object_name<12>(name), zero<32>(), at<36>(x1), at<40>(idOut),
                                   back<20>(idOut));
}

int32_t kcall_27(ObjectId id, uint32_t x1, uint32_t x2)
{
    return kernel_call<27, 32, 12>(at<12>(id), at<24>(x1), at<28>(x2));
}

int32_t kcall_29(ObjectId id, uint32_t *r1, uint32_t *r2, uint32_t *r3)
{
    return kernel_call<29, 48, 24>(at<24>(id), at<36>(r1), at<40>(r2), at<44>(r3), back<12>(r1),
                                   back<16>(r2), back<20>(r3));
}

int32_t kcall_30(const char *name, uint32_t x1, uint32_t x2, uint32_t x3, ObjectId *idOut)
{
    return kernel_call<30, 52, 32>(object_name<12>(name), zero<32>(), at<36>(x1), at<40>(x2),
                                   at<44>(x3), at<48>(idOut), back<20>(idOut));
}

int32_t kcall_32(const char *name, uint32_t x1, ObjectId *idOut)
{
    return kernel_call<32, 44, 32>(object_name<12>(name), zero<32>(), at<36>(x1), at<40>(idOut),
                                   back<20>(idOut));
}

int32_t kcall_33(ObjectId id, uint32_t x1, uint32_t x2)
{
    return kernel_call<33, 32, 12>(at<12>(id), at<24>(x1), at<28>(x2));
}

int32_t kcall_34(ObjectId id, uint32_t x1, uint32_t x2)
{
    return kernel_call<34, 32, 12>(at<12>(id), at<24>(x1), at<28>(x2));
}

// Its one reply word is never read back.
int32_t kcall_35(ObjectId id, uint32_t x1, uint32_t x2, uint32_t x3)
{
    return kernel_call<35, 40, 16>(at<16>(id), at<28>(x1), at<32>(x2), at<36>(x3));
}

int32_t kcall_36(ObjectId id, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4, uint32_t *r1)
{
    return kernel_call<36, 48, 16>(at<16>(id), at<28>(x1), at<32>(x2), at<36>(x3), at<40>(x4),
                                   at<44>(r1), back<12>(r1));
}

int32_t kcall_37(ObjectId id, uint32_t *r1)
{
    return kernel_call<37, 32, 16>(at<16>(id), at<28>(r1), back<12>(r1));
}

int32_t kcall_38(ObjectId id, uint32_t *r1, uint32_t *r2, uint32_t *r3, uint32_t *r4, uint32_t *r5)
{
    return kernel_call<38, 64, 32>(at<32>(id), at<44>(r1), at<48>(r2), at<52>(r3), at<56>(r4),
                                   at<60>(r5), back<12>(r1), back<16>(r2), back<20>(r3),
                                   back<24>(r4), back<28>(r5));
}

int32_t kcall_39(ObjectId id, uint32_t x1)
{
    return kernel_call<39, 28, 12>(at<12>(id), at<24>(x1));
}

int32_t kcall_40(uint32_t x1, uint32_t x2, uint32_t x3, uint32_t *r1)
{
    return kernel_call<40, 32, 16>(at<16>(x1), at<20>(x2), at<24>(x3), at<28>(r1), back<12>(r1));
}

int32_t kcall_41(uint32_t x1, uint32_t x2, uint32_t x3, uint32_t *r1, uint32_t *r2)
{
    return kernel_call<41, 40, 20>(at<20>(x1), at<24>(x2), at<28>(x3), at<32>(r1), at<36>(r2),
                                   back<12>(r1), back<16>(r2));
}

int32_t kcall_42(ObjectId id, uint32_t x1)
{
    return kernel_call<42, 28, 12>(at<12>(id), at<24>(x1));
}

int32_t kcall_45(uint32_t x1)
{
    return kernel_call<45, 16, 12>(at<12>(x1));
}

int32_t kcall_47(uint32_t x1, uint32_t x2, uint32_t *r1)
{
    return kernel_call<47, 28, 16>(at<16>(x1), at<20>(x2), at<24>(r1), back<12>(r1));
}

int32_t kcall_49(uint32_t x1, uint32_t x2, uint32_t *r1)
{
    return kernel_call<49, 28, 16>(at<16>(x1), at<20>(x2), at<24>(r1), back<12>(r1));
}

int32_t kcall_50(uint32_t x1)
{
    return kernel_call<50, 16, 12>(at<12>(x1));
}

int32_t kcall_51(const char *name, uint32_t x1, ObjectId *idOut)
{
    return kernel_call<51, 44, 32>(object_name<12>(name), zero<32>(), at<36>(x1), at<40>(idOut),
                                   back<20>(idOut));
}

int32_t kcall_53(const char *name, uint32_t x1, ObjectId *idOut)
{
    return kernel_call<53, 44, 32>(object_name<12>(name), zero<32>(), at<36>(x1), at<40>(idOut),
                                   back<20>(idOut));
}

int32_t kcall_54(ObjectId id, uint32_t x1)
{
    return kernel_call<54, 28, 12>(at<12>(id), at<24>(x1));
}

int32_t kcall_55(ObjectId id, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t *r1)
{
    return kernel_call<55, 44, 16>(at<16>(id), at<28>(x1), at<32>(x2), at<36>(x3), at<40>(r1),
                                   back<12>(r1));
}

int32_t kcall_56(ObjectId id, uint32_t x1)
{
    return kernel_call<56, 28, 12>(at<12>(id), at<24>(x1));
}

int32_t kcall_57(ObjectId id, uint32_t *r1, uint32_t *r2, uint32_t *r3)
{
    return kernel_call<57, 48, 24>(at<24>(id), at<36>(r1), at<40>(r2), at<44>(r3), back<12>(r1),
                                   back<16>(r2), back<20>(r3));
}

int32_t kcall_107(void)
{
    return kernel_call<107, 12, 12>();
}

// Identifier only, 24 / 12.
KCALL_IDENTIFIER_ONLY(1);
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
