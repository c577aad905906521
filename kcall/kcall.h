/* Kernel-call binding: the request block, the kernel calls and the local
 * operations offered to task code. Plain C: every record is 32-bit words. */
#ifndef KCALL_KCALL_H
#define KCALL_KCALL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Header of a request block; the call's own words follow it in the same
 * block, which is exactly `totalSize` bytes long (12 to 72). */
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

/* The calling task; never written. */
extern const ObjectId g_selfId;
/* Result code of the most recent operation that records one. */
extern int32_t g_lastResult;

/* Fills an 8-byte name field from a NUL-terminated string; reads at most 8
 * bytes of it. Returns 0. */
int32_t copy_object_name(const char *name, char *field);

int32_t kcall_5(ObjectId id);

#ifdef __cplusplus
}
#endif

#endif
