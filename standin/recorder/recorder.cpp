// Journal, answers and trace shared by the stand-ins and the tests.
#include "standin/recorder/recorder.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "trace/catalog.h"
#include "trace/record.h"
#include "trace/trace.h"

namespace {

// One journal entry: a formatted note with an empty block, or a kernel call with a copy of its
// bytes.
struct Event {
    std::string text;
    std::vector<unsigned char> block;
};

struct Answer {
    uint64_t order; // when it was given
    int32_t code;
    // In bytes from the start of the block, header included, not from the start of the reply part.
    uint32_t offset;
    std::vector<uint32_t> words;
    bool replyOnly; // writes the reply part only, else anything past the header
};

// Guards the events, both kinds of answer queue, the counter that orders them and the return
// values.
std::mutex g_lock;
std::mutex g_traceLock;     // setting the trace
std::deque<Event> g_events; // a deque keeps each text where it is while others are added
std::map<int32_t, std::deque<Answer>> g_answersFor;
std::deque<Answer> g_answersForAny;
std::atomic<int32_t> g_defaultAnswer{0};
// Answers queued: a call when there are none (the common case) takes no
// lock, so that threads calling at once do not wait on each other.
std::atomic<uint32_t> g_queued{0};
// Runs on across both kinds of queue and is not reset by standin_clear, so `order` compares
// answers wherever they were queued.
uint64_t g_answersGiven = 0;
// std::less<> lets find() take a const char * without building a std::string for each lookup.
std::map<std::string, intptr_t, std::less<>> g_returns;
std::atomic<bool> g_anyReturn{false}; // none set: an entry's result takes no lock
std::atomic<bool> g_recording{true};  // read before anything is made
std::atomic<StandinAnswerer> g_harnessAnswer{nullptr};
std::atomic<StandinDone> g_harnessDone{nullptr};
// The call each thread's stand-in is handling, for the harness's `done`.
thread_local StandinCall t_call = {};
// The trace, made at the first destination and kept for the process, and
// whether the stand-ins record into it.
QelTrace *g_trace = nullptr;
std::atomic<bool> g_tracing{false};
QelTraceSettings g_traceSettings = {QEL_TRACE_TEXT, 0, 0, 16384, nullptr, "qelhost", 0, 0};

QelTrace *tracing()
{
    // The acquire pairs with the store at the end of standin_trace_to: a thread that sees the flag
    // set also sees g_trace.
    return g_tracing.load(std::memory_order_acquire) ? g_trace : nullptr;
}

// The answer for this block's call, if one is queued, taken off its queue.
bool take_queued(int32_t call, Answer &answer)
{
    if (g_queued.load(std::memory_order_acquire) == 0)
        return false;
    // The count is only a hint: another thread may take the last answer before this one gets the
    // lock, so the queue itself is checked again below.
    std::lock_guard<std::mutex> hold(g_lock);
    auto found = g_answersFor.find(call);
    // An answer meant for this call goes before one meant for any. A call's queue stays in the map
    // once emptied, so being found is not enough to choose it.
    std::deque<Answer> &queue =
        found != g_answersFor.end() && !found->second.empty() ? found->second : g_answersForAny;
    if (queue.empty())
        return false;
    answer = std::move(queue.front());
    queue.pop_front();
    g_queued.fetch_sub(1, std::memory_order_release);
    return true;
}

// Queues an answer whose words lie in the block from its header up to `end`.
int queue(std::deque<Answer> &answers, uint32_t end, bool replyOnly, int32_t code, uint32_t offset,
          const uint32_t *words, uint32_t count)
{
    // Callers hold g_lock. Null words pass only with a count of 0, an answer that is just a code;
    // a refused answer leaves queue and counter as they were.
    if ((words == nullptr && count != 0) || qel_answer_fit(end, offset, count) != QEL_ANSWER_FITS)
        return 1;
    answers.push_back(
        {g_answersGiven++, code, offset, std::vector<uint32_t>(words, words + count), replyOnly});
    // Raised after the answer is in place; it has to stay in step with the queues, since
    // take_queued does not look at them while it is 0.
    g_queued.fetch_add(1, std::memory_order_release);
    return 0;
}

// Clears the block's reply part (as the block gives it, within its `size`
// bytes) and writes `count` words from `offset` on within the reply part
// (`replyOnly`) or the block; returns `code`.
int32_t write_answer(void *block, uint32_t size, int32_t code, uint32_t offset,
                     const uint32_t *words, size_t count, bool replyOnly)
{
    unsigned char *bytes = static_cast<unsigned char *>(block);
    // The block states where its own reply ends; held to `size`, so that a block claiming more
    // than it has is not written past its end.
    const uint32_t replyEnd = std::min(qel_word_at(block, 8), size);
    if (replyEnd > KCALL_HEADER_SIZE)
        memset(bytes + KCALL_HEADER_SIZE, 0, replyEnd - KCALL_HEADER_SIZE);
    // Only whole words that fit are written. With a replyEnd of 40, three words from offset 32 (if
    // the header ends by then) go to 32 and 36; the third would end at 44 and is dropped.
    const uint32_t end = replyOnly ? replyEnd : size;
    for (size_t i = 0; i < count; ++i) {
        // In 64 bits, so that a large offset cannot wrap round to a small one: 0xfffffffc + 4
        // stays above `end` instead of becoming 0.
        const uint64_t at = uint64_t{offset} + 4 * uint64_t{i};
        if (at >= KCALL_HEADER_SIZE && at + 4 <= end)
            memcpy(bytes + at, &words[i], 4);
    }
    // The code is only returned; standin_answer_call is what stores it in the block.
    return code;
}

// The event is built, text and block copy included, before the lock is taken, so threads hold each
// other up just for the push.
void add(Event event)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_events.push_back(std::move(event));
}

} // namespace

