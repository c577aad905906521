// Kernel calls 60 to 152, each made from its row in kcall/layouts.h.
#include "kcall/request.h"
#include "kcall/second_entry.h"

using namespace kcall;

namespace {

// Most functions here pass their arguments straight to kernel_call under their own number and
// return its code. Two do more: call 97 may first follow pointers from the kernel's system table
// and refuse without sending a request, and kcall_60_value turns the reply of call 60 into a plain
// return value. Both paths still leave a code in g_lastResult. This code, 474, reports that some
// pointer on the way to the flag byte was null.
const int32_t kSystemTableMissing = 474;
// Reported when every pointer was found but the flag byte still reads 0.
const int32_t kSystemNotReady = 480;

// Reads the pointer stored `offset` bytes into `record`. The offset counts bytes, not words, and
// `record` must not be null. A null pointer found there is returned as it is, so the caller has to
// test it before going further.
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
    // Null when the library cannot be loaded, the variable is not exported, or the variable is
    // still null. That last case is not cached, so a later call can succeed.
    const auto *table = static_cast<const unsigned char *>(get_system_table());
    if (table == nullptr)
        return kSystemTableMissing;
    // The path is table + 48 to the first record, first + 736 to the second, then byte 17 of the
    // second.
    const unsigned char *first = pointer_at(table, 48);
    if (first == nullptr)
        return kSystemTableMissing;
    // Each pointer is tested before the next step, because adding 736 to a null pointer would give
    // an address that cannot be read.
    const unsigned char *second = pointer_at(first, 736);
    if (second == nullptr)
        return kSystemTableMissing;
    // Any nonzero flag lets the call through: 0 gives 480, while 1 and 0xFF both give 0.
    return load_shared(second[17]) == 0 ? kSystemNotReady : 0;
}

} // namespace

