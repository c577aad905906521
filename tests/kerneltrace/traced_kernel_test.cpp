// The binding running against the tracing proxy, which fronts the stand-in
// kernel as the real library: the process loads the proxy as the host does
// (QELTEST_KERNEL=traced) and reads the JSON trace it writes (QEL_TRACE).
#include <windows.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "hostbind/hostbind.h"
#include "kcall/kcall.h"
#include "tests/kerneltrace/trace_lines.h"
#include "tests/support/journal.h"

namespace {

using namespace qeltest;
using testing::ElementsAre;
using testing::HasSubstr;

HMODULE proxy()
{
    return GetModuleHandleA("libqelorkid.dll");
}

// Like proxy(), this finds a module that is already loaded and takes no reference to it; null
// means it is not loaded.
HMODULE real()
{
    return GetModuleHandleA("libqelorkid-real.dll");
}

// Serves for functions and variables alike: for a variable the result is the address of the
// variable, not its value, so callers cast it to void ** and read through it.
void *address_in(HMODULE library, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(library, name));
}

TEST(TracedKernel, TheProxyAndTheRealLibraryAreBothLoaded)
{
    // Both must be present before they are compared: a single missing library would also make the
    // two handles differ.
    ASSERT_NE(proxy(), nullptr);
    ASSERT_NE(real(), nullptr);
    EXPECT_NE(proxy(), real());
    // The traced entries are the proxy's own code; the rest is the real one's.
    EXPECT_NE(address_in(proxy(), "syscall_entry"), address_in(real(), "syscall_entry"));
}

TEST(TracedKernel, VariablesAreTheRealLibrarysOwn)
{
    for (const char *name : {"g_pCntlTbl", "SysTblTop"}) {
        SCOPED_TRACE(name);
        void **throughProxy = static_cast<void **>(address_in(proxy(), name));
        void **inReal = static_cast<void **>(address_in(real(), name));
        // Without this check two failed lookups would pass as equal, both being null.
        ASSERT_NE(inReal, nullptr);
        EXPECT_EQ(throughProxy, inReal);
    }
    // The binding reads the control table through the proxy: the real
    // library's record.
    void *const controlTable = *static_cast<void **>(address_in(real(), "g_pCntlTbl"));
    // Rules out that the comparison below succeeds only because neither side has a table.
    ASSERT_NE(controlTable, nullptr);
    EXPECT_EQ(get_control_table(), controlTable);

    // A change made in the real library is what the binding then reads.
    void **systemTable = static_cast<void **>(address_in(real(), "SysTblTop"));
    // Static because the real library's variable still points at it after the test has ended.
    static char table[64];
    *systemTable = table;
    EXPECT_EQ(*static_cast<void **>(address_in(proxy(), "SysTblTop")), table);
    EXPECT_EQ(get_system_table(), table);
}

TEST(TracedKernel, KernelCallsGoThroughInPlaceAndAreTracedDecoded)
{
    const TraceLines trace;
    clear_journal();
    // The first argument is the result the call returns, and 42 is the word that has to arrive in
    // r1.
    answer_next(0, 12, {42});
    const ObjectId id = {{1, 2, 3}};
    uint32_t r1 = 0;
    EXPECT_EQ(kcall_7(id, 9, &r1), 0);
    EXPECT_EQ(r1, 42u); // the kernel wrote into the task's own block

    // Offsets are in bytes: word 0 holds the call's number, 7, and the word at byte 28 holds the
    // second argument, 9.
    const std::vector<Block> blocks = kernel_calls();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].word(0), 7u);
    EXPECT_EQ(blocks[0].word(28), 9u);

    // The whole event is compared, which works because events() removes the thread and module. The
    // pointer passed for r1 stands under "args" and the value written through it under "reply".
    EXPECT_THAT(trace.events("\"kcall\""),
                ElementsAre("{\"event\":\"kcall\",\"call\":7,\"name\":\"kcall_7\",\"args\":{\"id\":"
                            "[1,2,3],\"x1\":9,\"r1\":" +
                            json_pointer(&r1) +
                            "},\"result\":0,\"reply\":{\"r1\":42},\"copied\":[\"r1\"]}"));
    // The call came from this program, where the binding is linked in.
    const std::vector<std::string> lines = trace.lines();
    // lines() keeps the thread and module that events() drops, so the origin is checked on these.
    // The assertion guards the back() calls.
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(), HasSubstr("\"module\":\"kerneltrace_tests.exe\""));
    EXPECT_EQ(thread_of(lines.back()), GetCurrentThreadId());
}

