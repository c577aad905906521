/* The trace's binary records, as the traced threads write them and the
 * tracer and the decoder (qelhost --decode) read them: a file of a header,
 * the table of the modules that calls came from, and a ring of fixed-size
 * records. Plain 32-bit words, little-endian, as on the machine that wrote
 * them. */
#ifndef TRACE_RECORD_H
#define TRACE_RECORD_H

#include <stdint.h>

#include "kcall/kcall.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QEL_RECORD_MAGIC 0x31435254u /* "TRC1" */
#define QEL_RECORD_MODULES 64u
#define QEL_RECORD_MODULE_NAME 256u

enum QelRecordKind {
    QEL_RECORD_START = 1, /* a call entered: its block or arguments */
    QEL_RECORD_END = 2    /* a call returned: its block or its value */
};

/* What a record's text holds. */
enum QelTextState {
    QEL_TEXT_NONE = 0,
    QEL_TEXT_WHOLE = 1,     /* the whole string */
    QEL_TEXT_CUT = 2,       /* its first `limit` bytes: it is longer */
    QEL_TEXT_UNREADABLE = 3 /* the pointer cannot be read */
};

#define QEL_BLOCK_UNREADABLE 0x1u /* flags: the block cannot be read */

typedef struct QelModuleRow {
    uint32_t base;
    uint32_t end;
    char name[QEL_RECORD_MODULE_NAME];
} QelModuleRow;

#define QEL_RECORD_LANES 16u

typedef struct QelRecordLane {
    uint32_t next;    /* the lane's number for its next record */
    uint32_t written; /* every record of the lane before this is written */
    uint32_t pad[14];
} QelRecordLane;

typedef struct QelRecordHeader {
    uint32_t magic;
    uint32_t record_size; /* bytes of each record */
    uint32_t capacity;    /* records in the ring, a power of two, at least one a lane */
    uint32_t text_limit;  /* the most bytes of a string a record keeps */
    /* The clock: ticks at the trace's start, and how many make a
     * microsecond, kept up to date while the trace runs. */
    uint64_t start_ticks;
    double ticks_per_us;
    uint32_t module_count;
    uint32_t lost; /* records not written because their lane was full */
    uint32_t pad_lost[15];
    /* Each thread writes into one lane of the ring, by its id, each lane a
     * ring of capacity / QEL_RECORD_LANES records with its own counters on
     * a cache line of their own: threads that write at once meet nowhere. */
    QelRecordLane lanes[QEL_RECORD_LANES];
    QelModuleRow modules[QEL_RECORD_MODULES];
} QelRecordHeader;

/* A slot of a lane: `mark` is the slot's state (free for the lane's record
 * n when it equals n, holding it when it equals n + 1), then the record,
 * whose `seq` is n * QEL_RECORD_LANES + the lane's number. */
typedef struct QelRecord {
    uint32_t mark;
    uint32_t kind; /* QelRecordKind */
    uint32_t seq;
    uint32_t thread;
    uint64_t ticks;
    uint32_t caller; /* the return address of the call */
    uint32_t module; /* its row in the module table, or QEL_RECORD_MODULES */
    uint32_t entry;  /* its place in the list of traced entries */
    uint32_t start;  /* QEL_RECORD_END: the sequence number of its start */
    uint32_t flags;
    uint32_t count; /* words that follow: the block's or the arguments' */
    uint32_t words[KCALL_BLOCK_MAX_WORDS];
    uint32_t text_state; /* QelTextState */
    uint32_t text_length;
    char text[4]; /* text_limit bytes, and one more */
} QelRecord;

/* The size of the block whose header gives `total_size`: that, when it is
 * whole words from the header alone up to the largest block; else the
 * header's alone, the one part of it that can be read as it says. */
static inline uint32_t qel_block_size(uint32_t total_size)
{
    return total_size >= KCALL_HEADER_SIZE && total_size <= KCALL_BLOCK_MAX_SIZE &&
                   total_size % 4 == 0
               ? total_size
               : KCALL_HEADER_SIZE;
}

/* Whether every record made so far is written: each lane's. */
static inline int qel_records_written(const volatile QelRecordHeader *header)
{
    uint32_t lane;
    for (lane = 0; lane < QEL_RECORD_LANES; ++lane)
        if (header->lanes[lane].written != header->lanes[lane].next)
            return 0;
    return 1;
}

#ifdef __cplusplus
}
#endif

#endif