extern "C" {

int32_t kcall_60(uint32_t x1, ObjectId id, uint32_t x2, uint32_t x3, uint32_t *r1)
{
    return kernel_call<60>(x1, id, x2, x3, r1);
}

int32_t kcall_60_value(uint32_t x1, ObjectId id, uint32_t x2, uint32_t x3)
{
    // Left unset on purpose of the early return below: it is read only after a result of 0, when
    // the reply word has been written.
    uint32_t value;
    if (kcall_60(x1, id, x2, x3, &value) != 0)
        return -1;
    // With a reply word of 7, x1 = 2 returns 7 and x1 = 3 returns 0. A reply of 0xFFFFFFFF also
    // comes out as -1, so g_lastResult is what tells it from a failed call.
    return x1 == 1 || x1 == 2 || x1 == 15 ? static_cast<int32_t>(value) : 0;
}

int32_t kcall_61(uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4, uint32_t x5, uint32_t x6)
{
    return kernel_call<61>(x1, x2, x3, x4, x5, x6);
}

int32_t kcall_63(void)
{
    return kernel_call<63>();
}

int32_t kcall_64(uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4, uint32_t x5, uint32_t x6,
                 uint32_t x7, uint32_t x8, uint32_t x9)
{
    return kernel_call<64>(x1, x2, x3, x4, x5, x6, x7, x8, x9);
}

int32_t kcall_70(ObjectId id, uint32_t x1)
{
    return kernel_call<70>(id, x1);
}

int32_t kcall_71(ObjectId id, uint32_t x1, ObjectId *idOut)
{
    return kernel_call<71>(id, x1, idOut);
}

// A result of 0 leaves *r1 untouched here, the reverse of the usual rule, so callers must look for
// 488 before reading it.
int32_t kcall_73(ObjectId id, uint32_t x1, uint32_t *r1)
{
    return kernel_call<73>(id, x1, r1);
}

int32_t kcall_74(uint32_t x1)
{
    return kernel_call<74>(x1);
}

int32_t kcall_78(const uint32_t *pair)
{
    return kernel_call<78>(pair);
}

// r1 must point to room for two words; a single uint32_t would be overrun by four bytes.
int32_t kcall_79(uint32_t *r1)
{
    return kernel_call<79>(r1);
}

int32_t kcall_80(uint32_t x1, uint32_t x2, uint32_t x3, uint32_t *r1)
{
    return kernel_call<80>(x1, x2, x3, r1);
}

int32_t kcall_81(const uint32_t *pair, uint32_t x1, uint32_t x2, uint32_t *r1)
{
    return kernel_call<81>(pair, x1, x2, r1);
}

int32_t kcall_82(uint32_t x1, uint32_t x2, uint32_t x3, uint32_t *r1)
{
    return kernel_call<82>(x1, x2, x3, r1);
}

int32_t kcall_83(const uint32_t *pair)
{
    return kernel_call<83>(pair);
}

int32_t kcall_84(const uint32_t *pair, uint32_t x1, uint32_t *r1)
{
    return kernel_call<84>(pair, x1, r1);
}

int32_t kcall_85(const char *name, uint32_t x1, ObjectId *idOut)
{
    return kernel_call<85>(name, x1, idOut);
}

int32_t kcall_87(const char *name, uint32_t x1, ObjectId *idOut)
{
    return kernel_call<87>(name, x1, idOut);
}

int32_t kcall_88(ObjectId id, uint32_t x1, uint32_t x2, uint32_t *r1, uint32_t *r2)
{
    return kernel_call<88>(id, x1, x2, r1, r2);
}

// Both identifiers have the same type, so swapping them compiles without a warning.
int32_t kcall_89(ObjectId id, ObjectId id2)
{
    return kernel_call<89>(id, id2);
}

int32_t kcall_90(ObjectId id, ObjectId id2)
{
    return kernel_call<90>(id, id2);
}

int32_t kcall_91(uint32_t x1)
{
    return kernel_call<91>(x1);
}

// *r2, and *r3 unless the word that carried x1 has bit 0x10 set after the
// call, are written on any result (the row's rules).
int32_t kcall_92(ObjectId id, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4, uint32_t x5,
                 uint32_t x6, uint32_t *r1, uint32_t *r2, uint32_t *r3)
{
    // An error result does not mean that *r2 and *r3 kept their old values.
    return kernel_call<92>(id, x1, x2, x3, x4, x5, x6, r1, r2, r3);
}

int32_t kcall_93(uint32_t x1, uint32_t x2)
{
    return kernel_call<93>(x1, x2);
}

int32_t kcall_94(uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4)
{
    return kernel_call<94>(x1, x2, x3, x4);
}

int32_t kcall_95(uint32_t x1, uint32_t x2, uint32_t x3)
{
    return kernel_call<95>(x1, x2, x3);
}

// x1 and x3 are bytes: a wider argument loses its upper bits on the way in, so 0x1FF arrives as
// 0xFF.
int32_t kcall_96(ObjectId id, uint8_t x1, uint32_t x2, uint8_t x3, uint32_t x4, uint32_t x5,
                 uint32_t x6)
{
    return kernel_call<96>(id, x1, x2, x3, x4, x5, x6);
}

int32_t kcall_97(uint8_t x1, uint32_t x2, uint32_t x3, uint32_t *r1)
{
    // Only bit 0x10 matters: x2 = 0x31 triggers the check, x2 = 0x2F goes straight to the kernel.
    if ((x2 & 0x10) != 0) {
        // A refusal sends no request and leaves *r1 alone. It is recorded here because
        // kernel_call, which otherwise does so, is never reached.
        if (int32_t refusal = system_table_refusal())
            return record_result(refusal);
    }
    return kernel_call<97>(x1, x2, x3, r1);
}

// Takes the same parameters as call 97 but makes no system table check, whatever x2 holds. r1
// needs room for seven words.
int32_t kcall_98(uint8_t x1, uint32_t x2, uint32_t x3, uint32_t *r1)
{
    return kernel_call<98>(x1, x2, x3, r1);
}

int32_t kcall_99(ObjectId id, uint8_t x1, uint8_t x2, uint32_t x3, uint32_t x4)
{
    return kernel_call<99>(id, x1, x2, x3, x4);
}

int32_t kcall_100(uint8_t x1, uint8_t x2, ObjectId id, const uint32_t *pair, uint32_t x3,
                  uint32_t *r1)
{
    return kernel_call<100>(x1, x2, id, pair, x3, r1);
}

int32_t kcall_101(const char *name, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4,
                  ObjectId *idOut, uint32_t *r1, uint32_t *r2)
{
    return kernel_call<101>(name, x1, x2, x3, x4, idOut, r1, r2);
}

int32_t kcall_103(const char *name, ObjectId *idOut)
{
    return kernel_call<103>(name, idOut);
}

// The id is passed by value, so idOut may point at the very variable the id was taken from.
int32_t kcall_104(ObjectId id, ObjectId *idOut)
{
    return kernel_call<104>(id, idOut);
}

int32_t kcall_105(ObjectId id, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t *r1, uint32_t *r2)
{
    return kernel_call<105>(id, x1, x2, x3, r1, r2);
}

int32_t kcall_120(uint32_t x1, uint32_t x2, uint32_t x3)
{
    return kernel_call<120>(x1, x2, x3);
}

int32_t kcall_121(uint32_t x1, uint32_t x2, uint32_t x3)
{
    return kernel_call<121>(x1, x2, x3);
}

int32_t kcall_151(ObjectId id, uint32_t *r1)
{
    return kernel_call<151>(id, r1);
}

int32_t kcall_152(ObjectId id, uint32_t x1, uint32_t x2, uint32_t *r1)
{
    return kernel_call<152>(id, x1, x2, r1);
}

// Identifier only.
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
// Its target comes from the identifier-only list above, not from a written-out function; the same
// holds for kcall_106_alias.
KCALL_SECOND_ENTRY(kcall_102_alias, kcall_102);
KCALL_SECOND_ENTRY(kcall_103_alias, kcall_103);
KCALL_SECOND_ENTRY(kcall_104_alias, kcall_104);
KCALL_SECOND_ENTRY(kcall_105_alias, kcall_105);
KCALL_SECOND_ENTRY(kcall_106_alias, kcall_106);
KCALL_SECOND_ENTRY(kcall_152_alias, kcall_152);
