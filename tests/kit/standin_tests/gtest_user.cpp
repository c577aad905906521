// A team's GoogleTest program against the stand-ins' C interface, its
// tests found by qelbind_discover_standin_tests.
#include <stdint.h>

#include <gtest/gtest.h>
#include <standin/recorder/recorder.h>

TEST(Answers, AQueuedAnswerIsTakenByItsCall)
{
    standin_clear();
    const uint32_t word = 42;
    ASSERT_EQ(standin_answer(7, 0, 12, &word, 1), 0);
    uint32_t block[9] = {7, 36, 16};
    EXPECT_EQ(standin_take_answer(block, sizeof block), 0);
    EXPECT_EQ(block[3], 42u);
}

TEST(Answers, AReturnValueIsKeptUntilCleared)
{
    standin_clear();
    standin_set_return("internal_statusfp", 0x1f);
    EXPECT_EQ(standin_return("internal_statusfp"), 0x1f);
    standin_clear();
    EXPECT_EQ(standin_return_or("internal_statusfp", -1), -1);
}
