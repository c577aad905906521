// Events decoded from what the simulator's entries receive, and the trace
// they are written to.
#include "trace/trace.h"

#include <windows.h>

#include <string.h>

#include <mutex>
#include <string>

#include "trace/catalog.h"
#include "trace/entries.h"
#include "trace/event.h"

struct QelTrace {
    FILE *out;
    uint32_t format;
    std::mutex lock;
};

namespace qeltrace {
namespace {

std::vector<uint32_t> words_at(const void *block, uint32_t offset, uint32_t size)
{
    std::vector<uint32_t> words;
    for (uint32_t at = offset; at + 4 <= offset + size; at += 4)
        words.push_back(qel_word_at(block, at));
    return words;
}

// The name field's bytes up to the first zero, at most all eight.
std::string name_text(const void *block, uint32_t offset)
{
    const char *bytes = static_cast<const char *>(block) + offset;
    return std::string(bytes, strnlen(bytes, 8));
}

Value input_value(const QelField &field, const void *block)
{
    switch (field.kind) {
    case QEL_KIND_ID:
        return words_value(words_at(block, field.offset, 12));
    case QEL_KIND_NAME:
        return string_value(name_text(block, field.offset));
    case QEL_KIND_POINTER:
        return pointer_value(qel_word_at(block, field.offset));
    default:
        return unsigned_value(qel_word_at(block, field.offset));
    }
}

// The input field `name`: the 8-byte name field itself, or else the word
// of that name (the name's pointer in its slot).
const QelField *find_input(const QelCall &call, const std::string &name, bool nameField)
{
    // Of two fields of one name, the argument copy holds the argument.
    const QelField *found = nullptr;
    for (uint32_t i = 0; i < call.field_count; ++i) {
        const QelField &field = call.fields[i];
        if (field.role != QEL_ROLE_INPUT || name != field.name ||
            nameField != (field.kind == QEL_KIND_NAME))
            continue;
        if (found == nullptr || field.offset >= call.reply_size)
            found = &field;
    }
    return found;
}

void add_name(const QelCall &call, const void *block, std::vector<Item> &args)
{
    const QelField *field = find_input(call, "name", true);
    const QelField *slot = find_input(call, "name", false);
    if (field == nullptr)
        return;
    if (slot && qel_word_at(block, slot->offset) == 0 && name_text(block, field->offset).empty())
        args.push_back({"name", null_value(), false});
    else
        args.push_back({"name", input_value(*field, block), false});
}

// Every argument in the order of the signature, each followed by the words
// read through it ("pair[0]") or converted from what it points to
// ("time.seconds" from "record").
std::vector<Item> call_args(const QelCall &call, const void *block)
{
    std::vector<Item> args;
    for (uint32_t p = 0; p < call.param_count; ++p) {
        const std::string param = call.params[p];
        if (param == "name") {
            add_name(call, block, args);
            continue;
        }
        if (const QelField *field = find_input(call, param, false))
            args.push_back({param, input_value(*field, block), false});
        for (uint32_t i = 0; i < call.field_count; ++i) {
            const QelField &field = call.fields[i];
            const std::string name = field.name;
            const bool readThrough = name.size() > param.size() &&
                                     name.compare(0, param.size(), param) == 0 &&
                                     name[param.size()] == '[';
            if (field.role == QEL_ROLE_INPUT &&
                (readThrough || (field.converted && param == field.converted)))
                args.push_back({name, input_value(field, block), false});
        }
    }
    return args;
}

std::vector<Item> call_reply(const QelCall &call, const void *after, int32_t code)
{
    std::vector<Item> reply;
    for (uint32_t i = 0; i < call.field_count; ++i) {
        const QelField &field = call.fields[i];
        if (field.role != QEL_ROLE_REPLY)
            continue;
        Value value = field.kind == QEL_KIND_WORD
                          ? unsigned_value(qel_word_at(after, field.offset))
                          : words_value(words_at(after, field.offset, field.size));
        reply.push_back({field.name, value, qel_field_copied(&field, code, after) != 0});
    }
    return reply;
}

Event kcall_event(const QelOrigin *origin, const void *before, const void *after, uint32_t size)
{
    Event event = {};
    event.event = "kcall";
    event.origin = origin;
    if (size < 12) { // not even its header: nothing of it is read
        event.name = "kcall";
        event.mark = "a block of " + std::to_string(size) + " bytes, short of its 12-byte header";
        return event;
    }
    event.has_call = true;
    event.call = static_cast<int32_t>(qel_word_at(before, 0));
    event.has_result = true;
    const int32_t code = static_cast<int32_t>(qel_word_at(after, 0));
    event.result = signed_value(static_cast<uint32_t>(code));
    event.has_reply = true;

    const QelCall *call = qel_catalog_find(event.call);
    const uint32_t total = qel_word_at(before, 4);
    const uint32_t reply = qel_word_at(before, 8);
    if (call == nullptr) {
        event.name = "kcall_" + std::to_string(event.call);
        event.mark = "no call has this number";
    } else if (total != call->total_size || reply != call->reply_size) {
        event.name = call->name;
        event.mark = "sizes " + std::to_string(total) + "/" + std::to_string(reply) +
                     " differ from the row's " + std::to_string(call->total_size) + "/" +
                     std::to_string(call->reply_size);
    } else if (size != total) {
        event.name = call->name;
        event.mark = "a block of " + std::to_string(size) + " bytes given for its header's " +
                     std::to_string(total);
    } else {
        event.name = call->name;
        event.args = call_args(*call, before);
        event.reply = call_reply(*call, after, code);
        return event;
    }
    event.raw = words_at(before, 0, size);
    return event;
}

Value entry_value(ValueKind kind, uint32_t word)
{
    switch (kind) {
    case ValueKind::Signed:
        return signed_value(word);
    case ValueKind::Unsigned:
        return unsigned_value(word);
    case ValueKind::Bits:
        return bits_value(word);
    case ValueKind::Pointer:
        return pointer_value(word);
    case ValueKind::String: {
        const char *text = reinterpret_cast<const char *>(static_cast<uintptr_t>(word));
        return text ? string_value(text) : null_value();
    }
    }
    return null_value();
}

Event entry_event(const QelOrigin *origin, const char *name, const uint32_t *args, uint32_t count,
                  uint32_t value)
{
    Event event = {};
    event.origin = origin;
    event.name = name;
    event.has_result = true;
    const Entry *entry = find_entry(name);
    event.event = entry ? entry->event : "service";
    for (uint32_t i = 0; i < count; ++i) {
        if (entry && i < entry->count)
            event.args.push_back(
                {entry->params[i].name, entry_value(entry->params[i].kind, args[i]), false});
        else
            event.args.push_back({"a" + std::to_string(i + 1), unsigned_value(args[i]), false});
    }
    event.result = entry ? entry_value(entry->result, value) : unsigned_value(value);
    return event;
}

void write(QelTrace *trace, const Event &event)
{
    if (trace == nullptr)
        return;
    const std::string line =
        trace->format == QEL_TRACE_JSON ? render_json(event) : render_text(event);
    std::lock_guard<std::mutex> hold(trace->lock);
    fputs(line.c_str(), trace->out);
    fflush(trace->out);
}

} // namespace
} // namespace qeltrace

using namespace qeltrace;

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

QelTrace *qeltrace_open(FILE *out, uint32_t format)
{
    QelTrace *trace = new QelTrace();
    trace->out = out;
    trace->format = format;
    return trace;
}

void qeltrace_close(QelTrace *trace)
{
    delete trace;
}

void qeltrace_kcall(QelTrace *trace, const QelOrigin *origin, const void *before, const void *after,
                    uint32_t size)
{
    if (trace)
        write(trace, kcall_event(origin, before, after, size));
}

void qeltrace_entry(QelTrace *trace, const QelOrigin *origin, const char *entry,
                    const uint32_t *args, uint32_t count, uint32_t value)
{
    if (trace)
        write(trace, entry_event(origin, entry, args, count, value));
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
    write(trace, event);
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
    write(trace, event);
}
}
