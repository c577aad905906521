// Kernel calls 60 to 152, one row each: call number, total and reply size,
// each input at its offset, and what is copied back on which result.
#include "kcall/request.h"
#include "kcall/second_entry.h"

using namespace kcall;

namespace {

// Kernel codes after which calls 71 and 98 copy back as on success, and
// the one code after which call 73 copies back.
using OnSuccessOr476 = On<0, 476>;
using On488Only = On<488>;

const int32_t kSystemTableMissing = 474;
const int32_t kSystemNotReady = 480;

const unsigned char *pointer_at(const unsigned char *record, uint32_t offset)
{
    return static_cast<const unsigned char *>(
        load_shared(*reinterpret_cast<void *const *>(record + offset)));
}

// Call 97 with bit 0x10 of x2 asks for a state of the kernel read from its
// system table: the flag byte of the record reached through it. Read afresh
// on every call, since the kernel changes it.
int32_t system_table_refusal()
{
    const auto *table = static_cast<const unsigned char *>(get_system_table());
    if (table == nullptr)
        return kSystemTableMissing;
    const unsigned char *first = pointer_at(table, 48);
    if (first == nullptr)
        return kSystemTableMissing;
    const unsigned char *second = pointer_at(first, 736);
    if (second == nullptr)
        return kSystemTableMissing;
    return load_shared(second[17]) == 0 ? kSystemNotReady : 0;
}

} // namespace