extern "C" {

void standin_note(const char *format, ...)
{
    if (!g_recording)
        return;
    // A longer note is cut to 511 characters.
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    add({text, {}});
}

void standin_note_block(const void *block, uint32_t size)
{
    if (block == nullptr || !g_recording)
        return;
    const unsigned char *bytes = static_cast<const unsigned char *>(block);
    // Copies the bytes now, because the answer is later written over the same block. The caller
    // vouches for `size` readable bytes.
    add({"syscall_entry", std::vector<unsigned char>(bytes, bytes + size)});
}

int standin_event_count(void)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return static_cast<int>(g_events.size());
}

const char *standin_event_text(int index)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (index < 0 || static_cast<size_t>(index) >= g_events.size())
        return nullptr;
    // Usable after the lock is released because adding events does not move the ones already
    // there; standin_clear ends the pointer's life.
    return g_events[static_cast<size_t>(index)].text.c_str();
}

// Returns the block's full size even when less was copied: a 64-byte block with a capacity of 16
// copies 16 and returns 64. A null `out` just asks for the size. A note gives 0, as does an index
// out of range.
uint32_t standin_event_block(int index, void *out, uint32_t capacity)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (index < 0 || static_cast<size_t>(index) >= g_events.size())
        return 0;
    const std::vector<unsigned char> &block = g_events[static_cast<size_t>(index)].block;
    const uint32_t size = static_cast<uint32_t>(block.size());
    if (size > 0 && out != nullptr)
        memcpy(out, block.data(), size < capacity ? size : capacity);
    return size;
}

// Empties the journal, the answers and the return values. The harness, the recording switch and
// the trace stay as they are.
void standin_clear(void)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_events.clear();
    g_answersFor.clear();
    g_answersForAny.clear();
    g_queued = 0;
    g_defaultAnswer = 0;
    g_returns.clear();
    g_anyReturn = false;
}

void standin_set_recording(int on)
{
    g_recording = on != 0;
}

int standin_answer(int32_t call, int32_t code, uint32_t offset, const uint32_t *words,
                   uint32_t count)
{
    // The catalog's row gives the reply size that the answer must fit, so a call without a row is
    // refused.
    const QelCall *row = qel_catalog_find(call);
    if (row == nullptr)
        return 1;
    std::lock_guard<std::mutex> hold(g_lock);
    return queue(g_answersFor[call], row->reply_size, true, code, offset, words, count);
}

int standin_queue_answer(int32_t code, uint32_t offset, const uint32_t *words, uint32_t count)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // Which call will take this answer is not known yet, so it is checked against the largest
    // block; write_answer later drops the words that do not fit the real one.
    return queue(g_answersForAny, KCALL_BLOCK_MAX_SIZE, false, code, offset, words, count);
}

void standin_answer_default(int32_t code)
{
    g_defaultAnswer = code;
}

// Answers from the queues or, when they hold nothing for this call, with the default code. A block
// too short for a header gets -1 and is left untouched.
int32_t standin_take_answer(void *block, uint32_t size)
{
    if (block == nullptr || size < KCALL_HEADER_SIZE)
        return -1;
    // Left empty for the default answer: the reply part is then cleared and no words are written.
    Answer answer = {};
    if (!take_queued(static_cast<int32_t>(qel_word_at(block, 0)), answer))
        answer.code = g_defaultAnswer;
    return write_answer(block, size, answer.code, answer.offset, answer.words.data(),
                        answer.words.size(), answer.replyOnly);
}

void standin_set_harness(StandinAnswerer answer, StandinDone done)
{
    // Set before the answerer, so that a call answered by a new harness finds that harness's
    // `done` already there.
    g_harnessDone = answer ? done : nullptr;
    g_harnessAnswer = answer;
}

