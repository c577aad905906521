// Every entry of the kernel library that a task calls, called through the
// tracing proxy with arguments unlike any other call's: the real library
// gets exactly what the caller passed, at the entry of that name, the
// caller gets the real library's result, and the call is traced.
#include <windows.h>

#include <stdint.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "tests/kerneltrace/trace_lines.h"
#include "tests/support/journal.h"

namespace {

using namespace qeltest;
using testing::ElementsAre;
using testing::HasSubstr;

// The lookup is by module name and loads nothing, so the proxy must already be in the process. A
// name the proxy does not export gives null, which the test below checks for before it calls.
void *through_proxy(const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("libqelorkid.dll"), name));
}

// Nothing checks the type: Fn must match the entry's real signature, since the compiler lays out
// the call from it alone. A failed lookup comes back as a null function pointer.
template <class Fn> Fn entry(const char *name)
{
    return reinterpret_cast<Fn>(through_proxy(name));
}

// Makes a recognisable pointer out of a plain number. Such values are only passed along and
// compared as text here, so they need not point at memory.
void *pointer(uintptr_t value)
{
    return reinterpret_cast<void *>(value);
}

// The two interrupt entries share a signature, so each gets a caller string of its own: arguments
// delivered to the wrong one of the pair show up in the journal line.
const char kFirstCaller[] = "first caller";
const char kSecondCaller[] = "second caller";
const char kText[] = "text for the debugger";

struct EntryCase {
    const char *name;
    // Must differ from every other case's result, or a call that ended at the wrong entry could
    // still look right.
    intptr_t result;                // what the real library answers
    std::function<intptr_t()> call; // through the proxy, as a task calls it, already looked up
    std::string received;           // the real library's journal line
    // Only the start of the arguments, matched right after the opening brace. An entry without
    // arguments leaves it empty, and then just the presence of "args" is checked.
    std::string traced;             // in the trace event's "args"
};

// The low 32 bits in decimal, the form in which the journal shows the words of a pass-through
// call.
std::string word_text(const void *pointer)
{
    return std::to_string(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)));
}

// Pass-through entries take any argument list; the real library's journal
// shows its first twelve words.
std::string twelve_words(const void *first)
{
    // Must stay in step with the list in the pass helper of entry_cases: the first word varies,
    // and 102 to 112 fill places 2 to 12, so a dropped, shifted or swapped word changes the line.
    return word_text(first) + " 102 103 104 105 106 107 108 109 110 111 112";
}

