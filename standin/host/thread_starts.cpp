#include "standin/host/thread_starts.h"

#include <windows.h>

#include <tlhelp32.h>

#include <set>

namespace qelhost {
namespace {

// Neither is ever torn down: a thread may still end while the program's
// statics are being destroyed.
SRWLOCK g_lock = SRWLOCK_INIT;
std::set<DWORD> &started() // threads between their attach and detach notifications
{
    static std::set<DWORD> *const threads = new std::set<DWORD>;
    return *threads;
}

struct Hold {
    Hold() { AcquireSRWLockExclusive(&g_lock); }
    ~Hold() { ReleaseSRWLockExclusive(&g_lock); }
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;
};

// The process's first thread is told of the process's attach, not its own.
void NTAPI note_thread(PVOID /*module*/, DWORD reason, PVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_DETACH)
        return;
    const Hold hold;
    if (reason == DLL_THREAD_DETACH)
        started().erase(GetCurrentThreadId());
    else
        started().insert(GetCurrentThreadId());
}

// The program's thread-local-storage callbacks lie between .CRT$XLA and
// .CRT$XLZ; the loader calls each of them in every new thread once that
// thread is set up, before the thread's own code runs.
extern "C" __attribute__((section(".CRT$XLQ"), used))
const PIMAGE_TLS_CALLBACK qelhost_note_thread = note_thread;

// Whether a thread of this process other than the caller is still starting.
bool one_is_starting()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    bool starting = false;
    const Hold hold;
    for (BOOL more = Thread32First(snapshot, &entry); more && !starting;
         more = Thread32Next(snapshot, &entry)) {
        starting = entry.th32OwnerProcessID == GetCurrentProcessId() &&
                   entry.th32ThreadID != GetCurrentThreadId() &&
                   started().count(entry.th32ThreadID) == 0;
    }
    CloseHandle(snapshot);
    return starting;
}

} // namespace

void wait_for_thread_starts()
{
    const ULONGLONG giveUp = GetTickCount64() + 5000;
    while (one_is_starting() && GetTickCount64() < giveUp)
        Sleep(1);
}

} // namespace qelhost
