// Answers queued for whichever call comes next, taken by many threads at
// once: each answer reaches exactly one call, whole.
#include <atomic>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "tests/support/journal.h"

namespace {

using namespace qeltest;

constexpr uint32_t kThreads = 8;
constexpr uint32_t kCallsEach = 1000;

TEST(AnswerQueue, EightThreadsTakeAThousandAnswersEachEveryOneOnce)
{
    clear_journal();
    const uint32_t total = kThreads * kCallsEach;
    for (uint32_t i = 1; i <= total; ++i) // each answer told apart by its reply word
        ASSERT_EQ(standin_queue_answer(0, 12, &i, 1), 0);

    // The threads take the answers as the stand-in kernel does for each
    // block it is handed, as fast as they can, all at once.
    std::atomic<uint32_t> waiting{kThreads};
    std::vector<std::vector<int32_t>> codes(kThreads);
    std::vector<std::vector<uint32_t>> words(kThreads);
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() != 0) {
            }
            for (uint32_t i = 0; i < kCallsEach; ++i) {
                uint32_t block[4] = {7, 16, 16, 0}; // kcall_7's block: its reply word at 12
                codes[t].push_back(standin_take_answer(block, sizeof block));
                words[t].push_back(block[3]);
            }
        });
    for (std::thread &thread : threads)
        thread.join();

    std::vector<int> taken(total + 1, 0);
    for (uint32_t t = 0; t < kThreads; ++t)
        for (uint32_t i = 0; i < kCallsEach; ++i) {
            EXPECT_EQ(codes[t][i], 0) << "thread " << t << " call " << i;
            const uint32_t word = words[t][i];
            ASSERT_TRUE(word >= 1 && word <= total) << "thread " << t << " call " << i;
            ++taken[word];
        }
    for (uint32_t word = 1; word <= total; ++word)
        EXPECT_EQ(taken[word], 1) << "answer " << word;
}

} // namespace
