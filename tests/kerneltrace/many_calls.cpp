/* Many threads calling through the tracing proxy, and a check of the trace
 * they leave:
 *   many_calls run PROXY THREADS CALLS exit|kill   each thread makes CALLS
 *       kcall_45 calls, x1 = (thread + 1) * 2^20 + call; then the process exits,
 *       or is killed at once, as by a crash
 *   many_calls check TRACE THREADS CALLS all|last   reads the JSON lines of
 *       TRACE: each thread's calls all there in order (all), or its last
 *       ones, in order up to its very last (last: a flight recorder's)
 * The check prints "ok" or what is wrong. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <kcall/kcall.h>

#include "standin/host/thread_starts.h"

namespace {

uint32_t g_calls;

DWORD WINAPI calls(void *parameter)
{
    const uint32_t thread = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(parameter));
    for (uint32_t i = 0; i < g_calls; ++i)
        kcall_45((thread + 1) << 20 | i);
    return 0;
}

int run(const char *proxy, uint32_t threads, bool kill)
{
    if (LoadLibraryA(proxy) == nullptr) {
        printf("cannot load %s (error %lu)\n", proxy, GetLastError());
        return 1;
    }
    std::vector<HANDLE> started;
    for (uint32_t t = 0; t < threads; ++t)
        started.push_back(CreateThread(
            nullptr, 0, calls, reinterpret_cast<void *>(static_cast<uintptr_t>(t)), 0, nullptr));
    WaitForMultipleObjects(threads, started.data(), TRUE, INFINITE);
    qelhost::wait_for_thread_starts();
    if (kill)
        TerminateProcess(GetCurrentProcess(), 3);
    return 0;
}

// The number after `key` in `line`, or -1.
long long number_after(const std::string &line, const char *key)
{
    const size_t at = line.find(key);
    return at == std::string::npos ? -1 : atoll(line.c_str() + at + strlen(key));
}

int check(const char *path, uint32_t threads, bool all)
{
    std::ifstream trace(path);
    std::map<long long, std::vector<uint32_t>> made; // x1s, by Windows thread
    std::string line;
    while (std::getline(trace, line))
        if (line.find("\"name\":\"kcall_45\"") != std::string::npos &&
            line.find("\"unfinished\"") == std::string::npos &&
            line.find("\"resumed\"") == std::string::npos) // its start overwritten
            made[number_after(line, "\"thread\":")].push_back(
                static_cast<uint32_t>(number_after(line, "\"x1\":")));
    if (made.size() != threads) {
        printf("%u threads' calls in the trace, not %u\n", static_cast<unsigned>(made.size()),
               threads);
        return 1;
    }
    for (const auto &thread : made) {
        const std::vector<uint32_t> &x1 = thread.second;
        const uint32_t first = x1.front() & 0xfffff;
        if ((all && (first != 0 || x1.size() != g_calls)) || x1.size() + first != g_calls) {
            printf("thread %lld: %u calls from call %u, not up to call %u\n", thread.first,
                   static_cast<unsigned>(x1.size()), first, g_calls - 1);
            return 1;
        }
        for (uint32_t i = 1; i < x1.size(); ++i)
            if (x1[i] != x1[0] + i) {
                printf("thread %lld: call %u after call %u\n", thread.first, x1[i] & 0xfffff,
                       x1[i - 1] & 0xfffff);
                return 1;
            }
    }
    printf("ok\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 6)
        return 2;
    const uint32_t threads = static_cast<uint32_t>(atoi(argv[3]));
    g_calls = static_cast<uint32_t>(atoi(argv[4]));
    if (strcmp(argv[1], "run") == 0)
        return run(argv[2], threads, strcmp(argv[5], "kill") == 0);
    return check(argv[2], threads, strcmp(argv[5], "all") == 0);
}
