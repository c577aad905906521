// The process's end, told to whoever asked: a program's own notifications
// of it are not given under every loader, a library's always are.
#include <windows.h>

#include "standin/recorder/recorder.h"

namespace {

StandinProcessEnd g_onEnd = nullptr;

} // namespace

extern "C" {

void standin_on_process_end(StandinProcessEnd on_end)
{
    InterlockedExchangePointer(reinterpret_cast<void *volatile *>(&g_onEnd),
                               reinterpret_cast<void *>(on_end));
}

BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID reserved)
{
    // `reserved` is set when the process ends, rather than the library
    // being unloaded.
    if (reason == DLL_PROCESS_DETACH && reserved != nullptr && g_onEnd != nullptr)
        g_onEnd();
    return TRUE;
}
}
