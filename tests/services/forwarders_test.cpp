// The runtime services forwarded to the kernel library, each library state
// in a process of its own. The tests of a suite run in order and share the
// process's binding state.
#include <windows.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "hostbind/hostbind.h"
#include "kcall/kcall.h"
#include "tests/support/journal_lines.h"
#include "tests/support/journal.h"
#include "tests/support/windows_watch.h"

// Puts the kernel library's forwarded services into two tables, memory services with fixed
// arguments and pass-through services taking any twelve words, and runs each table against a
// library that is complete, absent, lacking the exports or failing single lookups. The services
// differ mainly in how they tell of a failure: by a null result, by returning the load error, or
// by a result of 0 with the error put in g_lastResult. Most tests compare the whole journal, so
// what an earlier test in the suite has resolved decides which lookups a later one expects.
extern "C" int32_t free_from_c(void);

namespace {

using namespace qeltest;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// The attempt ends at the failed load: with no library there is no interrupt pair to look up and
// so no bracket either.
const std::vector<std::string> kKernelLoadAttempt = {"GetModuleHandleA libqelorkid.dll",
                                                     "LoadLibraryA libqelorkid.dll"};

// The memory services, each called with fixed arguments; the result as a word.
struct MemoryService {
    const char *entry;
    // Lambdas without captures convert to this plain pointer. Pointer and integer results both
    // become intptr_t, so one loop can compare them and 0 stands for null as well.
    intptr_t (*call)();
    const char *note;
};

// The order matters: later tests pick malloc, realloc and pamzalg from this table by the indexes
// 0, 1 and 2.
const MemoryService kMemoryServices[] = {
    {"internal_malloc", [] { return reinterpret_cast<intptr_t>(forward_malloc(100)); },
     "internal_malloc 100"},
    {"internal_realloc",
     [] {
         return reinterpret_cast<intptr_t>(forward_realloc(reinterpret_cast<void *>(0x1000), 200));
     },
     "internal_realloc 0x00001000 200"},
    {"internal_pamzalg", [] { return static_cast<intptr_t>(forward_pamzalg(4096, 2, 3)); },
     "internal_pamzalg 4096 2 3"},
};

using PassThrough = int32_t (*)(...);

struct PassThroughService {
    const char *entry;
    PassThrough forward;
    bool recordsFailure; // the time services record a failed load or lookup
};

const PassThroughService kPassThroughServices[] = {
    {"internal_free", forward_free, false},
    {"internal_OutputDebugString", forward_OutputDebugString, false},
    {"internal_localtime", forward_localtime, true},
    {"internal_mktime", forward_mktime, true},
};

// The vector must hold at least twelve words, as the indexing is unchecked. Each uint32_t goes
// through the ellipsis as one word.
int32_t call_with(PassThrough forward, const std::vector<uint32_t> &w)
{
    return forward(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11]);
}

// The extreme values sit at both ends, so an argument dropped, shifted or cut short changes the
// note.
const std::vector<uint32_t> kTwelve = {0x80000001, 0xFFFFFFFF, 0, 3, 4,  5,
                                       6,          7,          8, 9, 10, 0x7FFFFFFF};
