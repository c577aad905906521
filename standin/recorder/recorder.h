/* The stand-ins' C interface: their shared journal, their answers and the
 * trace they write. Every stand-in library, and the tests' watch on Windows
 * calls, note what they receive here, in order; a test (or the host's
 * script) sets here what the stand-ins answer.
 *
 * Link a test program against qelstandin.dll (import library
 * libqelstandin.dll.a) and load a stand-in kernel library before the task
 * module makes its first call. Every function may be called from any
 * thread. */
#ifndef STANDIN_RECORDER_H
#define STANDIN_RECORDER_H

#include <stdint.h>
#include <stdio.h>

#ifdef STANDIN_RECORDER_BUILD
#define STANDIN_API __declspec(dllexport)
#else
#define STANDIN_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Journal. An event is a line of text, and for a kernel call also the bytes
 * of its block as the task filled it. */
STANDIN_API void standin_note(const char *format, ...);
STANDIN_API void standin_note_block(const void *block, uint32_t size); /* null: nothing */
STANDIN_API int standin_event_count(void);
STANDIN_API const char *standin_event_text(int index); /* valid until cleared */
/* Copies at most `capacity` bytes of the event's block to `out` (none when
 * `out` is null) and returns the block's size. */
STANDIN_API uint32_t standin_event_block(int index, void *out, uint32_t capacity);
/* Forgets the journal, every answer, the default answer and every return
 * value. */
STANDIN_API void standin_clear(void);
/* Off: nothing is noted (for measuring). */
STANDIN_API void standin_set_recording(int on);

/* Kernel answers. The stand-in kernel's syscall_entry answers each block
 * with the first answer queued for its call number; failing that, with the
 * first answer queued for any call; failing that, with the default code
 * (0 unless set). Every answer first clears the block's reply part (bytes
 * 12 up to its reply size), then writes its `count` words from byte
 * `offset` on, then puts its code in word 0.
 *
 * Words are given from an offset that is a multiple of 4. Those of
 * standin_answer lie in the reply part of call `call` (bytes 12 up to the
 * reply size its layout gives, see qelhost --layout), as a script's do,
 * and are written within the block's reply part only. Those of
 * standin_queue_answer, which may stand for a kernel that also rewrites the
 * argument copy, lie anywhere past the header of the largest block (bytes
 * 12 to 71), and are written within the block. Each returns 0 when the
 * answer is queued, and non-zero, queuing nothing, when its words do not
 * lie there, `words` is null while `count` is not 0, or (standin_answer)
 * no call has the number `call`. */
STANDIN_API int standin_answer(int32_t call, int32_t code, uint32_t offset, const uint32_t *words,
                               uint32_t count);
STANDIN_API int standin_queue_answer(int32_t code, uint32_t offset, const uint32_t *words,
                                     uint32_t count); /* for whichever call comes next */
STANDIN_API void standin_answer_default(int32_t code);
/* Answers `block` of `size` bytes as above and returns the code; a block
 * that cannot be a kernel call's (null, or fewer than 12 bytes) is left
 * untouched and answered -1. */
STANDIN_API int32_t standin_take_answer(void *block, uint32_t size);

/* A harness (such as qelhost's script) may answer every call the stand-ins
 * receive before the queues and return values above and below do. It is
 * told of each call as it comes: a kernel call with its block as the task
 * filled it, another entry with its argument words. It returns non-zero
 * when it answers, with the answer in *reply: a kernel call's code and the
 * words of its reply part, or an entry's result in `value`; zero leaves the
 * call to the queues and return values. `done` is told when the stand-in
 * has finished with the call (null: not told). Null `answer` removes the
 * harness. */
typedef struct StandinCall {
    const void *caller;   /* the return address of the call, in the calling module */
    const char *entry;    /* "syscall_entry" for a kernel call, else the entry's name */
    const void *block;    /* a kernel call's block; null for another entry */
    uint32_t size;        /* the block's size in bytes */
    const uint32_t *args; /* another entry's argument words */
    uint32_t count;
} StandinCall;

typedef struct StandinReply {
    intptr_t value;        /* the kernel call's code, or the entry's result */
    uint32_t offset;       /* a kernel call's words, written from this byte on */
    uint32_t count;        /* within the block's reply part only */
    const uint32_t *words; /* valid while the harness is set */
} StandinReply;

typedef int (*StandinAnswerer)(const StandinCall *call, StandinReply *reply);
typedef void (*StandinDone)(const StandinCall *call);
STANDIN_API void standin_set_harness(StandinAnswerer answer, StandinDone done);

/* What the stand-ins call. The answer to a kernel call: from the harness,
 * else as standin_take_answer gives it; written into the block, and the
 * code returned. A block that cannot be a kernel call's (null, or fewer
 * than 12 bytes) is left untouched and answered -1. */
STANDIN_API int32_t standin_answer_call(const void *caller, void *block, uint32_t size);
/* An entry's result: from the harness, else the value set for it, else
 * `unset`. */
STANDIN_API intptr_t standin_entry_result(const void *caller, const char *entry,
                                          const uint32_t *args, uint32_t count, intptr_t unset);