std::vector<EntryCase> entry_cases()
{
    using IntrFn = int32_t (*)(void *, const char *);
    using PassFn = intptr_t (*)(...);
    // Static because their addresses outlive this function: they are captured by the calls and
    // written into the expected texts, and both are used after the table is returned.
    static uint32_t timer = 0, record[8] = {};
    static int heapBlock = 0;
    // Looks the entry up while the table is built and keeps the pointer, so running the case later
    // makes the call and nothing else. Both captures are by value, as the helper is gone by then.
    auto pass = [](const char *name, const void *first) {
        return [fn = entry<PassFn>(name), first] {
            return fn(first, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112);
        };
    };
    return {
        {"BKFMivoIntrDisable", 0x21,
         [fn = entry<IntrFn>("BKFMivoIntrDisable")] { return fn(pointer(0x1111), kFirstCaller); },
         "BKFMivoIntrDisable 0x00001111 first caller",
         "\"table\":" + json_pointer(pointer(0x1111)) + ",\"caller\":\"first caller\""},
        {"BKFMivoIntrEnable", 0x22,
         [fn = entry<IntrFn>("BKFMivoIntrEnable")] { return fn(pointer(0x2222), kSecondCaller); },
         "BKFMivoIntrEnable 0x00002222 second caller",
         "\"table\":" + json_pointer(pointer(0x2222)) + ",\"caller\":\"second caller\""},
        {"internal_malloc", 0x4001,
         [fn = entry<void *(*)(uint32_t)>("internal_malloc")] {
             // 0x3001 is 12289, the number expected in both the journal and the trace.
             return reinterpret_cast<intptr_t>(fn(0x3001));
         },
         "internal_malloc 12289", "\"size\":12289"},
        {"internal_realloc", 0x7004,
         [fn = entry<void *(*)(void *, uint32_t)>("internal_realloc")] {
             // Block and size differ, so swapped arguments would be seen: 0x6003 is 24579, while
             // the block is shown in hexadecimal.
             return reinterpret_cast<intptr_t>(fn(pointer(0x5002), 0x6003));
         },
         "internal_realloc 0x00005002 24579",
         "\"block\":" + json_pointer(pointer(0x5002)) + ",\"size\":24579"},
        {"internal_pamzalg", 0x55,
         [fn = entry<int32_t (*)(uint32_t, uint32_t, uint32_t)>("internal_pamzalg")] {
             // Three different values fix the order of the arguments: 0x8000, 0x22 and 0x33 read
             // 32768, 34 and 51.
             return static_cast<intptr_t>(fn(0x8000, 0x22, 0x33));
         },
         "internal_pamzalg 32768 34 51", "\"size\":32768,\"x2\":34,\"x3\":51"},
        {"internal_free", 0x61, pass("internal_free", &heapBlock),
         "internal_free " + twelve_words(&heapBlock), "\"block\":" + json_pointer(&heapBlock)},
        {"internal_OutputDebugString", 0x62, pass("internal_OutputDebugString", kText),
         "internal_OutputDebugString " + twelve_words(kText), "\"text\":\"text for the debugger\""},
        {"internal_localtime", 0x63, pass("internal_localtime", &timer),
         "internal_localtime " + twelve_words(&timer), "\"timer\":" + json_pointer(&timer)},
        {"internal_mktime", 0x64, pass("internal_mktime", record),
         "internal_mktime " + twelve_words(record), "\"record\":" + json_pointer(record)},
        {"internal_controlfp", 0x99,
         [fn = entry<uint32_t (*)(uint32_t, uint32_t)>("internal_controlfp")] {
             // The journal shows these two in hexadecimal and the trace in decimal: 0x15 is 21 and
             // 0x8001f is 524319.
             return static_cast<intptr_t>(fn(0x15, 0x8001F));
         },
         "internal_controlfp 0x15 0x8001f", "\"bits\":21,\"mask\":524319"},
        {"internal_statusfp", 0x1E,
         [fn = entry<uint32_t (*)()>("internal_statusfp")] { return static_cast<intptr_t>(fn()); },
         "internal_statusfp", ""},
        {"internal_clearfp", 0x0C,
         [fn = entry<uint32_t (*)()>("internal_clearfp")] { return static_cast<intptr_t>(fn()); },
         "internal_clearfp", ""},
    };
}

TEST(ProxyEntries, EachReachesTheRealEntryOfItsNameWithTheCallersArgumentsAndIsTraced)
{
    const std::vector<EntryCase> cases = entry_cases();
    for (const EntryCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The table was filled without checking its lookups, so a missing entry stops the test
        // here instead of being called through a null pointer.
        ASSERT_NE(through_proxy(c.name), nullptr);
        const TraceLines trace;
        clear_journal();
        for (const EntryCase &other : cases) // every entry answers unlike the others
            standin_set_return(other.name, other.result);
        // Had the proxy sent BKFMivoIntrDisable to the enable entry, say, 0x22 would come back
        // instead of 0x21.
        EXPECT_EQ(c.call(), c.result);
        EXPECT_THAT(journal(), ElementsAre(c.received));
        // The quotes on both sides of the name keep a longer name that merely contains it from
        // matching.
        const std::vector<std::string> events =
            trace.events(std::string("\"name\":\"") + c.name + "\"");
        ASSERT_EQ(events.size(), 1u) << "traced once";
        EXPECT_THAT(events[0], HasSubstr("\"args\":{" + c.traced));
    }
}

TEST(ProxyEntries, TheGateHandsTheKernelTheCallersBlockAndIsTraced)
{
    const TraceLines trace;
    clear_journal();
    answer_next(0x31);
    // Six words of four bytes: the second word, 24, is the block's size, which the size check
    // below repeats.
    const uint32_t sent[6] = {5, 24, 12, 0xB1, 0xB2, 0xB3};
    uint32_t block[6];
    // The call overwrites word 0 with its answer, so the gate gets a copy and the original stays
    // for the comparison.
    memcpy(block, sent, sizeof block);
    using GateFn = int32_t (*)(uint32_t *);
    EXPECT_EQ(entry<GateFn>("syscall_entry")(block), 0x31);
    // The recorded block holds the words as they arrived: word 0 is still 5 there, although the
    // caller's block already holds 0x31.
    const std::vector<Block> blocks = kernel_calls();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].size(), 24u);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(blocks[0].word(4 * i), sent[i]) << "word " << i;
    EXPECT_EQ(block[0], 0x31u); // the kernel's answer, in the caller's block
    EXPECT_THAT(trace.events("\"name\":\"kcall_5\""), testing::SizeIs(1));
}

} // namespace