TEST(TracedKernel, ABlockTheCatalogDoesNotKnowIsMarkedAndStillPassedOn)
{
    // The gate is called directly because the block is built by hand, with a number the proxy's
    // catalog does not have.
    auto *gate = reinterpret_cast<int32_t (*)(uint32_t *)>(address_in(proxy(), "syscall_entry"));
    const TraceLines trace;
    clear_journal();
    answer_next(33, 12, {});
    // Number 200, then 16 for the size of four words. The last word, 0xABCD, is 43981 in the
    // trace's raw list, which shows the block as it was sent, not with the 33 that replaces word
    // 0.
    uint32_t block[4] = {200, 16, 12, 0xABCD};
    gate(block);
    EXPECT_EQ(block[0], 33u);
    const std::vector<Block> blocks = kernel_calls();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].word(12), 0xABCDu);
    EXPECT_THAT(trace.events("\"kcall\""),
                ElementsAre(HasSubstr("\"mark\":\"no call has this number\",\"raw\":[200,16,12,"
                                      "43981]")));
}

TEST(TracedKernel, PassThroughServicesGetTheCallersArgumentsInPlace)
{
    // Pairs the name of the library's entry with the binding's function that forwards to it, so
    // one loop covers all four.
    struct Case {
        const char *entry;
        int32_t (*forward)(...);
    };
    const Case cases[] = {
        {"internal_free", forward_free},
        {"internal_OutputDebugString", forward_OutputDebugString},
        {"internal_localtime", forward_localtime},
        {"internal_mktime", forward_mktime},
    };
    // A real string, because the proxy reads the first argument of internal_OutputDebugString as
    // text. The other entries just get its address.
    static const char text[] = "from the task";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        const TraceLines trace;
        clear_journal();
        standin_set_return(c.entry, 0x1234);
        const uint32_t first = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text));
        EXPECT_EQ(c.forward(first, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12), 0x1234);
        // Contains, not an exact list: the binding's first use of an entry may add journal lines
        // of the interrupt bracket around its lookup.
        EXPECT_THAT(journal(),
                    testing::Contains(std::string(c.entry) + " " + std::to_string(first) +
                                      " 2 3 4 5 6 7 8 9 10 11 12"));
        // Matches the entry's name anywhere in a line. Exactly one match also shows that the call
        // was not traced twice.
        const std::vector<std::string> events = trace.events(c.entry);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_THAT(events[0], HasSubstr("\"result\":"));
    }
}

