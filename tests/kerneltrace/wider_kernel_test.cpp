// The proxy built against a kernel library with exports the binding never
// uses: each is forwarded at its own ordinal to the real library, functions
// and variables alike, and the traced gate still works.
#include <windows.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "kcall/kcall.h"
#include "tests/kerneltrace/trace_lines.h"

namespace {

using namespace qeltest;
using testing::ElementsAre;

void *in(const char *module, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA(module), name));
}

TEST(TracedWider, ExportsTheGateNeverUsesReachTheRealLibrary)
{
    const char kProxy[] = "libqelorkid.dll", kReal[] = "libqelorkid-real.dll";
    for (const char *name : {"host_only_call", "host_only_word", "_HostOnlyStd@8"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(in(kReal, name), nullptr);
        EXPECT_EQ(in(kProxy, name), in(kReal, name));
    }
    // By ordinal as by name.
    EXPECT_EQ(in(kProxy, MAKEINTRESOURCEA(7)), in(kReal, "host_only_call"));
    EXPECT_EQ(in(kProxy, MAKEINTRESOURCEA(4)), in(kReal, "host_only_word"));

    auto *call = reinterpret_cast<int32_t (*)(int32_t)>(in(kProxy, "host_only_call"));
    auto *word = reinterpret_cast<int32_t *>(in(kProxy, "host_only_word"));
    auto *std =
        reinterpret_cast<int32_t(__stdcall *)(int32_t, int32_t)>(in(kProxy, "_HostOnlyStd@8"));
    EXPECT_EQ(call(5), 22);
    *reinterpret_cast<int32_t *>(in(kReal, "host_only_word")) = 100;
    EXPECT_EQ(*word, 100);
    EXPECT_EQ(call(5), 115);
    EXPECT_EQ(std(10, 4), 6);
}

TEST(TracedWider, AnEntryTheRealLibraryForwardsIsStillTraced)
{
    void *const real = in("libqelorkid-real.dll", "internal_free");
    ASSERT_EQ(real, in("msvcrt.dll", "free"));
    auto *traced = reinterpret_cast<void (*)(void *)>(in("libqelorkid.dll", "internal_free"));
    ASSERT_NE(reinterpret_cast<void *>(traced), real);
    const TraceLines trace;
    void *block = malloc(16);
    traced(block);
    EXPECT_THAT(
        trace.events("internal_free"),
        ElementsAre(testing::HasSubstr("\"args\":{\"block\":" + json_pointer(block) + "}")));
}

TEST(TracedWider, APassThroughServiceMayRemoveItsOwnArguments)
{
    auto *mktime = reinterpret_cast<int32_t(__stdcall *)(int32_t, int32_t)>(
        in("libqelorkid.dll", "internal_mktime"));
    const TraceLines trace;
    // The stack would drift by two words a call, were the proxy's return
    // path to assume that the caller removes them.
    int32_t sum = 0;
    for (int32_t i = 0; i < 1000; ++i)
        sum += mktime(i, 3);
    EXPECT_EQ(sum, 10 * 999 * 1000 / 2 + 3 * 1000);
    const std::vector<std::string> events = trace.events("internal_mktime");
    ASSERT_EQ(events.size(), 1000u);
    EXPECT_EQ(events[7], "{\"event\":\"service\",\"name\":\"internal_mktime\",\"args\":{"
                         "\"record\":\"0x00000007\"},\"result\":73}");
}

TEST(TracedWider, TheGateIsTraced)
{
    const TraceLines trace;
    EXPECT_EQ(kcall_5(ObjectId{{4, 5, 6}}), 77);
    EXPECT_THAT(trace.events("\"kcall\""),
                ElementsAre("{\"event\":\"kcall\",\"call\":5,\"name\":\"kcall_5\",\"args\":{\"id\":"
                            "[4,5,6]},\"result\":77,\"reply\":{},\"copied\":[]}"));
}

} // namespace
