/* Kernel-call binding: the request block, the kernel calls and the local
 * operations offered to task code. Plain C: every record is 32-bit words. */
#ifndef KCALL_KCALL_H
#define KCALL_KCALL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The bounds of a request block: its header alone, and the largest block.
 * Every block is whole 32-bit words, from the header up to the largest. */
#define KCALL_HEADER_SIZE 12u
#define KCALL_BLOCK_MAX_SIZE 72u
#define KCALL_BLOCK_MAX_WORDS (KCALL_BLOCK_MAX_SIZE / 4u)

/* Header of a request block; the call's own words follow it in the same
 * block, which is exactly `totalSize` bytes long (KCALL_HEADER_SIZE to
 * KCALL_BLOCK_MAX_SIZE). */
typedef struct KernelRequest {
    int32_t code;       /* call number on the way in, result code on the way back */
    uint32_t totalSize; /* bytes in the whole block, header included */
    uint32_t replySize; /* leading bytes, header included, that carry the answer */
} KernelRequest;

/* Kernel object identifier: only ever copied. All zero is the calling task. */
typedef struct ObjectId {
    uint32_t word[3];
} ObjectId;

/* Object name field of a named call's block: 8 bytes, NUL-padded, no
 * terminator when the name has 8 or more bytes. */
typedef struct ObjectName {
    char byte[8];
} ObjectName;

/* Broken-down date and time: local time = time at offset 0 + zoneHours. */
typedef struct ClockRecord {
    int32_t year;        /* years since 1900, 70 to 199 */
    int32_t month;       /* 0 = January */
    int32_t day;         /* 1 to the length of the month */
    int32_t hour;        /* 0 to 23, local time */
    int32_t minute;      /* 0 to 59 */
    int32_t second;      /* 0 to 59 */
    int32_t millisecond; /* 0 to 999 */
    int32_t zoneHours;   /* -12 to 12 */
} ClockRecord;

/* The kernel's time: seconds since 1970-01-01 00:00:00 at offset 0. */
typedef struct KernelTime {
    int32_t seconds;
    uint32_t milliseconds;
} KernelTime;

/* The binding's globals live in the task module that links the binding.
 * clang reads a variable declared elsewhere through a pointer that MinGW's
 * auto-import could fill from another DLL; marked hidden, each is read
 * directly, as GCC reads it. On Windows the mark changes nothing else. */
#if defined(__clang__)
#define QEL_MODULE_GLOBAL __attribute__((visibility("hidden")))
#else
#define QEL_MODULE_GLOBAL
#endif

/* The calling task; never written. */
extern QEL_MODULE_GLOBAL const ObjectId g_selfId;
/* Result code of the most recent operation that records one. */
extern QEL_MODULE_GLOBAL int32_t g_lastResult;
/* Month lengths of a common and of a leap year. */
extern QEL_MODULE_GLOBAL const uint8_t g_monthLength[12];
extern QEL_MODULE_GLOBAL const uint8_t g_monthLengthLeap[12];

/* Operations that never read their arguments, or hand them on untouched,
 * take any argument list: (...) where the language has it (C++, C23), else
 * () in C, where -Wstrict-prototypes is silenced around them: an open
 * argument list is what they mean. */
#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 202311L)
#define KCALL_ANY_ARGUMENTS ...
#else
#define KCALL_ANY_ARGUMENTS
#endif

/* Defines a task's entry, `int32_t __stdcall NAME(void)`, with C linkage in
 * C and C++ alike, so that its module exports it as _NAME@0:
 *     QELBIND_TASK_ENTRY(QELMivoPumpMain) { ...; return 0; } */
#ifdef __cplusplus
#define QELBIND_TASK_ENTRY(name)                                                                   \
    extern "C" int32_t __stdcall name(void);                                                       \
    extern "C" int32_t __stdcall name(void)
#else
#define QELBIND_TASK_ENTRY(name)                                                                   \
    int32_t __stdcall name(void);                                                                  \
    int32_t __stdcall name(void)
#endif

/* Fills an 8-byte name field from a NUL-terminated string; reads at most 8
 * bytes of it. Returns 0. */
int32_t copy_object_name(const char *name, char *field);

/* Kernel calls. Each returns the result code and records it in
 * g_lastResult; outputs are written on success only, but where noted.
 * A null `name` travels as an empty name. */
int32_t kcall_0(const char *name, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4,
                ObjectId *idOut, uint32_t x5);