TEST(TracedKernel, InterruptPairAndServicesAreTracedWithTheirResults)
{
    const TraceLines trace;
    standin_set_return("BKFMivoIntrDisable", 17);
    EXPECT_EQ(intr_disable("mine"), 17);
    // Back to 0 before the calls that follow, since the bracket uses this same entry and would
    // otherwise go on getting 17.
    standin_set_return("BKFMivoIntrDisable", 0);
    standin_set_return("internal_malloc", 0x4000);
    EXPECT_EQ(forward_malloc(64), reinterpret_cast<void *>(0x4000));
    standin_set_return("internal_statusfp", 0x1F);
    uint32_t status = 0;
    EXPECT_EQ(MivoXfst(&status), 0);
    // The library answers 0x1F, its five lowest bits set, and the binding hands the task 0x7C,
    // bits 2 to 6 set. The trace keeps the library's own value, 31, as it is recorded at the
    // proxy, below that conversion.
    EXPECT_EQ(status, 0x7Cu);

    // The bracket passes whatever control table the binding holds.
    EXPECT_THAT(trace.events("\"name\":\"BKFMivoIntrDisable\""),
                testing::Contains(HasSubstr("\"args\":{\"table\":" + json_pointer(g_controlTable) +
                                            ",\"caller\":\"mine\"},\"result\":17}")));
    // The result is expected as a quoted pointer because this entry returns an address;
    // internal_statusfp below returns a number and is shown as one.
    EXPECT_THAT(trace.events("internal_malloc"),
                testing::Contains("{\"event\":\"service\",\"name\":\"internal_malloc\",\"args\":{"
                                  "\"size\":64},\"result\":\"0x00004000\"}"));
    EXPECT_THAT(trace.events("internal_statusfp"),
                ElementsAre("{\"event\":\"service\",\"name\":\"internal_statusfp\",\"args\":{},"
                            "\"result\":31}"));
    // MivoXfst gives its own name to the interrupt entries it calls, and those calls come to two.
    EXPECT_THAT(trace.events("\"caller\":\"MivoXfst\""), testing::SizeIs(2));
}

// The proxy reads the strings a task passes without ever faulting: one it
// cannot read is shown as its pointer, marked; a long one cut at the limit.
TEST(TracedKernel, StringArgumentsAreReadSafely)
{
    static char longText[20000];
    // Fills all but the last byte, which stays zero as static storage starts, so the string has
    // 19,999 characters and an end.
    memset(longText, 'a', sizeof longText - 1);
    // The limit in force for this run is 64 characters: that many are expected in the trace, with
    // the argument's name listed under "cut".
    const std::string cut(64, 'a');
    auto *output = reinterpret_cast<int32_t (*)(const char *)>(
        address_in(proxy(), "internal_OutputDebugString"));
    auto *disable = reinterpret_cast<int32_t (*)(void *, const char *)>(
        address_in(proxy(), "BKFMivoIntrDisable"));
    // An address in the lowest part of the address space, which Windows keeps unmapped, so reading
    // it would fault.
    const char *const nowhere = reinterpret_cast<const char *>(0x10);
    struct Case {
        std::function<void()> call;
        std::string event;
    };
    // Each of the two entries gets the unreadable string and the long one. The null table is only
    // a value to show; what matters is which argument is listed as unreadable or cut.
    const Case cases[] = {
        {[&] { output(nowhere); },
         R"({"event":"service","name":"internal_OutputDebugString","args":{"text":"0x00000010"},)"
         R"("result":0,"unreadable":["text"]})"},
        {[&] { output(longText); },
         R"({"event":"service","name":"internal_OutputDebugString","args":{"text":")" + cut +
             R"("},"result":0,"cut":["text"]})"},
        {[&] { disable(nullptr, nowhere); },
         R"({"event":"interrupt","name":"BKFMivoIntrDisable","args":{"table":"0x00000000",)"
         R"("caller":"0x00000010"},"result":0,"unreadable":["caller"]})"},
        {[&] { disable(nullptr, longText); },
         R"({"event":"interrupt","name":"BKFMivoIntrDisable","args":{"table":"0x00000000",)"
         R"("caller":")" +
             cut + R"("},"result":0,"cut":["caller"]})"},
    };
    standin_set_recording(0); // the stand-in's own journal would read the text
    for (const Case &c : cases) {
        const TraceLines trace;
        c.call();
        // Takes all new lines, not a selection by name, so any extra event fails the case. The
        // thread and module are removed here because lines() leaves them in.
        EXPECT_THAT(trace.lines(),
                    ElementsAre(testing::ResultOf(
                        [](const std::string &line) { return without_origin(line); }, c.event)));
    }
    // The expectations above do not end the test when they fail, so recording is switched on again
    // for later tests that read the journal.
    standin_set_recording(1);
}

} // namespace
