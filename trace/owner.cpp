// What the trace's owner is given through trace.h (plain C): the trace's
// printer and decoder for its reports (a call the owner checked, decoded
// and shown as the trace shows calls; the owner's events as lines of the
// trace), and the names and entries that its scripts read and write.
#include <string.h>

#include <iterator>
#include <string>
#include <vector>

#include "trace/decode.h"
#include "trace/entries.h"
#include "trace/event.h"
#include "trace/names.h"
#include "trace/safe_read.h"
#include "trace/spelling.h"
#include "trace/trace.h"

// Carries the trace's C++ results over to plain C. Text goes out in one of two ways: `put` copies
// it into the caller's buffer and returns its full length, or it stays in a QelCallView and the
// caller gets a pointer into it. A view is made from a kernel call's block, an entry's words or a
// bare name, may then take more arguments and notes, and is read by index or as a whole until
// qeltrace_view_free ends it. Index i of `params` belongs to index i of `event.args`, so whatever
// changes one list must change the other.
struct QelCallView {
    qeltrace::Event event;
    std::vector<std::string> params; // each argument by the catalog's or the entry's name
    std::vector<std::string> notes;
    std::string text, args; // as last asked for
};

namespace {

using qeltrace::Value;

// Taking both sides as int lets enumerators of unrelated types be compared without a cast at each
// use; the scoped ValueKind still needs one.
constexpr bool same(int c, int cpp)
{
    return c == cpp;
}
// value_of and qeltrace_view_value cast types and marks straight across with no table between, so
// a renumbering on either side has to stop the build here.
static_assert(same(QEL_VALUE_SIGNED, Value::Signed) && same(QEL_VALUE_UNSIGNED, Value::Unsigned) &&
                  same(QEL_VALUE_BITS, Value::Bits) && same(QEL_VALUE_POINTER, Value::Pointer) &&
                  same(QEL_VALUE_STRING, Value::String) && same(QEL_VALUE_NULL, Value::Null) &&
                  same(QEL_VALUE_WORDS, Value::Words) && same(QEL_VALUE_WHOLE, Value::Whole) &&
                  same(QEL_VALUE_CUT, Value::Cut) && same(QEL_VALUE_UNREADABLE, Value::Unreadable),
              "QelValueType and QelValueMark name the trace's own");
// entry_info hands out a parameter's kind as a bare number, which the owner can then use as a
// QelValue's type.
static_assert(same(QEL_VALUE_SIGNED, static_cast<int>(qeltrace::ValueKind::Signed)) &&
                  same(QEL_VALUE_UNSIGNED, static_cast<int>(qeltrace::ValueKind::Unsigned)) &&
                  same(QEL_VALUE_BITS, static_cast<int>(qeltrace::ValueKind::Bits)) &&
                  same(QEL_VALUE_POINTER, static_cast<int>(qeltrace::ValueKind::Pointer)) &&
                  same(QEL_VALUE_STRING, static_cast<int>(qeltrace::ValueKind::String)),
              "an entry's word reads as the QelValueType of its kind");

void entry_info(const qeltrace::Entry &from, QelEntryInfo &to)
{
    // The empty braces zero `params`, so the places past `count` hold nothing left from an earlier
    // entry. Names are passed as pointers, not copied.
    to = {from.name, from.event, from.kernel, static_cast<uint32_t>(from.result), from.count, {}};
    for (uint32_t i = 0; i < from.count; ++i)
        to.params[i] = {from.params[i].name, static_cast<uint32_t>(from.params[i].kind)};
}

// Copies the text or words, so the result doesn't depend on the owner's memory afterwards. `count`
// is bytes for a string and words for a list; other types ignore it, and a null pointer leaves the
// text or list empty.
Value value_of(const QelValue &value)
{
    Value out = {static_cast<Value::Type>(value.type), value.word, {}, {}};
    if (value.type == QEL_VALUE_STRING && value.text)
        out.text.assign(value.text, value.count);
    if (value.type == QEL_VALUE_WORDS && value.words)
        out.list.assign(value.words, value.words + value.count);
    out.mark = static_cast<Value::Mark>(value.mark);
    return out;
}

// Returns the length the whole text has, without its terminator, even when less was written: a
// result of `size` or more means it was cut. Ten bytes into a `size` of 8 writes 7 and a
// terminator and returns 10, so a second call needs 11. With `size` 0 nothing is written, and
// `out` may be null.
uint32_t put(const std::string &text, char *out, uint32_t size)
{
    if (size > 0) {
        const size_t length = text.size() < size ? text.size() : size - 1;
        memcpy(out, text.data(), length);
        out[length] = '\0';
    }
    return static_cast<uint32_t>(text.size());
}

// A text argument as a start record keeps it: read safely, at most as
// much as the trace ever keeps.
void read_text(qeltrace::Record &start, uint32_t pointer)
{
    // One byte more than is kept, so that a text of exactly QEL_TRACE_TEXT_MOST bytes, which is
    // whole, can be told from a longer one, which is cut.
    std::string text(QEL_TRACE_TEXT_MOST + 1, '\0');
    qeltrace::install_safe_reads();
    const int32_t length = qeltrace::read_string(
        &text[0], reinterpret_cast<const void *>(static_cast<uintptr_t>(pointer)),
        QEL_TRACE_TEXT_MOST + 1);
    if (length < 0) {
        start.text_state = QEL_TEXT_UNREADABLE;
        return;
    }
    const bool cut = static_cast<uint32_t>(length) > QEL_TRACE_TEXT_MOST;
    text.resize(cut ? QEL_TRACE_TEXT_MOST : static_cast<size_t>(length));
    start.text = text;
    start.text_state = cut ? QEL_TEXT_CUT : QEL_TEXT_WHOLE;
}

} // namespace

