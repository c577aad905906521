#include "trace/entries.h"

#include <string.h>

#include "trace/trace.h"

namespace qeltrace {

namespace {

using K = ValueKind;

const Entry kEntries[] = {
    {"BKFMivoIntrDisable",
     "interrupt",
     K::Signed,
     2,
     {{"table", K::Pointer}, {"caller", K::String}}},
    {"BKFMivoIntrEnable",
     "interrupt",
     K::Signed,
     2,
     {{"table", K::Pointer}, {"caller", K::String}}},
    {"internal_malloc", "service", K::Pointer, 1, {{"size", K::Unsigned}}},
    {"internal_realloc", "service", K::Pointer, 2, {{"block", K::Pointer}, {"size", K::Unsigned}}},
    {"internal_pamzalg",
     "service",
     K::Signed,
     3,
     {{"size", K::Unsigned}, {"x2", K::Unsigned}, {"x3", K::Unsigned}}},
    {"internal_free", "service", K::Signed, 1, {{"block", K::Pointer}}},
    {"internal_OutputDebugString", "service", K::Signed, 1, {{"text", K::String}}},
    {"internal_localtime", "service", K::Pointer, 1, {{"timer", K::Pointer}}},
    {"internal_mktime", "service", K::Signed, 1, {{"record", K::Pointer}}},
    {"internal_controlfp", "service", K::Bits, 2, {{"bits", K::Bits}, {"mask", K::Bits}}},
    {"internal_statusfp", "service", K::Bits, 0, {}},
    {"internal_clearfp", "service", K::Bits, 0, {}},
    {"BKFEucToWincode",
     "service",
     K::Signed,
     4,
     {{"x1", K::Signed}, {"x2", K::Signed}, {"x3", K::Signed}, {"x4", K::Signed}}},
    {"BKFWincodeToEuc",
     "service",
     K::Signed,
     4,
     {{"x1", K::Signed}, {"x2", K::Signed}, {"x3", K::Signed}, {"x4", K::Signed}}},
};

} // namespace

const Entry *find_entry(const char *name)
{
    for (const Entry &entry : kEntries)
        if (strcmp(entry.name, name) == 0)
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
