// A line of the trace, built in place before it is written in one piece.
#ifndef KERNELTRACE_TRACE_TEXT_H
#define KERNELTRACE_TRACE_TEXT_H

#include <stddef.h>

namespace qeltrace {

class TraceText {
  public:
    void append(const char *text);
    void appendf(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // A JSON string literal, quotes and escapes included.
    void append_json_string(const char *text);

    const char *text() const { return text_; }
    size_t length() const { return length_; }

  private:
    // Long enough for the widest event; what would not fit is cut off.
    char text_[4096];
    size_t length_ = 0;
};

} // namespace qeltrace

#endif