extern "C" {

uint32_t qeltrace_show_value(const QelValue *value, int json, char *out, uint32_t size)
{
    const Value shown = value_of(*value);
    return put(json ? qeltrace::json_value(shown) : qeltrace::text_value(shown), out, size);
}

// `text` is taken by its length and needs no terminator; `also` does need one, or may be null for
// none.
uint32_t qeltrace_message_text(const char *text, uint32_t length, const char *also, char *out,
                               uint32_t size)
{
    return put(qeltrace::message_text(std::string(text, length), also ? also : ""), out, size);
}

uint32_t qeltrace_call_name(int32_t number, char *out, uint32_t size)
{
    return put(qeltrace::call_name(number), out, size);
}

const QelCall *qeltrace_find_call(const char *word)
{
    return qeltrace::find_call(word);
}

uint32_t qeltrace_team_key(int32_t call, const char *key, char *out, uint32_t size)
{
    return put(qeltrace::team_key(call, key), out, size);
}

uint32_t qeltrace_catalog_key(int32_t call, const char *key, char *out, uint32_t size)
{
    return put(qeltrace::catalog_key(call, key), out, size);
}

// Turns the lookup's true and false into C's 0 and -1.
int qeltrace_find_code(const char *word, int32_t *code)
{
    return qeltrace::find_code(word, *code) ? 0 : -1;
}

// Codes come in ascending order, as the map keeps them, so a caller lists them by counting up from
// 0 until null; `code` is then left as it was. The pointer is into the names in use and lasts only
// as long as they do.
const char *qeltrace_code_at(uint32_t index, int32_t *code)
{
    const auto &codes = qeltrace::names_in_use().codes;
    if (index >= codes.size())
        return nullptr;
    const auto named = std::next(codes.begin(), index);
    *code = named->first;
    return named->second.c_str();
}

// A list given in `names` wins, and `calls` is then ignored. Without one, `count` is ignored and
// `calls` decides whether kernel calls are suggested beside entries.
uint32_t qeltrace_did_you_mean(const char *word, const char *const *names, uint32_t count,
                               int calls, char *out, uint32_t size)
{
    const std::vector<std::string> among = names   ? std::vector<std::string>(names, names + count)
                                           : calls ? qeltrace::call_and_entry_names()
                                                   : qeltrace::entry_names();
    return put(qeltrace::did_you_mean(word, among), out, size);
}

// Entries are listed by counting up from 0 until -1, which leaves `entry` untouched.
int qeltrace_entry_at(uint32_t index, QelEntryInfo *entry)
{
    if (index >= qeltrace::entry_count())
        return -1;
    entry_info(qeltrace::entry_at(index), *entry);
    return 0;
}

int qeltrace_entry_named(const char *name, QelEntryInfo *entry)
{
    const qeltrace::Entry *found = qeltrace::find_entry(name);
    if (found == nullptr)
        return -1;
    entry_info(*found, *entry);
    return 0;
}

QelCallView *qeltrace_view_kcall(const void *block, uint32_t size)
{
    QelCallView *view = new QelCallView;
    view->event = qeltrace::kcall_event(nullptr, block, block, size);
    // The event's keys may be the team's names, so each is turned back for `params`: with
    // `x1=timeout` in the names file, the key is "timeout" and the param "x1". An event with a
    // mark loses its arguments instead, which keeps both lists empty together.
    if (view->event.mark.empty())
        for (const qeltrace::Item &item : view->event.args)
            view->params.push_back(qeltrace::catalog_key(view->event.call, item.key));
    else
        view->event.args.clear();
    return view;
}

// A name that isn't a traced entry still gives a view, with no arguments, to be filled by
// qeltrace_view_add. `read` says whether string arguments may be followed in this process's
// memory.
QelCallView *qeltrace_view_entry(const char *entry, const uint32_t *args, uint32_t count, int read)
{
    const int32_t index = qeltrace_entry_index(entry);
    if (index < 0)
        return qeltrace_view_named(entry);
    const qeltrace::Entry &traced = qeltrace::entry_at(static_cast<uint32_t>(index));
    qeltrace::Record start;
    start.entry = static_cast<uint32_t>(index);
    // Words beyond the entry's own parameters are dropped, as `params` is indexed below: 5 given
    // to an entry of 3 leaves 3.
    start.count = count < traced.count ? count : traced.count;
    for (uint32_t i = 0; i < start.count; ++i) {
        start.words[i] = args[i];
        if (traced.params[i].kind == qeltrace::ValueKind::String && args[i] != 0 && read)
            read_text(start, args[i]);
    }
    QelCallView *view = new QelCallView;
    qeltrace::call_event(view->event, nullptr, start, nullptr);
    for (uint32_t i = 0; i < start.count; ++i) {
        view->params.push_back(traced.params[i].name);
        // The text was not read, so the argument call_event made for it is replaced by the bare
        // pointer. A null one stays as call_event made it.
        if (!read && traced.params[i].kind == qeltrace::ValueKind::String && args[i] != 0)
            view->event.args[i].value = qeltrace::pointer_value(args[i]);
    }
    return view;
}

QelCallView *qeltrace_view_named(const char *name)
{
    QelCallView *view = new QelCallView;
    view->event.name = name;
    return view;
}

// The key serves as both the shown name and the param. Adding can move the lists' storage, so
// pointers got earlier from the view's keys, params or values must not be used after it.
void qeltrace_view_add(QelCallView *view, const char *key, const QelValue *value)
{
    view->event.args.push_back({key, value_of(*value), false});
    view->params.push_back(key);
}

void qeltrace_view_free(QelCallView *view)
{
    delete view;
}

const char *qeltrace_view_name(const QelCallView *view)
{
    return view->event.name.c_str();
}

uint32_t qeltrace_view_count(const QelCallView *view)
{
    return static_cast<uint32_t>(view->event.args.size());
}

// The index is not checked, here or in the param and value lookups: it must be below
// qeltrace_view_count.
const char *qeltrace_view_key(const QelCallView *view, uint32_t index)
{
    return view->event.args[index].key.c_str();
}

const char *qeltrace_view_param(const QelCallView *view, uint32_t index)
{
    return view->params[index].c_str();
}

// Lends the view's own text and words rather than copying them. `count` is the number of words for
// a list and of bytes otherwise, the same meaning value_of reads, so a value can be passed back
// in.
void qeltrace_view_value(const QelCallView *view, uint32_t index, QelValue *value)
{
    const Value &from = view->event.args[index].value;
    const bool words = from.type == Value::Words;
    *value = {static_cast<uint32_t>(from.type),
              from.word,
              from.text.data(),
              from.list.data(),
              static_cast<uint32_t>(words ? from.list.size() : from.text.size()),
              static_cast<uint32_t>(from.mark)};
}

// Notes may be set in any order, and a later one replaces an earlier one at its index. A first
// note at index 2 makes three, with 0 and 1 empty.
void qeltrace_view_note(QelCallView *view, uint32_t index, const char *note)
{
    if (view->notes.size() <= index)
        view->notes.resize(index + 1);
    view->notes[index] = note;
}

// The view keeps the text so that the pointer outlives this call; asking again replaces it. The
// arguments' JSON has a string of its own, so both can be held at once.
const char *qeltrace_view_text(QelCallView *view)
{
    view->text = qeltrace::call_text(view->event, view->notes);
    return view->text.c_str();
}

const char *qeltrace_view_args(QelCallView *view)
{
    view->args = qeltrace::args_json(view->event);
    return view->args.c_str();
}

// Each member's `json` is handed on as it stands, not quoted here. With `count` 0, `members` is
// never read.
uint32_t qeltrace_owner_line(const QelOrigin *origin, const char *event, const char *text,
                             const QelMember *members, uint32_t count, int json, char *out,
                             uint32_t size)
{
    qeltrace::Members all;
    for (uint32_t i = 0; i < count; ++i)
        all.push_back({members[i].key, members[i].json});
    return put(qeltrace::render_owner(origin, event, text, all, json != 0), out, size);
}
}
