// Several threads make their first kernel call at the same moment in a
// fresh process, then many more each.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "kcall/kcall.h"
#include "tests/support/journal.h"

namespace {

using namespace qeltest;

// Eight threads wait at a spin gate and are released together into kcall_5, so that they race on
// its first-use lookup. Each call carries its thread, its index and a check word made from both.
// After the join, the journal is searched for damaged, lost or repeated blocks, and the number of
// lookups is counted.
constexpr uint32_t kThreads = 8;
constexpr uint32_t kCallsEach = 2000;

// Thread 1, call 2 gives ~0x10002 = 0xFFFEFFFD. The call index stays below 0x10000, so no two
// calls share a word.
uint32_t check_word(uint32_t thread, uint32_t call)
{
    return ~(thread * 0x10000u + call);
}

TEST(FirstCallRace, EveryBlockReachesTheKernelIntact)
{
    clear_journal();
    std::atomic<uint32_t> waiting{kThreads};
    std::atomic<uint32_t> failures{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() != 0) {
            }
            for (uint32_t i = 0; i < kCallsEach; ++i) {
                const ObjectId id = {{t, i, check_word(t, i)}};
                if (kcall_5(id) != 0)
                    failures.fetch_add(1);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0u);

    std::vector<std::vector<int>> seen(kThreads, std::vector<int>(kCallsEach, 0));
    uint32_t damaged = 0;
    for (const Block &block : kernel_calls()) {
        const uint32_t t = block.word(12), i = block.word(16);
        // The range checks on t and i must stand before seen[t][i], which a damaged block could
        // otherwise index out of bounds.
        if (block.size() != 24 || block.word(0) != 5 || block.word(4) != 24 ||
            block.word(8) != 12 || t >= kThreads || i >= kCallsEach ||
            block.word(20) != check_word(t, i))
            ++damaged;
        else
            ++seen[t][i];
    }
    EXPECT_EQ(damaged, 0u);
    for (uint32_t t = 0; t < kThreads; ++t)
        for (uint32_t i = 0; i < kCallsEach; ++i)
            ASSERT_EQ(seen[t][i], 1) << "thread " << t << " call " << i;

    int lookups = 0;
    for (const std::string &event : journal())
        lookups += event == "GetProcAddress libqelorkid.dll syscall_entry";
    EXPECT_GE(lookups, 1);
    // Threads that race may each do the lookup themselves, so up to eight are accepted.
    EXPECT_LE(lookups, static_cast<int>(kThreads));
}

} // namespace
