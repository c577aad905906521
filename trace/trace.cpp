// The trace: its ring, the thread that reads it, and the records that the
// traced threads write into it.
#include "trace/trace.h"

#include <windows.h>

#include <io.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "trace/clock.h"
#include "trace/decode.h"
#include "trace/entries.h"
#include "trace/reader.h"
#include "trace/ring.h"
#include "trace/safe_read.h"
#include "trace/sink.h"

using namespace qeltrace;

namespace {

HANDLE handle_of(FILE *out)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
}

} // namespace

struct QelTrace {
    QelTrace(FILE *out, const QelTraceSettings &settings)
        // The sink comes before the reader, which only keeps the ring.
        : ring(settings.records ? settings.records : "",
               settings.capacity ? settings.capacity : 65536,
               settings.text_limit ? settings.text_limit : QEL_TRACE_TEXT_LIMIT),
          sink_(new Sink(handle_of(out), settings.who ? settings.who : "trace")),
          who(settings.who ? settings.who : "trace"),
          reader(ring, settings.format, settings.time != 0),
          records(settings.records ? settings.records : ""), clock(clock_start()),
          summary(settings.summary != 0), json(qeltrace_format_json(settings.format) != 0)
    {
    }

    Ring ring;
    std::unique_ptr<Sink> sink_;
    std::string who;
    Reader reader;
    Sink &sink() { return *sink_; }
    std::string records;
    ClockStart clock;
    bool summary;
    bool json;          // the owner's lines and the summary as JSON
    bool ended = false; // the run's end written: nothing after it
    volatile LONG readLock = 0;
    volatile LONG stop = 0;
    HANDLE thread = nullptr;
};

