// The task and kernel call 5, in a process whose host has the kernel loaded.
#include <windows.h>

#include <gmock/gmock.h>

#include "eqrf/task.h"
#include "kcall/kcall.h"
#include "tests/support/journal.h"
#include "tests/support/words.h"

// Declared here so that the last test can call the entry point directly, with reasons the loader
// would not pass.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID);

namespace {

using namespace qeltest;
using testing::ElementsAre;

class Task : public testing::Test {
  protected:
    void SetUp() override
    {
        // The first call may resolve the gate and note that work; clearing the journal afterwards
        // leaves each test only its own calls.
        kcall_5(g_selfId); // the gate is resolved before each test looks
        clear_journal();
    }
};

TEST_F(Task, CallFiveSendsTheIdentifierBehindTheHeader)
{
    const ObjectId id = {{0x11111111, 0x22222222, 0xFFFFFFFF}};
    EXPECT_EQ(kcall_5(id), 0);
    const auto calls = kernel_calls();
    ASSERT_EQ(calls.size(), 1u);
    // Call number 5, total size 24 and reply size 12, which is the header alone, then the three
    // identifier words unchanged.
    EXPECT_THAT(words(calls[0]), ElementsAre(5, 24, 12, 0x11111111, 0x22222222, 0xFFFFFFFF));
}

TEST_F(Task, ResolvedCallMakesNoWindowsCallAndOpensNoBracket)
{
    kcall_5(g_selfId);
    EXPECT_THAT(journal(), ElementsAre("syscall_entry"));
}

TEST_F(Task, KernelResultIsReturnedAndRecorded)
{
    answer_next(77);
    EXPECT_EQ(kcall_5(g_selfId), 77);
    EXPECT_EQ(g_lastResult, 77);
    answer_next(-3);
    EXPECT_EQ(kcall_5(g_selfId), -3);
    EXPECT_EQ(g_lastResult, -3);
    // No answer is queued for this third call, so it gets 0; the recorded result must be
    // overwritten by a success too, not kept from the last failure.
    EXPECT_EQ(kcall_5(g_selfId), 0);
    EXPECT_EQ(g_lastResult, 0);
}

TEST_F(Task, ExportRunsCallFiveOnTheCallingTaskAndReturnsZero)
{
    // The kernel's 9 must reach g_lastResult while the export still returns 0; task_body, tested
    // below, returns the code itself.
    answer_next(9);
    EXPECT_EQ(QELMivoEqrfMain(), 0);
    EXPECT_EQ(g_lastResult, 9);
    EXPECT_EQ(QELMivoEqrfMain(), 0);
    EXPECT_EQ(g_lastResult, 0);
    const auto calls = kernel_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_THAT(words(calls[0]), ElementsAre(5, 24, 12, 0, 0, 0));
    // The second block must equal the first byte for byte, so nothing of the answer 9 carries over
    // into the next call.
    EXPECT_EQ(calls[0].bytes, calls[1].bytes);
}

TEST_F(Task, TaskBodyReturnsTheKernelsCode)
{
    answer_next(263);
    EXPECT_EQ(task_body(), 263);
}

TEST(LoadTimeEntry, ReturnsTrueForEveryReasonAndDoesNothing)
{
    // Windows defines reasons 0 to 3; the values 4, 99 and 0xFFFFFFFF check that the result does
    // not depend on the reason being a known one.
    clear_journal();
    for (DWORD reason :
         std::initializer_list<DWORD>{DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH,
                                      DLL_PROCESS_DETACH, 4, 99, 0xFFFFFFFF})
        EXPECT_EQ(DllMain(nullptr, reason, nullptr), TRUE) << "reason " << reason;
    EXPECT_TRUE(journal().empty());
}

} // namespace
