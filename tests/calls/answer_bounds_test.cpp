// The stand-ins' C interface refuses an answer whose words would fall
// outside the reply part of its call (for any call: past the header of the
// largest block), queuing nothing; and an answer it takes writes nothing
// outside the part of the block it may write.
#include <stdint.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "standin/recorder/recorder.h"

namespace {

using testing::ElementsAreArray;

const uint32_t kGuard = 0x6A6A6A6A;
const uint32_t kMark = 0xE5E5E5E5;
const uint32_t kWords[] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA};
const int32_t kDefault = 77;

// A block whose header names call `call` and reply size `reply`, of `size`
// bytes filled with marks, between two guard words, answered as the
// stand-in kernel answers it: the guards and the block's words after, and
// the code.
std::vector<uint32_t> answered(int32_t call, uint32_t reply, uint32_t size, int32_t &code)
{
    std::vector<uint32_t> memory(size / 4 + 2, kMark);
    memory.front() = memory.back() = kGuard;
    memory[1] = static_cast<uint32_t>(call);
    memory[2] = size;
    memory[3] = reply;
    code = standin_take_answer(&memory[1], size);
    return memory;
}

struct Refused {
    const char *label;
    bool anyCall; // standin_queue_answer, else standin_answer for `call`
    int32_t call;
    uint32_t offset;
    uint32_t count;
};

void PrintTo(const Refused &c, std::ostream *os)
{
    *os << c.label;
}

class AnswerRefused : public testing::TestWithParam<Refused> {};

TEST_P(AnswerRefused, QueuesNothingAndTheBlockKeepsItsGuards)
{
    const Refused &c = GetParam();
    standin_clear();
    standin_answer_default(kDefault);
    const int refused = c.anyCall ? standin_queue_answer(5, c.offset, kWords, c.count)
                                  : standin_answer(c.call, 5, c.offset, kWords, c.count);
    EXPECT_NE(refused, 0);

    int32_t code = 0;
    const std::vector<uint32_t> memory = answered(c.call, 72, 72, code);
    EXPECT_EQ(code, kDefault) << "no answer was queued";
    std::vector<uint32_t> expected = {kGuard, static_cast<uint32_t>(c.call), 72, 72};
    expected.resize(19, 0);
    expected.push_back(kGuard);
    EXPECT_THAT(memory, ElementsAreArray(expected));
    standin_clear();
}

const Refused kRefused[] = {
    {"offset_in_the_header", false, 44, 8, 1},
    {"offset_of_the_code", false, 7, 0, 1},
    {"offset_wrapping_around", false, 98, 0xFFFFFFFC, 2},
    {"offset_wrapping_to_the_word_before", false, 5, 0xFFFFFFFC, 1},
    {"words_past_the_reply_part", false, 7, 12, 2},
    {"offset_not_a_multiple_of_4", false, 7, 14, 1},
    {"call_without_reply_part", false, 5, 12, 1},
    {"call_no_row_describes", false, 200, 12, 1},
    {"any_call_offset_in_the_header", true, 7, 8, 1},
    {"any_call_offset_wrapping_around", true, 7, 0xFFFFFFFC, 2},
    {"any_call_past_the_largest_block", true, 7, 68, 2},
};

INSTANTIATE_TEST_SUITE_P(Answers, AnswerRefused, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<Refused> &p) {
                             return std::string(p.param.label);
                         });

// Answers that fit, taken by blocks that give less room: a call's answer
// writes the reply part the block gives, within its size; an answer for any
// call writes anything past the header, within the block's size.
TEST(AnswersTaken, WriteOnlyWhereTheBlockGivesRoom)
{
    standin_clear();
    int32_t code = 0;

    EXPECT_EQ(standin_answer(7, 5, 12, kWords, 1), 0);
    EXPECT_THAT(answered(7, 16, 12, code), ElementsAreArray({kGuard, 7u, 12u, 16u, kGuard}));
    EXPECT_EQ(code, 5);

    EXPECT_EQ(standin_answer(44, 6, 12, kWords, 3), 0);
    EXPECT_THAT(answered(44, 16, 28, code),
                ElementsAreArray({kGuard, 44u, 28u, 16u, 0xA1u, kMark, kMark, kMark, kGuard}));
    EXPECT_EQ(code, 6);

    EXPECT_EQ(standin_queue_answer(7, 12, kWords, 10), 0);
    EXPECT_THAT(answered(5, 12, 36, code), ElementsAreArray({kGuard, 5u, 36u, 12u, 0xA1u, 0xA2u,
                                                             0xA3u, 0xA4u, 0xA5u, 0xA6u, kGuard}));
    EXPECT_EQ(code, 7);
    standin_clear();
}

} // namespace
