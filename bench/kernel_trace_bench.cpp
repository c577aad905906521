// A resolved kcall_5 through the tracing proxy, writing its trace to a file,
// against the same kcall_5 straight to the kernel library the proxy fronts
// (the stand-in whose gate only answers). The binding's gate cell is pointed
// at one entry or the other for each round. Run: tools/bench.
#include <windows.h>

#include <stdio.h>

#include <string>

#include "bench/measure.h"
#include "hostbind/hostbind.h"

namespace {

SyscallEntryFn g_throughProxy;
SyscallEntryFn g_straight;

void call_5_round(SyscallEntryFn entry, uint32_t count)
{
    g_pSyscallEntry = entry;
    for (uint32_t i = 0; i < count; ++i)
        kcall_5(g_selfId);
}

void traced_round(uint32_t count)
{
    call_5_round(g_throughProxy, count);
}

void straight_round(uint32_t count)
{
    call_5_round(g_straight, count);
}

SyscallEntryFn gate_of(HMODULE library)
{
    return reinterpret_cast<SyscallEntryFn>(
        reinterpret_cast<void *>(GetProcAddress(library, "syscall_entry")));
}

} // namespace

int main()
{
    char path[MAX_PATH];
    std::string folder(path, GetModuleFileNameA(nullptr, path, sizeof path));
    folder = folder.substr(0, folder.find_last_of("\\/") + 1);
    char temp[MAX_PATH];
    const std::string trace =
        std::string(temp, GetTempPathA(sizeof temp, temp)) + "qelorkid-trace-bench.txt";
    SetEnvironmentVariableA("QEL_TRACE", trace.c_str());

    HMODULE proxy = LoadLibraryA((folder + "kernels\\quiet_traced\\libqelorkid.dll").c_str());
    if (proxy == nullptr) {
        fprintf(stderr, "cannot load the proxy in front of the stand-in kernel\n");
        return 1;
    }
    g_throughProxy = gate_of(proxy);
    g_straight = gate_of(GetModuleHandleA("libqelorkid-real.dll"));
    kcall_5(g_selfId); // resolves the gate
    const bool met =
        qelbench::compare("kcall_5, traced to a file", traced_round, straight_round, 2000.0, 500);
    DeleteFileA(trace.c_str());
    return met ? 0 : 1;
}
