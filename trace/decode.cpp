// Events decoded from what the simulator's entries received.
#include "trace/decode.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "trace/block_fields.h"
#include "trace/catalog.h"
#include "trace/entries.h"
#include "trace/names.h"

namespace qeltrace {
namespace {

// Chooses the reading by the field's kind: an id is the run of words that covers the field's whole
// size, a name is text, and everything else is the single word at the field's offset, shown as a
// pointer or as an unsigned number.
Value input_value(const QelField &field, const void *block)
{
    switch (field.kind) {
    case QEL_KIND_ID:
        return words_value(words_at(block, field.offset, field.size));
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
const QelField *find_input(const QelCall &call, const char *name, bool nameField)
{
    // Of two fields of one name, the argument copy holds the argument.
    const QelField *found = nullptr;
    for (uint32_t i = 0; i < call.field_count; ++i) {
        const QelField &field = call.fields[i];
        // A name field and a plain word can both be called "name", so the kind has to agree with
        // what the caller asks for as well.
        if (field.role != QEL_ROLE_INPUT || strcmp(name, field.name) != 0 ||
            nameField != (field.kind == QEL_KIND_NAME))
            continue;
        // The argument copy lies at or past reply_size. With a reply_size of 12 and matches at
        // offsets 8 and 16, the field at 16 wins in either order: it replaces the one at 8, and
        // the one at 8 cannot replace it, since 8 is below 12.
        if (found == nullptr || field.offset >= call.reply_size)
            found = &field;
    }
    return found;
}

// Adds nothing when the row has no name field. null_name is asked before the text is read, so a
// null name shows as null instead of as whatever text the field holds.
void add_name(const QelCall &call, const void *block, std::vector<Item> &args)
{
    const QelField *field = find_input(call, "name", true);
    if (field == nullptr)
        return;
    if (null_name(call, block, *field))
        args.push_back({"name", null_value(), false});
    else
        args.push_back({"name", input_value(*field, block), false});
}

// Every argument in the order of the signature, each followed by the words
// read through it ("pair[0]") or converted from what it points to
// ("time.seconds" from "record"): added to `args`.
void add_call_args(const QelCall &call, const void *block, std::vector<Item> &args)
{
    for (uint32_t p = 0; p < call.param_count; ++p) {
        const char *param = call.params[p];
        // The name needs its own path: the lookup below passes false and so skips fields of the
        // name kind.
        if (strcmp(param, "name") == 0) {
            add_name(call, block, args);
            continue;
        }
        // A parameter without an input field of its own name adds no item here, yet the loop below
        // can still add the words that belong to it.
        if (const QelField *field = find_input(call, param, false))
            args.push_back({param, input_value(*field, block), false});
        const size_t length = strlen(param);
        for (uint32_t i = 0; i < call.field_count; ++i) {
            const QelField &field = call.fields[i];
            // The bracket has to follow the parameter's name directly: for "pair", "pair[0]"
            // matches but "pair2[0]" does not. Once `length` characters match, the index reaches
            // at most the terminator.
            const bool readThrough =
                strncmp(field.name, param, length) == 0 && field.name[length] == '[';
            if (field.role == QEL_ROLE_INPUT &&
                (readThrough || (field.converted && strcmp(param, field.converted) == 0)))
                args.push_back({field.name, input_value(field, block), false});
        }
    }
}

void add_call_reply(const QelCall &call, const void *after, int32_t code, std::vector<Item> &reply)
{
    for (uint32_t i = 0; i < call.field_count; ++i) {
        const QelField &field = call.fields[i];
        if (field.role != QEL_ROLE_REPLY)
            continue;
        Value value = field.kind == QEL_KIND_WORD
                          ? unsigned_value(qel_word_at(after, field.offset))
                          : words_value(words_at(after, field.offset, field.size));
        // An item is added whether or not its word reached the caller; the flag, worked out from
        // the result code and the block after the call, tells the two apart.
        reply.push_back({field.name, std::move(value), qel_field_copied(&field, code, after) != 0});
    }
}

// `event` made anew, its lists keeping their room.
void clear_event(Event &event)
{
    // The vectors are moved out first because assigning a fresh Event would replace them and drop
    // their capacity; clear() empties them but keeps it.
    std::vector<Item> args = std::move(event.args);
    std::vector<Item> reply = std::move(event.reply);
    args.clear();
    reply.clear();
    event = Event{};
    event.args = std::move(args);
    event.reply = std::move(reply);
}

// Works in stages, each giving up with a mark: a whole header, a number in the catalog, both sizes
// as the row has them, a block as long as its header says. Only a block that passes them all is
// decoded by its row's field offsets; any other that has a header keeps its words raw.
void make_kcall_event(Event &event, const QelOrigin *origin, const void *before, const void *after,
                      uint32_t size)
{
    event.event = "kcall";
    event.origin = origin;
    if (size < KCALL_HEADER_SIZE) { // not even its header: nothing of it is read
        event.name = "kcall";
        event.mark = "a block of " + std::to_string(size) + " bytes, short of its " +
                     std::to_string(KCALL_HEADER_SIZE) + "-byte header";
        return;
    }
    event.has_call = true;
    // Word 0 has two uses, the call number before the call and the result code after it, hence the
    // reads from two blocks.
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
        // For example, 32 bytes given under a header that says 40: the number and sizes fit the
        // row, but fields near its end could lie outside the block.
        event.mark = "a block of " + std::to_string(size) + " bytes given for its header's " +
                     std::to_string(total);
    } else {
        event.name = call->name;
        event.args.reserve(call->field_count);
        event.reply.reserve(call->field_count);
        add_call_args(*call, before, event.args);
        add_call_reply(*call, after, code, event.reply);
        // Both lists are filled by now, and the return leaves `raw` empty, so a decoded block is
        // not shown raw as well.
        name_event(event);
        return;
    }
    // Reached by the three marked cases above. The words are those from before the call, as many
    // as were given, not as many as the header claims.
    event.raw = words_at(before, 0, size);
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
    case ValueKind::String: // read by the recorder: see text_value
        return pointer_value(word);
    }
    return null_value();
}

// The string argument as its start record keeps it.
Value text_value(const Record &start, uint32_t word)
{
    // A null pointer shows as null whatever the record's text state is, which leaves the
    // Unreadable mark to pointers that are not null.
    if (word == 0)
        return null_value();
    switch (start.text_state) {
    case QEL_TEXT_WHOLE:
        return string_value(start.text);
    case QEL_TEXT_CUT:
        return marked(string_value(start.text), Value::Cut);
    default:
        return marked(pointer_value(word), Value::Unreadable);
    }
}

void make_entry_event(Event &event, const QelOrigin *origin, const Record &start, uint32_t value)
{
    event.origin = origin;
    const Entry &entry = entry_at(start.entry);
    event.name = entry.name;
    event.event = entry.event;
    event.has_result = true;
    // Bounded by both counts, so that neither a word without a parameter nor a parameter without a
    // recorded word is used.
    for (uint32_t i = 0; i < start.count && i < entry.count; ++i) {
        const Param &param = entry.params[i];
        event.args.push_back({param.name,
                              param.kind == ValueKind::String
                                  ? text_value(start, start.words[i])
                                  : entry_value(param.kind, start.words[i]),
                              false});
    }
    // For a call with no end record the caller passes 0 here; the phase set in call_event tells
    // that 0 from a returned one.
    event.result = entry_value(entry.result, value);
}

} // namespace

Event kcall_event(const QelOrigin *origin, const void *before, const void *after, uint32_t size)
{
    Event event = {};
    make_kcall_event(event, origin, before, after, size);
    return event;
}

// Takes one of three ways: argument words for an entry other than the gate, a marked event when
// the block could not be read at the start, or the decoding of the block itself. The phase is set
// last, for all three, from whether there is an end record.
void call_event(Event &event, const QelOrigin *origin, const Record &start, const Record *end)
{
    clear_event(event);
    if (start.entry != kEntry_syscall_entry) {
        make_entry_event(event, origin, start, end ? end->words[0] : 0);
    } else if (start.flags & QEL_BLOCK_UNREADABLE) {
        event.event = "kcall";
        event.origin = origin;
        event.name = "syscall_entry";
        event.has_result = true;
        event.result = signed_value(end ? end->words[0] : 0);
        char mark[64];
        snprintf(mark, sizeof mark, "the block at 0x%08x cannot be read", start.words[0]);
        event.mark = mark;
    } else {
        // The block as the kernel left it, as far as it can be read.
        uint32_t after[KCALL_BLOCK_MAX_WORDS];
        // Starts from the words before the call, then lays the end record's words over them: with
        // 9 words at the start and 3 at the end, words 0 to 2 come from the end and 3 to 8 from
        // the start. Without a readable end, `after` equals the start block, so its word 0 is
        // still the call number.
        memcpy(after, start.words, sizeof after);
        if (end && !(end->flags & QEL_BLOCK_UNREADABLE))
            memcpy(after, end->words, 4 * std::min(start.count, end->count));
        // The record counts words and the decoder bytes: 9 words make 36.
        make_kcall_event(event, origin, start.words, after, 4 * start.count);
    }
    event.phase = end ? Event::Complete : Event::Started;
}

Event resumed_event(const QelOrigin *origin, const Record &end)
{
    Event event = {};
    const Entry &entry = entry_at(end.entry);
    event.event = entry.event;
    event.origin = origin;
    // The call number is not taken from an end record, so a gate call gets the general name and
    // has_call stays false.
    event.name = end.entry == kEntry_syscall_entry ? "kcall" : entry.name;
    event.has_result = true;
    event.result = end.entry == kEntry_syscall_entry ? signed_value(end.words[0])
                                                     : entry_value(entry.result, end.words[0]);
    event.phase = Event::Resumed;
    return event;
}

} // namespace qeltrace
