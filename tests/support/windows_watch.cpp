/*
 * Redirects four loader calls by overwriting import slots with the watched_ functions, which note
 * each call and then pass it on to the original. The originals sit in globals that watch() fills
 * once and all patched modules share. fail_windows_call() queues faults that the LoadLibraryA and
 * GetProcAddress wrappers use up instead of calling through. Calls that do not go through a
 * patched import slot are not seen.
 */
#include "tests/support/windows_watch.h"

#include <windows.h>

#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "standin/recorder/recorder.h"

namespace qeltest {
namespace {

// A used-up fault stays in the list with `times` at 0 and is passed over from then on.
struct Fault {
    std::string function;
    std::string name;
    DWORD error;
    int times;
};

std::mutex g_faultLock;
std::vector<Fault> g_faults;

decltype(&LoadLibraryA) g_loadLibraryA;
decltype(&GetModuleHandleA) g_getModuleHandleA;
decltype(&GetProcAddress) g_getProcAddress;
decltype(&FreeLibrary) g_freeLibrary;

// Takes the oldest matching fault that has uses left: error 5 queued twice, then error 126 once,
// gives 5, 5, 126. `error` is set only when this returns true.
bool take_fault(const char *function, const char *name, DWORD &error)
{
    std::lock_guard<std::mutex> hold(g_faultLock);
    for (Fault &fault : g_faults) {
        if (fault.times > 0 && fault.function == function && fault.name == name) {
            --fault.times;
            error = fault.error;
            return true;
        }
    }
    return false;
}

std::string module_name(HMODULE module)
{
    if (module == nullptr)
        return "null";
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    if (length == 0)
        return "unloaded";
    std::string name(path, length);
    return name.substr(name.find_last_of("\\/") + 1);
}

HMODULE WINAPI watched_LoadLibraryA(LPCSTR name)
{
    // Noted before the real call, so that noting cannot disturb the last error which that call
    // leaves for the caller.
    standin_note("LoadLibraryA %s", name);
    DWORD error;
    if (take_fault("LoadLibraryA", name, error)) {
        SetLastError(error);
        return nullptr;
    }
    return g_loadLibraryA(name);
}

HMODULE WINAPI watched_GetModuleHandleA(LPCSTR name)
{
    standin_note("GetModuleHandleA %s", name ? name : "null");
    return g_getModuleHandleA(name);
}

FARPROC WINAPI watched_GetProcAddress(HMODULE module, LPCSTR name)
{
    // Values up to 0xFFFF are ordinals, not pointers, and must not be read as text; faults
    // therefore apply to lookups by name only.
    const bool byName = reinterpret_cast<uintptr_t>(name) > 0xFFFF;
    standin_note("GetProcAddress %s %s", module_name(module).c_str(), byName ? name : "#ordinal");
    DWORD error;
    if (byName && take_fault("GetProcAddress", name, error)) {
        SetLastError(error);
        return nullptr;
    }
    return g_getProcAddress(module, name);
}

BOOL WINAPI watched_FreeLibrary(HMODULE module)
{
    // The name has to be read first: once the module is gone, module_name() could only say
    // "unloaded".
    standin_note("FreeLibrary %s", module_name(module).c_str());
    return g_freeLibrary(module);
}

// Replaces every import slot of `module` that holds `original`.
void patch_imports(HMODULE module, void *original, void *replacement)
{
    auto *base = reinterpret_cast<uint8_t *>(module);
    auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    auto *desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress);
    for (; desc->Name != 0; ++desc) {
        // FirstThunk leads to the slots the loader has filled with addresses, which is why imports
        // are matched by address and not by name.
        auto *slot = reinterpret_cast<IMAGE_THUNK_DATA *>(base + desc->FirstThunk);
        for (; slot->u1.Function != 0; ++slot) {
            if (reinterpret_cast<void *>(slot->u1.Function) != original)
                continue;
            DWORD old;
            // Import slots may lie in read-only pages. The second call puts the old protection
            // back and reuses `old` because it needs somewhere to write.
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &old);
            slot->u1.Function = reinterpret_cast<uintptr_t>(replacement);
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, old, &old);
        }
    }
}

template <class Fn> void watch(HMODULE module, const char *function, Fn &original, Fn replacement)
{
    // Looked up once; a later module reuses the saved pointer.
    if (original == nullptr) {
        HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
        original =
            reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(kernel32, function)));
    }
    // `original` must be set by now, as the replacement calls through it as soon as a slot is
    // patched. Watching a module again changes nothing, since its slots no longer hold the
    // original.
    patch_imports(module, reinterpret_cast<void *>(original),
                  reinterpret_cast<void *>(replacement));
}

} // namespace

void watch_windows_calls(void *module)
{
    HMODULE target = module != nullptr ? static_cast<HMODULE>(module) : GetModuleHandleA(nullptr);
    // GetProcAddress last: watch() itself looks the originals up.
    watch(target, "LoadLibraryA", g_loadLibraryA, &watched_LoadLibraryA);
    // When the target is this program, the watch() calls below go through the patched
    // GetModuleHandleA and can leave notes for kernel32.dll in the journal.
    watch(target, "GetModuleHandleA", g_getModuleHandleA, &watched_GetModuleHandleA);
    watch(target, "FreeLibrary", g_freeLibrary, &watched_FreeLibrary);
    watch(target, "GetProcAddress", g_getProcAddress, &watched_GetProcAddress);
}

void fail_windows_call(const std::string &function, const std::string &name, uint32_t error,
                       int times)
{
    std::lock_guard<std::mutex> hold(g_faultLock);
    // Faults outlive the test that queued them: one that is not used up stays armed, and
    // clear_journal() does not remove it.
    g_faults.push_back({function, name, error, times});
}

} // namespace qeltest
