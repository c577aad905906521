/* The trace of what a task asks of the simulator: every kernel call,
 * interrupt-pair call and runtime service at its start and at its end, and
 * each task's result. The calling thread only writes a binary record
 * (record.h) into its lane of a ring; a thread of the trace's own moves the
 * records to a stream, formatting nothing, and another, behind it, decodes
 * them through the catalog and writes each call as one line, text or a
 * JSON object, when it ends (or, while it has not ended after a second,
 * its start). Any number of threads may write to one trace. */
#ifndef TRACE_TRACE_H
#define TRACE_TRACE_H

#include <stdint.h>
#include <stdio.h>

#include "trace/catalog.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QelTrace QelTrace;

/* The output formats, by their numbers: each is a row of the trace's table
 * of formats (trace/formats.inc), which the compiler checks against these.
 * TEF: the Trace Event Format's JSON array, for trace viewers; HTML: a page
 * that draws the same timeline by itself; STABLE: the text lines in the
 * form a run gives every time, for golden traces. */
enum QelTraceFormat {
    QEL_TRACE_TEXT = 0,
    QEL_TRACE_JSON = 1,
    QEL_TRACE_TEF = 2,
    QEL_TRACE_HTML = 3,
    QEL_TRACE_STABLE = 4
};

/* The kit's version ("1.0.0"), which `qelhost --version` prints and the
 * JSON and TEF traces' metadata carry. */
const char *qeltrace_version(void);

/* The format named `name` ("text", "json", ...), or -1. */
int32_t qeltrace_format_named(const char *name);
/* Format `format`'s name, and what it writes, a phrase for usage text
 * ("a JSON object a line, for a program"); null when no format has that
 * number: the formats are 0 up to the first null. */
const char *qeltrace_format_name(uint32_t format);
const char *qeltrace_format_about(uint32_t format);
/* Whether a trace in `format` writes its owner's lines and its summary as
 * JSON (JSON, TEF, HTML) rather than text. */
int qeltrace_format_json(uint32_t format);
/* Every format's name, in order, separated by `separator` and the last two
 * by `last` (", " and " or ": "text, json, tef, html or stable"), into `out`
 * of `size` bytes, cut to fit. */
void qeltrace_format_list(char *out, uint32_t size, const char *separator, const char *last);

#define QEL_TRACE_TEXT_LIMIT 64u /* bytes of a string shown, by default */
/* The most bytes of a string a trace keeps: the host's default for the
 * stable form, so that a golden trace compares texts whole. */
#define QEL_TRACE_TEXT_MOST 4096u

typedef struct QelTraceSettings {
    uint32_t format;     /* QelTraceFormat */
    uint32_t time;       /* non-zero: text lines show timestamps and durations */
    uint32_t text_limit; /* bytes of a string kept; 0: QEL_TRACE_TEXT_LIMIT */
    uint32_t capacity;   /* records of the usual size the ring holds; 0: 65536 */
    const char *records; /* the records file (ring and stream), kept after a crash;
                            null: the ring in memory, the stream in a file that goes */
    const char *who;     /* names the trace in its messages ("qelhost") */
    uint32_t summary;    /* non-zero: the summary is written when the trace ends */
    uint32_t mode;       /* QelRecordMode (record.h): 0, lossless; discard; flight */
} QelTraceSettings;

/* The mode named `name` ("lossless", "discard", "flight"), or -1. */
int32_t qeltrace_mode_named(const char *name);

/* Where an event comes from: the calling thread and the file name of the
 * module its call came from ("libqeljeqrf.dll"). */
typedef struct QelOrigin {
    uint32_t thread;
    char module[256]; /* a file name is at most 255 characters */
} QelOrigin;

/* The origin of a call whose return address is `caller`, on the calling
 * thread. Each module is looked up at its first call and kept: no lock and
 * no system call after. Returns the module's row among those the process
 * has seen calls from (below QEL_ORIGIN_ROWS, the same for each of its
 * calls), or -1 for an address in no module or past the rows kept. */
#define QEL_ORIGIN_ROWS 256u
int32_t qeltrace_origin_of(const void *caller, QelOrigin *origin);

/* A trace writing to `out` (not closed by the trace). Null, with a message
 * on standard error, when its ring cannot be made. */
QelTrace *qeltrace_start(FILE *out, const QelTraceSettings *settings);
/* qeltrace_start with the default settings and `format`. */
QelTrace *qeltrace_open(FILE *out, uint32_t format /* QelTraceFormat */);
/* Writes everything recorded so far, starts not yet ended shown as such,
 * and ends the trace (its records file removed). `exiting`: the process is
 * ending and its other threads are gone. The trace's own thread stops,
 * and what is left is written, when the process's C runtime runs its exit
 * functions. */