extern "C" {

int32_t kcall_60(uint32_t x1, ObjectId id, uint32_t x2, uint32_t x3, uint32_t *r1)
{
    return kernel_call<60, 44, 16>(at<16>(x1), at<20>(id), at<32>(x2), at<36>(x3), at<40>(r1),
                                   back<12>(r1));
}

int32_t kcall_60_value(uint32_t x1, ObjectId id, uint32_t x2, uint32_t x3)
{
    uint32_t value;
    if (kcall_60(x1, id, x2, x3, &value) != 0)
        return -1;
    return x1 == 1 || x1 == 2 || x1 == 15 ? static_cast<int32_t>(value) : 0;
}

int32_t kcall_61(uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4, uint32_t x5, uint32_t x6)
{
    return kernel_call<61, 36, 12>(at<12>(x1), at<16>(x2), at<20>(x3), at<24>(x4), at<28>(x5),
                                   at<32>(x6));
}

int32_t kcall_63(void)
{
    return kernel_call<63, 12, 12>();
}

int32_t kcall_64(uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4, uint32_t x5, uint32_t x6,
                 uint32_t x7, uint32_t x8, uint32_t x9)
{
    return kernel_call<64, 48, 12>(at<12>(x1), at<16>(x2), at<20>(x3), at<24>(x4), at<28>(x5),
                                   at<32>(x6), at<36>(x7), at<40>(x8), at<44>(x9));
}

int32_t kcall_70(ObjectId id, uint32_t x1)
{
    return kernel_call<70, 28, 12>(at<12>(id), at<24>(x1));
}

int32_t kcall_71(ObjectId id, uint32_t x1, ObjectId *idOut)
{
    return kernel_call<71, 44, 24>(at<24>(id), at<36>(x1), at<40>(idOut),
                                   back<12, OnSuccessOr476>(idOut));
}

int32_t kcall_73(ObjectId id, uint32_t x1, uint32_t *r1)
{
    return kernel_call<73, 36, 16>(at<16>(id), at<28>(x1), at<32>(r1), back<12, On488Only>(r1));
}

int32_t kcall_74(uint32_t x1)
{
    return kernel_call<74, 16, 12>(at<12>(x1));
}

int32_t kcall_78(const uint32_t *pair)
{
    return kernel_call<78, 28, 24>(at<12>(pair[0]), at<16>(pair[1]), zero<20>(), at<24>(pair));
}

int32_t kcall_79(uint32_t *r1)
{
    return kernel_call<79, 28, 24>(at<24>(r1), back<12>(&r1[0]), back<16>(&r1[1]));
}

int32_t kcall_80(uint32_t x1, uint32_t x2, uint32_t x3, uint32_t *r1)
{
    return kernel_call<80, 32, 16>(at<16>(x1), at<20>(x2), at<24>(x3), at<28>(r1), back<12>(r1));
}

int32_t kcall_81(const uint32_t *pair, uint32_t x1, uint32_t x2, uint32_t *r1)
{
    return kernel_call<81, 40, 24>(at<12>(pair[0]), at<16>(pair[1]), at<24>(pair), at<28>(x1),
                                   at<32>(x2), at<36>(r1), back<20>(r1));
}

int32_t kcall_82(uint32_t x1, uint32_t x2, uint32_t x3, uint32_t *r1)
{
    return kernel_call<82, 32, 16>(at<16>(x1), at<20>(x2), at<24>(x3), at<28>(r1), back<12>(r1));
}

int32_t kcall_83(const uint32_t *pair)
{
    return kernel_call<83, 24, 20>(at<12>(pair[0]), at<16>(pair[1]), at<20>(pair));
}

int32_t kcall_84(const uint32_t *pair, uint32_t x1, uint32_t *r1)
{
    return kernel_call<84, 40, 28>(at<12>(pair[0]), at<16>(pair[1]), at<20>(x1), at<28>(pair),
                                   at<32>(x1), at<36>(r1), back<24>(r1));
}

int32_t kcall_85(const char *name, uint32_t x1, ObjectId *idOut)
{
    return kernel_call<85, 44, 32>(object_name<12>(name), at<32>(name), at<36>(x1), at<40>(idOut),
                                   back<20>(idOut));
}

int32_t kcall_87(const char *name, uint32_t x1, ObjectId *idOut)
{
    return kernel_call<87, 44, 32>(object_name<12>(name), at<32>(name), at<36>(x1), at<40>(idOut),
                                   back<20>(idOut));
}

int32_t kcall_88(ObjectId id, uint32_t x1, uint32_t x2, uint32_t *r1, uint32_t *r2)
{
    return kernel_call<88, 48, 20>(at<20>(id), at<32>(x1), at<36>(x2), at<40>(r1), at<44>(r2),
                                   back<12>(r1), back<16>(r2));
}

int32_t kcall_89(ObjectId id, ObjectId id2)
{
    return kernel_call<89, 36, 12>(at<12>(id), at<24>(id2));
}

int32_t kcall_90(ObjectId id, ObjectId id2)
{
    return kernel_call<90, 36, 12>(at<12>(id), at<24>(id2));
}

int32_t kcall_91(uint32_t x1)
{
    return kernel_call<91, 16, 12>(at<12>(x1));
}

// *r2, and *r3 unless the word that carried x1 has bit 0x10 set after the
// call, are written on any result. The reply words start cleared, so that
// a block the kernel never answered gives zeros, not stack contents.
int32_t kcall_92(ObjectId id, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4, uint32_t x5,
                 uint32_t x6, uint32_t *r1, uint32_t *r2, uint32_t *r3)
{
    Request<92, 72, 24> request(zero<12>(), zero<16>(), zero<20>(), at<24>(id), at<36>(x1),
                                at<40>(x2), at<44>(x3), at<48>(x4), at<52>(x5), at<56>(x6),
                                at<60>(r1), at<64>(r2), at<68>(r3));
    const int32_t result = request.send();
    if (result == 0)
        request.copy_out<12, 4>(r1);
    if ((request.word<36>() & 0x10) == 0)
        request.copy_out<20, 4>(r3);
    request.copy_out<16, 4>(r2);
    return record_result(result);
}

int32_t kcall_93(uint32_t x1, uint32_t x2)
{
    return kernel_call<93, 20, 12>(at<12>(x1), at<16>(x2));
}

int32_t kcall_94(uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4)
{
    return kernel_call<94, 28, 12>(at<12>(x1), at<16>(x2), at<20>(x3), at<24>(x4));
}

int32_t kcall_95(uint32_t x1, uint32_t x2, uint32_t x3)
{
    return kernel_call<95, 24, 12>(at<12>(x1), at<16>(x2), at<20>(x3));
}

int32_t kcall_96(ObjectId id, uint8_t x1, uint32_t x2, uint8_t x3, uint32_t x4, uint32_t x5,
                 uint32_t x6)
{
    return kernel_call<96, 48, 12>(at<12>(id), at<24>(x1), at<28>(x2), at<32>(x3), at<36>(x4),
                                   at<40>(x5), at<44>(x6));
}

int32_t kcall_97(uint8_t x1, uint32_t x2, uint32_t x3, uint32_t *r1)
{
    if ((x2 & 0x10) != 0) {
        if (int32_t refusal = system_table_refusal())
            return record_result(refusal);
    }
    return kernel_call<97, 32, 16>(at<16>(x1), at<20>(x2), at<24>(x3), at<28>(r1), back<12>(r1));
}

int32_t kcall_98(uint8_t x1, uint32_t x2, uint32_t x3, uint32_t *r1)
{
    return kernel_call<98, 56, 40>(at<40>(x1), at<44>(x2), at<48>(x3), at<52>(r1),
                                   back_bytes<12, 28, OnSuccessOr476>(r1));
}

int32_t kcall_99(ObjectId id, uint8_t x1, uint8_t x2, uint32_t x3, uint32_t x4)
{
    return kernel_call<99, 40, 12>(at<12>(id), at<24>(x1), at<28>(x2), at<32>(x3), at<36>(x4));
}

int32_t kcall_100(uint8_t x1, uint8_t x2, ObjectId id, const uint32_t *pair, uint32_t x3,
                  uint32_t *r1)
{
    return kernel_call<100, 56, 24>(at<12>(pair[0]), at<16>(pair[1]), at<24>(x1), at<28>(x2),
                                    at<32>(id), at<44>(pair), at<48>(x3), at<52>(r1), back<20>(r1));
}

int32_t kcall_101(const char *name, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4,
                  ObjectId *idOut, uint32_t *r1, uint32_t *r2)
{
    return kernel_call<101, 72, 40>(object_name<12>(name), at<40>(name), at<44>(x1), at<48>(x2),
                                    at<52>(x3), at<56>(x4), at<60>(idOut), at<64>(r1), at<68>(r2),
                                    back<20>(idOut), back<32>(r1), back<36>(r2));
}

int32_t kcall_103(const char *name, ObjectId *idOut)
{
    return kernel_call<103, 40, 32>(object_name<12>(name), at<32>(name), at<36>(idOut),
                                    back<20>(idOut));
}

int32_t kcall_104(ObjectId id, ObjectId *idOut)
{
    return kernel_call<104, 40, 24>(at<24>(id), at<36>(idOut), back<12>(idOut));
}

int32_t kcall_105(ObjectId id, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t *r1, uint32_t *r2)
{
    return kernel_call<105, 52, 20>(at<20>(id), at<32>(x1), at<36>(x2), at<40>(x3), at<44>(r1),
                                    at<48>(r2), back<12>(r1), back<16>(r2));
}

int32_t kcall_120(uint32_t x1, uint32_t x2, uint32_t x3)
{
    return kernel_call<120, 24, 12>(at<12>(x1), at<16>(x2), at<20>(x3));
}

int32_t kcall_121(uint32_t x1, uint32_t x2, uint32_t x3)
{
    return kernel_call<121, 24, 12>(at<12>(x1), at<16>(x2), at<20>(x3));
}

int32_t kcall_151(ObjectId id, uint32_t *r1)
{
    return kernel_call<151, 32, 16>(at<16>(id), at<28>(r1), back<12>(r1));
}

int32_t kcall_152(ObjectId id, uint32_t x1, uint32_t x2, uint32_t *r1)
{
    return kernel_call<152, 40, 16>(at<16>(id), at<28>(x1), at<32>(x2), at<36>(r1), back<12>(r1));
}

// Identifier only, 24 / 12.
KCALL_IDENTIFIER_ONLY(62);
KCALL_IDENTIFIER_ONLY(72);
KCALL_IDENTIFIER_ONLY(86);
KCALL_IDENTIFIER_ONLY(102);
KCALL_IDENTIFIER_ONLY(106);
KCALL_IDENTIFIER_ONLY(150);
}

// Second entry points: the same operations under other names.
KCALL_SECOND_ENTRY(kcall_79_alias1, kcall_79);
KCALL_SECOND_ENTRY(kcall_79_alias2, kcall_79);
KCALL_SECOND_ENTRY(kcall_101_alias, kcall_101);
KCALL_SECOND_ENTRY(kcall_102_alias, kcall_102);
KCALL_SECOND_ENTRY(kcall_103_alias, kcall_103);
KCALL_SECOND_ENTRY(kcall_104_alias, kcall_104);
KCALL_SECOND_ENTRY(kcall_105_alias, kcall_105);
KCALL_SECOND_ENTRY(kcall_106_alias, kcall_106);
KCALL_SECOND_ENTRY(kcall_152_alias, kcall_152);
