/*
 * Turns a return address into the calling thread's id and the bare file name of the module
 * containing it; when a lookup fails, the thread is still filled in.
 */
#include "kerneltrace/caller.h"

#include <windows.h>

#include <string.h>

namespace qeltrace {

Caller caller_at(const void *returnAddress)
{
    Caller caller;
    caller.thread = GetCurrentThreadId();
    caller.module[0] = '\0';
    HMODULE module = nullptr;
    char path[MAX_PATH];
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<const char *>(returnAddress), &module))
        return caller;
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    // A length equal to the buffer size means the path was cut short, so its end could not be the
    // file name.
    if (length == 0 || length >= sizeof path)
        return caller;
    const char *name = path + length;
    while (name > path && name[-1] != '\\' && name[-1] != '/')
        --name;
    strncpy(caller.module, name, sizeof caller.module - 1);
    caller.module[sizeof caller.module - 1] = '\0';
    return caller;
}

} // namespace qeltrace
