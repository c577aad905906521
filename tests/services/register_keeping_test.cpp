// The pass-through stubs, called from an assembly caller that holds known
// values in the registers a callee must keep: each stub keeps EBX, ESI, EDI,
// EBP and the stack pointer on first use (through its resolver), once
// resolved (straight into the export), and when it returns its own result.
#include <string>

#include <gmock/gmock.h>

#include "hostbind/hostbind.h"
#include "tests/support/journal_lines.h"
#include "tests/support/journal.h"

extern "C" uint32_t call_keeping_registers(void *function, int32_t *result);

namespace {

using namespace qeltest;
using testing::StartsWith;

struct Stub {
    const char *entry;
    int32_t (*forward)(...);
    int32_t resultWithoutKernel; // the load's error, or 0 for the time services
};

const Stub kStubs[] = {
    {"internal_free", forward_free, kModuleNotFound},
    {"internal_OutputDebugString", forward_OutputDebugString, kModuleNotFound},
    {"internal_localtime", forward_localtime, 0},
    {"internal_mktime", forward_mktime, 0},
};

// The registers that came back changed, by name.
std::string changed_registers(uint32_t mask)
{
    static const char *const kNames[] = {"EBX", "ESI", "EDI", "EBP", "ESP"};
    std::string names;
    for (int bit = 0; bit < 5; ++bit)
        if (mask & (1u << bit))
            names += std::string(names.empty() ? "" : " ") + kNames[bit];
    return names;
}

int32_t call_from_assembly(const Stub &stub)
{
    int32_t result = 0;
    const uint32_t changed =
        call_keeping_registers(reinterpret_cast<void *>(stub.forward), &result);
    EXPECT_EQ(changed_registers(changed), "");
    return result;
}

TEST(PassThroughRegisters, KeptOnFirstUseAndOnceResolved)
{
    int32_t scripted = 0x10203040;
    for (const Stub &stub : kStubs) {
        SCOPED_TRACE(stub.entry);
        for (const char *use : {"first use", "resolved"}) {
            SCOPED_TRACE(use);
            clear_journal();
            standin_set_return(stub.entry, ++scripted);
            EXPECT_EQ(call_from_assembly(stub), scripted);
            ASSERT_FALSE(journal().empty());
            EXPECT_THAT(journal().back(),
                        StartsWith(noted(stub.entry, {0x11111111, 0x22222222, 0x33333333})));
        }
    }
}

TEST(PassThroughRegistersWithoutKernel, KeptWhenTheStubReturnsItsOwnResult)
{
    for (const Stub &stub : kStubs) {
        SCOPED_TRACE(stub.entry);
        EXPECT_EQ(call_from_assembly(stub), stub.resultWithoutKernel);
    }
}

} // namespace