namespace {

// The records of every lane, in the order they were made.
std::vector<std::vector<char>> by_time(std::vector<std::vector<char>> records)
{
    std::stable_sort(records.begin(), records.end(),
                     [](const std::vector<char> &a, const std::vector<char> &b) {
                         return reinterpret_cast<const QelRecord *>(a.data())->ticks <
                                reinterpret_cast<const QelRecord *>(b.data())->ticks;
                     });
    return records;
}

// Every record written so far, taken from its lane.
std::vector<std::vector<char>> in_order(Ring &ring, const Reader &reader)
{
    std::vector<std::vector<char>> records;
    std::vector<char> bytes = reader.buffer();
    for (uint32_t lane = 0; lane < QEL_RECORD_LANES; ++lane)
        while (ring.take(lane, reinterpret_cast<QelRecord *>(bytes.data())))
            records.push_back(bytes);
    return by_time(std::move(records));
}

void lock_reader(QelTrace &trace)
{
    for (int tries = 0; InterlockedExchange(&trace.readLock, 1) != 0; ++tries)
        Sleep(tries < 10 ? 0 : 1);
}

// Reads every record written so far and writes what it completes; with
// `started`, also every call not yet ended. Then `event`, and `owner`,
// lines of the owner's. The reader's lock is held.
void pump_locked(QelTrace &trace, bool started, const std::string &owner = "",
                 const Event *event = nullptr)
{
    QelRecordHeader &h = trace.ring.header();
    h.ticks_per_us = ticks_per_us(trace.clock);
    if (trace.ended) {
        trace.ring.release();
        return;
    }
    std::string out;
    for (const std::vector<char> &record : in_order(trace.ring, trace.reader)) {
        trace.reader.add(*reinterpret_cast<const QelRecord *>(record.data()), out);
        if (out.size() > 65536) {
            trace.sink().write(out);
            out.clear();
        }
    }
    trace.reader.write_held(out, started);
    if (event != nullptr)
        out += trace.reader.line(*event);
    out += trace.reader.owner_lines(owner);
    trace.sink().write(out);
    trace.ring.release();
}

void pump(QelTrace &trace, bool started, const std::string &owner = "",
          const Event *event = nullptr)
{
    lock_reader(trace);
    pump_locked(trace, started, owner, event);
    InterlockedExchange(&trace.readLock, 0);
}

// The traces of the process, whose threads stop when it ends: before the
// loader ends the process's threads wherever they are, the C runtime's exit
// runs its exit functions, which stop each trace's thread at the end of
// its work and write what is left.
constexpr int kMostTraces = 8;
QelTrace *g_traces[kMostTraces];
volatile LONG g_tracesLock = 0;

void stop_reading(QelTrace &trace)
{
    trace.stop = 1;
    if (trace.thread != nullptr) {
        WaitForSingleObject(trace.thread, INFINITE);
        CloseHandle(trace.thread);
        trace.thread = nullptr;
    }
}

void list_trace(QelTrace *trace, QelTrace *instead)
{
    while (InterlockedExchange(&g_tracesLock, 1) != 0)
        Sleep(0);
    for (QelTrace *&listed : g_traces)
        if (listed == instead) {
            listed = trace;
            break;
        }
    InterlockedExchange(&g_tracesLock, 0);
}

// What a trace writes last: the calls still running, its summary, the run's
// end when it is known, and the timeline's end. The reader's lock is held.
void pump_last_locked(QelTrace &trace, const Event *ending = nullptr)
{
    pump_locked(trace, true, trace.summary ? trace.reader.summary().text(trace.json) : "");
    trace.summary = false; // once
    std::string out = ending != nullptr ? trace.reader.line(*ending) : "";
    out += trace.reader.closing();
    trace.sink().write(out);
    trace.ended = trace.ended || ending != nullptr;
}

// The reader's lock, taken within `patience` milliseconds, or false: a
// fault may have stopped a thread inside the trace's reading, and a thread
// that stopped when the process began to end is gone.
bool take_reader_within(QelTrace &trace, int patience)
{
    for (int tries = 0; InterlockedExchange(&trace.readLock, 1) != 0; ++tries) {
        if (tries == patience)
            return false;
        Sleep(1);
    }
    return true;
}

// The run's end, as the trace's last event.
Event ending_event(const QelEnding &ending)
{
    Event event = {};
    event.event = "end";
    event.origin = ending.origin;
    event.name = ending.how;
    event.args.push_back({"status", signed_value(static_cast<uint32_t>(ending.status)), false});
    if (ending.has_exit_code)
        event.args.push_back(
            {"exit_code", signed_value(static_cast<uint32_t>(ending.exit_code)), false});
    return event;
}

void pump_last(QelTrace &trace)
{
    lock_reader(trace);
    pump_last_locked(trace);
    InterlockedExchange(&trace.readLock, 0);
}

int __cdecl stop_at_exit()
{
    for (QelTrace *trace : g_traces)
        if (trace != nullptr) {
            stop_reading(*trace);
            pump_last(*trace);
        }
    return 0;
}

// The process's own C runtime, whatever the module that holds the trace
// links: its exit functions run on exit() and on a return from main.
void stop_each_at_exit()
{
    static const bool kRegistered = [] {
        using OnExit = int(__cdecl *)(int(__cdecl *)());
        HMODULE runtime = GetModuleHandleA("msvcrt.dll");
        auto onexit = runtime ? reinterpret_cast<OnExit>(
                                    reinterpret_cast<void *>(GetProcAddress(runtime, "_onexit")))
                              : nullptr;
        return onexit != nullptr && onexit(stop_at_exit) != 0;
    }();
    (void)kRegistered;
}

DWORD WINAPI read_continually(void *parameter)
{
    QelTrace &trace = *static_cast<QelTrace *>(parameter);
    while (!trace.stop) {
        pump(trace, false);
        Sleep(1);
    }
    return 0;
}

// Every record begun before now taken, or a second gone (a writer that
// stopped between taking its slot and filling it never finishes it).
void pump_to_now(QelTrace &trace, bool started, const std::string &owner = "",
                 const Event *event = nullptr)
{
    uint32_t target[QEL_RECORD_LANES];
    trace.ring.next_of_lanes(target);
    for (int tries = 0; tries < 1000; ++tries) {
        pump(trace, false);
        if (trace.ring.taken_up_to(target))
            break;
        Sleep(1);
    }
    pump(trace, started, owner, event);
}

void write_event(QelTrace *trace, const Event &event)
{
    if (trace != nullptr)
        pump_to_now(*trace, false, "", &event);
}

uint32_t word_of(const void *pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// A new record's common part; null when the ring is full.
QelRecord *begin_record(QelTrace *trace, uint32_t kind, const void *caller, uint32_t entry)
{
    QelRecord *record = trace ? trace->ring.reserve() : nullptr;
    if (record == nullptr)
        return nullptr;
    record->kind = kind;
    record->ticks = clock_ticks();
    record->thread = GetCurrentThreadId();
    record->caller = word_of(caller);
    record->module = trace->ring.module_of(record->caller);
    record->entry = entry;
    record->flags = 0;
    record->text_state = QEL_TEXT_NONE;
    record->text_length = 0;
    return record;
}

// The block's words as far as its size says, the header alone for a size
// no block has; marked when it cannot be read.
void copy_block(QelRecord *record, const void *block)
{
    uint32_t header[3];
    if (!read_words(header, block, 3)) {
        record->flags = QEL_BLOCK_UNREADABLE;
        record->count = 0;
        record->words[0] = word_of(block);
        return;
    }
    const uint32_t size = header[1];
    record->count = qel_block_size(size) / 4;
    if (!read_words(record->words, block, record->count)) {
        memcpy(record->words, header, sizeof header);
        record->count = 3;
    }
}

// The string an argument points to, up to the limit.
void copy_text(QelRecord *record, uint32_t limit, uint32_t pointer)
{
    if (pointer == 0)
        return;
    const int32_t length = read_string(
        record->text, reinterpret_cast<const void *>(static_cast<uintptr_t>(pointer)), limit + 1);
    if (length < 0) {
        record->text_state = QEL_TEXT_UNREADABLE;
    } else if (static_cast<uint32_t>(length) > limit) {
        record->text_state = QEL_TEXT_CUT;
        record->text_length = limit;
    } else {
        record->text_state = QEL_TEXT_WHOLE;
        record->text_length = static_cast<uint32_t>(length);
    }
}

} // namespace

extern "C" {

void qeltrace_origin_of(const void *caller, QelOrigin *origin)
{
    origin->thread = GetCurrentThreadId();
    strcpy(origin->module, "?");
    HMODULE module = nullptr;
    char path[4 * MAX_PATH]; // a module's path may be longer than MAX_PATH
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(caller), &module))
        return;
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return;
    const char *base = path;
    for (const char *c = path; *c; ++c)
        if (*c == '\\' || *c == '/')
            base = c + 1;
    snprintf(origin->module, sizeof origin->module, "%s", base);
}

