// Loads and lookups that fail, made to fail through the watched imports, in
// a process whose host has the kernel library loaded. Tests run in order.
#include <gmock/gmock.h>

#include "hostbind/hostbind.h"
#include "kcall/kcall.h"
#include "tests/support/journal.h"
#include "tests/support/windows_watch.h"

namespace {

using namespace qeltest;
using testing::Contains;
using testing::Not;

TEST(LoadFaults, FailedLoadReportsTheWindowsError)
{
    fail_windows_call("LoadLibraryA", "libqelorkid.dll", 5);
    EXPECT_EQ(load_kernel_library(), 5);
    EXPECT_EQ(g_kernelLib, nullptr);
}

TEST(LoadFaults, FailedLoadWithoutAnErrorStillReportsOne)
{
    fail_windows_call("LoadLibraryA", "libqelorkid.dll", 0);
    EXPECT_EQ(load_kernel_library(), 126);
    EXPECT_EQ(g_kernelLib, nullptr);
}

// Call 0 shares its number with success, so an undelivered block must
// report the failure itself.
TEST(LoadFaults, CallZeroReportsAFailedLoadAndWritesNothing)
{
    fail_windows_call("LoadLibraryA", "libqelorkid.dll", 0);
    ObjectId out = {{0xA1, 0xA2, 0xA3}};
    EXPECT_EQ(kcall_0("TASK", 1, 2, 3, 4, &out, 5), 126);
    EXPECT_EQ(g_lastResult, 126);
    EXPECT_EQ(out.word[0], 0xA1u);
    EXPECT_EQ(out.word[2], 0xA3u);
}

TEST(LoadFaults, FailedLookupWithoutAnErrorStillReportsOne)
{
    fail_windows_call("GetProcAddress", "BKFMivoIntrEnable", 0);
    EXPECT_EQ(bind_interrupt_functions(), 127);
    EXPECT_EQ(bind_interrupt_functions(), 0);
}

// The lookup's error is read before the bracket's closing call into the
// kernel library, which here leaves an error of its own behind.
TEST(LoadFaults, CallZeroReportsTheGatesLookupErrorNotTheBracketsOne)
{
    for (const uint32_t lookupError : {0u, 0x1234u}) {
        clear_journal();
        standin_set_return("BKFMivoIntrEnable last error", 5);
        fail_windows_call("GetProcAddress", "syscall_entry", lookupError);
        ObjectId out = {{0xA1, 0xA2, 0xA3}};
        const int32_t expected = lookupError != 0 ? int32_t(lookupError) : 127;
        EXPECT_EQ(kcall_0("TASK", 1, 2, 3, 4, &out, 5), expected);
        EXPECT_EQ(g_lastResult, expected);
        EXPECT_EQ(out.word[1], 0xA2u);
        EXPECT_THAT(journal(), Contains("BKFMivoIntrEnable null _pIntr_enableFunc"));
        EXPECT_THAT(journal(), Not(Contains("syscall_entry")));
    }
}

TEST(LoadFaults, BlockThatCannotBeHandedOverReportsTheCallNumber)
{
    fail_windows_call("GetProcAddress", "syscall_entry", 0);
    clear_journal();
    EXPECT_EQ(kcall_5(g_selfId), 5);
    EXPECT_EQ(g_lastResult, 5);
    EXPECT_THAT(journal(), Not(Contains("syscall_entry")));
    EXPECT_EQ(kcall_5(g_selfId), 0);
    EXPECT_THAT(journal(), Contains("syscall_entry"));
}

} // namespace