int32_t standin_answer_call(const void *caller, void *block, uint32_t size)
{
    if (block == nullptr || size < KCALL_HEADER_SIZE)
        return -1;
    // Kept for the harness now and for `done` later, so standin_call_done has to follow on this
    // same thread while the block still exists.
    t_call = {caller, "syscall_entry", block, size, nullptr, 0};
    StandinReply reply = {};
    // Read once, so that the pointer tested is the pointer called even if another thread changes
    // the harness in between.
    StandinAnswerer harness = g_harnessAnswer;
    // A harness that returns 0 declines the call, which then goes to the queued answers and the
    // default.
    const int32_t code =
        harness && harness(&t_call, &reply)
            ? write_answer(block, size, static_cast<int32_t>(reply.value), reply.offset,
                           reply.words, reply.words ? reply.count : 0, true)
            : standin_take_answer(block, size);
    // Written last: this word brings the call number in, and standin_take_answer reads it to find
    // the queue, before it carries the code out.
    memcpy(block, &code, 4);
    return code;
}

intptr_t standin_entry_result(const void *caller, const char *entry, const uint32_t *args,
                              uint32_t count, intptr_t unset)
{
    if (entry == nullptr)
        return unset;
    // The same record as for a kernel call, but with arguments in place of a block. The harness is
    // asked first, then the values set with standin_set_return, and `unset` is the last resort.
    t_call = {caller, entry, nullptr, 0, args, args ? count : 0};
    StandinReply reply = {};
    if (StandinAnswerer harness = g_harnessAnswer; harness && harness(&t_call, &reply))
        return reply.value;
    return standin_return_or(entry, unset);
}

void standin_call_done(void)
{
    // No entry means that no call was taken up on this thread, as when the block was refused, and
    // then `done` is not told.
    if (StandinDone done = g_harnessDone; done && t_call.entry)
        done(&t_call);
    // Drops the pointers to the caller's block and arguments, which may not outlive the call, and
    // keeps a second call here from telling `done` twice.
    t_call = {};
}

void standin_set_return(const char *entry, intptr_t value)
{
    if (entry == nullptr)
        return;
    std::lock_guard<std::mutex> hold(g_lock);
    g_returns[entry] = value;
    // Lets standin_return_or go past its lock-free exit; it stays set until standin_clear.
    g_anyReturn = true;
}

intptr_t standin_return(const char *entry)
{
    // A value set to 0 and no value at all look the same here; standin_return_or can tell them
    // apart by its `unset`.
    return standin_return_or(entry, 0);
}

intptr_t standin_return_or(const char *entry, intptr_t unset)
{
    if (entry == nullptr || !g_anyReturn)
        return unset;
    std::lock_guard<std::mutex> hold(g_lock);
    auto found = g_returns.find(entry);
    return found == g_returns.end() ? unset : found->second;
}

void standin_trace_to(FILE *out, int format_number)
{
    std::lock_guard<std::mutex> hold(g_traceLock);
    // Off while the destination changes, so that calls starting now record nothing.
    g_tracing = false;
    // A null destination stops recording but keeps the trace, so that a later call can redirect
    // it.
    if (out == nullptr) {
        qeltrace_flush(g_trace);
        return;
    }
    const uint32_t format = static_cast<uint32_t>(format_number);
    // The settings are handed over when the trace is made. A redirect passes only the format and
    // the time, so the mode and the text limit are to be set before the first destination.
    if (g_trace == nullptr) {
        g_traceSettings.format = format;
        g_trace = qeltrace_start(out, &g_traceSettings);
    } else {
        qeltrace_redirect(g_trace, out, format, static_cast<int>(g_traceSettings.time));
    }
    // Set last, once g_trace is in place. If the trace could not be made this stays false, and the
    // next call tries again.
    g_tracing = g_trace != nullptr;
}

void standin_trace_mode(uint32_t mode)
{
    std::lock_guard<std::mutex> hold(g_traceLock);
    g_traceSettings.mode = mode;
}

void standin_trace_settings(int time, uint32_t text_limit)
{
    std::lock_guard<std::mutex> hold(g_traceLock);
    g_traceSettings.time = time != 0;
    g_traceSettings.text_limit = text_limit;
}

// Called before the answer is written, so that trace and journal get the request as it came. The
// result goes to standin_trace_kcall_end for the same call; it is ~0u when nothing is being
// traced.
uint32_t standin_trace_kcall_start(const void *caller, const void *block)
{
    // Recorded first: a block that cannot be read faults the journal's copy.
    QelTrace *trace = tracing();
    const uint32_t start = trace ? qeltrace_kcall_start(trace, caller, block) : ~0u;
    if (g_recording)
        standin_note_block(block, qel_block_size(qel_word_at(block, 4)));
    return start;
}