void qeltrace_close(QelTrace *trace, int exiting);
/* From now on, writes to `out` as `format`, `time` as in the settings. */
void qeltrace_redirect(QelTrace *trace, FILE *out, uint32_t format, int time);
/* Returns once every record made before the call is written. */
void qeltrace_flush(QelTrace *trace);
/* Writes also the calls that have started and not ended yet, as started:
 * for a process about to end. */
void qeltrace_flush_started(QelTrace *trace);
/* Writes what qeltrace_flush_started writes, then what the trace writes
 * last (its summary, a timeline's end): for a process about to be ended
 * at once. The trace writes nothing after it. */
void qeltrace_finish(QelTrace *trace);
/* How a run ended, the trace's last event ("end"). */
typedef struct QelEnding {
    const char *how;         /* "passed", "failed", "mismatch", "fault", "exit", ... */
    int32_t status;          /* the process's exit status */
    const QelOrigin *origin; /* the thread that ended the run, or null */
    int32_t has_exit_code;   /* non-zero: `exit_code` is what the thread gave ExitProcess */
    int32_t exit_code;
} QelEnding;
/* Ends the trace: writes everything recorded so far, the calls not ended
 * shown as started, the summary (when the settings or `summary` ask for
 * it), the event "end" saying how the run ended, and a timeline's end. The
 * trace writes nothing after it. `exiting`: the process is ending and its
 * other threads are gone, stopped wherever they were (ExitProcess): then it
 * is written only when the trace's own thread did not stop in its work. */
void qeltrace_end(QelTrace *trace, const QelEnding *ending, int summary, int exiting);
/* Shows only the calls `calls` names: numbers (7), names (kcall_7,
 * internal_malloc, the team's names read before) or classes (kcall,
 * interrupt, service), separated by
 * commas, `!` before one to leave it out. Returns 0, or -1 with the reason
 * in `why` (nothing changed). */
int qeltrace_set_filter(QelTrace *trace, const char *calls, char *why, uint32_t size);
/* Writes, after everything recorded so far, a table of every call seen:
 * how often, with how many non-zero result codes, its time in all and its
 * longest; text, or JSON lines ("event":"summary"). */
void qeltrace_write_summary(QelTrace *trace);
/* Non-zero once a line could not be written. */
int qeltrace_failed(const QelTrace *trace);

/* Calls, recorded on the calling thread. `caller` is the call's return
 * address. A start returns the number its end is given. A kernel call's
 * start and end keep the block as it is then (read safely); an entry's
 * start keeps its argument words and the string an argument points to. */
uint32_t qeltrace_kcall_start(QelTrace *trace, const void *caller, const void *block);
void qeltrace_kcall_end(QelTrace *trace, const void *caller, uint32_t start, const void *block);
/* The kernel's gate, as the tracing proxy calls the real one. */
typedef int32_t (*QelGate)(void *block);
/* From now on qeltrace_traced_gate passes each call to `gate` and traces it
 * into `trace` (null: none) until that trace closes. Set once, before the
 * first call. */
void qeltrace_wrap_gate(QelTrace *trace, QelGate gate);
/* The traced gate, which the tracing proxy's export of the gate jumps to:
 * a kernel call through the gate qeltrace_wrap_gate set, its start and end
 * each written inline, its caller the return address it finds. Returns
 * what the gate returned. */
int32_t qeltrace_traced_gate(void *block);
/* `entry`: the entry's place in the list of traced entries
 * (qeltrace_entry_index). */
uint32_t qeltrace_entry_start(QelTrace *trace, const void *caller, uint32_t entry,
                              const uint32_t *args, uint32_t count);
void qeltrace_entry_end(QelTrace *trace, const void *caller, uint32_t start, uint32_t entry,
                        uint32_t value);
/* The place of the entry `name` in the list of traced entries, or -1. */
int32_t qeltrace_entry_index(const char *name);

/* Each traced entry's place in their list (traced_entries.h):
 * QEL_ENTRY_syscall_entry, ..., and how many there are. */
#define QEL_TRACED_ENTRY(name, library, klass, wrap, result, params) QEL_ENTRY_##name,
enum QelEntryIndex {
#include "trace/traced_entries.h"
    QEL_ENTRY_COUNT
};
#undef QEL_TRACED_ENTRY

/* Events written at once, after everything recorded before them. */

/* A kernel call decoded whole: the block as the task filled it and as the
 * kernel left it, `size` bytes each (the block's own size, from
 * KCALL_HEADER_SIZE to KCALL_BLOCK_MAX_SIZE). A block whose number no call
 * has or whose sizes differ from its row is shown raw and marked. */
void qeltrace_kcall(QelTrace *trace, const QelOrigin *origin, const void *before, const void *after,
                    uint32_t size);

