// The formats' table (trace/formats.inc): its writers, and the names and
// lists the trace's users make their options and messages from.
#include "trace/writer.h"

#include <stdio.h>
#include <string.h>

#include <string>

namespace qeltrace {

namespace {

// Each row's place in the table, which its QelTraceFormat value must be.
enum Place {
// Each row becomes one enumerator, numbered from 0 in the table's order, so that the kFormatCount
// after them comes out as the number of rows.
#define QEL_FORMAT(name, value, json, about) kPlace_##name,
#include "trace/formats.inc"
#undef QEL_FORMAT
    kFormatCount
};
// Checked when compiled, because the functions below index kRows with the caller's format value
// directly.
#define QEL_FORMAT(name, value, json, about)                                                       \
    static_assert(static_cast<int>(value) == kPlace_##name,                                        \
                  "the row of " #name " in trace/formats.inc is not in "                           \
                  "the place of its QelTraceFormat value");
#include "trace/formats.inc"
#undef QEL_FORMAT

struct Row {
    const char *name;
    int json;
    const char *about;
    std::unique_ptr<Writer> (*make)(bool time);
};

// A row named text gives the string "text" and the function make_text_writer, so a new row needs a
// make_..._writer of its name, declared before this point.
const Row kRows[kFormatCount] = {
#define QEL_FORMAT(name, value, json, about) {#name, json, about, make_##name##_writer},
#include "trace/formats.inc"
#undef QEL_FORMAT
};

} // namespace

std::string Writer::opening(uint32_t, const std::string &)
{
    return "";
}

// By default the owner's lines pass into the output unchanged; a format that must wrap or hold
// them overrides this.
std::string Writer::owner_lines(const std::string &lines, double)
{
    return lines;
}

std::string Writer::closing()
{
    return "";
}

std::unique_ptr<Writer> make_writer(uint32_t format, bool time)
{
    // The parameter is unsigned, so a -1 passed on from qeltrace_format_named is out of range too
    // and gives text.
    return kRows[format < kFormatCount ? format : static_cast<uint32_t>(kPlace_text)].make(
        time); // unknown: as text
}

} // namespace qeltrace

using qeltrace::kFormatCount;
using qeltrace::kRows;

extern "C" {

// Matches the exact name, case included; `name` must not be null, as strcmp reads it.
int32_t qeltrace_format_named(const char *name)
{
    for (int32_t format = 0; format < kFormatCount; ++format)
        if (strcmp(kRows[format].name, name) == 0)
            return format;
    return -1;
}

const char *qeltrace_format_name(uint32_t format)
{
    return format < kFormatCount ? kRows[format].name : nullptr;
}

const char *qeltrace_format_about(uint32_t format)
{
    return format < kFormatCount ? kRows[format].about : nullptr;
}

int qeltrace_format_json(uint32_t format)
{
    return format < kFormatCount && kRows[format].json;
}

void qeltrace_format_list(char *out, uint32_t size, const char *separator, const char *last)
{
    std::string list;
    // With ", " and " or ", three formats read "a, b or c", two read "a or b", and one stands
    // alone.
    for (int format = 0; format < kFormatCount; ++format)
        list += (format == 0                 ? ""
                 : format + 1 < kFormatCount ? separator
                                             : last) +
                std::string(kRows[format].name);
    // Cut to size - 1 characters and ended with a null; a size of 0 writes nothing.
    snprintf(out, size, "%s", list.c_str());
}
}