/* The stand-in has finished with the call on this thread. */
STANDIN_API void standin_call_done(void);

/* Return values of the stand-ins' other entries, by entry name
 * ("internal_malloc", "BKFEucToWincode", ...). Unset, an entry returns 0,
 * but for the common library's conversions, which return their library's
 * own tag (1001 for libqelcommon.dll, 1002 for libqelcommonD.dll). A null
 * `entry` is no entry: setting it does nothing, and it returns `unset`. */
STANDIN_API void standin_set_return(const char *entry, intptr_t value);
STANDIN_API intptr_t standin_return(const char *entry);
STANDIN_API intptr_t standin_return_or(const char *entry, intptr_t unset);

/* Trace: with a destination set, every stand-in records each call it
 * receives, at its start and at its end, and the trace writes it as one
 * line in `format`, a QelTraceFormat (trace/trace.h); null `out` turns it
 * off (what was recorded before is written first). `caller` is the return
 * address of the call traced, which names the module it came from. */
STANDIN_API void standin_trace_to(FILE *out, int format);
/* Before the first standin_trace_to: text lines with timestamps and
 * durations (`time` non-zero), and the most bytes of a string shown
 * (0: 64). */
STANDIN_API void standin_trace_settings(int time, uint32_t text_limit);
/* Before the first standin_trace_to: what a thread does that finds no room
 * for its record (QelRecordMode: lossless, discard, flight). */
STANDIN_API void standin_trace_mode(uint32_t mode);
/* A kernel call's block at its start, noted in the journal too (the bytes
 * its size gives, the header alone for a size no block has), and at its end
 * (`start` is what the start returned). The trace reads the block safely: a
 * bad one is shown as such. */
STANDIN_API uint32_t standin_trace_kcall_start(const void *caller, const void *block);
STANDIN_API void standin_trace_kcall_end(const void *caller, uint32_t start, const void *block);
/* A kernel call whose block is given as it was and as it is, `size` bytes
 * each, written at once. A block is read within its `size` bytes only, and
 * null blocks as none; a block under 12 bytes is shown marked as short of
 * its header, one whose size differs from its header's as such. */
STANDIN_API void standin_trace_kcall(const void *caller, const void *before, const void *after,
                                     uint32_t size);
/* A call of another entry, which has returned `value`. A null entry is
 * traced as "?", null words as none. */
STANDIN_API void standin_trace_entry(const void *caller, const char *entry, const uint32_t *args,
                                     uint32_t count, uint32_t value);
/* What a task's export (at `address`) returned. */
STANDIN_API void standin_trace_result(const void *address, const char *export_name, int32_t value);
/* Lists in the trace the queued answers that no call took, in the order
 * they were given. */
STANDIN_API void standin_trace_unused_answers(void);
/* After standin_trace_to: the trace shows only the calls `calls` names
 * (numbers, names, classes kcall, interrupt, service; `!` before one leaves
 * it out; see qelhost --trace). Returns 0, or non-zero with the reason in
 * `why` (`size` bytes). */
STANDIN_API int standin_trace_filter(const char *calls, char *why, uint32_t size);
/* Reads the names file `path` (qelhost --names) for the trace; 0, or
 * non-zero with "PATH:LINE: why" in `why`. */
STANDIN_API int standin_trace_names(const char *path, char *why, uint32_t size);
/* Writes into the trace a table of the calls it saw: count, errors, total
 * and longest time per call. */
STANDIN_API void standin_trace_summary(void);
/* Writes `line`, whole lines of the caller's own, into the trace after
 * everything recorded before it; 0 when no trace is set (nothing written). */
STANDIN_API int standin_trace_line(const char *line);
/* Writes everything recorded so far; with `started` non-zero also the calls
 * that have not returned (for a process about to end). Returns non-zero
 * once the trace could not be written. */
STANDIN_API int standin_trace_flush(int started);
/* Writes everything, the calls not ended as started, and what the trace
 * writes last: for a process about to be ended at once. */
STANDIN_API void standin_trace_finish(void);
/* How the run ended: the trace's last event, after everything recorded
 * (the calls not ended shown as started) and, with `summary`, the summary;
 * a timeline's end follows, and the trace writes nothing after it. */
typedef struct StandinEnding {
    const char *how;    /* "passed", "failed", "mismatch", "fault", "exit", ... */
    int32_t status;     /* the process's exit status */
    const char *module; /* the module of the thread that ended the run */
    uint32_t thread;    /* that thread, or 0 when no thread did */
    int32_t has_exit_code;
    int32_t exit_code; /* what the thread gave ExitProcess */
    int32_t summary;
    int32_t exiting; /* the process is ending, its other threads gone (ExitProcess) */
} StandinEnding;
STANDIN_API void standin_trace_end(const StandinEnding *ending);

/* `on_end` (null: no one) is called when the process ends through
 * ExitProcess, on the thread that called it, the others gone. */
typedef void (*StandinProcessEnd)(void);
STANDIN_API void standin_on_process_end(StandinProcessEnd on_end);

#ifdef __cplusplus
}
#endif

#endif
