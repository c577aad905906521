// Script text from the script's model, in the syntax script.cpp reads.
#include <stdio.h>

#include "standin/host/report.h"
#include "standin/host/script.h"

namespace qelhost {

namespace {

// A word as the trace shows one of that kind: a pointer or bits in hex,
// another word in decimal, small negative values with their sign.
std::string word_text(uint32_t word, bool hex, bool pointer)
{
    return shown(trace_word(pointer ? QEL_VALUE_POINTER
                            : hex   ? QEL_VALUE_BITS
                                    : QEL_VALUE_UNSIGNED,
                            word))
        .text;
}

} // namespace

std::string pattern_text(const Pattern &pattern, bool hex, bool pointer)
{
    switch (pattern.kind) {
    case Pattern::Any:
        return "*";
    case Pattern::Null:
        return "null";
    case Pattern::Text:
        return shown(trace_string(pattern.text)).text;
    case Pattern::Word:
        return word_text(pattern.word, hex, pointer);
    case Pattern::Words: {
        std::string text = "{";
        for (size_t i = 0; i < pattern.words.size(); ++i)
            text += (i ? ", " : "") + pattern_text(pattern.words[i], hex, false);
        return text + "}";
    }
    }
    return "";
}

namespace {

// An argument's value, read by the kind of word it is.
std::string argument_text(const CallName &call, const NamedPattern &arg)
{
    if (call.number >= 0) {
        const QelField *field = qel_field_named(qel_catalog_find(call.number), arg.name.c_str(), 0);
        return pattern_text(arg.value, false, field && field->kind == QEL_KIND_POINTER);
    }
    QelEntryInfo entry = {};
    find_entry(call.name, entry);
    for (uint32_t i = 0; i < entry.count; ++i)
        if (arg.name == entry.params[i].name)
            return pattern_text(arg.value, entry.params[i].kind == QEL_VALUE_BITS,
                                entry.params[i].kind == QEL_VALUE_POINTER);
    return pattern_text(arg.value, false, false);
}

std::string words_text(const std::vector<uint32_t> &words, size_t first, size_t count)
{
    if (count == 1)
        return word_text(words[first], false, false);
    std::string text = "{";
    for (size_t i = 0; i < count; ++i)
        text += (i ? ", " : "") + word_text(words[first + i], false, false);
    return text + "}";
}

// The reply after the code: by the call's reply fields when the words are
// its whole reply part and nothing lies outside those fields, else as
// @OFFSET and the words.
std::string reply_text(const QelCall &call, const Reply &reply)
{
    if (reply.words.empty())
        return "";
    const size_t whole = (call.reply_size > 12 ? call.reply_size - 12 : 0) / 4;
    std::string named;
    std::vector<bool> covered(reply.words.size(), false);
    for (uint32_t i = 0; reply.offset == 12 && reply.words.size() == whole && i < call.field_count;
         ++i) {
        const QelField &field = call.fields[i];
        if (field.role != QEL_ROLE_REPLY || field.offset < 12 || field.offset >= call.reply_size)
            continue;
        const size_t first = (field.offset - 12) / 4, count = field.size / 4;
        for (size_t w = first; w < first + count && w < covered.size(); ++w)
            covered[w] = true;
        named +=
            " " + team_key(call.number, field.name) + "=" + words_text(reply.words, first, count);
    }
    bool byName = reply.offset == 12 && reply.words.size() == whole;
    for (size_t w = 0; w < covered.size(); ++w)
        byName = byName && (covered[w] || reply.words[w] == 0);
    if (byName)
        return named;
    std::string text = " @" + std::to_string(reply.offset);
    for (uint32_t word : reply.words)
        text += " " + word_text(word, false, false);
    return text;
}

// A kernel call's code in decimal; an entry's result as the trace shows
// one of its kind; "*" for an entry's own.
std::string result_text(const Expectation &expect)
{
    if (expect.ownResult)
        return "*";
    const uint32_t word = static_cast<uint32_t>(expect.reply.code);
    QelEntryInfo entry;
    if (expect.call.number >= 0 || !find_entry(expect.call.name, entry))
        return std::to_string(expect.reply.code);
    return word_text(word, entry.result == QEL_VALUE_BITS, entry.result == QEL_VALUE_POINTER);
}

} // namespace

std::string expectation_text(const Expectation &expect)
{
    std::string text = "expect " + expect.call.name;
    for (const NamedPattern &arg : expect.args)
        text += " " +
                (expect.call.number >= 0 ? team_key(expect.call.number, arg.name) : arg.name) +
                "=" + argument_text(expect.call, arg);
    text += " -> " + result_text(expect);
    if (expect.call.number >= 0)
        text += reply_text(*qel_catalog_find(expect.call.number), expect.reply);
    if (expect.times > 1)
        text += " times " + std::to_string(expect.times);
    return text;
}

std::string heading_lines(const std::vector<std::string> &heading)
{
    std::string text;
    for (const std::string &line : heading)
        text += comment_line(line);
    return text;
}

std::string part_line(const std::string &module)
{
    return "\nmodule " + module + "\n";
}

std::string comment_line(const std::string &text)
{
    return "# " + text + "\n";
}

} // namespace qelhost
