// Processes without the kernel library, or with a build that lacks part of
// it. Each suite runs in a process of its own, its tests in order.
#include <windows.h>

#include <stdio.h>

#include <gmock/gmock.h>

#include "eqrf/task.h"
#include "hostbind/hostbind.h"
#include "kcall/kcall.h"
#include "tests/support/journal.h"
#include "tests/support/journal_lines.h"

namespace {

using namespace qeltest;
using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// A failed load is not remembered: each round asks for the module and tries the load afresh, and
// the call returns its own number, 5, which g_lastResult repeats.
TEST(KernelAbsent, EveryKernelCallReportsItsNumberAndTriesTheLoadAgain)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        clear_journal();
        EXPECT_EQ(kcall_5(g_selfId), 5);
        EXPECT_EQ(g_lastResult, 5);
        EXPECT_THAT(journal(), ElementsAre("GetModuleHandleA libqelorkid.dll",
                                           "LoadLibraryA libqelorkid.dll"));
    }
    EXPECT_EQ(g_kernelLib, nullptr);
}

TEST(KernelAbsent, BindingReportsTheLoadErrorAndOnlyTriesTheLoadAgain)
{
    clear_journal();
    EXPECT_EQ(load_kernel_library(), kModuleNotFound);
    EXPECT_EQ(bind_interrupt_functions(), kModuleNotFound);
    EXPECT_EQ(get_control_table(), nullptr);
    EXPECT_EQ(get_system_table(), nullptr);
    EXPECT_EQ(intr_disable("TaskA"), kModuleNotFound);
    EXPECT_EQ(intr_enable("TaskA"), kModuleNotFound);
    const int32_t entered = intr_disable_internal();
    EXPECT_EQ(entered, 0);
    intr_enable_internal(entered); // did not enter: tries nothing
    // Seven uses, seven attempts to load, and no lookup in a null handle.
    std::vector<std::string> attempts;
    // The seven are the load, the binding, the two table accessors, intr_disable, intr_enable and
    // intr_disable_internal. At two lines a use, the journal must hold 14 lines; a GetProcAddress
    // among them would fail the match.
    for (int use = 0; use < 7; ++use)
        attempts =
            then(attempts, {"GetModuleHandleA libqelorkid.dll", "LoadLibraryA libqelorkid.dll"});
    EXPECT_THAT(journal(), ElementsAreArray(attempts));
    EXPECT_EQ(g_kernelLib, nullptr);
}

TEST(KernelAbsent, ExportStillReturnsZero)
{
    // Cleared first, so that the 5 below can only come from this run. The export returns 0
    // although its kernel call failed; the failure shows in g_lastResult alone.
    g_lastResult = 0;
    EXPECT_EQ(QELMivoEqrfMain(), 0);
    EXPECT_EQ(g_lastResult, 5);
}

TEST(KernelAbsent, BracketThatDidNotEnterDoesNotLeaveOnceTheLibraryAppears)
{
    // Taken while the library is absent, so it is 0, and that value must still mean "not entered"
    // after the load below. The library stays loaded, and the next test depends on it.
    const int32_t entered = intr_disable_internal();
    ASSERT_NE(LoadLibraryA(kernel_path("full").c_str()), nullptr); // the host loads it late
    clear_journal();
    intr_enable_internal(entered);
    EXPECT_THAT(journal(), IsEmpty());
}

TEST(KernelAbsent, LibraryThatAppearsLaterServesTheNextCallWithoutReset)
{
    clear_journal();
    EXPECT_EQ(kcall_5(g_selfId), 0);
    EXPECT_EQ(g_lastResult, 0);
    EXPECT_THAT(journal(), Contains("syscall_entry"));
}

TEST(NoSyscallEntry, EachCallLooksTheGateUpInsideTheBracketAndReportsItsNumber)
{
    // This first call gets the load and the binding of the interrupt pair out of the way, so the
    // journals in the loop hold just the repeated lookup of the gate.
    EXPECT_EQ(kcall_5(g_selfId), 5);
    for (int attempt = 0; attempt < 2; ++attempt) {
        clear_journal();
        EXPECT_EQ(kcall_5(g_selfId), 5);
        EXPECT_EQ(g_lastResult, 5);
        EXPECT_THAT(journal(),
                    ElementsAreArray(bracketed_lookup("libqelorkid.dll", "syscall_entry")));
    }
    EXPECT_EQ(g_pSyscallEntry, nullptr);
}

