#include "kerneltrace/real_kernel.h"

#include <string.h>

#include "kerneltrace/trace_output.h"

extern "C" {
// The proxy's own exports of the traced entries (traced_entries.cpp,
// pass_through.S); each is exported only when the real library has it.
int32_t traced_syscall_entry(KernelRequest *block);
int32_t traced_BKFMivoIntrDisable(void *table, const char *caller);
int32_t traced_BKFMivoIntrEnable(void *table, const char *caller);
void *traced_internal_malloc(uint32_t size);
void *traced_internal_realloc(void *block, uint32_t size);
int32_t traced_internal_pamzalg(uint32_t size, uint32_t x2, uint32_t x3);
uint32_t traced_internal_controlfp(uint32_t bits, uint32_t mask);
uint32_t traced_internal_statusfp(void);
uint32_t traced_internal_clearfp(void);
void traced_internal_free(void);
void traced_internal_OutputDebugString(void);
void traced_internal_localtime(void);
void traced_internal_mktime(void);
}

namespace kerneltrace {

RealEntries g_real;

namespace {

const char kRealName[] = "libqelorkid-real.dll";

HMODULE g_realLibrary;

struct TracedEntry {
    const char *name;
    void *wrapper;
    void *cell;
};

template <class Wrapper, class Cell>
TracedEntry entry(const char *name, Wrapper wrapper, Cell &cell)
{
    return {name, reinterpret_cast<void *>(wrapper), &cell};
}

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
        write_trace_message("cannot load the real kernel library %s (error %lu)", path,
                            GetLastError());
        return false;
    }

    const TracedEntry entries[] = {
        entry("syscall_entry", traced_syscall_entry, g_real.syscall_entry),
        entry("BKFMivoIntrDisable", traced_BKFMivoIntrDisable, g_real.intr_disable),
        entry("BKFMivoIntrEnable", traced_BKFMivoIntrEnable, g_real.intr_enable),
        entry("internal_malloc", traced_internal_malloc, g_real.malloc),
        entry("internal_realloc", traced_internal_realloc, g_real.realloc),
        entry("internal_pamzalg", traced_internal_pamzalg, g_real.pamzalg),
        entry("internal_controlfp", traced_internal_controlfp, g_real.controlfp),
        entry("internal_statusfp", traced_internal_statusfp, g_real.statusfp),
        entry("internal_clearfp", traced_internal_clearfp, g_real.clearfp),
        entry("internal_free", traced_internal_free, g_real.free),
        entry("internal_OutputDebugString", traced_internal_OutputDebugString,
              g_real.output_debug_string),
        entry("internal_localtime", traced_internal_localtime, g_real.localtime),
        entry("internal_mktime", traced_internal_mktime, g_real.mktime),
    };
    for (const TracedEntry &traced : entries) {
        void *found = reinterpret_cast<void *>(GetProcAddress(g_realLibrary, traced.name));
        memcpy(traced.cell, &found, sizeof found);
        // A real library that lacks an entry the proxy was built to export
        // is not the one the proxy was built against.
        const bool exported =
            reinterpret_cast<void *>(GetProcAddress(proxy, traced.name)) == traced.wrapper;
        if (found == nullptr && exported) {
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
