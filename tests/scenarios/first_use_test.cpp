// A fresh process whose host has the kernel library loaded. The tests of
// this suite run in order and share the process's binding state.
#include <windows.h>

#include <gmock/gmock.h>

#include "hostbind/hostbind.h"
#include "kcall/kcall.h"
#include "tests/support/journal.h"
#include "tests/support/journal_lines.h"

namespace {

using namespace qeltest;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// What follows the library load at a process's first kernel call: the
// interrupt pair bound, the gate looked up inside the bracket, the call.
std::vector<std::string> binding_then_gate()
{
    return then({"GetProcAddress libqelorkid.dll BKFMivoIntrDisable",
                 "GetProcAddress libqelorkid.dll BKFMivoIntrEnable"},
                then(bracketed_lookup("libqelorkid.dll", "syscall_entry"), {"syscall_entry"}));
}

TEST(FirstUse, FirstKernelCallFindsTheGateInsideTheBracket)
{
    clear_journal();
    EXPECT_EQ(kcall_5(g_selfId), 0);
    EXPECT_THAT(journal(), ElementsAreArray(
                               then({"GetModuleHandleA libqelorkid.dll",
                                     "LoadLibraryA libqelorkid.dll", "FreeLibrary libqelorkid.dll"},
                                    binding_then_gate())));
}

TEST(FirstUse, SecondKernelCallMakesNoWindowsCallAndOpensNoBracket)
{
    clear_journal();
    EXPECT_EQ(kcall_5(g_selfId), 0);
    EXPECT_THAT(journal(), ElementsAre("syscall_entry"));
}

TEST(FirstUse, LaterUsesOfTheLibraryMakeNoWindowsCall)
{
    clear_journal();
    EXPECT_EQ(load_kernel_library(), 0);
    EXPECT_EQ(bind_interrupt_functions(), 0);
    EXPECT_THAT(journal(), IsEmpty());
    EXPECT_EQ(g_kernelLib, GetModuleHandleA("libqelorkid.dll"));
}

TEST(FirstUse, SystemTableIsReadOutOfItsVariableAndCachedOnceNonNull)
{
    auto **variable =
        reinterpret_cast<void **>(GetProcAddress(GetModuleHandleA("libqelorkid.dll"), "SysTblTop"));
    ASSERT_NE(variable, nullptr);
    clear_journal();
    EXPECT_EQ(get_system_table(), nullptr); // the stand-in starts with it null
    EXPECT_THAT(journal(), ElementsAreArray(bracketed_lookup("libqelorkid.dll", "SysTblTop")));
    static char first[4], second[4];
    *variable = first;
    EXPECT_EQ(get_system_table(), first);
    EXPECT_EQ(g_systemTable, first);
    *variable = second;
    clear_journal();
    EXPECT_EQ(get_system_table(), first);
    EXPECT_THAT(journal(), IsEmpty());
}

// Last: it unloads the library.
TEST(FirstUse, TheHostsReferenceIsTheOnlyOneLeft)
{
    HMODULE kernel = GetModuleHandleA("libqelorkid.dll");
    ASSERT_NE(kernel, nullptr);
    ASSERT_TRUE(FreeLibrary(kernel)); // the host's own reference
    EXPECT_EQ(GetModuleHandleA("libqelorkid.dll"), nullptr);
}

// The host has not loaded the kernel library; the loader can find it.
TEST(HostWithoutKernel, ModuleKeepsItsOwnReference)
{
    ASSERT_EQ(GetModuleHandleA("libqelorkid.dll"), nullptr);
    clear_journal();
    EXPECT_EQ(kcall_5(g_selfId), 0);
    // No FreeLibrary: the module's own reference is what keeps the library.
    EXPECT_THAT(journal(), ElementsAreArray(then(
                               {"GetModuleHandleA libqelorkid.dll", "LoadLibraryA libqelorkid.dll"},
                               binding_then_gate())));
    EXPECT_EQ(GetModuleHandleA("libqelorkid.dll"), g_kernelLib);
    clear_journal();
    EXPECT_EQ(kcall_5(g_selfId), 0);
    EXPECT_THAT(journal(), ElementsAre("syscall_entry"));
}

} // namespace