TEST(NoIntrEnable, HalfBoundPairCountsAsUnboundAndIsLookedUpAgain)
{
    clear_journal();
    // The process already has the library, so the extra reference from LoadLibraryA is given back
    // before the lookups.
    EXPECT_EQ(bind_interrupt_functions(), kProcedureNotFound);
    EXPECT_THAT(journal(),
                ElementsAre("GetModuleHandleA libqelorkid.dll", "LoadLibraryA libqelorkid.dll",
                            "FreeLibrary libqelorkid.dll",
                            "GetProcAddress libqelorkid.dll BKFMivoIntrDisable",
                            "GetProcAddress libqelorkid.dll BKFMivoIntrEnable"));
    clear_journal();
    // The library handle was kept, so no load is tried again, but both names are looked up,
    // including the one that was found before.
    EXPECT_EQ(bind_interrupt_functions(), kProcedureNotFound);
    EXPECT_THAT(journal(), ElementsAre("GetProcAddress libqelorkid.dll BKFMivoIntrDisable",
                                       "GetProcAddress libqelorkid.dll BKFMivoIntrEnable"));
}

TEST(NoIntrEnable, NoBracketCallsTheDisableFunctionAlone)
{
    clear_journal();
    EXPECT_EQ(kcall_5(g_selfId), 0); // the gate is found, without a bracket
    EXPECT_EQ(intr_disable("TaskA"), kProcedureNotFound);
    EXPECT_EQ(intr_disable_internal(), 0);
    EXPECT_THAT(journal(), Contains("syscall_entry"));
    // The space after the name matters: a call is journalled with its arguments behind the name,
    // while a lookup line ends with the name and may well be present.
    EXPECT_THAT(journal(), Not(Contains(HasSubstr("BKFMivoIntrDisable "))));
}

TEST(NoControlTable, AccessorReturnsNullAndLooksUpAgainEachTime)
{
    // Binding the pair beforehand keeps its lookups out of the journals below and lets the
    // accessor open its bracket.
    ASSERT_EQ(bind_interrupt_functions(), 0);
    for (int attempt = 0; attempt < 2; ++attempt) {
        clear_journal();
        EXPECT_EQ(get_control_table(), nullptr);
        EXPECT_THAT(journal(), ElementsAreArray(bracketed_lookup("libqelorkid.dll", "g_pCntlTbl")));
    }
    EXPECT_EQ(g_controlTable, nullptr);
}

TEST(NullControlTable, NullIsNotCachedAndTheFirstNonNullPointerIs)
{
    ASSERT_EQ(bind_interrupt_functions(), 0);
    // The export is a variable, so GetProcAddress gives its address; the accessor returns the
    // pointer stored there, which the test changes through this.
    auto **variable =
        reinterpret_cast<void **>(GetProcAddress(static_cast<HMODULE>(g_kernelLib), "g_pCntlTbl"));
    ASSERT_NE(variable, nullptr);
    ASSERT_EQ(*variable, nullptr);
    for (int attempt = 0; attempt < 2; ++attempt) {
        clear_journal();
        EXPECT_EQ(get_control_table(), nullptr);
        EXPECT_THAT(journal(), ElementsAreArray(bracketed_lookup("libqelorkid.dll", "g_pCntlTbl")));
    }
    // Static, because g_controlTable goes on pointing at table after the test has returned.
    static char table[16], later[16];
    *variable = table;
    EXPECT_EQ(get_control_table(), table);
    *variable = later;
    clear_journal();
    // The variable now holds later, so getting table with an empty journal proves that the cached
    // pointer was used.
    EXPECT_EQ(get_control_table(), table);
    EXPECT_THAT(journal(), IsEmpty());

    // From now on every bracket hands the cached table to the kernel library.
    char label[16];
    // Eight lowercase hex digits, padded with zeros, to match the journal's text: an address of
    // 0x403010 gives 0x00403010.
    snprintf(label, sizeof label, "0x%08x",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(table)));
    // The inner call runs first, and its result tells the outer one whether there is a bracket to
    // leave.
    intr_enable_internal(intr_disable_internal());
    EXPECT_THAT(journal(),
                ElementsAre(std::string("BKFMivoIntrDisable ") + label + " _pIntr_disableFunc",
                            std::string("BKFMivoIntrEnable ") + label + " _pIntr_enableFunc"));
}

} // namespace