QelTrace *qeltrace_start(FILE *out, const QelTraceSettings *settings)
{
    install_safe_reads();
    fflush(out);
    std::unique_ptr<QelTrace> trace(new QelTrace(out, *settings));
    if (!trace->ring.ok()) {
        fprintf(stderr, "%s: cannot trace: %s\n", settings->who ? settings->who : "trace",
                trace->ring.error().c_str());
        return nullptr;
    }
    trace->ring.header().start_ticks = trace->clock.ticks;
    trace->ring.header().ticks_per_us = ticks_per_us(trace->clock);
    trace->sink().write(trace->reader.opening(GetCurrentProcessId(), trace->who));
    // The reading thread runs this module's code to the end of the process:
    // the module stays loaded.
    HMODULE self;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCSTR>(&qeltrace_start), &self);
    trace->thread = CreateThread(nullptr, 0, read_continually, trace.get(), 0, nullptr);
    stop_each_at_exit();
    list_trace(trace.get(), nullptr);
    return trace.release();
}

QelTrace *qeltrace_open(FILE *out, uint32_t format)
{
    QelTraceSettings settings = {};
    settings.format = format;
    return qeltrace_start(out, &settings);
}

void qeltrace_close(QelTrace *trace, int exiting)
{
    if (trace == nullptr)
        return;
    if (exiting) {
        // The other threads are gone, stopped wherever they were; the
        // trace's own stopped at exit, unless the process ended without
        // the C runtime's exit: then, when it stopped in its work, the rest
        // is left to the records file. The trace stays: its memory may be
        // in use where a thread stopped.
        if (InterlockedExchange(&trace->readLock, 1) != 0)
            return;
        pump_last_locked(*trace);
        if (!trace->records.empty() && qel_records_written(&trace->ring.header()))
            remove_file(trace->records);
        return;
    }
    list_trace(nullptr, trace);
    stop_reading(*trace);
    pump_to_now(*trace, false);
    pump_last(*trace);
    const std::string records = trace->records;
    delete trace;
    if (!records.empty())
        remove_file(records);
}