// Differs from kTwelve in each position, so words left over from the first call would show in the
// second.
const std::vector<uint32_t> kOtherTwelve = {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

// ---- Kernel library present with every export.

TEST(Forwarders, MemoryServicesFindTheirExportOnceInsideTheBracket)
{
    // With the pair bound here, the first use of each service adds only its own bracketed lookup
    // to the journal.
    ASSERT_EQ(bind_interrupt_functions(), 0);
    intptr_t scripted = 0x00C0FFEE;
    for (const MemoryService &service : kMemoryServices) {
        SCOPED_TRACE(service.entry);
        for (int use = 0; use < 2; ++use) {
            clear_journal();
            // The value changes with each use, 0x00C0FFEE and then 0x00C0FFEF, so a result kept
            // from the first call could not pass for the second.
            standin_set_return(service.entry, scripted + use);
            g_lastResult = kUntouched;
            EXPECT_EQ(service.call(), scripted + use);
            EXPECT_EQ(g_lastResult, kUntouched);
            if (use == 0)
                EXPECT_THAT(journal(), ElementsAreArray(
                                           then(bracketed_lookup("libqelorkid.dll", service.entry),
                                                {service.note})));
            else
                EXPECT_THAT(journal(), ElementsAre(service.note));
        }
        // Turning the sign gives realloc a value with its top bit set, which has to come back
        // through the pointer unchanged.
        scripted = -scripted;
    }
}

TEST(Forwarders, AllocPagesRoundsUpToWholePagesAndRecordsTheResult)
{
    struct Case {
        uint32_t asked, passed;
        uint32_t x2, x3;
        int32_t result;
    };
    // Sizes go up to the next multiple of 4096: 4097 becomes 8192, a whole page stays as it is,
    // and 0 stays 0. 4294963200 is 0xFFFFF000, the last whole page below 2^32, and 4294963199
    // still rounds up to it. The other two arguments and the result pass unchanged.
    const Case cases[] = {
        {0, 0, 2, 3, 17},
        {1, 4096, 0xFFFFFFFF, 0, 0x1000},
        {4096, 4096, 7, 8, -1},
        {4097, 8192, 0, 0, 0}, // a result of 0 is recorded as well
        {8191, 8192, 1, 1, 5},
        {0x7FFFFFFF, 0x80000000, 9, 9, 6},
        {4294963199u, 4294963200u, 4, 4, 9},
        {4294963200u, 4294963200u, 5, 5, 0x7FFFFFFF},
    };
    // Only the lookup matters here. Without this call, the first case's journal would also hold
    // the bracket when the test is run alone.
    forward_pamzalg(0, 0, 0); // resolved beforehand
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asked);
        clear_journal();
        standin_set_return("internal_pamzalg", c.result);
        g_lastResult = kUntouched;
        EXPECT_EQ(alloc_pages(c.asked, c.x2, c.x3), c.result);
        EXPECT_EQ(g_lastResult, c.result);
        EXPECT_THAT(journal(), ElementsAre("internal_pamzalg " + std::to_string(c.passed) + " " +
                                           std::to_string(c.x2) + " " + std::to_string(c.x3)));
    }
}

TEST(Forwarders, AllocPagesRefusesSizesBeyondTheLastWholePage)
{
    // 4294963201 is 0xFFFFF001, and rounding it up would pass 2^32 and wrap to 0. The refusal
    // comes before the kernel library is reached, as the empty journal and the unused 77 show, yet
    // 0 is still recorded in g_lastResult.
    for (uint32_t asked : {4294963201u, 0xFFFFF800u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(asked);
        clear_journal();
        standin_set_return("internal_pamzalg", 77);
        g_lastResult = kUntouched;
        EXPECT_EQ(alloc_pages(asked, 2, 3), 0);
        EXPECT_EQ(g_lastResult, 0);
        EXPECT_THAT(journal(), IsEmpty());
    }
}

TEST(Forwarders, PassThroughHandsTwelveArgumentsOnAndTheExportsResultBack)
{
    ASSERT_EQ(bind_interrupt_functions(), 0);
    int32_t scripted = -123456;
    for (const PassThroughService &service : kPassThroughServices) {
        SCOPED_TRACE(service.entry);
        clear_journal();
        standin_set_return(service.entry, scripted);
        g_lastResult = kUntouched;
        // First use: the stub resolves, then enters the export.
        EXPECT_EQ(call_with(service.forward, kTwelve), scripted);
        // The note has all twelve words, so the arguments must survive the bracket and the lookup
        // that run between the caller and the export.
        EXPECT_THAT(journal(),
                    ElementsAreArray(then(bracketed_lookup("libqelorkid.dll", service.entry),
                                          {noted(service.entry, kTwelve)})));
        // Resolved: straight to the export, no Windows call, no bracket.
        clear_journal();
        standin_set_return(service.entry, scripted + 1);
        EXPECT_EQ(call_with(service.forward, kOtherTwelve), scripted + 1);
        EXPECT_THAT(journal(), ElementsAre(noted(service.entry, kOtherTwelve)));
        // A result of 0 is the export's own, not a failure: nothing recorded.
        standin_set_return(service.entry, 0);
        EXPECT_EQ(call_with(service.forward, kTwelve), 0);
        EXPECT_EQ(g_lastResult, kUntouched);
        // Gives each service a result of its own: -123456, -370367, -1111100, -3333299. A value
        // left over from the service before would not match.
        scripted = scripted * 3 + 1;
    }
}

TEST(Forwarders, PassThroughTakesArgumentsOfAnyType)
{
    clear_journal();
    standin_set_return("internal_mktime", 0x600DF00D);
    const ObjectId id = {{7, 8, 9}};
    const char text[] = "text";
    // Eight arguments fill the twelve words. The 64-bit integer takes two, low half first; 1.5 is
    // a double, 0x3FF8000000000000, and takes two more; the ObjectId takes three. The signed char
    // is promoted to int and arrives as 0xFFFFFFFF, and the pointer and the last three numbers
    // take one word each. The export must already be resolved, or the journal would hold its
    // lookup too.
    EXPECT_EQ(forward_mktime(0x1122334455667788ULL, 1.5, id, static_cast<signed char>(-1), text,
                             11u, 12u, 13u),
              0x600DF00D);
    const uint32_t pointer = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text));
    EXPECT_THAT(journal(), ElementsAre(noted("internal_mktime",
                                             {0x55667788, 0x11223344, 0x00000000, 0x3FF80000, 7, 8,
                                              9, 0xFFFFFFFF, pointer, 11, 12, 13})));
}

