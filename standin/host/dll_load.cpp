#include "standin/host/dll_load.h"

#include <string.h>

#include "standin/host/directories.h"
#include "standin/host/load_failure.h"
#include "standin/host/runner.h"
#include "standin/host/timeout.h"

namespace qelhost {

namespace {

// The last exception the loading thread met while its DLL loaded. The
// loader catches one its DllMain raises, and fails the load with the
// exception's code in the system's words ("error 998").
struct Seen {
    DWORD thread = 0;
    bool any = false;
    FaultPlace place;
    QelOrigin origin;
};
Seen g_seen;

LONG WINAPI note_exception(EXCEPTION_POINTERS *exception)
{
    const EXCEPTION_RECORD &record = *exception->ExceptionRecord;
    // Warnings and errors; informational codes (a debug string) are no fault.
    if (GetCurrentThreadId() == g_seen.thread && record.ExceptionCode >= 0x80000000u) {
        g_seen.place = fault_place(record, g_seen.origin);
        g_seen.any = true;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

std::string base_name(const std::string &path)
{
    return path.substr(path.find_last_of("\\/:") + 1);
}

} // namespace

HMODULE load_dll(const std::string &path, std::string &error)
{
    const std::string name = base_name(path);
    error = damaged_directories(path);
    if (!error.empty())
        return nullptr;
    g_seen = {};
    g_seen.thread = GetCurrentThreadId();
    void *watch = AddVectoredExceptionHandler(1, note_exception);
    entry_began(name, "DllMain");
    HMODULE module = LoadLibraryA(path.c_str());
    const DWORD failure = GetLastError();
    entry_returned();
    RemoveVectoredExceptionHandler(watch);
    g_seen.thread = 0;
    if (module != nullptr)
        return module;
    if (g_seen.any && _stricmp(g_seen.origin.module, name.c_str()) == 0)
        error = "its DllMain faulted: " + g_seen.place.text();
    else if (g_seen.any)
        error = "loading it faulted: " + g_seen.place.text();
    else
        error = why_not_loaded(path, failure);
    return nullptr;
}

} // namespace qelhost
