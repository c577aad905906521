#include "standin/host/checker.h"

#include <windows.h>

#include <string.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "standin/host/call_view.h"
#include "standin/host/failures.h"
#include "standin/host/in_progress.h"
#include "standin/host/inject.h"
#include "standin/host/runner.h"
#include "standin/host/services.h"
#include "standin/host/thread_starts.h"

namespace qelhost {

namespace {

// Where a part of the script stands in a run. What the script names is
// read-only once the checks start; what changes as calls come is under
// g_lock: a call that touches none of it (no expectation names it, no
// answer is queued for it) takes no lock.
struct PartRun {
    size_t next = 0;                                 // the expectation to meet next
    int met = 0;                                     // times it has been met
    std::set<int32_t> namedCalls;                    // the kernel calls its expectations name
    std::set<std::string, std::less<>> namedEntries; // and the other entries
    std::map<int32_t, std::deque<size_t>> answers;   // not yet taken, by call
};

// Never torn down: a thread a task left running may still call while the
// program's statics are destroyed.
const Script *g_script = nullptr;
bool g_strict = false;
std::mutex &g_lock = *new std::mutex;
std::vector<PartRun> &g_runs = *new std::vector<PartRun>;
std::set<std::string> &g_uncovered = *new std::set<std::string>; // "module call", each once
bool g_failed = false;
// Once the checks are finished the script is no longer consulted: the
// calls of threads the tasks left running are held for good, and the
// host's own thread's (a DllMain told of the process's end) go unanswered.
std::atomic<bool> g_over{false};
DWORD g_hostThread = 0;

[[noreturn]] void held_for_good()
{
    for (;;)
        Sleep(INFINITE); // ended with the process
}

// The state that changes, locked. A task's thread that comes for it once
// the checks are finished is held (the host's own, which finished them,
// is stopped before).
std::unique_lock<std::mutex> lock_checks()
{
    std::unique_lock<std::mutex> hold(g_lock);
    if (g_over) {
        hold.unlock();
        held_for_good();
    }
    return hold;
}

bool is_interrupt(const char *entry)
{
    QelEntryInfo found;
    return find_entry(entry, found) && strcmp(found.event, "interrupt") == 0;
}

// The part of the script for `module`, or 0, the common part.
std::map<std::string, size_t> &g_parts = *new std::map<std::string, size_t>; // by module_key

size_t part_of(const char *module)
{
    const auto found = g_parts.find(module_key(module));
    return found == g_parts.end() ? 0 : found->second;
}

// Each module's part, by the row qeltrace_origin_of gives it, found at its
// first call: 0 while not known, else the part + 1.
std::atomic<uint32_t> g_partOfRow[QEL_ORIGIN_ROWS];

size_t part_of(const QelOrigin &origin, int32_t row)
{
    if (row < 0 || row >= static_cast<int32_t>(QEL_ORIGIN_ROWS))
        return part_of(origin.module);
    uint32_t known = g_partOfRow[row].load(std::memory_order_relaxed);
    if (known == 0) {
        known = static_cast<uint32_t>(part_of(origin.module)) + 1;
        g_partOfRow[row].store(known, std::memory_order_relaxed);
    }
    return known - 1;
}

// Whether an expectation of the part names the call.
bool named(const PartRun &run, const StandinCall &call)
{
    return call.block ? run.namedCalls.count(static_cast<int32_t>(qel_word_at(call.block, 0))) != 0
                      : run.namedEntries.count(call.entry) != 0;
}

// "line N: THE LINE", its bytes outside printable ASCII escaped: a script's
// control bytes never reach a terminal raw.
std::string place(const Line &line)
{
    return "line " + std::to_string(line.number) + ": " + escaped(line.text);
}

std::vector<std::pair<std::string, std::string>> line_members(const Line &line)
{
    return {{"script", json_string(g_script->file)},
            {"line", std::to_string(line.number)},
            {"expected", json_string(line.text)}};
}

// A broken expectation ends the run at once: the tasks' later calls would
// be answered from a script that no longer fits. `text` is the event's;
// `said` the same without the line, for the failure at `line`.
[[noreturn]] void fail_now(const QelOrigin &origin, const char *event, const std::string &text,
                           std::vector<std::pair<std::string, std::string>> members,
                           const Line &line, const std::string &said)
{
    Ending ending;
    ending.origin = origin;
    ending.text = text;
    ending.members = std::move(members);
    note_failure(event, g_script->file, line.number, said); // said by end_run
    end_run(event, {ending}, kCheckFailed);
}

// The call against the part's next expectation: met, or the run ends.
const Expectation &check(PartRun &run, const Part &part, const StandinCall &call,
                         const QelOrigin &origin)
{
    const CallName name = name_of(call);
    const CallView view = view_of(call);
    if (run.next == part.expectations.size()) {
        size_t last = 0;
        for (size_t i = 0; i < part.expectations.size(); ++i)
            if (part.expectations[i].call.name == name.name)
                last = i;
        const Line &line = part.expectations[last].line;
        const std::string call_text = text_of(*view) + " is a call too many: ";
        const std::string last_text = " was the last for " + name.name;
        fail_now(origin, "unexpected", call_text + place(line) + last_text,
                 {{"script", json_string(g_script->file)},
                  {"line", std::to_string(line.number)},
                  {"expected", json_string(line.text)},
                  {"name", json_string(name.name)},
                  {"args", args_of(*view)}},
                 line, call_text + escaped(line.text) + last_text);
    }
    const Expectation &expect = part.expectations[run.next];
    const bool same = expect.call.name == name.name;
    std::vector<std::string> differ;
    if (!same || !matches(call, expect.args, *view, differ)) {
        std::string keys = "[";
        for (const std::string &key : differ)
            keys += (keys.size() > 1 ? "," : "") + json_string(key);
        auto members = line_members(expect.line);
        members.push_back({"name", json_string(name.name)});
        members.push_back({"args", args_of(*view)});
        members.push_back({"differ", keys + "]"});
        const std::string made = "; made " + text_of(*view);
        fail_now(origin, "mismatch", place(expect.line) + made, members, expect.line,
                 escaped(expect.line.text) + made);
    }
    if (++run.met == expect.times) {
        run.met = 0;
        ++run.next;
    }
    return expect;
}

// The first answer queued for `call` in the part, taken.
const Answer *take(size_t part, int32_t call)
{
    auto found = g_runs[part].answers.find(call);
    if (found == g_runs[part].answers.end())
        return nullptr;
    const auto hold = lock_checks();
    if (found->second.empty())
        return nullptr;
    const Answer *answer = &g_script->parts[part].answers[found->second.front()];
    found->second.pop_front();
    return answer;
}

const EntryReturn *return_for(size_t part, const char *entry)
{
    const EntryReturn *found = nullptr;
    for (const EntryReturn &item : g_script->parts[part].returns)
        if (item.entry == entry)
            found = &item;
    return found;
}

void uncovered(const QelOrigin &origin, const StandinCall &call)
{
    if (!g_strict || is_interrupt(call.entry))
        return;
    const CallName name = name_of(call);
    const auto hold = lock_checks();
    if (!g_uncovered.insert(std::string(origin.module) + " " + name.name).second)
        return;
    g_failed = true;
    const CallView view = view_of(call);
    const std::string text =
        text_of(*view) + ": no line of the script answers or expects " + name.name;
    report(&origin, "uncovered", text,
           {{"name", json_string(name.name)}, {"args", args_of(*view)}});
    note_failure("uncovered", g_script->file, 0, text);
}

void set_reply(const Reply &from, StandinReply &reply)
{
    reply.value = from.code;
    reply.offset = from.offset;
    reply.count = static_cast<uint32_t>(from.words.size());
    reply.words = from.words.data();
}

int answer_call(const StandinCall &call, const QelOrigin &origin, size_t own, StandinReply &reply)
{
    note_in_progress(call);
    if (g_over.load(std::memory_order_acquire)) {
        if (GetCurrentThreadId() == g_hostThread)
            return 0;
        held_for_good();
    }
    const bool expected = named(g_runs[own], call);
    if (expected) {
        const auto hold = lock_checks();
        const Expectation &expect = check(g_runs[own], g_script->parts[own], call, origin);
        if (!expect.ownResult) {
            set_reply(expect.reply, reply);
            return 1;
        }
    } else if (call.block) {
        const int32_t number = static_cast<int32_t>(qel_word_at(call.block, 0));
        for (size_t part : {own, size_t{0}}) {
            if (const Answer *answer = take(part, number)) {
                set_reply(answer->reply, reply);
                return 1;
            }
        }
        for (size_t part : {own, size_t{0}}) {
            if (g_script->parts[part].has_default) {
                reply = {g_script->parts[part].default_code, 12, 0, nullptr};
                return 1;
            }
        }
        uncovered(origin, call);
        return 0;
    }
    for (size_t part : {own, size_t{0}}) {
        if (const EntryReturn *value = return_for(part, call.entry)) {
            reply.value = value->value;
            return 1;
        }
    }
    if (!expected)
        uncovered(origin, call);
    // Served under the services' own lock: a call stuck in the runtime
    // leaves the checks free to say where it is.
    return serve(call, origin, reply.value) ? 1 : 0;
}

// The call is checked and takes its answer as the script says; an
// injected error then stands in for that answer.
int on_call(const StandinCall *call, StandinReply *reply)
{
    QelOrigin origin;
    const int32_t row = qeltrace_origin_of(call->caller, &origin);
    const int answered = answer_call(*call, origin, part_of(origin, row), *reply);
    return injected(*call, origin, *reply) ? 1 : answered;
}

void on_done(const StandinCall *)
{
    note_in_progress({});
}

} // namespace

void start_checks(const Script &script, bool strict)
{
    g_script = &script;
    g_strict = strict;
    g_hostThread = GetCurrentThreadId();
    g_runs.assign(script.parts.size(), {});
    g_parts.clear();
    for (size_t p = 1; p < script.parts.size(); ++p)
        g_parts[module_key(script.parts[p].module)] = p;
    for (std::atomic<uint32_t> &known : g_partOfRow)
        known = 0;
    for (size_t p = 0; p < script.parts.size(); ++p) {
        const Part &part = script.parts[p];
        for (const Expectation &expect : part.expectations) {
            if (expect.call.number >= 0)
                g_runs[p].namedCalls.insert(expect.call.number);
            else
                g_runs[p].namedEntries.insert(expect.call.name);
        }
        for (size_t i = 0; i < part.answers.size(); ++i)
            g_runs[p].answers[part.answers[i].call].push_back(i);
    }
    standin_set_harness(on_call, on_done);
}

bool finish_checks()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_over = true;
    for (size_t p = 0; p < g_script->parts.size(); ++p) {
        const Part &part = g_script->parts[p];
        for (size_t i = g_runs[p].next; i < part.expectations.size(); ++i) {
            const Expectation &expect = part.expectations[i];
            const int met = i == g_runs[p].next ? g_runs[p].met : 0;
            std::string said;
            if (!part.module.empty())
                said += " (module " + part.module + ")";
            if (expect.times > 1)
                said += ", met " + std::to_string(met) + " of " + std::to_string(expect.times) +
                        " times";
            const std::string text = place(expect.line) + said;
            note_failure("unmet", g_script->file, expect.line.number,
                         escaped(expect.line.text) + said);
            auto members = line_members(expect.line);
            members.push_back({"module", part.module.empty() ? "null" : json_string(part.module)});
            members.push_back({"met", std::to_string(met)});
            members.push_back({"times", std::to_string(expect.times)});
            report(nullptr, "unmet", text, members);
            g_failed = true;
        }
    }
    // In the order given: the parts follow each other in the script.
    for (size_t p = 0; p < g_script->parts.size(); ++p) {
        std::set<size_t> left;
        for (const auto &queue : g_runs[p].answers)
            left.insert(queue.second.begin(), queue.second.end());
        for (size_t i : left) {
            const Answer &answer = g_script->parts[p].answers[i];
            const CallView args(qeltrace_view_named("answer"), qeltrace_view_free);
            const QelValue values[] = {
                trace_word(QEL_VALUE_SIGNED, static_cast<uint32_t>(answer.call)),
                trace_word(QEL_VALUE_SIGNED, static_cast<uint32_t>(answer.reply.code)),
                trace_word(QEL_VALUE_UNSIGNED, answer.reply.offset),
                trace_words(answer.reply.words)};
            const char *const keys[] = {"call", "code", "offset", "words"};
            for (size_t k = 0; k < 4; ++k)
                qeltrace_view_add(args.get(), keys[k], &values[k]);
            report(nullptr, "unused", place(answer.line),
                   {{"name", json_string("answer")},
                    {"args", args_of(*args)},
                    {"script", json_string(g_script->file)},
                    {"line", std::to_string(answer.line.number)}});
            if (g_strict)
                note_failure("unused", g_script->file, answer.line.number,
                             escaped(answer.line.text));
            g_failed = g_failed || g_strict;
        }
    }
    const std::vector<std::string> refused = bad_frees();
    if (g_strict)
        for (const std::string &text : refused)
            note_failure("bad free", "", 0, text);
    return g_failed || (g_strict && !refused.empty());
}

std::string call_in_progress(Shown &shown, DWORD thread)
{
    const StandinCall call = in_progress(thread);
    if (call.entry == nullptr)
        return "";
    const CallView view = view_of(call, false);
    const std::string name = name_of(call).name;
    shown = {text_of(*view),
             "{\"name\":" + json_string(name) + ",\"args\":" + args_of(*view) + "}"};
    return name;
}

} // namespace qelhost