/* A call of an entry that is not in the list of traced entries, by name,
 * with its argument words (shown as a1, a2, ...) and its return value. */
void qeltrace_entry(QelTrace *trace, const QelOrigin *origin, const char *entry,
                    const uint32_t *args, uint32_t count, uint32_t value);

/* What a task's export returned. */
void qeltrace_result(QelTrace *trace, const QelOrigin *origin, const char *export_name,
                     int32_t value);

/* A scripted kernel answer that no call took: for call `call` (or any call
 * when `any` is set), result `code` and `count` words from byte `offset`. */
void qeltrace_unused_answer(QelTrace *trace, int any, int32_t call, int32_t code, uint32_t offset,
                            const uint32_t *words, uint32_t count);

/* A line of the trace's owner's own, whole, written after everything
 * recorded before it. */
void qeltrace_write_line(QelTrace *trace, const char *line);

/* A message of the trace's owner about itself, as a line of the trace. */
void qeltrace_message(QelTrace *trace, const char *who, const char *text);
/* The same `count` messages where no trace runs (before one, or after):
 * written whole to `out` as lines of a trace in `format` would be (JSON in
 * every format but text and the stable form), a failure said on standard
 * error as `who`'s. Returns 0, or -1 when they could not be written. */
int qeltrace_messages_to(FILE *out, uint32_t format, const char *who, const char *const *texts,
                         uint32_t count);

/* The entries the trace knows: the number of argument words an entry
 * takes, or -1 for an entry it does not know. */
int qeltrace_entry_params(const char *entry);

/* A traced entry as the trace reads its words, made from its line of
 * traced_entries.h. Each word's kind is the QelValueType it is shown as:
 * SIGNED, UNSIGNED, BITS, POINTER or (an argument) STRING. */
typedef struct QelEntryParam {
    const char *name;
    uint32_t kind;
} QelEntryParam;

typedef struct QelEntryInfo {
    const char *name;
    const char *event; /* "kcall", "interrupt" or "service" */
    uint32_t kernel;   /* non-zero: of the kernel library, else of the common one */
    uint32_t result;   /* its result's kind */
    uint32_t count;
    QelEntryParam params[4];
} QelEntryInfo;

/* Entry `index` (QelEntryIndex) into `entry`: 0, or -1 past the last. */
int qeltrace_entry_at(uint32_t index, QelEntryInfo *entry);
/* The traced entry named `name` other than the kernel call gate: 0, or -1
 * when there is none. */
int qeltrace_entry_named(const char *name, QelEntryInfo *entry);

/* Reads the names file `path` (see qelhost --names), whose names every
 * trace of this library then uses, as --layout does. Returns 0, or -1 with
 * "PATH:LINE: why" in `why` (nothing changed). */
int qeltrace_read_names(const char *path, char *why, uint32_t size);

/* A Windows error code in the system's words, "path not found (error
 * 3)", for every message of the host, the stand-ins and the proxy that
 * tells of a failed call; the code alone when the system has none. */
uint32_t qeltrace_system_error(uint32_t code, char *out, uint32_t size);

/* The layout of call `number` as a table a person reads; returns 0, or -1
 * when no call has that number (nothing written). */
int qeltrace_print_layout(FILE *out, int32_t number);

/* Writes to `out` in `format` (a QelTraceFormat) every record that the records
 * file `path` holds, in order; 0, or with the reason on standard error -1
 * when it is not a trace's records or holds damaged records (each named and
 * left out), -2 when the output cannot be written. */
int qeltrace_decode(const char *path, FILE *out, uint32_t format, int time);

/* The trace's printer and decoder for its owner's own reports (a check's
 * finding, a fault, a leak): what the owner says of a call shows it as
 * the trace does, by the trace's names. Text is written NUL-terminated
 * into `out`, `size` bytes (none when 0), and its whole length returned. */

/* A value as the trace shows one. */
enum QelValueType {
    QEL_VALUE_SIGNED = 0,   /* decimal with its sign */
    QEL_VALUE_UNSIGNED = 1, /* decimal, small negative values with their sign */
    QEL_VALUE_BITS = 2,     /* 0x and hex digits */
    QEL_VALUE_POINTER = 3,  /* 0x and eight hex digits */
    QEL_VALUE_STRING = 4,   /* quoted: "text", each byte outside printable ASCII as \xNN */
    QEL_VALUE_NULL = 5,
    QEL_VALUE_WORDS = 6 /* {1, 2, 3} */
};

typedef struct QelValue {
    uint32_t type;         /* QelValueType */
    uint32_t word;         /* SIGNED, UNSIGNED, BITS, POINTER */
    const char *text;      /* STRING: `count` bytes */
    const uint32_t *words; /* WORDS: `count` words */
    uint32_t count;
    uint32_t mark; /* QelValueMark */
} QelValue;

