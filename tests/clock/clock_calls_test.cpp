// Calls 43, 44, 46 and 48: the blocks the kernel receives, what comes back,
// and the caller's memory when a call fails.
#include <stdint.h>

#include <limits>
#include <vector>

#include <gmock/gmock.h>

#include "kcall/kcall.h"
#include "tests/clock/clock_record.h"
#include "tests/support/journal.h"
#include "tests/support/words.h"

namespace {

using namespace qeltest;
using testing::_;
using testing::ElementsAre;

// Drives the four clock calls against a scripted kernel and compares the blocks it receives word
// by word. Calls 43, 46 and 48 turn a ClockRecord into seconds and milliseconds before sending;
// call 44 goes the other way and fills the record from the reply. Each test sets the next answer
// with answer_next, makes the call, then looks at the journal, g_lastResult and the caller's
// memory. The journal has to be cleared between two calls that are both examined through
// only_call.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// Years count from 1900 and months from 0, so this is 29 February 2000, 12:34:56.789 at offset +9,
// which is 03:34:56 at offset 0.
const ClockRecord kLeapDay = {100, 1, 29, 12, 34, 56, 789, 9};         // 951795296 s
// 15:14:07 on 18 January 2038 at offset -12 is 03:14:07 on the 19th at offset 0, the largest
// signed 32-bit count.
const ClockRecord kLastSecondWest = {138, 0, 18, 15, 14, 7, 999, -12}; // 2147483647 s
// Each field has its own pattern, so a write to a single field, or a swap of two, breaks the
// comparison.
const ClockRecord kUntouched = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0x8888};

