#include "standin/host/call_view.h"

#include <string.h>

#include "trace/arguments.h"
#include "trace/block_fields.h"
#include "trace/catalog.h"
#include "trace/entries.h"
#include "trace/names.h"

namespace qelhost {

namespace {

using qeltrace::name_text;
using qeltrace::null_name;
using qeltrace::words_at;

// The catalog's row for the block, when the block is laid out as it says.
const QelCall *row_of(const StandinCall &call)
{
    const QelCall *row = qel_catalog_find(static_cast<int32_t>(qel_word_at(call.block, 0)));
    if (row == nullptr || call.size != row->total_size ||
        qel_word_at(call.block, 4) != row->total_size ||
        qel_word_at(call.block, 8) != row->reply_size)
        return nullptr;
    return row;
}

Shown field_value(const QelCall &row, const void *block, const QelField &field)
{
    if (field.kind == QEL_KIND_NAME)
        return null_name(row, block, field) ? shown_null()
                                            : shown_string(name_text(block, field.offset));
    if (field.size > 4)
        return shown_words(words_at(block, field.offset, field.size));
    if (field.kind == QEL_KIND_POINTER)
        return shown_pointer(qel_word_at(block, field.offset));
    return shown_word(qel_word_at(block, field.offset));
}

bool words_match(const Pattern &pattern, const std::vector<uint32_t> &words)
{
    if (pattern.kind == Pattern::Word)
        return words.size() == 1 && words[0] == pattern.word;
    if (pattern.words.size() != words.size())
        return false;
    for (size_t i = 0; i < words.size(); ++i)
        if (pattern.words[i].kind == Pattern::Word && pattern.words[i].word != words[i])
            return false;
    return true;
}

bool field_matches(const QelCall &row, const void *block, const QelField &field,
                   const Pattern &pattern)
{
    switch (pattern.kind) {
    case Pattern::Any:
        return true;
    case Pattern::Null:
        return null_name(row, block, field);
    case Pattern::Text: {
        char expected[8] = {};
        memcpy(expected, pattern.text.data(), pattern.text.size());
        return memcmp(static_cast<const char *>(block) + field.offset, expected, 8) == 0;
    }
    default:
        return words_match(pattern, words_at(block, field.offset, field.size));
    }
}

Shown entry_value(qeltrace::ValueKind kind, uint32_t word)
{
    switch (kind) {
    case qeltrace::ValueKind::Signed:
        return shown_signed(word);
    case qeltrace::ValueKind::Bits: {
        char text[16];
        snprintf(text, sizeof text, "0x%x", word);
        return {text, std::to_string(word)};
    }
    case qeltrace::ValueKind::Pointer:
        return shown_pointer(word);
    case qeltrace::ValueKind::String: {
        const char *text = reinterpret_cast<const char *>(static_cast<uintptr_t>(word));
        return text ? shown_string(text) : shown_null();
    }
    default:
        return shown_word(word);
    }
}

bool entry_matches(qeltrace::ValueKind kind, uint32_t word, const Pattern &pattern)
{
    const char *text = reinterpret_cast<const char *>(static_cast<uintptr_t>(word));
    switch (pattern.kind) {
    case Pattern::Any:
        return true;
    case Pattern::Null:
        return word == 0;
    case Pattern::Text:
        return kind == qeltrace::ValueKind::String && text && pattern.text == text;
    default:
        return word == pattern.word;
    }
}

const Pattern *pattern_named(const std::vector<NamedPattern> &patterns, const std::string &name)
{
    for (const NamedPattern &pattern : patterns)
        if (pattern.name == name)
            return &pattern.value;
    return nullptr;
}

// Adds the argument, marked when its pattern does not match.
void add(std::vector<ShownItem> &args, const std::string &name, Shown value, const Pattern *pattern,
         bool matches, bool &all)
{
    ShownItem item(name, std::move(value));
    if (pattern && !matches) {
        item.marked = true;
        item.note = "expected " + pattern_text(*pattern);
        all = false;
    }
    args.push_back(item);
}

} // namespace

CallName name_of(const StandinCall &call)
{
    if (call.block == nullptr)
        return {call.entry, -1};
    const int32_t number = static_cast<int32_t>(qel_word_at(call.block, 0));
    return {qeltrace::call_name(number), number};
}

bool view_call(const StandinCall &call, const std::vector<NamedPattern> &patterns,
               std::vector<ShownItem> &args, bool readText)
{
    bool all = true;
    if (call.block) {
        const QelCall *row = row_of(call);
        if (row == nullptr) {
            for (const NamedPattern &pattern : patterns)
                add(args, pattern.name, {"?", "null"}, &pattern.value, false, all);
            return all;
        }
        const QelField *fields[32];
        const uint32_t count = qel_argument_fields(row, fields, 32);
        for (uint32_t i = 0; i < count && i < 32; ++i) {
            const QelField &field = *fields[i];
            const Pattern *pattern = pattern_named(patterns, field.name);
            add(args, qeltrace::team_key(row->number, field.name),
                field_value(*row, call.block, field), pattern,
                pattern && field_matches(*row, call.block, field, *pattern), all);
        }
        return all;
    }
    const qeltrace::Entry *entry = qeltrace::find_entry(call.entry);
    for (uint32_t i = 0; entry && i < entry->count && i < call.count; ++i) {
        const qeltrace::Param &param = entry->params[i];
        const Pattern *pattern = pattern_named(patterns, param.name);
        const bool text = param.kind == qeltrace::ValueKind::String;
        add(args, param.name,
            text && !readText ? shown_pointer(call.args[i]) : entry_value(param.kind, call.args[i]),
            pattern, pattern && entry_matches(param.kind, call.args[i], *pattern), all);
    }
    return all;
}

std::string pattern_text(const Pattern &pattern)
{
    switch (pattern.kind) {
    case Pattern::Any:
        return "*";
    case Pattern::Null:
        return "null";
    case Pattern::Text:
        return shown_string(pattern.text).text;
    case Pattern::Word:
        return shown_word(pattern.word).text;
    case Pattern::Words: {
        std::string text = "{";
        for (size_t i = 0; i < pattern.words.size(); ++i)
            text += (i ? ", " : "") + pattern_text(pattern.words[i]);
        return text + "}";
    }
    }
    return "";
}

} // namespace qelhost