int32_t kcall_1(ObjectId id);
int32_t kcall_2(const char *name, uint32_t x1, ObjectId *idOut);
int32_t kcall_3(ObjectId id, uint32_t x1, uint32_t x2, uint32_t x3);
int32_t kcall_4(ObjectId id, uint32_t x1, uint32_t x2);
int32_t kcall_5(ObjectId id);
int32_t kcall_6(ObjectId id);
int32_t kcall_7(ObjectId id, uint32_t x1, uint32_t *r1);
int32_t kcall_8(uint32_t x1, uint32_t x2, uint32_t *r1);
int32_t kcall_9(ObjectId id, uint32_t x1, uint32_t *r1);
int32_t kcall_10(ObjectId id, uint32_t x1, uint32_t x2);
int32_t kcall_11(ObjectId id, uint32_t *r1, uint32_t *r2, uint32_t *r3, uint32_t *r4, uint32_t *r5,
                 uint32_t *r6);
int32_t kcall_12(const char *name, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4,
                 ObjectId *idOut);
int32_t kcall_13(ObjectId id);
int32_t kcall_14(const char *name, ObjectId *idOut);
int32_t kcall_15(ObjectId id, uint32_t x1, uint32_t *r1);
int32_t kcall_16(ObjectId id, uint32_t x1);
int32_t kcall_17(ObjectId id, uint32_t *r1, uint32_t *r2, uint32_t *r3, uint32_t *r4);
int32_t kcall_18(const char *name, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4,
                 ObjectId *idOut);
int32_t kcall_19(ObjectId id);
int32_t kcall_20(const char *name, uint32_t x1, ObjectId *idOut);
int32_t kcall_21(ObjectId id, uint32_t *r1);
int32_t kcall_22(ObjectId id, uint32_t x1);
int32_t kcall_23(ObjectId id, uint32_t *r1, uint32_t *r2, uint32_t *r3, uint32_t *r4);
int32_t kcall_24(const char *name, uint32_t x1, uint32_t x2, ObjectId *idOut);
int32_t kcall_25(ObjectId id);
int32_t kcall_26(const char *name, uint32_t x1, ObjectId *idOut);
int32_t kcall_27(ObjectId id, uint32_t x1, uint32_t x2);
int32_t kcall_28(ObjectId id);
int32_t kcall_29(ObjectId id, uint32_t *r1, uint32_t *r2, uint32_t *r3);
int32_t kcall_30(const char *name, uint32_t x1, uint32_t x2, uint32_t x3, ObjectId *idOut);
int32_t kcall_31(ObjectId id);
int32_t kcall_32(const char *name, uint32_t x1, ObjectId *idOut);
int32_t kcall_33(ObjectId id, uint32_t x1, uint32_t x2);
int32_t kcall_34(ObjectId id, uint32_t x1, uint32_t x2);
int32_t kcall_35(ObjectId id, uint32_t x1, uint32_t x2, uint32_t x3);
int32_t kcall_36(ObjectId id, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4, uint32_t *r1);
int32_t kcall_37(ObjectId id, uint32_t *r1);
int32_t kcall_38(ObjectId id, uint32_t *r1, uint32_t *r2, uint32_t *r3, uint32_t *r4, uint32_t *r5);
int32_t kcall_39(ObjectId id, uint32_t x1);
int32_t kcall_40(uint32_t x1, uint32_t x2, uint32_t x3, uint32_t *r1);
int32_t kcall_41(uint32_t x1, uint32_t x2, uint32_t x3, uint32_t *r1, uint32_t *r2);
int32_t kcall_42(ObjectId id, uint32_t x1);
int32_t kcall_43(const ClockRecord *record);
int32_t kcall_44(ClockRecord *record);
int32_t kcall_45(uint32_t x1);
int32_t kcall_46(const ClockRecord *record);
int32_t kcall_47(uint32_t x1, uint32_t x2, uint32_t *r1);
int32_t kcall_48(const ClockRecord *record, uint32_t x1, uint32_t *r1);
int32_t kcall_49(uint32_t x1, uint32_t x2, uint32_t *r1);
int32_t kcall_50(uint32_t x1);
int32_t kcall_51(const char *name, uint32_t x1, ObjectId *idOut);
int32_t kcall_52(ObjectId id);
int32_t kcall_53(const char *name, uint32_t x1, ObjectId *idOut);
int32_t kcall_54(ObjectId id, uint32_t x1);
int32_t kcall_55(ObjectId id, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t *r1);
int32_t kcall_56(ObjectId id, uint32_t x1);
int32_t kcall_57(ObjectId id, uint32_t *r1, uint32_t *r2, uint32_t *r3);
int32_t kcall_58(ObjectId id);
int32_t kcall_59(ObjectId id);
int32_t kcall_107(void);

