// A resolved kcall_5 through the tracing proxy, writing its trace to a file,
// against the floor (the same call untraced, and two records of 64 bytes
// into the calling thread's own lane of a file mapping, each with a
// time-stamp read and a release store) and against the same kcall_5
// straight to the kernel library the proxy fronts (the stand-in whose gate
// only answers). The binding's gate cell is pointed at one entry or the
// other for each round. Before each traced round the proxy's threads are
// let write what the last one recorded. Then, sustained, a million traced
// calls from one thread and shared by eight, as fast as they go, in
// lossless mode, a few times each: each call counted in the trace, the wall
// time per call beside the untraced run's, eight threads' against one's,
// and the records the tracer's thread moved a second. Then the decoder
// (qelhost --decode) on the records file they leave: records a second and
// the memory it takes. Last, in discard mode (discard_run.h), a thread
// that loses records beside one that does not.
// Run: tools/bench.
#include <windows.h>

#include <psapi.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/callers.h"
#include "bench/discard_run.h"
#include "bench/files.h"
#include "bench/measure.h"
#include "hostbind/hostbind.h"
#include "trace/record.h"
#include "trace/trace.h"

namespace {

using qelbench::Callers;
using qelbench::calls_shown;
using qelbench::now_s;
using qelbench::size_of;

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

// A round of the callers' (wall_ns_per_call), settled first.
double round_ns(Callers &callers, uint32_t threads, uint32_t total, uint32_t first = 0)
{
    settle(0);
    return wall_ns_per_call(callers, threads, total, first);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The same traced calls from one thread and shared by eight, each into its
// own lane (a lossless trace keeps every one): rounds of each in
// alternation, each first in every other round, so that the machine's load
// falls on both alike; each side's fastest round, and the medians' ratio
// beside. No worse than one thread, within the tenth two runs of the same
// thread count differ by on a busy machine.
bool spread(Callers &callers)
{
    constexpr uint32_t kTotal = 64000;
    constexpr int kRounds = 16;
    g_pSyscallEntry = g_throughProxy;
    std::vector<double> one, eight;
    for (int round = 0; round < kRounds; ++round) {
        if (round % 2 == 0)
            one.push_back(round_ns(callers, 1, kTotal));
        eight.push_back(round_ns(callers, 8, kTotal));
        if (round % 2 != 0)
            one.push_back(round_ns(callers, 1, kTotal));
    }
    const double bestOne = *std::min_element(one.begin(), one.end());
    const double bestEight = *std::min_element(eight.begin(), eight.end());
    const bool met = bestEight <= 1.1 * bestOne;
    printf("%-26s 1 thread %6.2f ns  8 threads %6.2f ns  ratio %.3f  target <= 1.10  %s  "
           "(medians %.2f and %.2f ns, ratio %.3f)\n",
           "kcall_5 traced, wall/call", bestOne, bestEight, bestEight / bestOne,
           met ? "met" : "MISSED", median(one), median(eight), median(eight) / median(one));
    return met;
}

// The floor's lane: a thread's own part of a file mapping, and its count.
char *g_floorLane;
uint32_t g_floorUsed;
constexpr uint32_t kFloorBytes = 1u << 20;

struct FloorRecord {
    uint32_t kind;
    uint32_t number;
    uint64_t ticks;
    uint32_t caller;
    uint32_t words[11];
};

inline void floor_record(uint32_t kind, const void *caller)
{
    FloorRecord &record =
        *reinterpret_cast<FloorRecord *>(g_floorLane + (g_floorUsed & (kFloorBytes - 1)));
    record.kind = kind;
    record.number = g_floorUsed / sizeof record;
    record.ticks = __builtin_ia32_rdtsc();
    record.caller = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(caller));
    memcpy(record.words, &g_selfId, sizeof g_selfId);
    __atomic_store_n(&g_floorUsed, g_floorUsed + static_cast<uint32_t>(sizeof record),
                     __ATOMIC_RELEASE);
}

void floor_round(uint32_t count)
{
    g_pSyscallEntry = g_straight;
    for (uint32_t i = 0; i < count; ++i) {
        floor_record(1, __builtin_return_address(0));
        kcall_5(g_selfId);
        floor_record(2, __builtin_return_address(0));
    }
}

// A million calls from `threads` threads in lossless mode: the wall time
// per call, how many of the calls the trace shows, and the records the
// tracer's thread moved a second, from the run's start to the last one
// moved.
struct Sustained {
    double ns = 1e9;
    uint64_t shown = 0;
    double moved = 0; // records a second
    uint64_t bytes = 0;
};
constexpr uint32_t kSustainedCalls = 1000000;

Sustained sustained(const std::string &trace, Callers &callers, uint32_t threads)
{
    settle(0);
    const std::streamoff from = size_of(trace);
    const uint64_t streamFrom = g_records->stream_end;
    g_pSyscallEntry = g_throughProxy;
    const double start = now_s();
    Sustained run;
    run.ns = round_ns(callers, threads, kSustainedCalls);
    for (bool moved = false; !moved; Sleep(0)) {
        moved = true;
        for (uint32_t i = 0; i < g_records->chunk_count; ++i)
            moved = moved && qel_chunks(g_records)[i].moved == qel_chunks(g_records)[i].used;
    }
    run.moved = 2.0 * kSustainedCalls / (now_s() - start);
    run.bytes = g_records->stream_end - streamFrom;
    settle(0);
    run.shown = calls_shown(trace, "kcall_5", from).calls;
    return run;
}

// Sustained runs from one thread and from eight, in alternation, each
// first in every other round: each side's fastest run beside the untraced
// one's, and the ratio of eight threads' to one's, held to a tenth above
// it (both wait for the tracer's thread). Every call of every run is in
// the trace, and each run moved at least 4 million records a second.
bool sustained_runs(const std::string &trace, Callers &callers)
{
    constexpr int kRounds = 3;
    g_pSyscallEntry = g_straight;
    const double untraced[2] = {round_ns(callers, 1, kSustainedCalls),
                                round_ns(callers, 8, kSustainedCalls)};
    Sustained best[2];
    bool whole = true;
    double slowest[2] = {1e12, 1e12}; // records moved a second, the slowest run's
    for (int round = 0; round < kRounds; ++round)
        for (int side : {round % 2, 1 - round % 2}) {
            const Sustained run = sustained(trace, callers, side == 0 ? 1 : 8);
            whole = whole && run.shown == kSustainedCalls;
            slowest[side] = std::min(slowest[side], run.moved);
            if (run.ns < best[side].ns)
                best[side] = run;
        }
    bool met = whole;
    for (int side : {0, 1}) {
        const Sustained &run = best[side];
        printf("%-26s %u thread%s %7.2f ns/call  untraced %6.2f ns  ratio %5.2f  in the trace "
               "%llu of %u  %s\n",
               "sustained, lossless", side == 0 ? 1 : 8, side == 0 ? " " : "s", run.ns,
               untraced[side], run.ns / untraced[side], static_cast<unsigned long long>(run.shown),
               kSustainedCalls, whole ? "met" : "MISSED");
        printf("%-26s %.1f million records a second moved (%.0f MB; %.1f in the slowest of %d "
               "runs)  target >= 4  %s\n",
               "", run.moved / 1e6, static_cast<double>(run.bytes) / 1e6, slowest[side] / 1e6,
               kRounds, slowest[side] >= 4e6 ? "met" : "MISSED");
        met = met && slowest[side] >= 4e6;
    }
    const bool shared = best[1].ns <= 1.1 * best[0].ns;
    printf("%-26s 8 threads against 1  ratio %.3f  target <= 1.10  %s\n", "sustained, lossless",
           best[1].ns / best[0].ns, shared ? "met" : "MISSED");
    return met && shared;
}

size_t peak_memory()
{
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    return memory.PeakWorkingSetSize;
}

// The decoder (qelhost --decode), here, on a copy of the records file, as
// text to a file: records a second, this process's peak memory after it,
// and how far the decoder raised it.
void decode_rate(const std::string &records)
{
    const std::string copy = records + ".copy";
    const std::string out = records + ".decoded";
    settle(0);
    if (!CopyFileA(records.c_str(), copy.c_str(), FALSE))
        return;
    FILE *text = fopen(out.c_str(), "wb");
    if (text == nullptr)
        return;
    const size_t before = peak_memory();
    const double start = now_s();
    qeltrace_decode(copy.c_str(), text, QEL_TRACE_TEXT, 0);
    const double seconds = now_s() - start;
    const size_t after = peak_memory();
    fclose(text);
    const double records2 = 2.0 * static_cast<double>(calls_shown(out, "kcall_5").calls);
    printf("%-26s %.2f million records a second (%.0f million, %.0f MB of records)  peak memory "
           "%.0f MB, +%.0f MB  target >= 1  %s\n",
           "decoded as text", records2 / seconds / 1e6, records2 / 1e6,
           static_cast<double>(size_of(copy)) / 1e6, static_cast<double>(after) / 1e6,
           static_cast<double>(after - before) / 1e6, records2 / seconds >= 1e6 ? "met" : "MISSED");
    DeleteFileA(copy.c_str());
    DeleteFileA(out.c_str());
}

SyscallEntryFn gate_of(HMODULE library)
{
    return reinterpret_cast<SyscallEntryFn>(
        reinterpret_cast<void *>(GetProcAddress(library, "syscall_entry")));
}

} // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IONBF, 0); // each line as it is measured
    const bool discardRun = argc == 2 && strcmp(argv[1], qelbench::kDiscardRun) == 0;
    const std::string folder = qelbench::own_folder();
    const std::string trace = qelbench::temp_path("qelorkid-trace-bench.txt");
    const std::string discardTrace = qelbench::temp_path("qelorkid-discard-bench.txt");
    const std::string &ownTrace = discardRun ? discardTrace : trace;
    SetEnvironmentVariableA("QEL_TRACE", ownTrace.c_str());
    SetEnvironmentVariableA("QEL_TRACE_RECORDS", discardRun ? qelbench::kDiscardRecords : "262144");
    SetEnvironmentVariableA("QEL_TRACE_MODE", discardRun ? "discard" : nullptr);

    HMODULE proxy = LoadLibraryA((folder + "kernels\\quiet_traced\\libqelorkid.dll").c_str());
    if (proxy == nullptr) {
        fprintf(stderr, "cannot load the proxy in front of the stand-in kernel\n");
        return 1;
    }
    g_throughProxy = gate_of(proxy);
    g_straight = gate_of(GetModuleHandleA("libqelorkid-real.dll"));
    kcall_5(g_selfId); // resolves the gate
    g_records = map_records(ownTrace + ".records");
    if (g_records == nullptr) {
        fprintf(stderr, "cannot read the proxy's records file\n");
        return 1;
    }
    Callers callers = {};
    if (!start_callers(callers)) {
        fprintf(stderr, "cannot start the calling threads\n");
        return 1;
    }
    if (discardRun) {
        g_pSyscallEntry = g_throughProxy;
        return discard_run(callers, settle);
    }
    HANDLE floorMapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kFloorBytes, nullptr);
    g_floorLane = static_cast<char *>(MapViewOfFile(floorMapping, FILE_MAP_WRITE, 0, 0, 0));
    const bool floorMet =
        qelbench::compare("kcall_5 traced, floor", traced_round, floor_round, 1.25, 500, settle);
    const bool met = qelbench::compare("kcall_5 traced, untraced", traced_round, straight_round,
                                       30.0, 500, settle);
    const bool spreadMet = spread(callers);

    const bool sustainedMet = sustained_runs(trace, callers);
    stop_callers(callers);
    decode_rate(trace + ".records");
    const bool discardMet = qelbench::discard_run_met(discardTrace);
    settle(0);
    DeleteFileA(trace.c_str());
    return floorMet && met && spreadMet && sustainedMet && discardMet ? 0 : 1;
}