void standin_trace_kcall_end(const void *caller, uint32_t start, const void *block)
{
    if (QelTrace *trace = tracing())
        qeltrace_kcall_end(trace, caller, start, block);
}

// Records a finished call from two copies of its block, one from before and one from after, both
// of `size` bytes.
void standin_trace_kcall(const void *caller, const void *before, const void *after, uint32_t size)
{
    QelTrace *trace = tracing();
    if (trace == nullptr)
        return;
    if (before == nullptr || after == nullptr)
        size = 0; // shown as a block without even a header
    QelOrigin origin;
    qeltrace_origin_of(caller, &origin);
    qeltrace_kcall(trace, &origin, before, after, size);
}

void standin_trace_entry(const void *caller, const char *entry, const uint32_t *args,
                         uint32_t count, uint32_t value)
{
    QelTrace *trace = tracing();
    if (trace == nullptr)
        return;
    const int32_t index = entry ? qeltrace_entry_index(entry) : -1;
    if (index < 0) { // not a traced entry: shown as handed over, at once
        QelOrigin origin;
        qeltrace_origin_of(caller, &origin);
        qeltrace_entry(trace, &origin, entry ? entry : "?", args, args ? count : 0, value);
        return;
    }
    // The entry has already been answered, so its start and end are recorded one straight after
    // the other.
    const uint32_t start =
        qeltrace_entry_start(trace, caller, static_cast<uint32_t>(index), args, count);
    qeltrace_entry_end(trace, caller, start, static_cast<uint32_t>(index), value);
}

void standin_trace_result(const void *address, const char *export_name, int32_t value)
{
    QelTrace *trace = tracing();
    if (trace == nullptr)
        return;
    QelOrigin origin;
    qeltrace_origin_of(address, &origin);
    qeltrace_result(trace, &origin, export_name ? export_name : "", value);
}

int standin_trace_filter(const char *calls, char *why, uint32_t size)
{
    // Looks at g_trace rather than tracing(), so a filter can be set while recording is off, once
    // a trace has been made.
    if (g_trace == nullptr || calls == nullptr) {
        snprintf(why, size, "no trace is set");
        return 1;
    }
    return qeltrace_set_filter(g_trace, calls, why, size) != 0;
}

int standin_trace_names(const char *path, char *why, uint32_t size)
{
    return path == nullptr || qeltrace_read_names(path, why, size) != 0;
}

void standin_trace_summary(void)
{
    qeltrace_write_summary(tracing());
}

// Returns 1 when the line was handed to the trace, 0 when nothing is being traced and the line
// went nowhere.
int standin_trace_line(const char *line)
{
    QelTrace *trace = tracing();
    if (trace == nullptr || line == nullptr)
        return 0;
    qeltrace_write_line(trace, line);
    return 1;
}

int standin_trace_flush(int started)
{
    // Goes to g_trace directly, so that what was recorded before tracing was switched off can
    // still be flushed.
    if (started)
        qeltrace_flush_started(g_trace);
    else
        qeltrace_flush(g_trace);
    return qeltrace_failed(g_trace);
}

void standin_trace_finish(void)
{
    qeltrace_finish(g_trace);
}

void standin_trace_end(const StandinEnding *ending)
{
    QelOrigin origin = {};
    // Thread 0 stands for an ending that belongs to no thread; the trace then gets a null origin
    // instead of an empty one.
    if (ending->thread != 0) {
        snprintf(origin.module, sizeof origin.module, "%s", ending->module ? ending->module : "?");
        origin.thread = ending->thread;
    }
    const QelEnding end = {ending->how, ending->status, ending->thread != 0 ? &origin : nullptr,
                           ending->has_exit_code, ending->exit_code};
    qeltrace_end(g_trace, &end, ending->summary, ending->exiting);
}

void standin_trace_unused_answers(void)
{
    struct Unused {
        bool any;
        int32_t call;
        const Answer *answer;
    };
    // Held to the end, because the list below points at answers inside the queues and a call
    // taking one would leave its pointer dangling.
    std::lock_guard<std::mutex> hold(g_lock);
    std::vector<Unused> unused;
    for (const auto &queue : g_answersFor)
        for (const Answer &answer : queue.second)
            unused.push_back({false, queue.first, &answer});
    for (const Answer &answer : g_answersForAny)
        unused.push_back({true, 0, &answer});
    // Puts the answers back in the order they were given. Given for call 7, for any, then for call
    // 3, they are collected as 3, 7, any and reported as 7, any, 3.
    std::sort(unused.begin(), unused.end(),
              [](const Unused &a, const Unused &b) { return a.answer->order < b.answer->order; });
    for (const Unused &item : unused)
        qeltrace_unused_answer(tracing(), item.any, item.call, item.answer->code,
                               item.answer->offset, item.answer->words.data(),
                               static_cast<uint32_t>(item.answer->words.size()));
}
}