int32_t kcall_60(uint32_t x1, ObjectId id, uint32_t x2, uint32_t x3, uint32_t *r1);
int32_t kcall_61(uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4, uint32_t x5, uint32_t x6);
int32_t kcall_62(ObjectId id);
int32_t kcall_63(void);
int32_t kcall_64(uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4, uint32_t x5, uint32_t x6,
                 uint32_t x7, uint32_t x8, uint32_t x9);
int32_t kcall_70(ObjectId id, uint32_t x1);
int32_t kcall_71(ObjectId id, uint32_t x1, ObjectId *idOut); /* also copies back on 476 */
int32_t kcall_72(ObjectId id);
int32_t kcall_73(ObjectId id, uint32_t x1, uint32_t *r1); /* copies back on 488 only */
int32_t kcall_74(uint32_t x1);
int32_t kcall_78(const uint32_t *pair);
int32_t kcall_79(uint32_t *r1); /* r1: two words */
int32_t kcall_80(uint32_t x1, uint32_t x2, uint32_t x3, uint32_t *r1);
int32_t kcall_81(const uint32_t *pair, uint32_t x1, uint32_t x2, uint32_t *r1);
int32_t kcall_82(uint32_t x1, uint32_t x2, uint32_t x3, uint32_t *r1);
int32_t kcall_83(const uint32_t *pair);
int32_t kcall_84(const uint32_t *pair, uint32_t x1, uint32_t *r1);
int32_t kcall_85(const char *name, uint32_t x1, ObjectId *idOut);
int32_t kcall_86(ObjectId id);
int32_t kcall_87(const char *name, uint32_t x1, ObjectId *idOut);
int32_t kcall_88(ObjectId id, uint32_t x1, uint32_t x2, uint32_t *r1, uint32_t *r2);
int32_t kcall_89(ObjectId id, ObjectId id2);
int32_t kcall_90(ObjectId id, ObjectId id2);
int32_t kcall_91(uint32_t x1);
/* Writes *r1 on success; whatever the result, *r3 unless bit 0x10 of the
 * x1 word at 36 is set once the kernel has answered, then *r2. */
int32_t kcall_92(ObjectId id, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4, uint32_t x5,
                 uint32_t x6, uint32_t *r1, uint32_t *r2, uint32_t *r3);
int32_t kcall_93(uint32_t x1, uint32_t x2);
int32_t kcall_94(uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4);
int32_t kcall_95(uint32_t x1, uint32_t x2, uint32_t x3);
int32_t kcall_96(ObjectId id, uint8_t x1, uint32_t x2, uint8_t x3, uint32_t x4, uint32_t x5,
                 uint32_t x6);
/* With bit 0x10 of x2 set, checks the kernel's system table first: 474 or 480. */
int32_t kcall_97(uint8_t x1, uint32_t x2, uint32_t x3, uint32_t *r1);
int32_t kcall_98(uint8_t x1, uint32_t x2, uint32_t x3,
                 uint32_t *r1); /* r1: 28 bytes; also on 476 */
int32_t kcall_99(ObjectId id, uint8_t x1, uint8_t x2, uint32_t x3, uint32_t x4);
int32_t kcall_100(uint8_t x1, uint8_t x2, ObjectId id, const uint32_t *pair, uint32_t x3,
                  uint32_t *r1);
int32_t kcall_101(const char *name, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4,
                  ObjectId *idOut, uint32_t *r1, uint32_t *r2);
int32_t kcall_102(ObjectId id);
int32_t kcall_103(const char *name, ObjectId *idOut);
int32_t kcall_104(ObjectId id, ObjectId *idOut);
int32_t kcall_105(ObjectId id, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t *r1, uint32_t *r2);
int32_t kcall_106(ObjectId id);
int32_t kcall_120(uint32_t x1, uint32_t x2, uint32_t x3);
int32_t kcall_121(uint32_t x1, uint32_t x2, uint32_t x3);
int32_t kcall_150(ObjectId id);
int32_t kcall_151(ObjectId id, uint32_t *r1);
int32_t kcall_152(ObjectId id, uint32_t x1, uint32_t x2, uint32_t *r1);

/* Call 60 as a value: its reply word for x1 = 1, 2 or 15, else 0; -1 when
 * the call fails. Leaves the call's code in g_lastResult. */