TEST(Forwarders, PassThroughServesCTaskCode)
{
    clear_journal();
    standin_set_return("internal_free", 4242);
    // The function is compiled as C and passes 101 to 112, so this covers the declaration that C
    // callers see. internal_free was resolved by an earlier test.
    EXPECT_EQ(free_from_c(), 4242);
    EXPECT_THAT(journal(), ElementsAre(noted("internal_free", {101, 102, 103, 104, 105, 106, 107,
                                                               108, 109, 110, 111, 112})));
}

// ---- No kernel library at all.

TEST(ForwardersWithoutKernel, MemoryServicesReturnNullAndRecordNothing)
{
    for (const MemoryService &service : kMemoryServices) {
        SCOPED_TRACE(service.entry);
        for (int attempt = 0; attempt < 2; ++attempt) { // the load is tried each time
            clear_journal();
            g_lastResult = kUntouched;
            EXPECT_EQ(service.call(), 0);
            EXPECT_EQ(g_lastResult, kUntouched);
            EXPECT_THAT(journal(), ElementsAreArray(kKernelLoadAttempt));
        }
    }
}

TEST(ForwardersWithoutKernel, AllocPagesRecordsTheFailure)
{
    clear_journal();
    g_lastResult = kUntouched;
    // 4097 is a size that can be served, so the 0 comes from the failed load. alloc_pages records
    // it, although the forward_pamzalg beneath records nothing when called directly.
    EXPECT_EQ(alloc_pages(4097, 2, 3), 0);
    EXPECT_EQ(g_lastResult, 0);
    EXPECT_THAT(journal(), ElementsAreArray(kKernelLoadAttempt));
}

TEST(ForwardersWithoutKernel, FreeAndDebugOutputReturnTheLoadError)
{
    for (const PassThroughService &service : kPassThroughServices) {
        // Leaves the two services that return the load error itself; the time services have a test
        // of their own below.
        if (service.recordsFailure)
            continue;
        SCOPED_TRACE(service.entry);
        struct Case {
            uint32_t injected; // 0: the loader's own failure
            int32_t expected;
        };
        // The last case has its top bit set and comes back as a negative number with the same
        // bits, so the error is neither clipped nor replaced.
        for (const Case &c : {Case{0, kModuleNotFound}, Case{0x2222, 0x2222},
                              Case{0xFFFF0000, static_cast<int32_t>(0xFFFF0000)}}) {
            if (c.injected != 0)
                fail_windows_call("LoadLibraryA", "libqelorkid.dll", c.injected);
            clear_journal();
            g_lastResult = kUntouched;
            EXPECT_EQ(call_with(service.forward, kTwelve), c.expected);
            EXPECT_EQ(g_lastResult, kUntouched);
            EXPECT_THAT(journal(), ElementsAreArray(kKernelLoadAttempt));
        }
    }
}

