// Every kernel call against its layout: the whole block the kernel receives,
// what reaches the caller's outputs for each kind of result, and the result
// recorded. The second entry points run through the same checks with the
// layout of the call they issue.
#include <gmock/gmock.h>

#include "kcall/kcall.h"
#include "tests/calls/call_rows.h"
#include "tests/support/journal.h"

namespace {

using namespace calltest;

// 0, the two codes some calls also copy on, one next to them, and a
// negative code.
const std::vector<int32_t> kCodes = {0, 476, 488, 475, -1};

using CallTable = CaseTable<Row>;

TEST_P(CallTable, SendsItsLayoutAndCopiesBackItsReplyWords)
{
    const Row &row = GetParam();
    for_each_answer(row, kCodes, [&](Caller &caller, int32_t code) {
        g_lastResult = kUnset;
        scribble_stack();

        EXPECT_EQ(row.invoke(caller), code);
        drop_unused_answer();
        EXPECT_EQ(g_lastResult, code);
        expect_block(row, caller, only_block());
        expect_area(caller, area_after(row, code));
    });
}

std::string row_name(const testing::TestParamInfo<Row> &info)
{
    return info.param.label;
}

INSTANTIATE_TEST_SUITE_P(Calls, CallTable, testing::ValuesIn(call_rows()), row_name);
INSTANTIATE_TEST_SUITE_P(SecondEntries, CallTable, testing::ValuesIn(second_entry_rows()),
                         row_name);

} // namespace
