// The stand-ins' C interface as a test program uses it: a queued any-call
// answer after a call's own ones, and what it refuses rather than read or
// write where it must not, or abort.
#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "kcall/kcall.h"
#include "standin/recorder/recorder.h"
#include "tests/host/run_host.h"
#include "tests/support/trace_file.h"

namespace {

using testing::HasSubstr;

// Answers are consumed one per call, call 7's own before those queued for any call, so three calls
// must see 5, then 9, then nothing.
TEST(RecorderAnswers, AnAnyCallAnswerReachesACallWhoseOwnAnswersRanOut)
{
    standin_clear();
    const uint32_t own = 5, any = 9;
    // The arguments are call, code, byte offset in the block, words and word count; the queued
    // form below has no call number.
    ASSERT_EQ(standin_answer(7, 0, 12, &own, 1), 0);
    ASSERT_EQ(standin_queue_answer(0, 12, &any, 1), 0);
    // third starts at 1 so that the 0 expected later proves the reply word was written, not just
    // left alone.
    uint32_t first = 0, second = 0, third = 1;
    EXPECT_EQ(kcall_7(g_selfId, 1, &first), 0);
    EXPECT_EQ(kcall_7(g_selfId, 2, &second), 0);
    EXPECT_EQ(kcall_7(g_selfId, 3, &third), 0);
    EXPECT_EQ(first, own);
    EXPECT_EQ(second, any) << "the answer for any call, once call 7's own is taken";
    EXPECT_EQ(third, 0u) << "neither left: the default, the reply part cleared";
    standin_clear();
}

TEST(RecorderRefuses, BlocksItCannotAnswer)
{
    const uint32_t kGuard = 0x6A6A6A6A;
    // Only memory[0] belongs to the 4 bytes passed below, so a write past that size would change a
    // guard word.
    uint32_t memory[3] = {7, kGuard, kGuard}; // a 4-byte "block", then what is not its
    EXPECT_EQ(standin_take_answer(memory, 4), -1);
    EXPECT_EQ(standin_take_answer(nullptr, 36), -1);
    EXPECT_EQ(standin_answer_call(nullptr, memory, 8), -1);
    EXPECT_EQ(memory[0], 7u);
    EXPECT_EQ(memory[1], kGuard);
    EXPECT_EQ(memory[2], kGuard);
}

TEST(RecorderRefuses, NullNamesAndWords)
{
    standin_clear();
    standin_set_return(nullptr, 1);
    // Still 0, not the 1 just set: a return value given for a null name is dropped.
    EXPECT_EQ(standin_return(nullptr), 0);
    EXPECT_EQ(standin_return_or(nullptr, 5), 5);
    EXPECT_EQ(standin_entry_result(nullptr, nullptr, nullptr, 3, 6), 6);
    EXPECT_NE(standin_answer(7, 0, 12, nullptr, 1), 0);
    EXPECT_NE(standin_queue_answer(0, 12, nullptr, 1), 0);
    EXPECT_EQ(standin_answer(7, 3, 12, nullptr, 0), 0) << "no words need no pointer";
    // The count before the null note is also the index the next recorded event gets, so it finds
    // the "abcd" block below.
    const int events = standin_event_count();
    standin_note_block(nullptr, 8);
    EXPECT_EQ(standin_event_count(), events);
    standin_note_block("abcd", 4);
    EXPECT_EQ(standin_event_block(events, nullptr, 4), 4u);
    standin_clear();
}

TEST(RecorderAnswers, UnusedOnesAreListedInTheOrderGiven)
{
    standin_clear();
    const uint32_t word = 1;
    // The two answers for call 9 are kept apart so that a listing grouped by call, or with the
    // any-call ones separate, would fail.
    standin_answer(9, 0, 0, nullptr, 0);
    standin_queue_answer(4, 0, nullptr, 0);
    standin_answer(8, 1, 12, &word, 1);
    standin_answer(9, 2, 0, nullptr, 0);
    const std::string trace = qeltest::traced(0, [] { standin_trace_unused_answers(); });
    EXPECT_EQ(trace, "unused: answer 9 0\nunused: answer \"any\" 4\nunused: answer 8 1 @12 1\n"
                     "unused: answer 9 2\n");
    standin_clear();
}

// The trace of what the interface is handed: each refusal said as it is.
TEST(RecorderRefuses, BlocksTracedWithTheReasonTheyAreShownRaw)
{
    const std::string trace = qeltest::traced(0, [] {
        const uint32_t block[9] = {7, 36, 16, 1, 2, 3, 4, 5, 6};
        // Nine words make the 36 bytes that the second word states.
        const void *caller = reinterpret_cast<const void *>(&standin_trace_to);
        standin_trace_kcall(caller, block, block, 0);
        // A null block counts as 0 bytes, whatever size is passed with it.
        standin_trace_kcall(caller, nullptr, nullptr, 36);
        // 24 bytes hold six words, so the raw listing stops at 3. The same block serves as the
        // reply, whose first word gives the "= 7".
        standin_trace_kcall(caller, block, block, 24);
        standin_trace_entry(caller, nullptr, nullptr, 2, 0);
        standin_trace_result(caller, nullptr, 0);
    });
    const std::vector<std::string> lines = qeltest::lines_of(trace);
    // An assertion that ends the test here, since the checks below index five lines.
    ASSERT_EQ(lines.size(), 5u) << trace;
    EXPECT_THAT(lines[0], HasSubstr("] kcall [a block of 0 bytes, short of its 12-byte header]"));
    EXPECT_THAT(lines[1], HasSubstr("] kcall [a block of 0 bytes, short of its 12-byte header]"));
    EXPECT_THAT(lines[2],
                HasSubstr("] kcall_7 [a block of 24 bytes given for its header's 36] 7 36 16 1 2 3 "
                          "= 7"));
    // A null entry name is shown as ?, and its two arguments are left out because their array is
    // null.
    EXPECT_THAT(lines[3], HasSubstr("] ?() = "));
    EXPECT_THAT(lines[4], HasSubstr("]  returned 0"));
}

} // namespace
