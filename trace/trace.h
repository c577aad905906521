/* The trace of what a task asks of the simulator: one event per kernel
 * call, interrupt-pair call, runtime service and task result, each written
 * whole, as one line, as text or as a JSON object, to a destination of the
 * caller's. Any number of threads may write to one trace; the text of an
 * event depends only on what it reports, never on who writes it. */
#ifndef STANDIN_TRACE_TRACE_H
#define STANDIN_TRACE_TRACE_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QelTrace QelTrace;

enum QelTraceFormat { QEL_TRACE_TEXT = 0, QEL_TRACE_JSON = 1 };

/* Where an event comes from: the calling thread and the file name of the
 * module its call came from ("libqeljeqrf.dll"). */
typedef struct QelOrigin {
    uint32_t thread;
    char module[256]; /* a file name is at most 255 characters */
} QelOrigin;

/* The origin of a call whose return address is `caller` (inside an entry
 * of the simulator: __builtin_return_address(0)), on the calling thread. */
void qeltrace_origin_of(const void *caller, QelOrigin *origin);

/* A trace writing to `out` (not closed by the trace), flushed after each
 * event. */
QelTrace *qeltrace_open(FILE *out, uint32_t format /* QelTraceFormat */);
void qeltrace_close(QelTrace *trace);

/* A kernel call: the block as the task filled it and as the kernel left
 * it, `size` bytes each (the block's own size, 12 to 72). Decoded by the
 * catalog; a block whose number no call has or whose sizes differ from its
 * row is shown raw and marked. */
void qeltrace_kcall(QelTrace *trace, const QelOrigin *origin, const void *before, const void *after,
                    uint32_t size);

/* A call of an entry of the simulator's libraries other than the gate: the
 * interrupt pair and the runtime services, by entry name, with the words
 * of its argument list (as many as the entry takes; see
 * qeltrace_entry_params) and its return value. */
void qeltrace_entry(QelTrace *trace, const QelOrigin *origin, const char *entry,
                    const uint32_t *args, uint32_t count, uint32_t value);

/* What a task's export returned. */
void qeltrace_result(QelTrace *trace, const QelOrigin *origin, const char *export_name,
                     int32_t value);

/* A scripted kernel answer that no call took: for call `call` (or any call
 * when `any` is set), result `code` and `count` words from byte `offset`. */
void qeltrace_unused_answer(QelTrace *trace, int any, int32_t call, int32_t code, uint32_t offset,
                            const uint32_t *words, uint32_t count);

/* The entries qeltrace_entry knows: the number of argument words an entry
 * takes, or -1 for an entry it does not know. */
int qeltrace_entry_params(const char *entry);

/* The layout of call `number` as a table a person reads; returns 0, or -1
 * when no call has that number (nothing written). */
int qeltrace_print_layout(FILE *out, int32_t number);

#ifdef __cplusplus
}
#endif

#endif
