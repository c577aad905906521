// A resolved kcall_5 through the tracing proxy, writing its trace to a file,
// against the same kcall_5 straight to the kernel library the proxy fronts
// (the stand-in whose gate only answers). The binding's gate cell is pointed
// at one entry or the other for each round. Before each traced round the
// proxy's own thread is let write what the last one recorded, so that every
// round's records find room (none is lost: the bench says so). Then the
// same number of traced calls from one thread and from eight at once, wall
// time per call. Run: tools/bench.
#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "bench/measure.h"
#include "hostbind/hostbind.h"
#include "trace/record.h"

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

const volatile QelRecordHeader *g_records;

// Until the proxy's thread has written every record made so far.
void settle(uint32_t)
{
    while (!qel_records_written(g_records))
        Sleep(0);
}

const volatile QelRecordHeader *map_records(const std::string &path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    CloseHandle(file);
    return mapping ? static_cast<const QelRecordHeader *>(
                         MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0))
                   : nullptr;
}

struct Run {
    uint32_t calls; // each thread's
    volatile LONG ready;
    volatile LONG go;
    LARGE_INTEGER ends[8];
};

// Each thread starts when all are ready, and notes when it is done.
DWORD WINAPI calls_5(void *parameter)
{
    Run &run = *static_cast<Run *>(parameter);
    const LONG index = InterlockedIncrement(&run.ready) - 1;
    while (!run.go) {
    }
    for (uint32_t i = 0; i < run.calls; ++i)
        kcall_5(g_selfId);
    QueryPerformanceCounter(&run.ends[index]);
    return 0;
}

// Wall time per traced call of `total` calls spread over `threads` threads
// (at most 8) that start at once, from their start to the last one's end:
// the fastest of several runs, each settled first.
double wall_ns_per_call(uint32_t threads, uint32_t total)
{
    double best = 1e9;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    for (int round = 0; round < 16; ++round) {
        settle(0);
        Run run = {};
        run.calls = total / threads;
        std::vector<HANDLE> started;
        for (uint32_t t = 0; t < threads; ++t)
            started.push_back(CreateThread(nullptr, 0, calls_5, &run, 0, nullptr));
        while (run.ready != static_cast<LONG>(threads))
            Sleep(0);
        LARGE_INTEGER start;
        QueryPerformanceCounter(&start);
        run.go = 1;
        WaitForMultipleObjects(static_cast<DWORD>(started.size()), started.data(), TRUE, INFINITE);
        LONGLONG end = start.QuadPart;
        for (uint32_t t = 0; t < threads; ++t) {
            end = run.ends[t].QuadPart > end ? run.ends[t].QuadPart : end;
            CloseHandle(started[t]);
        }
        const double ns = static_cast<double>(end - start.QuadPart) * 1e9 /
                          static_cast<double>(frequency.QuadPart) / total;
        best = ns < best ? ns : best;
    }
    return best;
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
    SetEnvironmentVariableA("QEL_TRACE_RECORDS", "262144"); // room for the runs below

    HMODULE proxy = LoadLibraryA((folder + "kernels\\quiet_traced\\libqelorkid.dll").c_str());
    if (proxy == nullptr) {
        fprintf(stderr, "cannot load the proxy in front of the stand-in kernel\n");
        return 1;
    }
    g_throughProxy = gate_of(proxy);
    g_straight = gate_of(GetModuleHandleA("libqelorkid-real.dll"));
    kcall_5(g_selfId); // resolves the gate
    g_records = map_records(trace + ".records");
    if (g_records == nullptr) {
        fprintf(stderr, "cannot read the proxy's records file\n");
        return 1;
    }
    const bool met = qelbench::compare("kcall_5, traced to a file", traced_round, straight_round,
                                       30.0, 500, settle);
    settle(0);

    // The same calls, whichever way spread (each thread writes into a lane
    // of its own; a lossless trace keeps every one).
    g_pSyscallEntry = g_throughProxy;
    const uint32_t total = 32000;
    const double one = wall_ns_per_call(1, total);
    const double eight = wall_ns_per_call(8, total);
    // No worse than one thread, within the tenth two runs of the same
    // thread count differ by on a busy machine.
    const bool spreadMet = eight <= 1.1 * one;
    printf("%-26s 1 thread %6.2f ns  8 threads %6.2f ns  ratio %.3f  target <= 1.10  %s\n",
           "kcall_5 traced, wall/call", one, eight, eight / one, spreadMet ? "met" : "MISSED");
    settle(0);
    DeleteFileA(trace.c_str());
    return met && spreadMet ? 0 : 1;
}
