// The calls whose rules go beyond "inputs in, reply words out on 0".
#include <string.h>

#include <gmock/gmock.h>

#include "kcall/kcall.h"
#include "tests/calls/call_rows.h"
#include "tests/support/journal.h"
#include "tests/support/words.h"

namespace {

using namespace calltest;
using qeltest::Block;
using qeltest::clear_journal;
using qeltest::words;
using testing::ElementsAre;

class Rules : public testing::Test {
  protected:
    void SetUp() override
    {
        // The identity call runs before the journal is cleared, so that nothing it records is
        // still there when a test calls only_block(). kUnset goes in last, so a test that checks
        // g_lastResult sees a value its own call stored.
        kcall_5(g_selfId);
        clear_journal();
        g_lastResult = kUnset;
    }
};

// The reference to nine characters admits just a literal of eight plus its terminator, and the
// terminator is not copied. The halves are in the machine's byte order: on a little-endian target
// "TaskName" gives 0x6B736154 for "Task" first.
std::vector<uint32_t> name_words(const char (&field)[9])
{
    uint32_t half[2];
    memcpy(half, field, 8);
    return {half[0], half[1]};
}

// The name has twelve characters, but the block holds just the first eight, at 12 and 16. The word
// at 32 is the address of the caller's whole string. With 60 bytes in all, the word at 56 is the
// last one.
TEST_F(Rules, CallZeroSendsTheNamePointerAndEndsWithX5)
{
    const char *name = "TaskNameLong";
    ObjectId out = {{1, 2, 3}};
    // The arguments are the result code, the block offset of the first reply word, and the words.
    // The identifier of this call is therefore taken from 20, 24 and 28, past the name.
    answer_words(0, 20, {0x0E0, 0x0E1, 0x0E2});
    EXPECT_EQ(kcall_0(name, 0x31, 0x32, 0x33, 0x34, &out, 0x35), 0);
    const Block block = only_block();
    EXPECT_THAT(name_words("TaskName"), ElementsAre(block.word(12), block.word(16)));
    EXPECT_EQ(block.word(32), address(name));
    EXPECT_EQ(block.word(52), address(&out));
    EXPECT_EQ(block.word(56), 0x35u);
    EXPECT_EQ(block.size(), 60u);
    EXPECT_THAT(out.word, ElementsAre(0x0E0, 0x0E1, 0x0E2));
}

// A null name must not be read. Both name words and the pointer word are 0, while the block keeps
// its full length: eleven words, the last one at 40.
TEST_F(Rules, CallTwoSendsANullNameAsZerosAndStoresTheNull)
{
    ObjectId out = {{1, 2, 3}};
    EXPECT_EQ(kcall_2(nullptr, 7, &out), 0);
    const Block null = only_block();
    EXPECT_THAT(words(null), testing::SizeIs(11));
    EXPECT_EQ(null.word(12), 0u);
    EXPECT_EQ(null.word(16), 0u);
    EXPECT_EQ(null.word(32), 0u);
    EXPECT_EQ(null.word(36), 7u);
    EXPECT_EQ(null.word(40), address(&out));

    clear_journal();
    const char *name = "ABCD";
    EXPECT_EQ(kcall_2(name, 7, &out), 0);
    const Block named = only_block();
    // A name shorter than eight characters is filled up with zeros, so "ABCD" occupies the word at
    // 12 and leaves 0 at 16. The literal spells the zeros out to reach the nine characters that
    // name_words() takes.
    EXPECT_THAT(name_words("ABCD\0\0\0\0"), ElementsAre(named.word(12), named.word(16)));
    EXPECT_EQ(named.word(32), address(name));
}

TEST_F(Rules, CallFourSendsZeroAtTwentyFourAndX1AtTwentyEight)
{
    // The stack is dirtied first, so the zero expected at 24 has to be one the call wrote and not
    // a leftover that happened to be 0.
    scribble_stack();
    EXPECT_EQ(kcall_4(kId, 0x41, 0x42), 0);
    // The first three words are the header: call number, total size in bytes (nine words, 36) and
    // size of the reply part. The words from 12 on are the arguments, so the seventh is at 24 and
    // the eighth at 28.
    EXPECT_THAT(words(only_block()),
                ElementsAre(4, 36, 12, kId.word[0], kId.word[1], kId.word[2], 0, 0x41, 0x42));
}

// The two answers are opposites: a reply word of all ones with code 0, then a reply word of 0 with
// code 9. Returning the reply word instead of the code would fail both times.
TEST_F(Rules, CallThirtyFiveTakesOnlyTheResultCode)
{
    answer_words(0, 12, {0xFFFFFFFF});
    EXPECT_EQ(kcall_35(kId, 1, 2, 3), 0);
    EXPECT_EQ(g_lastResult, 0);
    answer_words(9, 12, {0});
    EXPECT_EQ(kcall_35(kId, 1, 2, 3), 9);
    EXPECT_EQ(g_lastResult, 9);
}

// 255 has its top bit set, so widening it as a signed byte would put 0xFFFFFFFF in the block.
TEST_F(Rules, EightBitInputOf255Stays255)
{
    EXPECT_EQ(kcall_99(kId, 255, 255, 1, 2), 0);
    const Block block = only_block();
    EXPECT_EQ(block.word(24), 255u);
    EXPECT_EQ(block.word(28), 255u);
}

// An 8-bit input reached through a caller that passes a whole word: only
// the low 8 bits may reach the block.
template <class Wide, class Function> Wide widened(Function function)
{
    // The step through a plain function type keeps the cast between unlike signatures explicit.
    // The function itself stays the same; just the type of the call changes, so a full word
    // arrives where it declares 8 bits.
    return reinterpret_cast<Wide>(reinterpret_cast<void (*)()>(function));
}

using Wide96 = int32_t (*)(ObjectId, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
using Wide97 = int32_t (*)(uint32_t, uint32_t, uint32_t, uint32_t *);
using Wide99 = int32_t (*)(ObjectId, uint32_t, uint32_t, uint32_t, uint32_t);
using Wide100 = int32_t (*)(uint32_t, uint32_t, ObjectId, const uint32_t *, uint32_t, uint32_t *);

struct NarrowInput {
    const char *label;
    // Byte offset of the block word in which the narrowed input must appear.
    uint32_t offset;
    // Passes wide in the one parameter under test and the Caller's usual values in the rest. The
    // lambdas capture nothing, which is what lets them convert to this plain pointer.
    int32_t (*send)(Caller &c, uint32_t wide);
};

// Calls with two 8-bit inputs have a row for each, so that one is widened while the other stays in
// range. kcall_97 and kcall_98 share a signature and hence Wide97, but their input lands at
// different offsets, 16 and 40.
const NarrowInput kNarrowInputs[] = {
    {"kcall_96_x1", 24,
     [](Caller &c, uint32_t v) {
         return widened<Wide96>(kcall_96)(c.id(), v, c.x(2), c.x8(3), c.x(4), c.x(5), c.x(6));
     }},
    {"kcall_96_x3", 32,
     [](Caller &c, uint32_t v) {
         return widened<Wide96>(kcall_96)(c.id(), c.x8(1), c.x(2), v, c.x(4), c.x(5), c.x(6));
     }},
    {"kcall_97_x1", 16,
     [](Caller &c, uint32_t v) { return widened<Wide97>(kcall_97)(v, c.x(2), c.x(3), c.r(1)); }},
    {"kcall_98_x1", 40,
     [](Caller &c, uint32_t v) { return widened<Wide97>(kcall_98)(v, c.x(2), c.x(3), c.r(1)); }},
    {"kcall_99_x1", 24,
     [](Caller &c, uint32_t v) {
         return widened<Wide99>(kcall_99)(c.id(), v, c.x8(2), c.x(3), c.x(4));
     }},
    {"kcall_99_x2", 28,
     [](Caller &c, uint32_t v) {
         return widened<Wide99>(kcall_99)(c.id(), c.x8(1), v, c.x(3), c.x(4));
     }},
    {"kcall_100_x1", 24,
     [](Caller &c, uint32_t v) {
         return widened<Wide100>(kcall_100)(v, c.x8(2), c.id(), c.pair(), c.x(3), c.r(1));
     }},
    {"kcall_100_x2", 28,
     [](Caller &c, uint32_t v) {
         return widened<Wide100>(kcall_100)(c.x8(1), v, c.id(), c.pair(), c.x(3), c.r(1));
     }},
};

using NarrowInputs = CaseTable<NarrowInput>;

TEST_P(NarrowInputs, OnlyTheLowEightBitsReachTheBlock)
{
    // 0x100 becomes 0, which shows that the value is cut and not clamped to 255. 0x80 stays 0x80,
    // which shows that it is not sign-extended, and 0xFFFFFF80 shows that bits already set above
    // the byte are dropped.
    const struct {
        uint32_t passed;
        uint32_t sent;
    } values[] = {{255, 255},         {0x1FF, 0xFF}, {0x80, 0x80},
                  {0xFFFFFF80, 0x80}, {0x100, 0},    {0xABCDEF01, 0x01}};
    for (const auto &value : values) {
        // Each value gets a fresh Caller and an empty journal, so only_block() returns the block
        // of this value alone.
        Caller caller;
        clear_journal();
        EXPECT_EQ(GetParam().send(caller, value.passed), 0);
        EXPECT_EQ(only_block().word(GetParam().offset), value.sent)
            << "passed " << hex(value.passed);
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, NarrowInputs, testing::ValuesIn(kNarrowInputs),
                         [](const testing::TestParamInfo<NarrowInput> &p) {
                             // GoogleTest wants parameter names that are unique and made of
                             // letters, digits and underscores, which the labels are.
                             return std::string(p.param.label);
                         });

// The pair words travel in the reply part: read when the block is filled,
// overwritten by the kernel, never read back and never written through.
using PairInputs = CaseTable<int32_t>;

// The second round changes the pair words in the caller's memory and calls again. A binding that
// sent fixed or remembered values would pass the first round and fail this one.
TEST_P(PairInputs, AreReadWhenTheBlockIsFilledAndNeverWritten)
{
    const Row &row = row_of(GetParam());
    const uint32_t later[2] = {0x00000005, 0x00000006};
    for (int round = 0; round < 2; ++round) {
        Caller caller;
        // The expected area is built from the initial contents, so the new pair words of the
        // second round have to be put into it as well as into the caller's area.
        std::vector<uint32_t> expected = area_after(row, 0);
        if (round == 1) {
            caller.area[Caller::kPair] = expected[Caller::kPair] = later[0];
            caller.area[Caller::kPair + 1] = expected[Caller::kPair + 1] = later[1];
        }
        clear_journal();
        // The marks cover the reply part, where the pair words sit. The journal keeps the block as
        // it was sent, so 12 and 16 still show the pair, and expect_area() shows that no mark got
        // back into it.
        answer_with_marks(0, row.reply);
        EXPECT_EQ(row.invoke(caller), 0);
        const Block block = only_block();
        EXPECT_EQ(block.word(12), caller.pair()[0]);
        EXPECT_EQ(block.word(16), caller.pair()[1]);
        expect_area(caller, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, PairInputs, testing::Values(78, 81, 83, 84, 100),
                         [](const testing::TestParamInfo<int32_t> &p) {
                             return "kcall_" + std::to_string(p.param);
                         });

TEST_F(Rules, CallSeventyEightSendsThePairAZeroAndThePointer)
{
    const uint32_t pair[2] = {5, 6};
    EXPECT_EQ(kcall_78(pair), 0);
    // The reply part is 24 bytes including the header, so it spans the pair at 12 and 16 and the
    // zero at 20. The pointer at 24 is the first word beyond it.
    EXPECT_THAT(words(only_block()), ElementsAre(78, 28, 24, 5, 6, 0, address(pair)));
}

TEST_F(Rules, CallEightyFourSendsX1Twice)
{
    const uint32_t pair[2] = {5, 6};
    uint32_t out = 0;
    EXPECT_EQ(kcall_84(pair, 7, &out), 0);
    const Block block = only_block();
    EXPECT_EQ(block.word(20), 7u);
    EXPECT_EQ(block.word(32), 7u);
}

// Three reply words are offered but two are taken, so out[2] guards against a copy that runs on.
// The second call answers 3 and must leave the words of the first in place.
TEST_F(Rules, CallSeventyNineFillsTwoWordsFromTwelveAndSixteen)
{
    uint32_t out[3] = {0xA0, 0xA1, 0xA2};
    answer_words(0, 12, {0x790, 0x791, 0x792});
    EXPECT_EQ(kcall_79(out), 0);
    EXPECT_THAT(out, ElementsAre(0x790, 0x791, 0xA2));
    answer_words(3, 12, {0x793, 0x794, 0x795});
    EXPECT_EQ(kcall_79(out), 3);
    EXPECT_THAT(out, ElementsAre(0x790, 0x791, 0xA2));
}

// Copy-back on codes other than 0.
struct CopyBack {
    int32_t number;
    int32_t code;
    bool written;
};

using CopyBackCodes = CaseTable<CopyBack>;

// The expected area starts untouched and takes reply words just for the codes marked as written.
// Word k of a copy comes from offset from + 4k: three words from 12 would be the marks of 12, 16
// and 20.
TEST_P(CopyBackCodes, WriteTheOutputsOnlyOnTheirCodes)
{
    const Row &row = row_of(GetParam().number);
    std::vector<uint32_t> expected = Caller::initial_area();
    if (GetParam().written) {
        for (const Copy &copy : row.copies)
            for (uint32_t k = 0; k < copy.words; ++k)
                expected[Caller::slot(copy.to) + k] = reply_mark(copy.from + 4 * k);
    }
    Caller caller;
    answer_with_marks(GetParam().code, row.reply);
    g_lastResult = kUnset;
    EXPECT_EQ(row.invoke(caller), GetParam().code);
    EXPECT_EQ(g_lastResult, GetParam().code);
    expect_area(caller, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CopyBackCodes,
    testing::Values(CopyBack{71, 0, true}, CopyBack{71, 476, true}, CopyBack{71, 475, false},
                    CopyBack{71, 477, false}, CopyBack{71, 488, false}, CopyBack{98, 0, true},
                    CopyBack{98, 476, true}, CopyBack{98, 475, false}, CopyBack{98, 488, false},
                    CopyBack{73, 488, true}, CopyBack{73, 0, false}, CopyBack{73, 487, false},
                    CopyBack{73, 489, false}, CopyBack{73, 476, false}),
    [](const testing::TestParamInfo<CopyBack> &p) {
        // The code becomes part of the test name as digits, which holds as long as the codes in
        // the list are not negative: a minus sign is not allowed in a GoogleTest name.
        return "kcall_" + std::to_string(p.param.number) + "_on_" + std::to_string(p.param.code);
    });

// The six reply words differ and lie at 12 to 32. Reading the identifier from 20, as call 0 does,
// would give 0x200, 0x240 and 0x280.
TEST_F(Rules, IdentifiersOfCallsSeventyOneAndHundredFourComeFromTwelve)
{
    const std::vector<uint32_t> marks = {0x120, 0x160, 0x200, 0x240, 0x280, 0x320};
    ObjectId out = {{1, 2, 3}};
    answer_words(0, 12, marks);
    EXPECT_EQ(kcall_104(kId, &out), 0);
    EXPECT_THAT(out.word, ElementsAre(0x120, 0x160, 0x200));
    // Both calls are expected to deliver the same words, so the identifier is reset to make the
    // second copy visible.
    out = {{1, 2, 3}};
    answer_words(476, 12, marks);
    EXPECT_EQ(kcall_71(kId, 9, &out), 476);
    EXPECT_THAT(out.word, ElementsAre(0x120, 0x160, 0x200));
}

// kcall_92 after the call: *r1 on 0; *r3 when bit 0x10 of the word at 36,
// as the kernel left it, is clear; *r2 always, last.
struct AfterCall92 {
    const char *label;
    // Sent at offset 36, where its bit 0x10 decides about *r3 unless the kernel rewrites the word.
    uint32_t x1;
    int32_t code;
    bool kernelRewrites36;
    // Used only when kernelRewrites36 is true; the rows without a rewrite leave it 0.
    uint32_t word36;
    bool r1;
    bool r3;
};

using Call92 = CaseTable<AfterCall92>;

TEST_P(Call92, CopiesByResultAndTheWordAtThirtySix)
{
    const AfterCall92 &sample = GetParam();
    std::vector<uint32_t> reply = {reply_mark(12), reply_mark(16), reply_mark(20)};
    // The three reply words occupy 12 to 20. The identifier words fill 24 to 32, so that the
    // seventh word falls on 36.
    if (sample.kernelRewrites36)
        reply.insert(reply.end(), {kId.word[0], kId.word[1], kId.word[2], sample.word36});
    Caller caller;
    std::vector<uint32_t> expected = Caller::initial_area();
    if (sample.r1)
        expected[Caller::slot(1)] = reply_mark(12);
    expected[Caller::slot(2)] = reply_mark(16);
    if (sample.r3)
        expected[Caller::slot(3)] = reply_mark(20);

    clear_journal();
    answer_words(sample.code, 12, reply);
    g_lastResult = kUnset;
    EXPECT_EQ(kcall_92(kId, sample.x1, 2, 3, 4, 5, 6, caller.r(1), caller.r(2), caller.r(3)),
              sample.code);
    EXPECT_EQ(g_lastResult, sample.code);
    // The journal shows the word as sent, so this holds even in the rows where the kernel's answer
    // replaces it.
    EXPECT_EQ(only_block().word(36), sample.x1);
    expect_area(caller, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Call92,
    testing::Values(AfterCall92{"bit_clear_on_0", 0x00, 0, false, 0, true, true},
                    AfterCall92{"bit_set_on_0", 0x10, 0, false, 0, true, false},
                    AfterCall92{"bit_clear_on_7", 0x00, 7, false, 0, false, true},
                    AfterCall92{"bit_set_on_7", 0x10, 7, false, 0, false, false},
                    AfterCall92{"bit_clear_on_476", 0xFFFFFFEF, 476, false, 0, false, true},
                    AfterCall92{"all_bits_on_0", 0xFFFFFFFF, 0, false, 0, true, false},
                    AfterCall92{"kernel_sets_bit_on_0", 0x00, 0, true, 0x10, true, false},
                    AfterCall92{"kernel_clears_bit_on_5", 0x10, 5, true, 0x00, false, true},
                    AfterCall92{"kernel_clears_bit_on_0", 0xFFFFFFFF, 0, true, 0xFFFFFFEF, true,
                                true}),
    [](const testing::TestParamInfo<AfterCall92> &p) { return std::string(p.param.label); });

// Pointing several outputs at one word makes the order of the writes visible, because the last one
// stays. r3 wins over r1 and r2 wins over r3, which leaves r1, r3, r2 as the only order.
TEST_F(Rules, CallNinetyTwoWritesR1ThenR3ThenR2)
{
    const std::vector<uint32_t> reply = {reply_mark(12), reply_mark(16), reply_mark(20)};
    uint32_t one = 0, other = 0;

    answer_words(0, 12, reply);
    kcall_92(kId, 0, 2, 3, 4, 5, 6, &one, &one, &one);
    EXPECT_EQ(hex(one), hex(reply_mark(16))) << "all three on one word";

    answer_words(0, 12, reply);
    kcall_92(kId, 0, 2, 3, 4, 5, 6, &one, &other, &one);
    EXPECT_EQ(hex(one), hex(reply_mark(20))) << "r1 and r3 on one word";

    answer_words(0, 12, reply);
    // With the bit set r3 is skipped, so the word keeps what r1 wrote. This also shows that r1
    // really was written in the case before, where r3 covered it.
    kcall_92(kId, 0x10, 2, 3, 4, 5, 6, &one, &other, &one);
    EXPECT_EQ(hex(one), hex(reply_mark(12))) << "r1 and r3 on one word, bit set";

    answer_words(0, 12, reply);
    kcall_92(kId, 0, 2, 3, 4, 5, 6, &other, &one, &one);
    EXPECT_EQ(hex(one), hex(reply_mark(16))) << "r2 and r3 on one word";
}

// kcall_60_value: the reply word for x1 = 1, 2, 15; 0 for any other x1;
// -1 when the call fails.
struct ValueCase {
    uint32_t x1;
    int32_t code;
    uint32_t reply;
    // Signed, so the reply 0xFFFFFFFE is expected as -2. A reply of 0xFFFFFFFF could not be told
    // from a failure by the value alone; g_lastResult tells them apart.
    int32_t value;
};

using Value60 = CaseTable<ValueCase>;

// The block is checked in every case, so the kernel call goes out even for an x1 whose result is 0
// anyway. On failure the return value is -1, while g_lastResult keeps the real code.
TEST_P(Value60, ReturnsTheValueAndLeavesTheCallsCode)
{
    const ValueCase &sample = GetParam();
    clear_journal();
    answer_words(sample.code, 12, {sample.reply});
    g_lastResult = kUnset;
    EXPECT_EQ(kcall_60_value(sample.x1, kId, 0x62, 0x63), sample.value);
    EXPECT_EQ(g_lastResult, sample.code);
    const Block block = only_block();
    EXPECT_THAT(words(block), testing::SizeIs(11));
    EXPECT_EQ(block.word(0), 60u);
    // 16 bytes are the header and a single reply word, at 12. The arguments start right after it
    // with x1.
    EXPECT_EQ(block.word(8), 16u);
    EXPECT_EQ(block.word(16), sample.x1);
    EXPECT_THAT(std::vector<uint32_t>({block.word(20), block.word(24), block.word(28)}),
                ElementsAre(kId.word[0], kId.word[1], kId.word[2]));
    EXPECT_EQ(block.word(32), 0x62u);
    EXPECT_EQ(block.word(36), 0x63u);
    // The address belongs to the function under test and can't be known here, so the check is just
    // that it is not null.
    EXPECT_NE(block.word(40), 0u) << "r1 points to a word of the front end";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Value60,
    testing::Values(ValueCase{1, 0, 0x01234567, 0x01234567}, ValueCase{2, 0, 0xFFFFFFFE, -2},
                    ValueCase{15, 0, 0x7777, 0x7777}, ValueCase{2, 0, 0, 0},
                    ValueCase{3, 0, 0x1234, 0}, ValueCase{0, 0, 0x1234, 0},
                    ValueCase{16, 0, 0x1234, 0}, ValueCase{0x101, 0, 0x1234, 0},
                    ValueCase{0xFFFFFF02, 0, 0x1234, 0}, ValueCase{1, 9, 0x1234, -1},
                    ValueCase{2, 476, 0x1234, -1}, ValueCase{15, -5, 0x1234, -1},
                    ValueCase{3, 9, 0x1234, -1}, ValueCase{0x10F, 488, 0x1234, -1}));

} // namespace
