#include "standin/host/timeout.h"

#include <windows.h>

#include <stdio.h>

#include <map>

#include "standin/host/checker.h"
#include "standin/host/runner.h"

namespace qelhost {

namespace {

struct UnderWay {
    std::string module;
    std::string entry;
};

// Never torn down: a thread a task left running may still return from an
// entry while the program's statics are destroyed.
SRWLOCK g_lock = SRWLOCK_INIT;
std::map<DWORD, UnderWay> &under_way()
{
    static auto *const entries = new std::map<DWORD, UnderWay>;
    return *entries;
}

unsigned g_seconds = 0;

// The loader's lock may be held by a DllMain that never returns: nothing
// here asks the loader about modules.
DWORD WINAPI time_out(void *started)
{
    SetEvent(started);
    Sleep(g_seconds * 1000);
    AcquireSRWLockExclusive(&g_lock);
    const std::map<DWORD, UnderWay> entries = under_way();
    ReleaseSRWLockExclusive(&g_lock);
    const std::string after = " did not return within " + std::to_string(g_seconds) + " s";
    std::vector<Ending> endings;
    for (const auto &[thread, what] : entries) {
        Ending ending;
        ending.origin.thread = thread;
        snprintf(ending.origin.module, sizeof ending.origin.module, "%s", what.module.c_str());
        ending.text = what.entry + after;
        ending.members = {{"name", json_string(what.entry)},
                          {"seconds", std::to_string(g_seconds)}};
        Shown call;
        if (!call_in_progress(call, thread).empty()) {
            ending.text += ", during " + call.text;
            ending.members.push_back({"during", call.json});
        }
        ending.note =
            "--timeout " + std::to_string(g_seconds) + ": " + what.module + "'s " + ending.text;
        endings.push_back(ending);
    }
    if (endings.empty()) {
        Ending ending;
        ending.text = "the run did not end within " + std::to_string(g_seconds) + " s";
        ending.members = {{"seconds", std::to_string(g_seconds)}};
        ending.note = "--timeout " + std::to_string(g_seconds) + ": " + ending.text;
        endings.push_back(ending);
    }
    end_run("timeout", endings, kTimedOut);
}

} // namespace

void entry_began(const std::string &module, const std::string &entry)
{
    AcquireSRWLockExclusive(&g_lock);
    under_way()[GetCurrentThreadId()] = {module, entry};
    ReleaseSRWLockExclusive(&g_lock);
}

void entry_returned(DWORD thread)
{
    AcquireSRWLockExclusive(&g_lock);
    under_way().erase(thread);
    ReleaseSRWLockExclusive(&g_lock);
}

bool start_timeout(unsigned seconds)
{
    g_seconds = seconds;
    // Under way before any DllMain runs: a thread starts under the loader's
    // lock, which a DllMain that never returns holds for good.
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = started ? CreateThread(nullptr, 0, time_out, started, 0, nullptr) : nullptr;
    const bool running =
        thread != nullptr && WaitForSingleObject(started, INFINITE) == WAIT_OBJECT_0;
    if (thread != nullptr)
        CloseHandle(thread);
    if (started != nullptr)
        CloseHandle(started);
    return running;
}

} // namespace qelhost
