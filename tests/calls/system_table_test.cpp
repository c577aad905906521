// kcall_97's look into the kernel's system table, in a process of its own:
// the binding keeps the first non-null table pointer it reads, so the tests
// run in order, first without a table, then with one fixed table whose
// records they change.
#include <windows.h>

#include <string.h>

#include <gmock/gmock.h>

#include "kcall/kcall.h"
#include "tests/calls/call_rows.h"
#include "tests/support/journal.h"

namespace {

using namespace calltest;
using qeltest::Block;
using qeltest::clear_journal;
using qeltest::journal;
using qeltest::kernel_calls;
using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

const uint32_t kOuterGuard = 0xA5A5A5A5;

// The kernel library's records, as far as the check reads them: the
// pointer at 48 of the table, the pointer at 736 of the record it points
// to, and the byte at 17 of the record behind that.
struct Records {
    alignas(4) uint8_t table[64];
    alignas(4) uint8_t first[744];
    alignas(4) uint8_t second[32];
};
Records g_records;

void put_pointer(uint8_t *at, const void *pointer)
{
    memcpy(at, &pointer, sizeof pointer);
}

void **system_table_variable()
{
    return reinterpret_cast<void **>(
        GetProcAddress(GetModuleHandleA("libqelorkid.dll"), "SysTblTop"));
}

// The state of the three places, each set afresh.
struct TableState {
    const char *label;
    bool tablePointer;  // at 48 of the table
    bool recordPointer; // at 736 of the first record
    uint8_t flag;       // at 17 of the second record
    uint8_t neighbours; // the bytes next to each place
    int32_t result;     // 0: the call goes to the kernel
};

void set_records(const TableState &state)
{
    memset(&g_records, state.neighbours, sizeof g_records);
    put_pointer(g_records.table + 48, state.tablePointer ? g_records.first : nullptr);
    put_pointer(g_records.first + 736, state.recordPointer ? g_records.second : nullptr);
    g_records.second[17] = state.flag;
}

class SystemTable : public testing::Test {
  protected:
    void SetUp() override
    {
        kcall_5(g_selfId);
        clear_journal();
    }

    // kcall_97 with the given x2; the kernel, if reached, answers `code`.
    int32_t call(uint32_t x2, int32_t code = 0)
    {
        out_ = kOuterGuard;
        clear_journal();
        answer_words(code, 12, {0x0970});
        g_lastResult = kUnset;
        const int32_t result = kcall_97(0x81, x2, 0x97, &out_);
        drop_unused_answer();
        EXPECT_EQ(g_lastResult, result);
        return result;
    }
    // After a call that ended before the kernel.
    void expect_stopped()
    {
        EXPECT_THAT(kernel_calls(), IsEmpty());
        EXPECT_EQ(out_, kOuterGuard);
    }
    // After a call that the kernel answered with 0.
    void expect_sent(uint32_t x2)
    {
        const Block block = only_block();
        EXPECT_EQ(block.word(0), 97u);
        EXPECT_EQ(block.word(16), 0x81u);
        EXPECT_EQ(block.word(20), x2);
        EXPECT_EQ(block.word(24), 0x97u);
        EXPECT_EQ(block.word(28), address(&out_));
        EXPECT_EQ(out_, 0x0970u);
    }

    uint32_t out_ = kOuterGuard;
};

TEST_F(SystemTable, WithoutTheTableBitSixteenEndsWith474)
{
    ASSERT_NE(system_table_variable(), nullptr);
    ASSERT_EQ(*system_table_variable(), nullptr);
    for (const uint32_t x2 : {0x10u, 0xFFFFFFFFu, 0x00010010u}) {
        EXPECT_EQ(call(x2), 474) << hex(x2);
        expect_stopped();
    }
}

TEST_F(SystemTable, WithoutBitSixteenTheCallGoesStraightToTheKernel)
{
    for (const uint32_t x2 : {0x0Fu, 0u, 0xFFFFFFEFu}) {
        EXPECT_EQ(call(x2), 0) << hex(x2);
        expect_sent(x2);
        EXPECT_THAT(journal(), Not(Contains(HasSubstr("SysTblTop")))) << hex(x2);
    }
}

const TableState kGoesOn = {"all_set", true, true, 1, 0, 0};
const TableState kStates[] = {
    {"no_table_pointer", false, true, 1, 0xFF, 474},
    kGoesOn,
    {"no_record_pointer", true, false, 1, 0xFF, 474},
    {"flag_0x80", true, true, 0x80, 0, 0},
    {"flag_zero", true, true, 0, 0xFF, 480},
    {"flag_0xFF", true, true, 0xFF, 0, 0},
    {"flag_zero_again", true, true, 0, 0x01, 480},
    kGoesOn,
    {"no_record_pointer_again", true, false, 0, 0, 474},
    {"no_table_pointer_again", false, false, 0, 0, 474},
    kGoesOn,
};

TEST_F(SystemTable, WithBitSixteenTheThreePlacesAreReadOnEveryCall)
{
    set_records(kGoesOn);
    *system_table_variable() = g_records.table;
    for (const TableState &state : kStates) {
        SCOPED_TRACE(state.label);
        set_records(state);
        EXPECT_EQ(call(0x10), state.result);
        if (state.result == 0)
            expect_sent(0x10);
        else
            expect_stopped();
    }
}

TEST_F(SystemTable, CallThatGoesOnPassesTheKernelsCodeAndX2Whole)
{
    set_records(kGoesOn);
    EXPECT_EQ(call(0xFFFFFFFF, 33), 33);
    EXPECT_EQ(only_block().word(20), 0xFFFFFFFFu);
    EXPECT_EQ(out_, kOuterGuard);
}

TEST_F(SystemTable, WithoutBitSixteenTheRecordsDoNotMatter)
{
    set_records({"flag_zero", true, true, 0, 0, 480});
    EXPECT_EQ(call(0x0F), 0);
    expect_sent(0x0F);
    set_records({"no_table_pointer", false, false, 0, 0, 474});
    EXPECT_EQ(call(0xEF), 0);
    expect_sent(0xEF);
}

} // namespace
