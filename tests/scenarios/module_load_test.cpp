// The task module as a host meets it: loaded by the real loader, run
// through its export. The host has the kernel library loaded.
#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <set>
#include <string>

#include <gmock/gmock.h>

#include "tests/support/journal.h"
#include "tests/support/journal_lines.h"
#include "tests/support/windows_watch.h"
#include "tests/support/words.h"

namespace {

using namespace qeltest;
using testing::ElementsAre;
using testing::ElementsAreArray;

std::set<std::string> loaded_modules()
{
    std::set<std::string> names;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    MODULEENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32First(snapshot, &entry); more; more = Module32Next(snapshot, &entry)) {
        std::string name = entry.szModule;
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        names.insert(name);
    }
    CloseHandle(snapshot);
    return names;
}

std::string module_path()
{
    return program_folder() + "module\\libqeljeqrf.dll";
}

// Loads the task module; `added` receives the modules its load brought in.
HMODULE load_module(std::set<std::string> &added)
{
    const std::set<std::string> before = loaded_modules();
    HMODULE module = LoadLibraryA(module_path().c_str());
    for (const std::string &name : loaded_modules())
        if (!before.count(name))
            added.insert(name);
    return module;
}

TEST(ModuleLoad, LoadingAndUnloadingIssuesNoCallAndLoadsNothingElse)
{
    std::set<std::string> added;
    clear_journal();
    HMODULE module = load_module(added);
    ASSERT_NE(module, nullptr);
    EXPECT_THAT(added, ElementsAre("libqeljeqrf.dll"));
    EXPECT_TRUE(FreeLibrary(module));
    // Only this test's own two loader calls: nothing reached the kernel library.
    EXPECT_THAT(journal(),
                ElementsAre("LoadLibraryA " + module_path(), "FreeLibrary libqeljeqrf.dll"));
    EXPECT_EQ(GetModuleHandleA("libqeljeqrf.dll"), nullptr);
}

TEST(ModuleLoad, ExportRunsKernelCallFiveAndReturnsZero)
{
    HMODULE module = LoadLibraryA(module_path().c_str());
    ASSERT_NE(module, nullptr);
    auto run = reinterpret_cast<int(__stdcall *)(void)>(
        reinterpret_cast<void *>(GetProcAddress(module, "_QELMivoEqrfMain@0")));
    ASSERT_NE(run, nullptr);
    watch_windows_calls(module); // the module's own loader calls, from now on
    clear_journal();
    EXPECT_EQ(run(), 0);
    const auto first = kernel_calls();
    EXPECT_THAT(
        journal(),
        ElementsAreArray(then(
            {"GetModuleHandleA libqelorkid.dll", "LoadLibraryA libqelorkid.dll",
             "FreeLibrary libqelorkid.dll", "GetProcAddress libqelorkid.dll BKFMivoIntrDisable",
             "GetProcAddress libqelorkid.dll BKFMivoIntrEnable"},
            then(bracketed_lookup("libqelorkid.dll", "syscall_entry"), {"syscall_entry"}))));
    clear_journal();
    answer_next(9);
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(journal(), ElementsAre("syscall_entry")); // resolved: no Windows call
    const auto second = kernel_calls();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_THAT(words(first[0]), ElementsAre(5, 24, 12, 0, 0, 0));
    EXPECT_EQ(second[0].bytes, first[0].bytes);
}

// No host has loaded the kernel library, though the loader could find it:
// loading the module must not bring it, or anything else, in.
TEST(ModuleLoadWithoutHost, LoadingTheModuleLoadsNoSimulatorLibrary)
{
    std::set<std::string> added;
    HMODULE module = load_module(added);
    ASSERT_NE(module, nullptr);
    EXPECT_THAT(added, ElementsAre("libqeljeqrf.dll"));
    EXPECT_TRUE(FreeLibrary(module));
}

} // namespace
