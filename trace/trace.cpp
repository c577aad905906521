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
#include "trace/modules.h"
#include "trace/reader.h"
#include "trace/ring.h"
#include "trace/stream.h"
#include "trace/safe_read.h"
#include "trace/sink.h"
#include "trace/record_writer.h"
#include "trace/system_error.h"

using namespace qeltrace;

namespace {

HANDLE handle_of(FILE *out)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
}

// The gate qeltrace_traced_gate calls, and the ring it records into (null:
// none), set before the first call.
struct WrappedGate {
    Ring *ring;
    DWORD slot; // its lanes', read beside it
    QelGate gate;
} g_wrapped;

} // namespace

struct QelTrace {
    QelTrace(FILE *out, const QelTraceSettings &settings)
        // The sink comes before the reader, which only keeps the ring.
        : ring(settings.records ? settings.records : "",
               settings.capacity ? settings.capacity : 65536,
               settings.text_limit ? settings.text_limit : QEL_TRACE_TEXT_LIMIT, settings.mode),
          sink_(new Sink(handle_of(out), settings.who ? settings.who : "trace")),
          who(settings.who ? settings.who : "trace"),
          reader(ring, settings.format, settings.time != 0),
          records(settings.records ? settings.records : ""), clock(clock_start()),
          summary(settings.summary != 0), json(qeltrace_format_json(settings.format) != 0),
          flight(settings.mode == QEL_MODE_FLIGHT),
          stream(ring.ok() ? ring.header().text_limit : 0, ring.ok() ? ring.header().chunk_size : 0)
    {
    }
    ~QelTrace()
    {
        if (streamFile != nullptr && streamFile != ring.file())
            CloseHandle(streamFile);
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
    // A flight recorder keeps its records in the ring until they are shown;
    // otherwise the tracer's thread moves them to the stream, behind which
    // they are shown.
    bool flight;
    HANDLE streamFile = nullptr; // the records file's, or a file of its own
    RecordStream stream;
    std::unique_ptr<StreamFile> shown;
    std::vector<char> moving;
    bool streamFailed = false;
    bool abandonedSaid = false; // lossless writers gone on without the mover: said
    // The last whole move, under the move lock: the stream's end after it,
    // and the clock when it began (every record written before then is in
    // the stream before that end).
    uint64_t movedEnd = 0;
    uint64_t moveBegan = 0;
    volatile LONG moveLock = 0;
    volatile LONG readLock = 0;
    volatile LONG stop = 0;
    HANDLE mover = nullptr;
    HANDLE reading = nullptr;
};

Ring *qeltrace::ring_of(QelTrace *trace)
{
    return trace != nullptr ? &trace->ring : nullptr;
}

namespace {

void lock(volatile LONG &word)
{
    for (int tries = 0; InterlockedExchange(&word, 1) != 0; ++tries)
        Sleep(tries < 10 ? 0 : 1);
}

void unlock(volatile LONG &word)
{
    InterlockedExchange(&word, 0);
}

bool write_at(HANDLE file, uint64_t at, const std::vector<char> &bytes)
{
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD written = 0;
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &where) &&
           written == bytes.size();
}

// The stream's file: after the ring in its records file, or, for a ring in
// memory, a file of its own that goes when it is closed.
bool open_stream(QelTrace &trace)
{
    QelRecordHeader &h = trace.ring.header();
    if (trace.ring.file() != nullptr) {
        trace.streamFile = trace.ring.file();
    } else {
        wchar_t folder[MAX_PATH], path[MAX_PATH];
        if (GetTempPathW(MAX_PATH, folder) == 0 || GetTempFileNameW(folder, L"qtr", 0, path) == 0)
            return false;
        HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        trace.streamFile = file;
        h.stream_start = h.stream_end = 0;
    }
    trace.movedEnd = h.stream_start;
    trace.shown.reset(new StreamFile(trace.streamFile, h.stream_start, trace.stream));
    return true;
}

// Moves what the writers wrote since the last move to the stream, in large
// writes, nothing formatted; the bytes moved. The move lock is held.
uint64_t move_locked(QelTrace &trace)
{
    QelRecordHeader &h = trace.ring.header();
    std::vector<char> &buffer = trace.moving;
    buffer.clear();
    const auto write_out = [&] {
        if (buffer.empty())
            return;
        if (write_at(trace.streamFile, h.stream_end, buffer))
            __atomic_store_n(&h.stream_end, h.stream_end + buffer.size(), __ATOMIC_RELEASE);
        else if (!trace.streamFailed)
            fprintf(stderr, "%s: cannot write the trace's records: %s\n", trace.who.c_str(),
                    system_error(GetLastError()).c_str());
        trace.streamFailed = trace.streamFailed || h.stream_end == 0;
        buffer.clear();
    };
    const uint64_t began = clock_ticks();
    const uint64_t moved = trace.ring.move(
        [&](const QelStreamBlock &block, const char *bytes) {
            const char *head = reinterpret_cast<const char *>(&block);
            buffer.insert(buffer.end(), head, head + sizeof block);
            buffer.insert(buffer.end(), bytes, bytes + block.bytes);
            if (buffer.size() >= (4u << 20))
                write_out();
        },
        write_out);
    trace.movedEnd = h.stream_end;
    trace.moveBegan = began;
    return moved;
}

uint64_t move(QelTrace &trace)
{
    lock(trace.moveLock);
    const uint64_t moved = move_locked(trace);
    unlock(trace.moveLock);
    return moved;
}

// Shows the records moved since the last time: from the stream, or for a
// flight recorder from the ring itself. The reader's lock is held. The
// clock's ticks before which every record written is now read (0 when
// none is known): the tracer's thread may be far behind the writers.
uint64_t show_locked(QelTrace &trace, std::string &out)
{
    const auto show = [&](const std::vector<const Record *> &order) {
        for (const Record *record : order) {
            trace.reader.add(*record, out);
            if (out.size() > 65536) {
                trace.sink().write(out);
                out.clear();
            }
        }
    };
    std::string why;
    if (trace.flight) {
        std::vector<Record> batch;
        lock(trace.moveLock);
        const uint64_t began = clock_ticks();
        trace.ring.move([&](const QelStreamBlock &block,
                            const char *bytes) { trace.stream.block(block, bytes, 0, batch, why); },
                        [] {});
        unlock(trace.moveLock);
        show(by_time(batch));
        return began;
    }
    lock(trace.moveLock);
    const uint64_t end = trace.movedEnd;
    const uint64_t began = trace.moveBegan;
    unlock(trace.moveLock);
    trace.shown->read_to(end, show, why);
    return trace.shown->at() == end ? began : 0;
}

Event message_event(const char *who, const std::string &text)
{
    Event event = {};
    event.event = "message";
    event.name = who;
    event.args.push_back({"text", string_value(text), false});
    return event;
}

// Once, when lossless writers went on without the tracer's thread: why.
void say_abandoned(QelTrace &trace, std::string &out)
{
    const uint32_t why = trace.ring.abandoned();
    if (why == Ring::kNotAbandoned || trace.abandonedSaid)
        return;
    trace.abandonedSaid = true;
    const std::string state =
        why == Ring::kMoverDied
            ? "has died"
            : "has made no progress for " + std::to_string(Ring::kStuckMs / 1000) + " s";
    out += trace.reader.line(message_event(
        trace.who.c_str(), "the tracer's thread " + state +
                               ": writers whose lanes are full go on, their records counted "
                               "as lost"));
}

// Moves and shows every record written so far and writes what it
// completes; with `started`, also every call not yet ended. Then `event`,
// and `owner`, lines of the owner's. The reader's lock is held.
void pump_locked(QelTrace &trace, bool started, const std::string &owner = "",
                 const Event *event = nullptr)
{
    QelRecordHeader &h = trace.ring.header();
    h.ticks_per_us = ticks_per_us(trace.clock);
    if (!trace.flight)
        move(trace);
    if (trace.ended) {
        // Nothing shown after the run's end; the ring kept making room.
        if (trace.flight) {
            lock(trace.moveLock);
            trace.ring.move([](const QelStreamBlock &, const char *) {}, [] {});
            unlock(trace.moveLock);
        } else {
            trace.shown.reset(new StreamFile(trace.streamFile, h.stream_end, trace.stream));
            __atomic_store_n(&h.stream_shown, h.stream_end, __ATOMIC_RELEASE);
        }
        return;
    }
    std::string out;
    const uint64_t readThrough = show_locked(trace, out);
    // Records lost since a lane last had room, said at once.
    trace.ring.each_lane([&](uint32_t lane, uint32_t thread, uint32_t module, uint32_t lost) {
        trace.reader.lost(lane, thread, module, lost, out);
    });
    say_abandoned(trace, out);
    trace.reader.write_held(out, started, readThrough);
    if (event != nullptr)
        out += trace.reader.line(*event);
    out += trace.reader.owner_lines(owner);
    trace.sink().write(out);
    if (!trace.flight)
        __atomic_store_n(&trace.ring.header().stream_shown, trace.shown->at(), __ATOMIC_RELEASE);
}

void pump(QelTrace &trace, bool started, const std::string &owner = "",
          const Event *event = nullptr)
{
    lock(trace.readLock);
    pump_locked(trace, started, owner, event);
    unlock(trace.readLock);
}

// The traces of the process, whose threads stop when it ends: before the
// loader ends the process's threads wherever they are, the C runtime's exit
// runs its exit functions, which stop each trace's threads at the end of
// their work and write what is left.
constexpr int kMostTraces = 8;
QelTrace *g_traces[kMostTraces];
volatile LONG g_tracesLock = 0;

void stop_reading(QelTrace &trace)
{
    trace.stop = 1;
    for (HANDLE *thread : {&trace.mover, &trace.reading})
        if (*thread != nullptr) {
            WaitForSingleObject(*thread, INFINITE);
            CloseHandle(*thread);
            *thread = nullptr;
        }
    // A writer after this finds room, or none, at once.
    trace.ring.stop_waiting();
}

void list_trace(QelTrace *trace, QelTrace *instead)
{
    lock(g_tracesLock);
    for (QelTrace *&listed : g_traces)
        if (listed == instead) {
            listed = trace;
            break;
        }
    unlock(g_tracesLock);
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
    lock(trace.readLock);
    pump_last_locked(trace);
    unlock(trace.readLock);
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

// The tracer's thread: moves records from the ring to the stream as fast
// as they come, formatting nothing.
DWORD WINAPI move_continually(void *parameter)
{
    QelTrace &trace = *static_cast<QelTrace *>(parameter);
    while (!trace.stop)
        if (move(trace) == 0)
            Sleep(1);
    return 0;
}

// Behind it, the stream shown.
DWORD WINAPI show_continually(void *parameter)
{
    QelTrace &trace = *static_cast<QelTrace *>(parameter);
    while (!trace.stop) {
        pump(trace, false);
        Sleep(2);
    }
    return 0;
}

void write_event(QelTrace *trace, const Event &event)
{
    if (trace != nullptr)
        pump(*trace, false, "", &event);
}

// The string an argument points to, up to the limit, after the record's
// words. The record's size.
uint32_t copy_text(QelRecord *record, uint32_t limit, uint32_t pointer)
{
    char *text = reinterpret_cast<char *>(qel_record_words(record) + record->count);
    const int32_t length =
        pointer == 0
            ? 0
            : read_string(text, reinterpret_cast<const void *>(static_cast<uintptr_t>(pointer)),
                          limit + 1);
    if (pointer == 0) {
    } else if (length < 0) {
        record->text_state = QEL_TEXT_UNREADABLE;
    } else if (static_cast<uint32_t>(length) > limit) {
        record->text_state = QEL_TEXT_CUT;
        record->text_length = static_cast<uint16_t>(limit);
    } else {
        record->text_state = QEL_TEXT_WHOLE;
        record->text_length = static_cast<uint16_t>(length);
    }
    return qel_record_size(record->count, record->text_length);
}

} // namespace

extern "C" {

int32_t qeltrace_origin_of(const void *caller, QelOrigin *origin)
{
    origin->thread = GetCurrentThreadId();
    const int32_t row = module_row(word_of(caller));
    QelModuleRow found;
    if (row < 0)
        find_module(word_of(caller), found); // the table full, or in no module
    strcpy(origin->module, row >= 0 ? module_at(row).name : found.name);
    return row;
}

QelTrace *qeltrace_start(FILE *out, const QelTraceSettings *settings)
{
    install_safe_reads();
    fflush(out);
    const char *who = settings->who ? settings->who : "trace";
    std::unique_ptr<QelTrace> trace(new QelTrace(out, *settings));
    if (!trace->ring.ok()) {
        fprintf(stderr, "%s: cannot trace: %s\n", who, trace->ring.error().c_str());
        return nullptr;
    }
    if (!trace->flight && !open_stream(*trace)) {
        fprintf(stderr, "%s: cannot trace: cannot make the records' stream: %s\n", who,
                system_error(GetLastError()).c_str());
        return nullptr;
    }
    trace->ring.header().start_ticks = trace->clock.ticks;
    trace->ring.header().ticks_per_us = ticks_per_us(trace->clock);
    trace->sink().write(trace->reader.opening(GetCurrentProcessId(), trace->who));
    // The trace's threads run this module's code to the end of the process:
    // the module stays loaded.
    HMODULE self;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCSTR>(&qeltrace_start), &self);
    if (!trace->flight) {
        trace->mover = CreateThread(nullptr, 0, move_continually, trace.get(), 0, nullptr);
        if (trace->mover != nullptr)
            trace->ring.watch_mover(trace->mover);
        trace->reading = CreateThread(nullptr, 0, show_continually, trace.get(), 0, nullptr);
    }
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
    // The gate goes on calling through, untraced.
    if (g_wrapped.ring == &trace->ring)
        g_wrapped.ring = nullptr;
    if (exiting) {
        // The other threads are gone, stopped wherever they were; the
        // trace's own stopped at exit, unless the process ended without
        // the C runtime's exit: then, when one stopped in its work, the
        // rest is left to the records file. The trace stays: its memory
        // may be in use where a thread stopped.
        if (InterlockedExchange(&trace->readLock, 1) != 0)
            return;
        if (InterlockedExchange(&trace->moveLock, 1) != 0)
            return;
        unlock(trace->moveLock);
        pump_last_locked(*trace);
        if (!trace->records.empty() && qel_records_written(&trace->ring.header()))
            remove_file(trace->records);
        return;
    }
    list_trace(nullptr, trace);
    stop_reading(*trace);
    pump_last(*trace);
    const std::string records = trace->records;
    delete trace;
    if (!records.empty())
        remove_file(records);
}

void qeltrace_redirect(QelTrace *trace, FILE *out, uint32_t format, int time)
{
    pump(*trace, false);
    lock(trace->readLock);
    trace->sink().write(trace->reader.closing());
    fflush(out);
    trace->sink_.reset(new Sink(handle_of(out), trace->who));
    trace->reader.set_format(format, time != 0);
    trace->sink().write(trace->reader.opening(GetCurrentProcessId(), trace->who));
    trace->json = qeltrace_format_json(format) != 0;
    unlock(trace->readLock);
}

int qeltrace_set_filter(QelTrace *trace, const char *calls, char *why, uint32_t size)
{
    Filter filter;
    std::string error;
    if (!filter.parse(calls, error)) {
        snprintf(why, size, "%s", error.c_str());
        return -1;
    }
    pump(*trace, false);
    lock(trace->readLock);
    trace->reader.filter() = filter;
    unlock(trace->readLock);
    return 0;
}

void qeltrace_write_summary(QelTrace *trace)
{
    if (trace == nullptr)
        return;
    pump(*trace, false);
    lock(trace->readLock);
    pump_locked(*trace, false, trace->reader.summary().text(trace->json));
    unlock(trace->readLock);
}

void qeltrace_flush(QelTrace *trace)
{
    if (trace != nullptr)
        pump(*trace, false);
}

void qeltrace_flush_started(QelTrace *trace)
{
    if (trace != nullptr)
        pump(*trace, true);
}

void qeltrace_finish(QelTrace *trace)
{
    if (trace == nullptr || !take_reader_within(*trace, 1000))
        return;
    unlock(trace->readLock);
    pump(*trace, true);
    pump_last(*trace);
}

void qeltrace_end(QelTrace *trace, const QelEnding *ending, int summary, int exiting)
{
    if (trace == nullptr)
        return;
    if (!take_reader_within(*trace, exiting ? 0 : 1000))
        return;
    if (!exiting) {
        unlock(trace->readLock);
        pump(*trace, true);
        lock(trace->readLock);
    }
    pump_locked(*trace, true); // before the summary, which counts what it reads
    trace->summary = trace->summary || summary != 0;
    const Event event = ending_event(*ending);
    pump_last_locked(*trace, &event);
    unlock(trace->readLock);
}

int qeltrace_failed(const QelTrace *trace)
{
    return trace != nullptr && trace->sink_->failed();
}

uint32_t qeltrace_kcall_start(QelTrace *trace, const void *caller, const void *block)
{
    Ring *ring = ring_of(trace);
    return kcall_start(ring, lane_of(ring), caller, block);
}

void qeltrace_kcall_end(QelTrace *trace, const void *caller, uint32_t start, const void *block)
{
    Ring *ring = ring_of(trace);
    kcall_end(ring, lane_of(ring), caller, start, block);
}

void qeltrace_wrap_gate(QelTrace *trace, QelGate gate)
{
    g_wrapped.ring = ring_of(trace);
    g_wrapped.slot = g_wrapped.ring ? g_wrapped.ring->slot() : 0;
    g_wrapped.gate = gate;
}

// Reached by a jump: its return address is the task's. The lane taken
// once for both records.
int32_t qeltrace_traced_gate(void *block)
{
    const void *caller = __builtin_return_address(0);
    Ring *ring = g_wrapped.ring;
    if (QEL_RARELY(ring == nullptr))
        return g_wrapped.gate(block);
    Lane *lane = Ring::own_lane(g_wrapped.slot);
    if (QEL_RARELY(lane == nullptr))
        lane = ring->lane();
    const uint32_t start = kcall_start(ring, lane, caller, block);
    const int32_t result = g_wrapped.gate(block);
    kcall_end(ring, lane, caller, start, block);
    return result;
}

uint32_t qeltrace_entry_start(QelTrace *trace, const void *caller, uint32_t entry,
                              const uint32_t *args, uint32_t count)
{
    Lane *lane = lane_of(ring_of(trace));
    const uint32_t limit = trace ? trace->ring.header().text_limit : 0;
    count = count < 4 ? count : 4;
    QelRecord *record = begin_record(ring_of(trace), lane, qel_record_size(count, limit + 1),
                                     QEL_RECORD_START, caller, entry);
    if (record == nullptr)
        return ~0u;
    const Entry &traced = entry_at(entry);
    record->count = static_cast<uint8_t>(count);
    memcpy(qel_record_words(record), args, 4 * count);
    uint32_t pointer = 0;
    for (uint32_t i = 0; i < count && i < traced.count && pointer == 0; ++i)
        if (traced.params[i].kind == ValueKind::String)
            pointer = args[i];
    const uint32_t number = record->number;
    trace->ring.commit(*lane, copy_text(record, limit, pointer));
    return number;
}

void qeltrace_entry_end(QelTrace *trace, const void *caller, uint32_t start, uint32_t entry,
                        uint32_t value)
{
    Lane *lane = lane_of(ring_of(trace));
    QelRecord *record =
        begin_record(ring_of(trace), lane, qel_record_size(1, 0), QEL_RECORD_END, caller, entry);
    if (record == nullptr)
        return;
    record->start = start;
    record->count = 1;
    qel_record_words(record)[0] = value;
    trace->ring.commit(*lane, qel_record_size(1, 0));
}

int32_t qeltrace_mode_named(const char *name)
{
    static const char *const kNames[] = {"lossless", "discard", "flight"}; // by QelRecordMode
    for (int32_t mode = 0; mode < 3; ++mode)
        if (strcmp(kNames[mode], name) == 0)
            return mode;
    return -1;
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
        pump(*trace, false, line);
}

void qeltrace_message(QelTrace *trace, const char *who, const char *text)
{
    write_event(trace, message_event(who, text));
}

int qeltrace_messages_to(FILE *out, uint32_t format, const char *who, const char *const *texts,
                         uint32_t count)
{
    std::string lines;
    for (uint32_t i = 0; i < count; ++i) {
        const Event event = message_event(who, texts[i]);
        lines += qeltrace_format_json(format) ? render_json(event) : render_text(event);
    }
    fflush(out);
    Sink sink(handle_of(out), who);
    sink.write(lines);
    return sink.failed() ? -1 : 0;
}

int qeltrace_decode(const char *path, FILE *out, uint32_t format, int time)
{
    Ring ring(path);
    if (!ring.ok()) {
        fprintf(stderr, "%s\n", ring.error().c_str());
        return -1;
    }
    fflush(out);
    Sink sink(handle_of(out), "qelhost");
    Reader reader(ring, format, time != 0);
    const QelRecordHeader &h = ring.header();
    RecordStream records(h.text_limit, h.chunk_size);
    std::string lines = reader.opening(0, path);
    const auto show = [&](const std::vector<const Record *> &order) {
        for (const Record *record : order) {
            reader.add(*record, lines);
            if (lines.size() > 65536) {
                sink.write(lines);
                lines.clear();
            }
        }
    };
    // The stream, a piece at a time; then what the ring still held when
    // the process ended.
    std::string why;
    StreamFile stream(ring.file(), h.stream_start, records);
    const bool readable = stream.read_ahead(h.stream_end, show, why);
    std::vector<Record> batch; // a ring's worth at most
    ring.each_unmoved([&](const QelStreamBlock &block, const char *bytes) {
        records.block(block, bytes,
                      static_cast<uint64_t>(bytes - reinterpret_cast<const char *>(&h)), batch,
                      why);
    });
    show(by_time(batch));
    reader.write_held(lines, true, 0);
    // Its records are left when a process ends without ending its trace.
    Event killed = {};
    killed.event = "end";
    killed.name = "killed";
    lines += reader.line(killed);
    sink.write(lines + reader.closing());
    for (size_t at = 0; at < why.size();) {
        const size_t end = why.find('\n', at);
        fprintf(stderr, "%s: %s; left out\n", path, why.substr(at, end - at).c_str());
        at = end + 1;
    }
    const uint32_t damaged = records.damaged();
    if (damaged > 10)
        fprintf(stderr, "%s: %u more damaged; left out\n", path, damaged - 10);
    if (!readable)
        fprintf(stderr, "%s: cannot read the stream: %s\n", path,
                system_error(GetLastError()).c_str());
    return sink.failed() ? -2 : damaged != 0 || !readable ? -1 : 0;
}
}
