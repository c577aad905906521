/*
 * Builds a line in a fixed buffer; append and append_json_string both go through appendf, the one
 * place that enforces the limit.
 */
#include "kerneltrace/trace_text.h"

#include <stdarg.h>
#include <stdio.h>

namespace qeltrace {

void TraceText::append(const char *text)
{
    appendf("%s", text);
}

void TraceText::appendf(const char *format, ...)
{
    const size_t room = sizeof text_ - length_;
    va_list arguments;
    va_start(arguments, format);
    const int wanted = vsnprintf(text_ + length_, room, format, arguments);
    va_end(arguments);
    // vsnprintf returns the length it wanted: with room for 10 and 25 wanted, 9 are added, so
    // length_ stays on the terminator.
    if (wanted > 0)
        length_ += static_cast<size_t>(wanted) < room ? static_cast<size_t>(wanted) : room - 1;
}

void TraceText::append_json_string(const char *text)
{
    append("\"");
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; ++c) {
        if (*c == '"' || *c == '\\')
            appendf("\\%c", *c);
        else if (*c < 0x20)
            appendf("\\u%04x", *c);
        else
            appendf("%c", *c);
    }
    append("\"");
}

} // namespace qeltrace
