/* The kernel's catalog of request layouts: for every call number, the
 * operation's name and parameter list, the block's two sizes and every field
 * of the block with what it carries and when a reply field is copied back
 * to the caller. Read-only and safe from any thread. */
#ifndef TRACE_CATALOG_H
#define TRACE_CATALOG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What a field of the block is. */
enum QelFieldRole {
    QEL_ROLE_INPUT = 0,    /* written by the caller before the call */
    QEL_ROLE_REPLY = 1,    /* written by the kernel */
    QEL_ROLE_CONSTANT = 2, /* the constant 0, written by the caller */
    QEL_ROLE_UNWRITTEN = 3 /* no defined content */
};

/* How an input field's value reads. */
enum QelFieldKind {
    QEL_KIND_WORD = 0,    /* a 32-bit value */
    QEL_KIND_BYTE = 1,    /* an 8-bit value, zero-extended to a word */
    QEL_KIND_ID = 2,      /* an ObjectId: three words */
    QEL_KIND_NAME = 3,    /* an ObjectName: eight bytes of a string */
    QEL_KIND_POINTER = 4, /* a pointer value */
    QEL_KIND_WORDS = 5    /* a reply of several words */
};

/* On which result codes a reply field is copied back. */
enum QelCopyWhen {
    QEL_COPY_NEVER = 0,
    QEL_COPY_ON_0 = 1,
    QEL_COPY_ON_0_OR_476 = 2,
    QEL_COPY_ON_488 = 3,
    QEL_COPY_ON_ANY = 4
};

typedef struct QelField {
    uint32_t offset;
    uint32_t size; /* bytes: 4, 8 (a name), 12 (an id) or more (a reply area) */
    uint32_t role; /* QelFieldRole */
    uint32_t kind; /* QelFieldKind */
    /* The parameter or output it carries: "x1", "id", "name", "pair[0]",
     * "time.seconds"; a reply field is named by the output it is copied
     * to ("r1", "idOut", "r1[0]"), or "reply@OFFSET" when it is copied
     * nowhere; "" for a constant or unwritten word. */
    const char *name;
    uint32_t copy_when; /* QelCopyWhen, reply fields only */
    /* When non-zero, the copy is made only while the bits of this mask are
     * clear in the word at unless_offset of the block after the call. */
    uint32_t unless_mask;
    uint32_t unless_offset;
    /* The parameter whose record the binding converts into this input word
     * (the clock calls' "time.seconds" from "record"), or converts this
     * reply word into when it is copied back; null for a word taken or
     * copied as it stands. */
    const char *converted;
} QelField;

typedef struct QelCall {
    int32_t number;
    const char *name;      /* "kcall_7" */
    const char *signature; /* "kcall_7(id, x1, r1)" */
    uint32_t total_size;
    uint32_t reply_size;
    const char *const *params; /* parameter names, in the order of the signature */
    uint32_t param_count;
    const QelField *fields; /* by offset, covering bytes 12 to total_size exactly */
    uint32_t field_count;
} QelCall;

/* The 32-bit word at byte `offset` of a block, at any alignment. */
uint32_t qel_word_at(const void *block, uint32_t offset);

/* Every call, by ascending number. */
uint32_t qel_catalog_count(void);
const QelCall *qel_catalog_at(uint32_t index);
/* The call with this number, or null. */
const QelCall *qel_catalog_find(int32_t number);

/* Whether an answer's words fit where it may write, or why not. */
enum QelAnswerFit {
    QEL_ANSWER_FITS = 0,
    QEL_ANSWER_UNALIGNED = 1, /* the offset is not a multiple of 4 */
    QEL_ANSWER_NO_ROOM = 2,   /* there are no bytes between 12 and `end` */
    QEL_ANSWER_OUTSIDE = 3    /* some word lies outside bytes 12 up to `end` */
};

/* Whether `count` words written from byte `offset` on lie within bytes 12
 * up to `end` of a block (a call's reply part: its reply_size), from an
 * offset that is a multiple of 4. No words always fit. Returns
 * QEL_ANSWER_FITS or the first fault above. */
uint32_t qel_answer_fit(uint32_t end, uint32_t offset, uint32_t count);

/* The input fields of `call` that carry its arguments, in the order of its
 * signature, each parameter's own field followed by the words read through
 * it ("pair[0]") or converted from its record ("time.seconds"); for "name",
 * the 8-byte name field. Writes at most `capacity` and returns how many
 * there are. */
uint32_t qel_argument_fields(const QelCall *call, const QelField **out, uint32_t capacity);

/* The field named `name` among the argument fields above, or among the
 * reply fields (`reply` non-zero); null when the call has none. */
const QelField *qel_field_named(const QelCall *call, const char *name, int reply);

/* Whether a reply field reaches the caller for result `code`, given the
 * block as the kernel left it (`after`, the call's total_size bytes). */
int qel_field_copied(const QelField *field, int32_t code, const void *after);

#ifdef __cplusplus
}
#endif

#endif