void qeltrace_redirect(QelTrace *trace, FILE *out, uint32_t format, int time)
{
    pump_to_now(*trace, false);
    lock_reader(*trace);
    trace->sink().write(trace->reader.closing());
    fflush(out);
    trace->sink_.reset(new Sink(handle_of(out), trace->who));
    trace->reader.set_format(format, time != 0);
    trace->sink().write(trace->reader.opening(GetCurrentProcessId(), trace->who));
    trace->json = qeltrace_format_json(format) != 0;
    InterlockedExchange(&trace->readLock, 0);
}

int qeltrace_set_filter(QelTrace *trace, const char *calls, char *why, uint32_t size)
{
    Filter filter;
    std::string error;
    if (!filter.parse(calls, error)) {
        snprintf(why, size, "%s", error.c_str());
        return -1;
    }
    pump_to_now(*trace, false);
    lock_reader(*trace);
    trace->reader.filter() = filter;
    InterlockedExchange(&trace->readLock, 0);
    return 0;
}

void qeltrace_write_summary(QelTrace *trace)
{
    if (trace == nullptr)
        return;
    pump_to_now(*trace, false);
    lock_reader(*trace);
    pump_locked(*trace, false, trace->reader.summary().text(trace->json));
    InterlockedExchange(&trace->readLock, 0);
}

void qeltrace_flush(QelTrace *trace)
{
    if (trace != nullptr)
        pump_to_now(*trace, false);
}

void qeltrace_flush_started(QelTrace *trace)
{
    if (trace != nullptr)
        pump_to_now(*trace, true);
}

void qeltrace_finish(QelTrace *trace)
{
    if (trace == nullptr || !take_reader_within(*trace, 1000))
        return;
    InterlockedExchange(&trace->readLock, 0);
    pump_to_now(*trace, true);
    pump_last(*trace);
}

void qeltrace_end(QelTrace *trace, const QelEnding *ending, int summary, int exiting)
{
    if (trace == nullptr)
        return;
    if (!take_reader_within(*trace, exiting ? 0 : 1000))
        return;
    if (!exiting) {
        InterlockedExchange(&trace->readLock, 0);
        pump_to_now(*trace, true);
        lock_reader(*trace);
    }
    pump_locked(*trace, true); // before the summary, which counts what it reads
    trace->summary = trace->summary || summary != 0;
    const Event event = ending_event(*ending);
    pump_last_locked(*trace, &event);
    InterlockedExchange(&trace->readLock, 0);
}

int qeltrace_failed(const QelTrace *trace)
{
    return trace != nullptr && trace->sink_->failed();
}

uint32_t qeltrace_kcall_start(QelTrace *trace, const void *caller, const void *block)
{
    QelRecord *record = begin_record(trace, QEL_RECORD_START, caller, kEntry_syscall_entry);
    if (record == nullptr)
        return ~0u;
    copy_block(record, block);
    const uint32_t seq = record->seq;
    trace->ring.commit(record);
    return seq;
}

void qeltrace_kcall_end(QelTrace *trace, const void *caller, uint32_t start, const void *block)
{
    QelRecord *record = begin_record(trace, QEL_RECORD_END, caller, kEntry_syscall_entry);
    if (record == nullptr)
        return;
    record->start = start;
    copy_block(record, block);
    trace->ring.commit(record);
}

uint32_t qeltrace_entry_start(QelTrace *trace, const void *caller, uint32_t entry,
                              const uint32_t *args, uint32_t count)
{
    QelRecord *record = begin_record(trace, QEL_RECORD_START, caller, entry);
    if (record == nullptr)
        return ~0u;
    const Entry &traced = entry_at(entry);
    record->count = count < 4 ? count : 4;
    memcpy(record->words, args, 4 * record->count);
    for (uint32_t i = 0; i < record->count && i < traced.count; ++i)
        if (traced.params[i].kind == ValueKind::String) {
            copy_text(record, trace->ring.header().text_limit, args[i]);
            break;
        }
    const uint32_t seq = record->seq;
    trace->ring.commit(record);
    return seq;
}

void qeltrace_entry_end(QelTrace *trace, const void *caller, uint32_t start, uint32_t entry,
                        uint32_t value)
{
    QelRecord *record = begin_record(trace, QEL_RECORD_END, caller, entry);
    if (record == nullptr)
        return;
    record->start = start;
    record->count = 1;
    record->words[0] = value;
    trace->ring.commit(record);
}

int32_t qeltrace_format_named(const char *name)
{
    static const char *const kNames[] = {"text", "json", "tef", "html",
                                         "stable"}; // by QelTraceFormat
    for (int32_t format = 0; format < 5; ++format)
        if (strcmp(kNames[format], name) == 0)
            return format;
    return -1;
}

