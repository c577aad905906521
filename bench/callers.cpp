/*
 * Times kernel calls made by threads that sleep between rounds. start_callers makes the threads,
 * wall_ns_per_call runs one round at a time, and stop_callers ends them once no round is running.
 * Events wake the threads and report the end, while the counters in Callers line them up at the
 * start and find the last to finish.
 */
#include "bench/callers.h"

#include <algorithm>

namespace qelbench {

namespace {

DWORD WINAPI call_in_rounds(void *parameter)
{
    Caller &self = *static_cast<Caller *>(parameter);
    Callers &callers = *self.callers;
    for (;;) {
        WaitForSingleObject(self.wake, INFINITE);
        if (callers.quit)
            return 0;
        InterlockedIncrement(&callers.ready);
        while (!__atomic_load_n(&callers.go, __ATOMIC_ACQUIRE))
            __builtin_ia32_pause();
        for (uint32_t i = 0; i < callers.calls; ++i)
            kcall_5(self.id);
        QueryPerformanceCounter(&self.end);
        // The end time is stored before the count drops, so it is there to read once the last
        // thread has set done.
        if (InterlockedDecrement(&callers.running) == 0)
            SetEvent(callers.done);
    }
}

} // namespace

bool start_callers(Callers &callers)
{
    callers.done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    for (Caller &caller : callers.each) {
        caller.callers = &callers;
        caller.id = g_selfId;
        caller.wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        caller.thread = CreateThread(nullptr, 0, call_in_rounds, &caller, 0, nullptr);
        if (callers.done == nullptr || caller.wake == nullptr || caller.thread == nullptr)
            return false;
    }
    return true;
}

void stop_callers(Callers &callers)
{
    callers.quit = 1;
    for (Caller &caller : callers.each) {
        SetEvent(caller.wake);
        WaitForSingleObject(caller.thread, INFINITE);
        CloseHandle(caller.thread);
        CloseHandle(caller.wake);
    }
    CloseHandle(callers.done);
}

double wall_ns_per_call(Callers &callers, uint32_t threads, uint32_t total, uint32_t first)
{
    // A remainder is dropped: 10 calls over 4 threads make 2 each, and the time is divided by the
    // 8 made.
    callers.calls = total / threads;
    callers.ready = 0;
    callers.running = static_cast<LONG>(threads);
    // Cleared before any wake, or a thread would find the last round's 1 and start early.
    callers.go = 0;
    for (uint32_t t = first; t < first + threads; ++t)
        SetEvent(callers.each[t].wake);
    while (callers.ready != static_cast<LONG>(threads))
        Sleep(0);
    LARGE_INTEGER start, frequency;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    __atomic_store_n(&callers.go, 1, __ATOMIC_RELEASE);
    WaitForSingleObject(callers.done, INFINITE);
    // The threads' own end times leave out the delay in waking this one.
    LONGLONG end = start.QuadPart;
    for (uint32_t t = first; t < first + threads; ++t)
        end = std::max(end, callers.each[t].end.QuadPart);
    return static_cast<double>(end - start.QuadPart) * 1e9 /
           static_cast<double>(frequency.QuadPart) / (callers.calls * threads);
}

} // namespace qelbench