TEST(ForwardersWithoutKernel, FailedLoadWithoutAnErrorStillIsNotSuccess)
{
    // An error of 0 returned as it is would read as success, so kModuleNotFound takes its place.
    // The call also shows that fewer than twelve arguments may be passed.
    fail_windows_call("LoadLibraryA", "libqelorkid.dll", 0);
    EXPECT_EQ(forward_free(1, 2), kModuleNotFound);
}

TEST(ForwardersWithoutKernel, TimeServicesReturnZeroAndRecordTheLoadError)
{
    for (const PassThroughService &service : kPassThroughServices) {
        if (!service.recordsFailure)
            continue;
        SCOPED_TRACE(service.entry);
        struct Case {
            // Kept apart from the error, because an injected failure with error 0 is a case of its
            // own here and not the loader's own failure.
            bool inject;
            uint32_t error;
            int32_t recorded;
        };
        // Unlike forward_free, these services put nothing in place of an error of 0: g_lastResult
        // keeps what it held and only the result of 0 is left.
        for (const Case &c : {Case{false, 0, kModuleNotFound}, Case{true, 0x2222, 0x2222},
                              Case{true, 0, kUntouched}}) { // no error: left as it was
            if (c.inject)
                fail_windows_call("LoadLibraryA", "libqelorkid.dll", c.error);
            clear_journal();
            standin_set_return(service.entry, 99); // would be the export's
            g_lastResult = kUntouched;
            EXPECT_EQ(call_with(service.forward, kTwelve), 0);
            EXPECT_EQ(g_lastResult, c.recorded);
            EXPECT_THAT(journal(), ElementsAreArray(kKernelLoadAttempt));
        }
    }
}

TEST(ForwardersWithoutKernel, KernelLibraryThatAppearsLaterServesTheNextCall)
{
    // Has to stay the last test of its suite: the library remains loaded, and the tests above need
    // a process without it. The services failed many times before this point, so serving now shows
    // that no earlier failure was kept.
    ASSERT_NE(LoadLibraryA(kernel_path("full").c_str()), nullptr); // the host loads it late
    for (const PassThroughService &service : kPassThroughServices) {
        SCOPED_TRACE(service.entry);
        clear_journal();
        standin_set_return(service.entry, 31);
        EXPECT_EQ(call_with(service.forward, kTwelve), 31);
        // Only the last line is compared, because the first service to run also brings the binding
        // of the interrupt pair into the journal.
        EXPECT_EQ(journal().back(), noted(service.entry, kTwelve));
    }
    standin_set_return("internal_malloc", 0x4000);
    EXPECT_EQ(forward_malloc(64), reinterpret_cast<void *>(0x4000));
}

// ---- Kernel library present without any of the services.