int qeltrace_format_json(uint32_t format)
{
    return format != QEL_TRACE_TEXT && format != QEL_TRACE_STABLE;
}

int32_t qeltrace_entry_index(const char *name)
{
    for (uint32_t i = 0; i < entry_count(); ++i)
        if (strcmp(entry_at(i).name, name) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

void qeltrace_kcall(QelTrace *trace, const QelOrigin *origin, const void *before, const void *after,
                    uint32_t size)
{
    write_event(trace, kcall_event(origin, before, after, size));
}

void qeltrace_entry(QelTrace *trace, const QelOrigin *origin, const char *entry,
                    const uint32_t *args, uint32_t count, uint32_t value)
{
    Event event = {};
    event.event = "service";
    event.origin = origin;
    event.name = entry;
    event.has_result = true;
    for (uint32_t i = 0; i < count; ++i)
        event.args.push_back({"a" + std::to_string(i + 1), unsigned_value(args[i]), false});
    event.result = unsigned_value(value);
    write_event(trace, event);
}

void qeltrace_result(QelTrace *trace, const QelOrigin *origin, const char *export_name,
                     int32_t value)
{
    Event event = {};
    event.event = "result";
    event.origin = origin;
    event.name = export_name;
    event.has_result = true;
    event.result = signed_value(static_cast<uint32_t>(value));
    write_event(trace, event);
}

void qeltrace_unused_answer(QelTrace *trace, int any, int32_t call, int32_t code, uint32_t offset,
                            const uint32_t *words, uint32_t count)
{
    Event event = {};
    event.event = "unused";
    event.name = "answer";
    event.args.push_back({"call", any ? string_value("any") : signed_value(call), false});
    event.args.push_back({"code", signed_value(static_cast<uint32_t>(code)), false});
    event.args.push_back({"offset", unsigned_value(offset), false});
    event.args.push_back(
        {"words", words_value(std::vector<uint32_t>(words, words + count)), false});
    write_event(trace, event);
}

void qeltrace_write_line(QelTrace *trace, const char *line)
{
    if (trace != nullptr)
        pump_to_now(*trace, false, line);
}

void qeltrace_message(QelTrace *trace, const char *who, const char *text)
{
    Event event = {};
    event.event = "message";
    event.name = who;
    event.args.push_back({"text", string_value(text), false});
    write_event(trace, event);
}

int qeltrace_decode(const char *path, FILE *out, uint32_t format, int time)
{
    const uint32_t kDamagedShown = 10; // each named; past them, how many more
    Ring ring(path);
    if (!ring.ok()) {
        fprintf(stderr, "%s\n", ring.error().c_str());
        return -1;
    }
    fflush(out);
    Sink sink(handle_of(out), "qelhost");
    Reader reader(ring, format, time != 0);
    std::vector<std::vector<char>> records;
    std::vector<char> bytes = reader.buffer();
    const QelRecord &peeked = *reinterpret_cast<const QelRecord *>(bytes.data());
    uint32_t damaged = 0;
    for (uint32_t lane = 0; lane < QEL_RECORD_LANES; ++lane)
        for (uint32_t n = ring.first_held(lane); n != ring.header().lanes[lane].next; ++n) {
            if (!ring.peek(lane, n, reinterpret_cast<QelRecord *>(bytes.data())))
                continue;
            if (const char *why = ring.damage(peeked)) {
                if (++damaged <= kDamagedShown)
                    fprintf(stderr, "%s: record %u (lane %u) is damaged: %s; left out\n", path,
                            peeked.seq, lane, why);
                continue;
            }
            records.push_back(bytes);
        }
    if (damaged > kDamagedShown)
        fprintf(stderr, "%s: %u more records are damaged; left out\n", path,
                damaged - kDamagedShown);
    std::string lines = reader.opening(0, path);
    for (const std::vector<char> &record : by_time(std::move(records)))
        reader.add(*reinterpret_cast<const QelRecord *>(record.data()), lines);
    reader.write_held(lines, true);
    // Its records are left when a process ends without ending its trace.
    Event killed = {};
    killed.event = "end";
    killed.name = "killed";
    lines += reader.line(killed);
    sink.write(lines + reader.closing());
    return sink.failed() || damaged != 0 ? -1 : 0;
}
}
