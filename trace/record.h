/* The trace's binary records, as the traced threads write them and the
 * tracer and the decoder (qelhost --decode) read them. A records file is a
 * header (with the table of the modules that calls came from), the ring
 * (chunk headers, then the chunks), then the stream: what the tracer's
 * thread moved out of the ring, as blocks of whole records, for as long as
 * the run goes. Each thread writes into a lane of its own: a chunk at a
 * time, taken from the ring's free chunks, so that one thread may use the
 * whole ring. Plain 32-bit words, little-endian, as on the machine that
 * wrote them. */
#ifndef TRACE_RECORD_H
#define TRACE_RECORD_H

#include <stdint.h>

#include "kcall/kcall.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QEL_RECORD_MAGIC 0x32435254u /* "TRC2" */
#define QEL_RECORD_MODULES 64u
#define QEL_RECORD_MODULE_NAME 256u
#define QEL_RECORD_WORDS KCALL_BLOCK_MAX_WORDS /* the most words a record keeps */

enum QelRecordKind {
    QEL_RECORD_START = 1, /* a call entered: its block or arguments */
    QEL_RECORD_END = 2,   /* a call returned: its block or its value */
    QEL_RECORD_LOST = 3   /* word 0: records the lane could not keep, in all so far */
};

/* What a record's text holds. */
enum QelTextState {
    QEL_TEXT_NONE = 0,
    QEL_TEXT_WHOLE = 1,     /* the whole string */
    QEL_TEXT_CUT = 2,       /* its first `text_limit` bytes: it is longer */
    QEL_TEXT_UNREADABLE = 3 /* the pointer cannot be read */
};

#define QEL_BLOCK_UNREADABLE 0x1u /* flags: the block cannot be read */

/* What a writer does when its lane has no room (QelRecordHeader.mode). */
enum QelRecordMode {
    QEL_MODE_LOSSLESS = 0, /* waits for the tracer's thread to make room */
    QEL_MODE_DISCARD = 1,  /* goes on; a LOST record says how many, where */
    QEL_MODE_FLIGHT = 2    /* takes the oldest chunk: the ring keeps the last records */
};

typedef struct QelModuleRow {
    uint32_t base;
    uint32_t end;
    char name[QEL_RECORD_MODULE_NAME];
} QelModuleRow;

typedef struct QelRecordHeader {
    uint32_t magic;
    uint32_t mode;        /* QelRecordMode */
    uint32_t chunk_size;  /* bytes of each chunk, a multiple of 64 */
    uint32_t chunk_count; /* chunks in the ring */
    uint32_t text_limit;  /* the most bytes of a string a record keeps */
    uint32_t module_count;
    /* The clock: ticks at the trace's start, and how many make a
     * microsecond, kept up to date while the trace runs. */
    uint64_t start_ticks;
    double ticks_per_us;
    uint64_t stream_start; /* the stream's offset in the file: the ring's end */
    uint64_t stream_end;   /* the end of the blocks written whole */
    uint64_t stream_shown; /* the end of the blocks shown in the trace */
    uint32_t pad[2];
    QelModuleRow modules[QEL_RECORD_MODULES];
} QelRecordHeader;

/* A chunk's counters, on a cache line of their own; the chunks' bytes
 * follow every chunk's counters. */
typedef struct QelChunk {
    uint32_t seq;    /* the order the chunks were taken in, from 1; 0: never taken */
    uint32_t lane;   /* the lane (thread) writing it, numbered from 0 */
    uint32_t thread; /* its Windows thread id */
    uint32_t used;   /* bytes of whole records written in it */
    uint32_t moved;  /* bytes of them moved out (to the stream, or shown) */
    uint32_t full;   /* non-zero: its lane has gone on to another chunk */
    uint32_t pad[10];
} QelChunk;

/* A block of the stream: `bytes` bytes of whole records of one lane. */
typedef struct QelStreamBlock {
    uint32_t lane;
    uint32_t thread;
    uint32_t chunk; /* the seq of the chunk they were written in */
    uint32_t bytes;
} QelStreamBlock;

/* A record: this header, then `count` words, then `text_length` bytes of
 * text, the whole `size` bytes, padded to a multiple of 4. */
typedef struct QelRecord {
    uint16_t size;
    uint8_t kind;    /* QelRecordKind */
    uint8_t count;   /* words that follow: the block's or the arguments' */
    uint32_t number; /* the lane's records before it */
    uint64_t ticks;
    uint32_t caller; /* the return address of the call */
    uint16_t module; /* its row in the module table, or QEL_RECORD_MODULES */
    uint8_t entry;   /* its place in the list of traced entries */
    uint8_t flags;
    uint32_t start;       /* QEL_RECORD_END: the number of its start in the lane */
    uint16_t text_state;  /* QelTextState */
    uint16_t text_length; /* bytes of text */
} QelRecord;

/* The words of a record, and its text after them. */
static inline uint32_t *qel_record_words(QelRecord *record)
{
    return (uint32_t *)(record + 1);
}

static inline uint32_t qel_record_size(uint32_t count, uint32_t text_length)
{
    return (uint32_t)sizeof(QelRecord) + 4 * count + ((text_length + 3) & ~3u);
}

/* The largest record a trace of `text_limit` makes. */
static inline uint32_t qel_record_most(uint32_t text_limit)
{
    return qel_record_size(QEL_RECORD_WORDS, text_limit + 1);
}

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

/* The ring's chunk counters, after the header. */
static inline const volatile QelChunk *qel_chunks(const volatile QelRecordHeader *header)
{
    return (const volatile QelChunk *)(header + 1);
}

/* Whether every record made so far is written out, to the trace: moved
 * out of the ring and, from the stream, shown. */
static inline int qel_records_written(const volatile QelRecordHeader *header)
{
    uint32_t i;
    for (i = 0; i < header->chunk_count; ++i)
        if (qel_chunks(header)[i].moved != qel_chunks(header)[i].used)
            return 0;
    return header->mode == QEL_MODE_FLIGHT || header->stream_shown == header->stream_end;
}

#ifdef __cplusplus
}
#endif

#endif
