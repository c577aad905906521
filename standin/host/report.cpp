#include "standin/host/report.h"

#include "standin/recorder/recorder.h"

#include <mutex>

namespace qelhost {

namespace {

FILE *g_out = nullptr;
bool g_json = false;
std::mutex g_lock;

std::string formatted(const char *pattern, uint32_t word)
{
    char text[24];
    snprintf(text, sizeof text, pattern, word);
    return text;
}

// A quoted string; bytes outside printable ASCII as `escape` of their value.
std::string quoted(const std::string &text, const char *escape)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\')
            out += std::string("\\") + static_cast<char>(c);
        else if (c < 0x20 || c >= 0x7f)
            out += formatted(escape, c);
        else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

} // namespace

Shown shown_word(uint32_t word)
{
    const int32_t value = static_cast<int32_t>(word);
    const std::string text =
        value < 0 && value > -65536 ? std::to_string(value) : std::to_string(word);
    return {text, std::to_string(word)};
}

Shown shown_signed(uint32_t word)
{
    const std::string text = std::to_string(static_cast<int32_t>(word));
    return {text, text};
}

Shown shown_pointer(uint32_t word)
{
    const std::string text = formatted("0x%08x", word);
    return {text, "\"" + text + "\""};
}

Shown shown_string(const std::string &text)
{
    return {quoted(text, "\\x%02x"), json_string(text)};
}

Shown shown_null()
{
    return {"null", "null"};
}

Shown shown_words(const std::vector<uint32_t> &words)
{
    Shown out = {"{", "["};
    for (size_t i = 0; i < words.size(); ++i) {
        out.text += (i ? ", " : "") + shown_word(words[i]).text;
        out.json += (i ? "," : "") + std::to_string(words[i]);
    }
    out.text += "}";
    out.json += "]";
    return out;
}

std::string text_call(const std::string &name, const std::vector<ShownItem> &items)
{
    std::string out = name + "(";
    for (size_t i = 0; i < items.size(); ++i) {
        out += (i ? ", " : "") + items[i].key + "=" + items[i].value.text;
        if (items[i].marked)
            out += " [" + items[i].note + "]";
    }
    return out + ")";
}

std::string json_object(const std::vector<ShownItem> &items)
{
    std::string out = "{";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + json_string(items[i].key) + ":" + items[i].value.json;
    return out + "}";
}

// JSON text is UTF-8: each byte stands for the character of its value.
std::string json_string(const std::string &text)
{
    return quoted(text, "\\u%04x");
}

std::string escaped(const std::string &text)
{
    std::string out;
    for (unsigned char c : text)
        out +=
            c < 0x20 || c >= 0x7f ? formatted("\\x%02x", c) : std::string(1, static_cast<char>(c));
    return out;
}

void report_to(FILE *out, bool json)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_out = out;
    g_json = json;
}

bool reporting_json()
{
    return g_json;
}

void report(const QelOrigin *origin, const char *event, const std::string &text,
            const std::vector<std::pair<std::string, std::string>> &members)
{
    std::string line;
    if (g_json) {
        line = "{\"event\":" + json_string(event);
        if (origin)
            line += ",\"thread\":" + std::to_string(origin->thread) +
                    ",\"module\":" + json_string(origin->module);
        for (const auto &member : members)
            line += "," + json_string(member.first) + ":" + member.second;
        line += "}\n";
    } else {
        if (origin)
            line = "[" + std::string(origin->module) + " " + std::to_string(origin->thread) + "] ";
        line += std::string(event) + ": " + text + "\n";
    }
    // In the trace's order, by its own writer, when one runs.
    if (standin_trace_line(line.c_str()))
        return;
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_out == nullptr)
        return;
    fputs(line.c_str(), g_out);
    fflush(g_out);
}

} // namespace qelhost
