#include "kerneltrace/real_kernel.h"

#include <string.h>

#include "kerneltrace/trace_output.h"

// The proxy's own exports of the traced entries (traced_entries.cpp,
// pass_through.S); each is exported only when the real library has it. Only
// their addresses are taken here.
#define QEL_TRACED_ENTRY(name, library, klass, wrap, result, params) QEL_WRAPPER_##library(name)
#define QEL_WRAPPER_KERNEL(name) extern "C" void traced_##name(void);
#define QEL_WRAPPER_COMMON(name)
#include "trace/traced_entries.h"
#undef QEL_TRACED_ENTRY
#undef QEL_WRAPPER_KERNEL
#undef QEL_WRAPPER_COMMON

namespace kerneltrace {

void *g_real[QEL_ENTRY_COUNT];

namespace {

const char kRealName[] = "libqelorkid-real.dll";

HMODULE g_realLibrary;

#define QEL_WRAPPER_KERNEL(name) reinterpret_cast<const void *>(traced_##name),
#define QEL_WRAPPER_COMMON(name) nullptr,
#define QEL_TRACED_ENTRY(name, library, klass, wrap, result, params) QEL_WRAPPER_##library(name)
const void *const kWrappers[] = {
#include "trace/traced_entries.h"
};
#undef QEL_TRACED_ENTRY
#undef QEL_WRAPPER_KERNEL
#undef QEL_WRAPPER_COMMON

// The folder of `module`, with its trailing separator, followed by `file`.
bool path_beside(HMODULE module, const char *file, char (&path)[MAX_PATH])
{
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return false;
    char *folderEnd = path + length;
    while (folderEnd > path && folderEnd[-1] != '\\' && folderEnd[-1] != '/')
        --folderEnd;
    if (static_cast<size_t>(folderEnd - path) + strlen(file) >= sizeof path)
        return false;
    strcpy(folderEnd, file);
    return true;
}

} // namespace

const void *wrapper_of(uint32_t index)
{
    return kWrappers[index];
}

bool load_real_kernel(HMODULE proxy)
{
    char path[MAX_PATH];
    if (!path_beside(proxy, kRealName, path)) {
        write_trace_message("cannot name the real kernel library: the proxy's path is too long");
        return false;
    }
    // The default search order for the real library's own dependencies, as
    // when the host loads the kernel library itself.
    g_realLibrary = LoadLibraryA(path);
    if (g_realLibrary == nullptr) {
        char why[256];
        qeltrace_system_error(GetLastError(), why, sizeof why);
        write_trace_message("cannot load the real kernel library %s: %s", path, why);
        return false;
    }

    for (uint32_t i = 0; i < QEL_ENTRY_COUNT; ++i) {
        QelEntryInfo traced;
        if (qeltrace_entry_at(i, &traced) != 0 || !traced.kernel)
            continue;
        g_real[i] = reinterpret_cast<void *>(GetProcAddress(g_realLibrary, traced.name));
        // A real library that lacks an entry the proxy was built to export
        // is not the one the proxy was built against.
        const bool exported =
            reinterpret_cast<const void *>(GetProcAddress(proxy, traced.name)) == kWrappers[i];
        if (g_real[i] == nullptr && exported) {
            write_trace_message("the real kernel library %s does not export %s", path, traced.name);
            release_real_kernel();
            return false;
        }
    }
    return true;
}

void release_real_kernel()
{
    if (g_realLibrary != nullptr)
        FreeLibrary(g_realLibrary);
    g_realLibrary = nullptr;
}

} // namespace kerneltrace