int32_t kcall_60_value(uint32_t x1, ObjectId id, uint32_t x2, uint32_t x3);

/* Clock record and the kernel's time: 0, 263 (invalid, or before 1970) or
 * 300 (after 2038-01-19 03:14:07). Neither records a result. */
int32_t clock_to_seconds(const ClockRecord *record, KernelTime *instant);
void seconds_to_clock(const KernelTime *instant, int32_t zoneHours, ClockRecord *record);

/* Operations that complete inside the module. */
#if defined(__GNUC__) && !defined(__cplusplus)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstrict-prototypes"
#endif
int32_t local_nop_1(KCALL_ANY_ARGUMENTS);
int32_t local_nop_2(KCALL_ANY_ARGUMENTS);
int32_t local_nop_3(uint32_t *r1); /* writes 0 to *r1 */
int32_t local_nop_4(KCALL_ANY_ARGUMENTS);
int32_t local_nop_5(KCALL_ANY_ARGUMENTS);
int32_t local_nop_6(KCALL_ANY_ARGUMENTS);
int32_t local_nop_7(KCALL_ANY_ARGUMENTS);
int32_t local_nop_8(KCALL_ANY_ARGUMENTS);
int32_t local_nop_9(KCALL_ANY_ARGUMENTS);
int32_t local_nop_10(KCALL_ANY_ARGUMENTS);
int32_t local_nop_11(KCALL_ANY_ARGUMENTS);
int32_t local_nop_12(KCALL_ANY_ARGUMENTS);
int32_t local_nop_13(KCALL_ANY_ARGUMENTS);
int32_t local_nop_14(KCALL_ANY_ARGUMENTS);
int32_t local_nop_15(KCALL_ANY_ARGUMENTS);
int32_t local_nop_16(KCALL_ANY_ARGUMENTS);
/* Not supported in the simulator: 305. */
int32_t local_unsupported_1(KCALL_ANY_ARGUMENTS);
int32_t local_unsupported_2(KCALL_ANY_ARGUMENTS);
int32_t local_unsupported_3(KCALL_ANY_ARGUMENTS);
int32_t local_unsupported_4(KCALL_ANY_ARGUMENTS);
int32_t local_unsupported_5(KCALL_ANY_ARGUMENTS);
int32_t local_unsupported_6(KCALL_ANY_ARGUMENTS);
int32_t local_unsupported_7(KCALL_ANY_ARGUMENTS);
int32_t local_unsupported_8(KCALL_ANY_ARGUMENTS);
int32_t local_unsupported_9(KCALL_ANY_ARGUMENTS);
int32_t local_unsupported_10(KCALL_ANY_ARGUMENTS);
int32_t local_unsupported_11(KCALL_ANY_ARGUMENTS);
int32_t local_unsupported_12(KCALL_ANY_ARGUMENTS);
int32_t local_unsupported_13(KCALL_ANY_ARGUMENTS);
int32_t local_unsupported_14(KCALL_ANY_ARGUMENTS);
int32_t local_unsupported_15(KCALL_ANY_ARGUMENTS);
int32_t local_unsupported_16(KCALL_ANY_ARGUMENTS);
#if defined(__GNUC__) && !defined(__cplusplus)
#pragma GCC diagnostic pop
#endif

int32_t set_module_word(uint32_t x1);
int32_t get_module_word(uint32_t *r1);
int32_t copy_word(const uint32_t *src, uint32_t *dst);
int32_t store_halfword(uint16_t *r1, uint32_t x1);
int32_t store_word(uint32_t *r1, uint32_t x1);

/* Second entry points: the same operations under other names. */
int32_t kcall_45_alias(uint32_t x1);
int32_t kcall_79_alias1(uint32_t *r1);
int32_t kcall_79_alias2(uint32_t *r1);
int32_t kcall_101_alias(const char *name, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4,
                        ObjectId *idOut, uint32_t *r1, uint32_t *r2);
int32_t kcall_102_alias(ObjectId id);
int32_t kcall_103_alias(const char *name, ObjectId *idOut);
int32_t kcall_104_alias(ObjectId id, ObjectId *idOut);
int32_t kcall_105_alias(ObjectId id, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t *r1,
                        uint32_t *r2);
int32_t kcall_106_alias(ObjectId id);
int32_t kcall_152_alias(ObjectId id, uint32_t x1, uint32_t x2, uint32_t *r1);

/* Kernel call 70 on the calling task; x1 is not used. */
int32_t kcall_70_self(uint32_t x1, uint32_t x2);

#ifdef __cplusplus
}
#endif

#endif
