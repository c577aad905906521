// Calls whose block cannot be handed to the kernel: without the kernel
// library (AbsentKernel suites) or without its gate (MissingGate suites),
// each in a process of its own.
#include <gmock/gmock.h>

#include "kcall/kcall.h"
#include "tests/calls/call_rows.h"
#include "tests/support/journal.h"

namespace {

using namespace calltest;
using qeltest::clear_journal;
using qeltest::journal;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

// Runs the shared call rows with nothing to receive their blocks, and checks the result,
// g_lastResult and the caller's memory after each. The parameterised suites go through
// expect_undelivered, which works out the expected memory from the row's copies; they differ in
// the Windows error expected from kcall_0. The plain tests then take calls 0, 92 and 97 one by
// one, with the exact words each must leave behind.
const int32_t kModuleNotFound = 126;
const int32_t kProcedureNotFound = 127;

// Each call reports its own number and writes nothing, but kcall_0, whose
// number is the success code, reports the Windows error, and kcall_92's
// copies on any result, which give the zeros its cleared reply words hold.
void expect_undelivered(const Row &row, int32_t callZeroCode)
{
    const int32_t expected = row.number == 0 ? callZeroCode : row.number;
    std::vector<uint32_t> area = Caller::initial_area();
    // Copies with another condition than Always leave their slots at the initial pattern, so a
    // stray write there shows up in expect_area.
    for (const Copy &copy : row.copies)
        if (copy.when == When::Always)
            for (uint32_t k = 0; k < copy.words; ++k)
                area[Caller::slot(copy.to) + k] = 0;

    Caller caller;
    // Unset first, so that the later comparison proves this call stored its result.
    g_lastResult = kUnset;
    scribble_stack();
    EXPECT_EQ(row.invoke(caller), expected);
    EXPECT_EQ(g_lastResult, expected);
    expect_area(caller, area);
}

std::string row_name(const testing::TestParamInfo<Row> &info)
{
    return info.param.label;
}

class AbsentKernel : public testing::TestWithParam<Row> {};

TEST_P(AbsentKernel, CallReportsItsNumberAndWritesNothing)
{
    expect_undelivered(GetParam(), kModuleNotFound);
}

INSTANTIATE_TEST_SUITE_P(Calls, AbsentKernel, testing::ValuesIn(call_rows()), row_name);
INSTANTIATE_TEST_SUITE_P(SecondEntries, AbsentKernel, testing::ValuesIn(second_entry_rows()),
                         row_name);

class MissingGate : public testing::TestWithParam<Row> {};

TEST_P(MissingGate, CallReportsItsNumberAndWritesNothing)
{
    expect_undelivered(GetParam(), kProcedureNotFound);
}

INSTANTIATE_TEST_SUITE_P(Calls, MissingGate, testing::ValuesIn(call_rows()), row_name);

TEST(AbsentKernelRules, CallZeroReportsTheLoadErrorAndTriesAgain)
{
    // The journal is emptied on each pass, so the load entry in the second pass shows that the
    // failed first load was not remembered.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ObjectId out = {{1, 2, 3}};
        clear_journal();
        EXPECT_EQ(kcall_0("Task", 1, 2, 3, 4, &out, 5), kModuleNotFound);
        EXPECT_EQ(g_lastResult, kModuleNotFound);
        EXPECT_THAT(out.word, testing::ElementsAre(1, 2, 3));
        EXPECT_THAT(journal(), Contains("LoadLibraryA libqelorkid.dll"));
    }
}

TEST(AbsentKernelRules, CallNinetySevenWithBitSixteenEndsWith474)
{
    for (const uint32_t x2 : {0x10u, 0xFFFFFFFFu}) {
        uint32_t out = 0xA5A5A5A5;
        g_lastResult = kUnset;
        EXPECT_EQ(kcall_97(1, x2, 3, &out), 474) << hex(x2);
        EXPECT_EQ(g_lastResult, 474);
        EXPECT_EQ(out, 0xA5A5A5A5u);
    }
    // 0x0F has bit 0x10 clear, so the call gets as far as the hand-over and fails there with its
    // own number.
    uint32_t out = 0xA5A5A5A5;
    EXPECT_EQ(kcall_97(1, 0x0F, 3, &out), 97);
    EXPECT_EQ(out, 0xA5A5A5A5u);
}

TEST(AbsentKernelRules, CallNinetyTwoGivesZerosInR2AndR3AndLeavesR1)
{
    uint32_t r1 = 0xA1, r2 = 0xA2, r3 = 0xA3;
    EXPECT_EQ(kcall_92(kId, 0, 2, 3, 4, 5, 6, &r1, &r2, &r3), 92);
    EXPECT_EQ(r1, 0xA1u);
    EXPECT_EQ(r2, 0u);
    EXPECT_EQ(r3, 0u);

    // Both words were zeroed by the first call and need their patterns back, or the zero in r2
    // would prove nothing.
    r2 = 0xA2;
    r3 = 0xA3;
    EXPECT_EQ(kcall_92(kId, 0x10, 2, 3, 4, 5, 6, &r1, &r2, &r3), 92);
    EXPECT_EQ(r1, 0xA1u);
    EXPECT_EQ(r2, 0u);
    EXPECT_EQ(r3, 0xA3u) << "bit 0x10 of x1 is set";
}

TEST(MissingGateRules, CallZeroReportsTheLookupError)
{
    ObjectId out = {{1, 2, 3}};
    clear_journal();
    EXPECT_EQ(kcall_0("Task", 1, 2, 3, 4, &out, 5), kProcedureNotFound);
    EXPECT_EQ(g_lastResult, kProcedureNotFound);
    EXPECT_THAT(out.word, testing::ElementsAre(1, 2, 3));
    // An entry that contains the name is the lookup; an entry equal to the name would be a call of
    // the gate, which must not appear.
    EXPECT_THAT(journal(), Contains(HasSubstr("syscall_entry")));
    EXPECT_THAT(journal(), Not(Contains("syscall_entry")));
}

} // namespace
