/*
 * Checks a recorded call against expected argument patterns. view_of has the trace decode the call
 * into a view, matches walks the view's parameters and notes each mismatch on it, and text_of and
 * args_of render that view. A call with a block is a kernel call, compared by its decoded values;
 * one without is an entry, compared by its argument words except where a pattern asks for text.
 */
#include "standin/host/call_view.h"

#include "standin/host/report.h"
#include "trace/catalog.h"

namespace qelhost {

namespace {

// Reduces the value to a list: an array gives its words, a string or null gives none, anything
// else its single word. A Word pattern of 5 thus also matches a one-word array holding 5. A list
// pattern needs the same length, and its elements that are not Word accept any value.
bool words_match(const Pattern &pattern, const QelValue &value)
{
    const std::vector<uint32_t> words =
        value.type == QEL_VALUE_WORDS
            ? std::vector<uint32_t>(value.words, value.words + value.count)
        : value.type == QEL_VALUE_STRING || value.type == QEL_VALUE_NULL
            ? std::vector<uint32_t>{}
            : std::vector<uint32_t>{value.word};
    if (pattern.kind == Pattern::Word)
        return words.size() == 1 && words[0] == pattern.word;
    if (pattern.words.size() != words.size())
        return false;
    for (size_t i = 0; i < words.size(); ++i)
        if (pattern.words[i].kind == Pattern::Word && pattern.words[i].word != words[i])
            return false;
    return true;
}

// A kernel call's argument as the trace decoded it; an entry's, the text
// as decoded and the word as given (`word`).
bool value_matches(const Pattern &pattern, const QelValue &value, bool entry, uint32_t word)
{
    switch (pattern.kind) {
    case Pattern::Any:
        return true;
    case Pattern::Null:
        return entry ? word == 0 : value.type == QEL_VALUE_NULL;
    case Pattern::Text:
        // A string the trace did not keep whole never matches, even if the part shown equals the
        // pattern.
        return value.type == QEL_VALUE_STRING && value.mark == QEL_VALUE_WHOLE &&
               pattern.text == std::string(value.text, value.count);
    default:
        return entry ? word == pattern.word : words_match(pattern, value);
    }
}

const Pattern *pattern_named(const std::vector<NamedPattern> &patterns, const std::string &name)
{
    for (const NamedPattern &pattern : patterns)
        if (pattern.name == name)
            return &pattern.value;
    return nullptr;
}

} // namespace

CallName name_of(const StandinCall &call)
{
    // Entries have no call number, so -1 stands in for it; a kernel call's number is the first
    // word of its block.
    if (call.block == nullptr)
        return {call.entry, -1};
    const int32_t number = static_cast<int32_t>(qel_word_at(call.block, 0));
    return {
        from_trace([&](char *out, uint32_t size) { return qeltrace_call_name(number, out, size); }),
        number};
}

CallView view_of(const StandinCall &call, bool readText)
{
    return CallView(call.block ? qeltrace_view_kcall(call.block, call.size)
                               : qeltrace_view_entry(call.entry, call.args, call.count, readText),
                    qeltrace_view_free);
}

// `differ` must come in empty: for a decoded call the result is whether it is still empty at the
// end.
bool matches(const StandinCall &call, const std::vector<NamedPattern> &patterns, QelCallView &view,
             std::vector<std::string> &differ)
{
    const uint32_t count = qeltrace_view_count(&view);
    if (call.block && count == 0) { // shown raw: nothing of it can be compared
        for (const NamedPattern &pattern : patterns)
            differ.push_back(pattern.name);
        return patterns.empty();
    }
    for (uint32_t i = 0; i < count; ++i) {
        const Pattern *pattern = pattern_named(patterns, qeltrace_view_param(&view, i));
        QelValue value;
        qeltrace_view_value(&view, i, &value);
        // A parameter no pattern names is accepted. A kernel call passes 0 as the word because its
        // comparison reads only the decoded value.
        if (pattern == nullptr ||
            value_matches(*pattern, value, call.block == nullptr, call.block ? 0 : call.args[i]))
            continue;
        qeltrace_view_note(&view, i, ("expected " + pattern_text(*pattern)).c_str());
        differ.push_back(qeltrace_view_key(&view, i));
    }
    return differ.empty();
}

std::string text_of(QelCallView &view)
{
    return qeltrace_view_text(&view);
}

std::string args_of(QelCallView &view)
{
    return qeltrace_view_args(&view);
}

} // namespace qelhost
