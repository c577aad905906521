// Operations that complete inside the module, without a kernel call.
#include "eqrf/module_state.h"
#include "hostbind/shared_words.h"
#include "kcall/kcall.h"

namespace {

const int32_t kNotSupported = 305; // reported by nothing else in the module

} // namespace

// Succeed, or report "not supported", and do nothing else; told apart by
// their numbers only. Each is used as a declaration.
#define LOCAL_NOP(n)                                                                               \
    extern "C" int32_t local_nop_##n(...)                                                          \
    {                                                                                              \
        return record_result(0);                                                                   \
    }                                                                                              \
    extern "C" int32_t local_nop_##n(...)
// The declaration at the end repeats the function just defined, so the semicolon after each use
// closes it. The ellipsis accepts whatever a caller passes, and none of it is read.
#define LOCAL_UNSUPPORTED(n)                                                                       \
    extern "C" int32_t local_unsupported_##n(...)                                                  \
    {                                                                                              \
        return record_result(kNotSupported);                                                       \
    }                                                                                              \
    extern "C" int32_t local_unsupported_##n(...)

LOCAL_NOP(1);
LOCAL_NOP(2);
// Number 3 is absent from this run because local_nop_3 has an output to write and is defined by
// hand below; listing it here too would clash with that definition.
LOCAL_NOP(4);
LOCAL_NOP(5);
LOCAL_NOP(6);
LOCAL_NOP(7);
LOCAL_NOP(8);
LOCAL_NOP(9);
LOCAL_NOP(10);
LOCAL_NOP(11);
LOCAL_NOP(12);
LOCAL_NOP(13);
LOCAL_NOP(14);
LOCAL_NOP(15);
LOCAL_NOP(16);

LOCAL_UNSUPPORTED(1);
LOCAL_UNSUPPORTED(2);
LOCAL_UNSUPPORTED(3);
LOCAL_UNSUPPORTED(4);
LOCAL_UNSUPPORTED(5);
LOCAL_UNSUPPORTED(6);
LOCAL_UNSUPPORTED(7);
LOCAL_UNSUPPORTED(8);
LOCAL_UNSUPPORTED(9);
LOCAL_UNSUPPORTED(10);
LOCAL_UNSUPPORTED(11);
LOCAL_UNSUPPORTED(12);
LOCAL_UNSUPPORTED(13);
LOCAL_UNSUPPORTED(14);
LOCAL_UNSUPPORTED(15);
LOCAL_UNSUPPORTED(16);

extern "C" {

// The caller's word is set to 0, so it holds a defined value on success; r1 must point to a
// writable word.
int32_t local_nop_3(uint32_t *r1)
{
    *r1 = 0;
    return record_result(0);
}

int32_t set_module_word(uint32_t x1)
{
    // The word is one per module, not per caller: get_module_word returns whatever was stored here
    // last, whoever stored it.
    store_shared(g_moduleWord, x1);
    return record_result(0);
}

int32_t get_module_word(uint32_t *r1)
{
    *r1 = load_shared(g_moduleWord);
    return record_result(0);
}

int32_t copy_word(const uint32_t *src, uint32_t *dst)
{
    *dst = *src;
    return record_result(0);
}

// Keeps the low 16 bits and drops the rest without an error: 0x12345678 stores 0x5678. Only two
// bytes at r1 change.
int32_t store_halfword(uint16_t *r1, uint32_t x1)
{
    *r1 = static_cast<uint16_t>(x1);
    return record_result(0);
}

int32_t store_word(uint32_t *r1, uint32_t x1)
{
    *r1 = x1;
    return record_result(0);
}

// The first argument is accepted but ignored; g_selfId takes its place, so a caller cannot choose
// another identifier here.
int32_t kcall_70_self(uint32_t /*x1*/, uint32_t x2)
{
    // The result passes through as kcall_70 returns it, with no record_result at this level.
    return kcall_70(g_selfId, x2);
}
}
