// Operations that complete inside the module, and kcall_70_self.
#include <gmock/gmock.h>

#include "kcall/kcall.h"
#include "tests/calls/call_rows.h"
#include "tests/support/journal.h"
#include "tests/support/words.h"

namespace {

using namespace calltest;
using qeltest::clear_journal;
using qeltest::journal;
using qeltest::kernel_calls;
using qeltest::words;
using testing::ElementsAre;
using testing::IsEmpty;

// Expected both as the return value and in g_lastResult. The module word tests also use it as a
// leftover code that a successful operation must replace with 0.
const int32_t kNotSupported = 305;

class LocalOps : public testing::Test {
  protected:
    void SetUp() override
    {
        kcall_5(g_selfId);
        clear_journal();
    }
    // Runs after each test of this fixture, so a test that makes a kernel call of its own must
    // clear the journal afterwards, as the two helpers below do.
    void TearDown() override { EXPECT_THAT(journal(), IsEmpty()) << "no kernel call"; }

    // Leaves a failure code in g_lastResult, and the journal empty.
    static void fail_a_call()
    {
        // The answer is queued first and used up by the next call, so the code is back to normal
        // handling after this one failure.
        qeltest::answer_next(77);
        EXPECT_EQ(kcall_107(), 77);
        clear_journal();
    }
    // Leaves 0 in g_lastResult, so that a 305 found there later was stored by the operation under
    // test.
    static void succeed_a_call()
    {
        EXPECT_EQ(kcall_107(), 0);
        clear_journal();
    }
};

using AnyArguments = int32_t (*)(...);

// local_nop_3 is not in the list because it writes to its output, which the check for untouched
// words would reject. It has a test of its own.
const AnyArguments kNops[] = {local_nop_1,  local_nop_2,  local_nop_4,  local_nop_5,  local_nop_6,
                              local_nop_7,  local_nop_8,  local_nop_9,  local_nop_10, local_nop_11,
                              local_nop_12, local_nop_13, local_nop_14, local_nop_15, local_nop_16};

const AnyArguments kUnsupported[] = {
    local_unsupported_1,  local_unsupported_2,  local_unsupported_3,  local_unsupported_4,
    local_unsupported_5,  local_unsupported_6,  local_unsupported_7,  local_unsupported_8,
    local_unsupported_9,  local_unsupported_10, local_unsupported_11, local_unsupported_12,
    local_unsupported_13, local_unsupported_14, local_unsupported_15, local_unsupported_16};

TEST_F(LocalOps, NopsSucceedAfterAFailureAndTouchNothing)
{
    for (const AnyArguments nop : kNops) {
        // Two of these words are handed over by address and the third lies next to them, so a
        // write through either pointer or just past it shows.
        uint32_t words[3] = {0xA0, 0xA1, 0xA2};
        // Repeated for each operation, since the one before has already set g_lastResult to 0 and
        // would hide one that leaves it alone.
        fail_a_call();
        EXPECT_EQ(nop(&words[1], 0x1234u, &words[0]), 0);
        EXPECT_EQ(g_lastResult, 0);
        EXPECT_THAT(words, ElementsAre(0xA0, 0xA1, 0xA2));
    }
}

TEST_F(LocalOps, NopThreeWritesZeroToItsOutputOnly)
{
    // The output starts with all bits set, so a store narrower than a word would leave some of
    // them behind.
    uint32_t words[3] = {0xA0, 0xFFFFFFFF, 0xA2};
    fail_a_call();
    EXPECT_EQ(local_nop_3(&words[1]), 0);
    EXPECT_EQ(g_lastResult, 0);
    EXPECT_THAT(words, ElementsAre(0xA0, 0, 0xA2));
}

TEST_F(LocalOps, UnsupportedOperationsReport305AfterASuccessAndTouchNothing)
{
    for (const AnyArguments unsupported : kUnsupported) {
        uint32_t words[3] = {0xA0, 0xA1, 0xA2};
        // Inside the loop for the same reason as in the nop test: the previous operation has left
        // 305 behind.
        succeed_a_call();
        EXPECT_EQ(unsupported(&words[1], 0x1234u, &words[0]), kNotSupported);
        EXPECT_EQ(g_lastResult, kNotSupported);
        EXPECT_THAT(words, ElementsAre(0xA0, 0xA1, 0xA2));
    }
}

TEST_F(LocalOps, CopyWordCopiesSourceToDestination)
{
    uint32_t words[4] = {0xA0, 0x12345678, 0xA2, 0xA3};
    fail_a_call();
    EXPECT_EQ(copy_word(&words[1], &words[2]), 0);
    EXPECT_EQ(g_lastResult, 0);
    EXPECT_THAT(words, ElementsAre(0xA0, 0x12345678, 0x12345678, 0xA3));

    // The second copy goes from the higher address to the lower, with a new value, so the first
    // argument is shown to be the source in both directions.
    words[2] = 0xFFFFFFFF;
    EXPECT_EQ(copy_word(&words[2], &words[1]), 0);
    EXPECT_THAT(words, ElementsAre(0xA0, 0xFFFFFFFF, 0xFFFFFFFF, 0xA3));
}

TEST_F(LocalOps, CopyWordOntoItselfChangesNothing)
{
    uint32_t words[3] = {0xA0, 0x87654321, 0xA2};
    fail_a_call();
    EXPECT_EQ(copy_word(&words[1], &words[1]), 0);
    EXPECT_EQ(g_lastResult, 0);
    EXPECT_THAT(words, ElementsAre(0xA0, 0x87654321, 0xA2));
}

TEST_F(LocalOps, StoreHalfwordWritesTheLowSixteenBitsOnly)
{
    // 70000 is 65536 + 4464, so 4464 is what remains in sixteen bits. 0xFFFF0000 must store 0
    // although it is not 0 itself, and 0x0001FFFF shows that the upper half is dropped and not
    // clamped.
    const struct {
        uint32_t value;
        uint16_t stored;
    } cases[] = {{70000, 4464},    {0xFFFF0000, 0},      {0x0001FFFF, 0xFFFF},
                 {0x1234, 0x1234}, {0xABCD8001, 0x8001}, {0, 0}};
    for (const auto &sample : cases) {
        // At an odd and at an even halfword of a word.
        for (const int at : {1, 2}) {
            // The halfwords around the target are guards: a store of four bytes at index 1 would
            // also change index 2.
            uint16_t halves[4] = {0xA0A0, 0xA1A1, 0xA2A2, 0xA3A3};
            uint16_t expected[4] = {0xA0A0, 0xA1A1, 0xA2A2, 0xA3A3};
            expected[at] = sample.stored;
            fail_a_call();
            EXPECT_EQ(store_halfword(&halves[at], sample.value), 0);
            EXPECT_EQ(g_lastResult, 0);
            EXPECT_THAT(halves, testing::ElementsAreArray(expected))
                << hex(sample.value) << " at " << at;
        }
    }
}

TEST_F(LocalOps, StoreWordWritesTheWholeWord)
{
    for (const uint32_t value : {0u, 0xFFFFFFFFu, 0x12345678u}) {
        // Fresh guards on both sides for each value. The value 0 shows that the store does not
        // depend on the word being nonzero.
        uint32_t words[3] = {0xA0, 0xA1, 0xA2};
        fail_a_call();
        EXPECT_EQ(store_word(&words[1], value), 0);
        EXPECT_EQ(g_lastResult, 0);
        EXPECT_THAT(words, ElementsAre(0xA0, value, 0xA2));
    }
}

// kcall_70_self sends kcall_70(g_selfId, x2)'s block, whatever x1 is.
class SelfCall : public testing::Test {
  protected:
    // These tests do send blocks, so they can't use LocalOps, whose TearDown demands an empty
    // journal.
    void SetUp() override
    {
        kcall_5(g_selfId);
        clear_journal();
    }
};

TEST_F(SelfCall, IgnoresX1AndSendsCallSeventyOnTheCallingTask)
{
    // The direct call supplies the reference block: seven words, 28 bytes, with a reply part of 12
    // that is the header alone. The three zeros are g_selfId, and the argument 7 closes the block.
    EXPECT_EQ(kcall_70(g_selfId, 7), 0);
    const qeltest::Block direct = only_block();
    EXPECT_THAT(words(direct), ElementsAre(70, 28, 12, 0, 0, 0, 7));
    for (const uint32_t x1 : {0u, 7u, 0xFFFFFFFFu, 0x5A5A5A5Au}) {
        clear_journal();
        // A nonzero answer shows that the kernel's code is both returned and stored, since
        // g_lastResult is set to 0 just before the call.
        qeltest::answer_next(33);
        g_lastResult = 0;
        EXPECT_EQ(kcall_70_self(x1, 7), 33);
        EXPECT_EQ(g_lastResult, 33);
        // The whole block is compared byte by byte, so x1 may not show up anywhere in it, even
        // when it equals x2 as in the round with 7.
        EXPECT_EQ(only_block().bytes, direct.bytes) << "x1 " << hex(x1);
    }
}

TEST_F(SelfCall, CallSeventyNinesEntriesSendTheSameBlockAndFillTheSameWords)
{
    uint32_t out[3] = {0xA0, 0xA1, 0xA2};
    std::vector<qeltest::Block> blocks;
    for (const auto entry : {kcall_79, kcall_79_alias1, kcall_79_alias2}) {
        // The first two words are reset so that each entry has to fill them itself. The third is
        // left as it is, since no entry may touch it.
        out[0] = 0xA0;
        out[1] = 0xA1;
        clear_journal();
        qeltest::answer_next(0, 12, {0x790, 0x791, 0x792});
        EXPECT_EQ(entry(out), 0);
        EXPECT_THAT(out, ElementsAre(0x790, 0x791, 0xA2));
        blocks.push_back(only_block());
    }
    // Header and pointer; the reply words are the kernel's to fill.
    ASSERT_EQ(blocks.size(), 3u);
    // The blocks are compared from 0 to 27: three header words, three reply words whose content
    // before the call is left open, and the address at 24.
    for (const qeltest::Block &block : blocks)
        EXPECT_THAT(words(block),
                    ElementsAre(79, 28, 24, testing::_, testing::_, testing::_, address(out)));
}

// The module word, in a process of its own: it starts at 0.
TEST(ModuleWord, IsZeroBeforeAnySet)
{
    uint32_t words[3] = {0xA0, 0xA1, 0xA2};
    // A failure code beforehand shows that the read itself records success.
    g_lastResult = kNotSupported;
    EXPECT_EQ(get_module_word(&words[1]), 0);
    EXPECT_EQ(g_lastResult, 0);
    EXPECT_THAT(words, ElementsAre(0xA0, 0, 0xA2));
}

TEST(ModuleWord, KeepsTheLastValueSet)
{
    clear_journal();
    // The 0 follows a nonzero value, so setting 0 has to replace it and is not mistaken for the
    // initial state. The other values cover all bits and the top bit alone.
    for (const uint32_t value : {0xFFFFFFFFu, 0x12345678u, 0u, 0x80000000u}) {
        g_lastResult = kNotSupported;
        EXPECT_EQ(set_module_word(value), 0);
        EXPECT_EQ(g_lastResult, 0);
        // Read twice, because reading must not clear or change the stored word.
        for (int read = 0; read < 2; ++read) {
            uint32_t words[3] = {0xA0, 0xA1, 0xA2};
            g_lastResult = kNotSupported;
            EXPECT_EQ(get_module_word(&words[1]), 0);
            EXPECT_EQ(g_lastResult, 0);
            EXPECT_THAT(words, ElementsAre(0xA0, value, 0xA2));
        }
    }
    uint32_t word = 0;
    // The conversion turns -1 into 0xFFFFFFFF, and casting the word that is read back must give -1
    // again.
    set_module_word(static_cast<uint32_t>(-1));
    get_module_word(&word);
    EXPECT_EQ(static_cast<int32_t>(word), -1);
    // The journal was cleared at the start, so this covers every set and get above: none of them
    // goes to the kernel.
    EXPECT_THAT(journal(), IsEmpty());
}

} // namespace