TEST(ForwardersWithoutExports, EachServiceGivesItsOwnFailureResultAndLooksUpAgain)
{
    struct Case {
        const char *entry;
        intptr_t (*call)();
        // What g_lastResult holds afterwards. kUntouched means the service wrote nothing, while
        // alloc_pages writes its own 0.
        int32_t recorded;
    };
    // A size of 1 rounds up to 4096, so alloc_pages gets as far as the lookup. Free and debug
    // output give 0 for a missing export, although they return the error when the library itself
    // is missing.
    const Case cases[] = {
        {"internal_malloc", kMemoryServices[0].call, kUntouched},
        {"internal_realloc", kMemoryServices[1].call, kUntouched},
        {"internal_pamzalg", kMemoryServices[2].call, kUntouched},
        {"internal_pamzalg", [] { return static_cast<intptr_t>(alloc_pages(1, 2, 3)); }, 0},
        {"internal_free", [] { return static_cast<intptr_t>(call_with(forward_free, kTwelve)); },
         kUntouched},
        {"internal_OutputDebugString",
         [] { return static_cast<intptr_t>(call_with(forward_OutputDebugString, kTwelve)); },
         kUntouched},
        {"internal_localtime",
         [] { return static_cast<intptr_t>(call_with(forward_localtime, kTwelve)); },
         kProcedureNotFound},
        {"internal_mktime",
         [] { return static_cast<intptr_t>(call_with(forward_mktime, kTwelve)); },
         kProcedureNotFound},
    };
    ASSERT_EQ(bind_interrupt_functions(), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        // A missing export is not remembered, so the second attempt shows the same bracket and
        // lookup as the first.
        for (int attempt = 0; attempt < 2; ++attempt) {
            clear_journal();
            g_lastResult = kUntouched;
            EXPECT_EQ(c.call(), 0);
            EXPECT_EQ(g_lastResult, c.recorded);
            EXPECT_THAT(journal(), ElementsAreArray(bracketed_lookup("libqelorkid.dll", c.entry)));
        }
    }
}

// ---- Lookups made to fail, in a process with the whole kernel library.

TEST(ForwarderLookupFaults, TimeServiceRecordsTheLookupsOwnErrorAndLooksUpAgain)
{
    ASSERT_EQ(bind_interrupt_functions(), 0);
    for (const PassThroughService &service : kPassThroughServices) {
        if (!service.recordsFailure)
            continue;
        SCOPED_TRACE(service.entry);
        struct Case {
            uint32_t error;
            int32_t recorded;
        };
        // The recorded value must be the lookup's 0x1234 and not the 0x9999 left by the closing
        // bracket, so it is read before the bracket ends. With an error of 0, nothing is recorded
        // at all.
        for (const Case &c : {Case{0x1234, 0x1234}, Case{0, kUntouched}}) {
            clear_journal();
            // Leaving the bracket leaves an error of its own behind.
            standin_set_return("BKFMivoIntrEnable last error", 0x9999);
            fail_windows_call("GetProcAddress", service.entry, c.error);
            g_lastResult = kUntouched;
            EXPECT_EQ(call_with(service.forward, kTwelve), 0);
            EXPECT_EQ(g_lastResult, c.recorded);
            EXPECT_THAT(journal(),
                        ElementsAreArray(bracketed_lookup("libqelorkid.dll", service.entry)));
        }
        // The armed failures are used up, so the same stub now finds the export and enters it. A
        // success leaves g_lastResult alone.
        clear_journal();
        standin_set_return(service.entry, 8);
        g_lastResult = kUntouched;
        EXPECT_EQ(call_with(service.forward, kOtherTwelve), 8);
        EXPECT_EQ(g_lastResult, kUntouched);
        EXPECT_THAT(journal(),
                    ElementsAreArray(then(bracketed_lookup("libqelorkid.dll", service.entry),
                                          {noted(service.entry, kOtherTwelve)})));
    }
}

TEST(ForwarderLookupFaults, OtherServicesReportAMissingExportWhateverTheError)
{
    struct Case {
        const char *entry;
        intptr_t (*call)();
    };
    const Case cases[] = {
        {"internal_malloc", kMemoryServices[0].call},
        {"internal_realloc", kMemoryServices[1].call},
        {"internal_pamzalg", kMemoryServices[2].call},
        {"internal_free", [] { return static_cast<intptr_t>(call_with(forward_free, kTwelve)); }},
        {"internal_OutputDebugString",
         [] { return static_cast<intptr_t>(call_with(forward_OutputDebugString, kTwelve)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        clear_journal();
        // The 0x1234 must not come out anywhere: these services give 0 for a failed lookup and
        // leave g_lastResult as it was.
        fail_windows_call("GetProcAddress", c.entry, 0x1234);
        // The first call never enters the export, so the scripted 5 is still waiting when the
        // second call finds it.
        standin_set_return(c.entry, 5);
        g_lastResult = kUntouched;
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(g_lastResult, kUntouched);
        EXPECT_EQ(c.call(), 5); // looked up again, and found
    }
}

} // namespace
