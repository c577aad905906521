#include "standin/host/runner.h"

#include "standin/recorder/recorder.h"

namespace qelhost {

namespace {

DWORD WINAPI run_task(void *parameter)
{
    Task &task = *static_cast<Task *>(parameter);
    task.result = task.entry();
    standin_trace_result(reinterpret_cast<const void *>(task.entry), task.exportName.c_str(),
                         task.result);
    return 0;
}

} // namespace

bool run_together(std::vector<Task> &tasks)
{
    // Every thread is made first and held, so that none starts before all
    // can; a thread that cannot be made leaves the others held for good.
    std::vector<HANDLE> threads;
    for (Task &task : tasks) {
        HANDLE thread = CreateThread(nullptr, 0, run_task, &task, CREATE_SUSPENDED, nullptr);
        if (thread == nullptr)
            return false;
        threads.push_back(thread);
    }
    for (HANDLE thread : threads)
        ResumeThread(thread);
    for (HANDLE thread : threads) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    return true;
}

} // namespace qelhost