uint32_t address(const void *p)
{
    // Block words are 32 bits wide, so pointers are narrowed the same way before they are
    // compared.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// Records the three calls refuse before reaching the kernel.
struct Refused {
    ClockRecord record;
    int32_t code;
};

// Code 263 stands for a bad field or an instant before 1970, 300 for an instant past 2147483647 s.
// In the fourth row, 08:59:59 local is 32399 s, less 9 * 3600 = 32400 gives -1.
const Refused kRefused[] = {
    {{100, 1, 30, 0, 0, 0, 0, 0}, 263},  // 30 February
    {{100, 0, 1, 0, 0, 0, 0, 13}, 263},  // zone
    {{100, 0, 1, 0, 0, 0, -1, 0}, 263},  // negative millisecond
    {{70, 0, 1, 8, 59, 59, 0, 9}, 263},  // before 1970 at offset 0
    {{138, 0, 19, 3, 14, 8, 0, 0}, 300}, // one second too late
    {{199, 11, 31, 23, 59, 59, 999, 12}, 300},
};

class ClockCalls : public testing::Test {
  protected:
    void SetUp() override
    {
        kcall_5(g_selfId); // the gate is resolved before each test looks
        clear_journal();
    }

    // Leaves a code in g_lastResult that no clock call gives.
    static void mark_last_result()
    {
        answer_next(-77);
        kcall_5(g_selfId);
        // Drops the block of kcall_5 itself, so that it is not counted among the calls looked at
        // next.
        clear_journal();
    }

    static Block only_call()
    {
        const std::vector<Block> calls = kernel_calls();
        EXPECT_EQ(calls.size(), 1u);
        // The size check above does not end the test, so an empty list must not be indexed.
        return calls.empty() ? Block{} : calls[0];
    }
};

TEST_F(ClockCalls, Call43SendsTheTimeTheZoneAndTheRecord)
{
    EXPECT_EQ(kcall_43(&kLeapDay), 0);
    EXPECT_EQ(g_lastResult, 0);
    // The second word equals the block's length, 7 words of 4 bytes = 28, and the third the byte
    // offset of the word with the record's address, 24. The other blocks keep to the same pattern.
    EXPECT_THAT(words(only_call()), ElementsAre(43, 28, 24, 951795296, 789, 9, address(&kLeapDay)));

    clear_journal();
    EXPECT_EQ(kcall_43(&kLastSecondWest), 0);
    // The zone travels as an unsigned word: -12 becomes 0xFFFFFFF4.
    EXPECT_THAT(words(only_call()),
                ElementsAre(43, 28, 24, 2147483647, 999, 0xFFFFFFF4, address(&kLastSecondWest)));
}

TEST_F(ClockCalls, Call46SendsTheTimeAndTheRecord)
{
    EXPECT_EQ(kcall_46(&kLeapDay), 0);
    EXPECT_EQ(g_lastResult, 0);
    EXPECT_THAT(words(only_call()), ElementsAre(46, 24, 20, 951795296, 789, address(&kLeapDay)));

    clear_journal();
    EXPECT_EQ(kcall_46(&kLastSecondWest), 0);
    EXPECT_THAT(words(only_call()),
                ElementsAre(46, 24, 20, 2147483647, 999, address(&kLastSecondWest)));
}

TEST_F(ClockCalls, Call48SendsX1TwiceAndCopiesTheReplyWord)
{
    uint32_t r1 = 0x11111111;
    // The reply word is placed at byte 24 of the block, from where the call copies it to r1.
    answer_next(0, 24, {0xCAFEF00D});
    EXPECT_EQ(kcall_48(&kLeapDay, 0x89ABCDEF, &r1), 0);
    EXPECT_EQ(g_lastResult, 0);
    EXPECT_EQ(r1, 0xCAFEF00Du);
    // The word at 24 is the kernel's to write.
    EXPECT_THAT(words(only_call()), ElementsAre(48, 40, 28, 951795296, 789, 0x89ABCDEF, _,
                                                address(&kLeapDay), 0x89ABCDEF, address(&r1)));
}

TEST_F(ClockCalls, KernelFailureIsPassedOnAndLeavesR1)
{
    // 263 and 300 are also codes of the conversion, and -1 is negative; each must come back from
    // the kernel unchanged.
    for (int32_t code : {1, 263, 300, -1, 0x7FFFFFFF}) {
        SCOPED_TRACE(code);
        uint32_t r1 = 0x11111111;
        // The four words cover bytes 12 to 27, so the word at 24 does hold a 4 that r1 would
        // receive if the code were ignored.
        answer_next(code, 12, {1, 2, 3, 4});
        EXPECT_EQ(kcall_48(&kLeapDay, 5, &r1), code);
        EXPECT_EQ(g_lastResult, code);
        EXPECT_EQ(r1, 0x11111111u);

        answer_next(code);
        EXPECT_EQ(kcall_43(&kLeapDay), code);
        EXPECT_EQ(g_lastResult, code);
        answer_next(code);
        EXPECT_EQ(kcall_46(&kLeapDay), code);
        EXPECT_EQ(g_lastResult, code);
    }
}

TEST_F(ClockCalls, RefusedRecordMakesNoKernelCallAndWritesNothing)
{
    for (const Refused &refused : kRefused) {
        SCOPED_TRACE(testing::PrintToString(refused.record));
        const ClockRecord record = refused.record;
        uint32_t r1 = 0x11111111;

        // The mark is renewed before each call: all three give the same code, so a value left by
        // the one before would pass for a new one.
        mark_last_result();
        EXPECT_EQ(kcall_43(&record), refused.code);
        EXPECT_EQ(g_lastResult, refused.code);
        mark_last_result();
        EXPECT_EQ(kcall_46(&record), refused.code);
        EXPECT_EQ(g_lastResult, refused.code);
        mark_last_result();
        EXPECT_EQ(kcall_48(&record, 5, &r1), refused.code);
        EXPECT_EQ(g_lastResult, refused.code);

        EXPECT_TRUE(kernel_calls().empty());
        EXPECT_EQ(r1, 0x11111111u);
        EXPECT_EQ(record, refused.record);
    }
}

TEST_F(ClockCalls, Call44SendsTheRecordAndFillsItFromTheReply)
{
    ClockRecord record = kUntouched;
    answer_next(0, 12, {951795296, 789, 9});
    EXPECT_EQ(kcall_44(&record), 0);
    EXPECT_EQ(g_lastResult, 0);
    EXPECT_EQ(record, kLeapDay);
    // Words 12 to 23 are the kernel's to write.
    EXPECT_THAT(words(only_call()), ElementsAre(44, 28, 24, _, _, _, address(&record)));

    answer_next(0, 12, {2147483647, 999, 0xFFFFFFF4});
    EXPECT_EQ(kcall_44(&record), 0);
    EXPECT_EQ(record, kLastSecondWest);
}

TEST_F(ClockCalls, Call44KernelFailureLeavesTheRecord)
{
    for (int32_t code : {1, 263, -1}) {
        SCOPED_TRACE(code);
        ClockRecord record = kUntouched;
        // The reply holds a complete valid time, so a call that read it despite the code would
        // turn the record into kLeapDay.
        answer_next(code, 12, {951795296, 789, 9});
        EXPECT_EQ(kcall_44(&record), code);
        EXPECT_EQ(g_lastResult, code);
        EXPECT_EQ(record, kUntouched);
    }
}

// A reply the kernel should never give still fills a normalised record.
TEST_F(ClockCalls, Call44ReplyOutsideTheRangeGivesANormalisedRecord)
{
    struct Reply {
        uint32_t seconds, milliseconds, zone;
        ClockRecord record;
    };
    // The words are read as signed: 0xFFFFFFFF seconds is -1, one second before 1970. In the third
    // row 1140984 hours are 47541 days, which gives 29 February 2100, a day that exists when every
    // fourth year is a leap year but not in the Gregorian calendar.
    const Reply replies[] = {
        {0xFFFFFFFF, 5, 0, {69, 11, 31, 23, 59, 59, 5, 0}},
        {0, 0, 0xFFFFFFFF, {69, 11, 31, 23, 0, 0, 0, -1}},
        {0, 0, 1140984, {200, 1, 29, 0, 0, 0, 0, 1140984}},
        {0x80000000, 0, 0x80000000, {-244977, 2, 18, 12, 45, 52, 0, kMin}},
    };
    for (const Reply &reply : replies) {
        SCOPED_TRACE(testing::PrintToString(reply.record));
        ClockRecord record = kUntouched;
        answer_next(0, 12, {reply.seconds, reply.milliseconds, reply.zone});
        EXPECT_EQ(kcall_44(&record), 0);
        EXPECT_EQ(record, reply.record);
    }
}

} // namespace

namespace {

// No kernel library: a valid record is converted, then the block cannot be
// handed over, and each call reports its own number with nothing written.
TEST(ClockCallsWithoutKernel, EachCallReportsItsNumberAndWritesNothing)
{
    // The same calls return 0 in the ClockCalls suite, so this test needs a process in which the
    // library cannot be loaded.
    EXPECT_EQ(kcall_43(&kLeapDay), 43);
    EXPECT_EQ(g_lastResult, 43);
    EXPECT_EQ(kcall_46(&kLeapDay), 46);
    EXPECT_EQ(g_lastResult, 46);

    uint32_t r1 = 0xDEADBEEF;
    EXPECT_EQ(kcall_48(&kLeapDay, 7, &r1), 48);
    EXPECT_EQ(r1, 0xDEADBEEFu);

    ClockRecord record = kUntouched;
    EXPECT_EQ(kcall_44(&record), 44);
    EXPECT_EQ(g_lastResult, 44);
    EXPECT_EQ(record, kUntouched);

    // An invalid record is still refused first.
    EXPECT_EQ(kcall_43(&kRefused[0].record), 263);
}

} // namespace
