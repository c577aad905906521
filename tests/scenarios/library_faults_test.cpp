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

TEST(LoadFaults, FailedLookupWithoutAnErrorStillReportsOne)
{
    fail_windows_call("GetProcAddress", "BKFMivoIntrEnable", 0);
    EXPECT_EQ(bind_interrupt_functions(), 127);
    EXPECT_EQ(bind_interrupt_functions(), 0);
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
