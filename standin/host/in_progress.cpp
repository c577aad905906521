#include "standin/host/in_progress.h"

#include <string.h>

#include <atomic>
#include <map>
#include <mutex>

namespace qelhost {

namespace {

constexpr size_t kWords = sizeof(StandinCall) / sizeof(uintptr_t);
static_assert(sizeof(StandinCall) % sizeof(uintptr_t) == 0, "a call is whole words");

// A thread's own, registered at its first call and never freed (a report
// may name a thread that has ended); written by its thread alone, its
// count odd while it does.
struct Slot {
    std::atomic<uint32_t> count{0};
    std::atomic<uintptr_t> words[kWords] = {};
};

// Never torn down: a thread a task left running may still call while the
// program's statics are destroyed.
std::mutex &g_lock = *new std::mutex;
std::map<DWORD, const Slot *> &g_slots = *new std::map<DWORD, const Slot *>;
thread_local Slot *t_slot = nullptr;

} // namespace

void note_in_progress(const StandinCall &call)
{
    if (t_slot == nullptr) {
        t_slot = new Slot;
        std::lock_guard<std::mutex> hold(g_lock);
        g_slots[GetCurrentThreadId()] = t_slot;
    }
    uintptr_t words[kWords];
    memcpy(words, &call, sizeof call);
    const uint32_t count = t_slot->count.load(std::memory_order_relaxed);
    t_slot->count.store(count + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (size_t i = 0; i < kWords; ++i)
        t_slot->words[i].store(words[i], std::memory_order_relaxed);
    t_slot->count.store(count + 2, std::memory_order_release);
}

StandinCall in_progress(DWORD thread)
{
    const Slot *slot = t_slot;
    if (thread != 0) {
        std::lock_guard<std::mutex> hold(g_lock);
        const auto found = g_slots.find(thread);
        slot = found == g_slots.end() ? nullptr : found->second;
    }
    StandinCall call = {};
    if (slot == nullptr)
        return call;
    uintptr_t words[kWords];
    for (;;) {
        const uint32_t count = slot->count.load(std::memory_order_acquire);
        for (size_t i = 0; i < kWords; ++i)
            words[i] = slot->words[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (count % 2 == 0 && slot->count.load(std::memory_order_relaxed) == count)
            break;
        Sleep(0); // its thread is writing it
    }
    memcpy(&call, words, sizeof call);
    return call;
}

} // namespace qelhost