/* A text read through a pointer: whole, its first bytes only (shown
 * "text"...), or not at all (then a POINTER, shown "0x... (unreadable)"). */
enum QelValueMark { QEL_VALUE_WHOLE = 0, QEL_VALUE_CUT = 1, QEL_VALUE_UNREADABLE = 2 };

/* The value as text (`json` zero) or as JSON. */
uint32_t qeltrace_show_value(const QelValue *value, int json, char *out, uint32_t size);

/* `length` bytes of `text` as a message shows them, unquoted: each byte
 * outside printable ASCII, and each byte that `also` holds (none when
 * null), as \xNN; the rest as they are. */
uint32_t qeltrace_message_text(const char *text, uint32_t length, const char *also, char *out,
                               uint32_t size);

/* The name the trace gives kernel call `number`: the team's, else
 * kcall_NUMBER. */
uint32_t qeltrace_call_name(int32_t number, char *out, uint32_t size);
/* The call a word names: its number (7, 0007), the catalog's name
 * (kcall_7, kcall_007) or the team's; null for none. */
const QelCall *qeltrace_find_call(const char *word);
/* Call `call`'s argument or reply `key` ("r1", "r1[0]") by the trace's
 * name, the team's ("message", "message[0]"), and back, by the catalog's
 * name; `key` as it is when the team names none. */
uint32_t qeltrace_team_key(int32_t call, const char *key, char *out, uint32_t size);
uint32_t qeltrace_catalog_key(int32_t call, const char *key, char *out, uint32_t size);
/* The result code the team names `word`: 0 with it in `code`, or -1. */
int qeltrace_find_code(const char *word, int32_t *code);
/* The team's names of result codes, by code: the name of the `index`th,
 * its code in `code`; null past the last. */
const char *qeltrace_code_at(uint32_t index, int32_t *code);

/* "; did you mean internal_malloc?" for the name among `names` nearest to
 * `word` (fewest letters added, dropped, changed or swapped) when it is
 * near enough to be a slip; "" when none is. With `names` null, among the
 * names a script or a filter gives a call by: the traced entries', and,
 * with `calls` non-zero, the calls' as the trace shows them. */
uint32_t qeltrace_did_you_mean(const char *word, const char *const *names, uint32_t count,
                               int calls, char *out, uint32_t size);

/* A call as the trace decodes and shows it. */
typedef struct QelCallView QelCallView;
/* A kernel call's block, `size` bytes as the task filled it. */
QelCallView *qeltrace_view_kcall(const void *block, uint32_t size);
/* A call of traced entry `entry` with its `count` argument words; a text
 * argument is read (safely) when `read_text` is non-zero, else shown as
 * its pointer. */
QelCallView *qeltrace_view_entry(const char *entry, const uint32_t *args, uint32_t count,
                                 int read_text);
/* A call named `name` with no arguments yet: its owner adds them. */
QelCallView *qeltrace_view_named(const char *name);
void qeltrace_view_add(QelCallView *view, const char *key, const QelValue *value);
void qeltrace_view_free(QelCallView *view);
/* The call's name as the trace gives it. */
const char *qeltrace_view_name(const QelCallView *view);
/* Its arguments: none for a block shown raw (its sizes or number unknown
 * to the catalog). Each by the trace's name (the team's) and by the one
 * the catalog or the entry gives it ("x1"). */
uint32_t qeltrace_view_count(const QelCallView *view);
const char *qeltrace_view_key(const QelCallView *view, uint32_t index);
const char *qeltrace_view_param(const QelCallView *view, uint32_t index);
/* Argument `index`'s value, pointing into the view. */
void qeltrace_view_value(const QelCallView *view, uint32_t index, QelValue *value);
/* A note the text shows after argument `index`: "x1=5 [expected 6]". */
void qeltrace_view_note(QelCallView *view, uint32_t index, const char *note);
/* "name(key=value, ...)", or a raw block's name, why and words; and the
 * arguments as a JSON object. Valid until the view changes or goes. */
const char *qeltrace_view_text(QelCallView *view);
const char *qeltrace_view_args(QelCallView *view);

/* One member of an owner's event in JSON: its key and its value, JSON. */
typedef struct QelMember {
    const char *key;
    const char *json;
} QelMember;

/* An event of the trace's owner as a line of the trace: in text
 * "[MODULE THREAD] EVENT: TEXT" (without the origin when null), as JSON
 * (`json` non-zero) {"event":EVENT,"thread":..,"module":..,KEY:VALUE...}. */
uint32_t qeltrace_owner_line(const QelOrigin *origin, const char *event, const char *text,
                             const QelMember *members, uint32_t count, int json, char *out,
                             uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
