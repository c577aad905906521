/*
 * Builds the constant table of traced entries by expanding the list in traced_entries.h, one row
 * for each entry. Rows stand in the list's order, which the recorded indexes follow, so an index
 * picks its row directly, while a lookup by name walks the table.
 */
#include "trace/entries.h"

#include <string.h>

#include <initializer_list>

#include "trace/trace.h"

namespace qeltrace {

namespace {

constexpr const char *event_of(const char *klass)
{
    return klass[0] == 'K' ? "kcall" : klass[0] == 'I' ? "interrupt" : "service";
}

#define QEL_PARAM(name, kind)                                                                      \
    {                                                                                              \
#name, ValueKind::kind                                                                     \
    }
#define QEL_WRAP_GATE Wrap::Gate
#define QEL_WRAP_FIXED Wrap::Fixed
#define QEL_WRAP_PASS Wrap::Pass
#define QEL_WRAP_NONE Wrap::None
// Strips the parentheses that let a parameter list, commas and all, pass as one macro argument.
#define QEL_UNPAREN(...) __VA_ARGS__
// The count comes from the list itself; a fifth parameter would not compile, as Entry has room for
// four.
#define QEL_TRACED_ENTRY(name, library, klass, wrap, result, params)                               \
    {#name,                                                                                        \
     event_of(#klass),                                                                             \
     #library[0] == 'K',                                                                           \
     QEL_WRAP_##wrap,                                                                              \
     ValueKind::result,                                                                            \
     static_cast<uint32_t>(std::initializer_list<Param>{QEL_UNPAREN params}.size()),               \
     {QEL_UNPAREN params}},
const Entry kEntries[] = {
#include "trace/traced_entries.h"
};
#undef QEL_TRACED_ENTRY
#undef QEL_PARAM
#undef QEL_UNPAREN

} // namespace

uint32_t entry_count()
{
    return sizeof kEntries / sizeof kEntries[0];
}

// The index is not checked: it must be below entry_count().
const Entry &entry_at(uint32_t index)
{
    return kEntries[index];
}

const Entry *find_entry(const char *name)
{
    // The gate is passed over, so asking for it by name gives null here and -1 from
    // qeltrace_entry_params.
    for (const Entry &entry : kEntries)
        if (entry.wrap != Wrap::Gate && strcmp(entry.name, name) == 0)
            return &entry;
    return nullptr;
}

} // namespace qeltrace

extern "C" {

int qeltrace_entry_params(const char *entry)
{
    const qeltrace::Entry *found = qeltrace::find_entry(entry);
    return found ? static_cast<int>(found->count) : -1;
}
}
