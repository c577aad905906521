// The stand-ins' trace, read back as JSON lines: each runtime service and
// the interrupt pair named with its arguments and result, a block that no
// row describes shown raw and marked, and events from many threads at once
// whole, one a line.
#include <windows.h>

#include <stdio.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "hostbind/hostbind.h"
#include "kcall/kcall.h"
#include "tests/support/journal.h"
#include "tests/support/json.h"

namespace {

using namespace qeltest;

// The stand-ins' trace into a file of its own while it lives.
class Capture {
  public:
    explicit Capture(bool json = true)
    {
        char folder[MAX_PATH];
        GetTempPathA(sizeof folder, folder);
        // With 0 as its number, GetTempFileNameA picks an unused name and creates the file, so
        // that two runs do not share one. The "w+b" below lets the same stream be written by the
        // trace and read back by lines().
        GetTempFileNameA(folder, "trc", 0, path);
        file = fopen(path, "w+b");
        standin_trace_to(file, json ? 1 : 0);
    }
    ~Capture()
    {
        standin_trace_to(nullptr, 0);
        fclose(file);
        DeleteFileA(path);
    }

    // Reads the file from its start at each call, so a second call gives the earlier lines again
    // along with the new ones.
    std::vector<std::string> lines()
    {
        // The order matters: first the trace hands over what it still holds, then the stream's own
        // buffer is written out, and then the file is read from the top. Without the first step
        // the last events could be missing.
        standin_trace_flush(0);
        fflush(file);
        rewind(file);
        std::vector<std::string> all;
        char line[8192];
        // The buffer takes 8191 bytes of a line; a longer one would come back in pieces, none of
        // them a whole event. The line's end is cut off, be it "\n" or "\r\n".
        while (fgets(line, sizeof line, file))
            all.emplace_back(line, strcspn(line, "\r\n"));
        // Leaves the stream shared with the trace at its end, so that events written later follow
        // those just read.
        fseek(file, 0, SEEK_END);
        return all;
    }

    // Every line as JSON, without the thread, checked to come from this
    // program.
    std::vector<Json> events()
    {
        std::vector<Json> all;
        for (const std::string &line : lines()) {
            const Json event = parsed(line);
            if (event.type == Json::Null)
                continue;
            // The module is checked here because without_origin takes the origin away below, and
            // the expected events carry none. A wrong module fails the test but does not stop the
            // collecting.
            const Json *module = event.get("module");
            EXPECT_TRUE(module && module->text == "trace_tests.exe") << line;
            all.push_back(without_origin(event));
        }
        return all;
    }

  private:
    char path[MAX_PATH];
    FILE *file;
};

// Passes at the first event that matches, wherever it stands, since a call may leave other events
// beside its own. When none matches, the failure lists every event seen.
void expect_event(const std::vector<Json> &events, const std::string &expected)
{
    const Json wanted = parsed(expected);
    std::string why, all;
    for (const Json &event : events) {
        if (json_matches(wanted, event, why))
            return;
        all += "\n  " + json_text(event);
    }
    ADD_FAILURE() << "no event " << expected << " among:" << all;
}

// Makes an address out of a plain number, to be recognised in the trace: 0x1000 passed as a block
// is expected back as "0x00001000".
void *pointer(uintptr_t value)
{
    return reinterpret_cast<void *>(value);
}

struct EntryCase {
    const char *label;
    // A plain function pointer, so the lambdas in the table can capture nothing and make their own
    // locals.
    void (*call)();
    const char *event; // a JSON line without thread and module
};

// The events show what reaches the service, not what the caller wrote: alloc_pages(4097, 2, 3) is
// expected with size 8192, which is 4097 rounded up to whole pages of 4096. Most results are the
// ones set in SetUpTestSuite, such as 0x4000 for malloc.
const EntryCase kEntries[] = {
    {"malloc", [] { forward_malloc(100); },
     R"({"event":"service","name":"internal_malloc","args":{"size":100},"result":"0x00004000"})"},
    {"realloc", [] { forward_realloc(pointer(0x1000), 200); },
     R"({"event":"service","name":"internal_realloc","args":{"block":"0x00001000","size":200},)"
     R"("result":"0x00002000"})"},
    {"pamzalg", [] { alloc_pages(4097, 2, 3); },
     R"({"event":"service","name":"internal_pamzalg","args":{"size":8192,"x2":2,"x3":3},)"
     R"("result":7})"},
    {"free", [] { forward_free(pointer(0x3000)); },
     R"({"event":"service","name":"internal_free","args":{"block":"0x00003000"},"result":-1})"},
    {"output", [] { forward_OutputDebugString("hello \"you\"\n"); },
     R"({"event":"service","name":"internal_OutputDebugString","args":{"text":"hello \"you\"\n"},)"
     R"("result":0})"},
    {"localtime", [] { forward_localtime(pointer(0x5000)); },
     R"({"event":"service","name":"internal_localtime","args":{"timer":"0x00005000"},)"
     R"("result":"0x00006000"})"},
    {"mktime", [] { forward_mktime(pointer(0x7000)); },
     R"({"event":"service","name":"internal_mktime","args":{"record":"0x00007000"},)"
     R"("result":951795296})"},
    {"controlfp", [] { MivoXfcl(0xF80); },
     R"({"event":"service","name":"internal_controlfp","args":{"bits":31,"mask":524319},)"
     R"("result":0})"},
    {"statusfp",
     [] {
         // The flags come back through a pointer, yet the event has no arguments: it records the
         // service underneath, whose result 0x1F reads as 31.
         uint32_t flags;
         MivoXfst(&flags);
     },
     R"({"event":"service","name":"internal_statusfp","args":{},"result":31})"},
    {"clearfp", [] { MivoXfsc(0); },
     R"({"event":"service","name":"internal_clearfp","args":{},"result":0})"},
    {"euc_to_wincode", [] { euc_to_wincode(1, -2, 3); },
     R"({"event":"service","name":"BKFEucToWincode","args":{"x1":1,"x2":-2,"x3":3,"x4":1},)"
     R"("result":9})"},
    {"wincode_to_euc", [] { wincode_to_euc(4, 5, 6); }, // unset: the library's own tag
     R"({"event":"service","name":"BKFWincodeToEuc","args":{"x1":4,"x2":5,"x3":6,"x4":1},)"
     R"("result":1001})"},
    {"intr_disable", [] { intr_disable("mine"); },
     R"({"event":"interrupt","name":"BKFMivoIntrDisable","args":{"table":"*","caller":"mine"},)"
     R"("result":41})"},
    {"intr_enable", [] { intr_enable("mine"); },
     R"({"event":"interrupt","name":"BKFMivoIntrEnable","args":{"table":"*","caller":"mine"},)"
     R"("result":-2})"},
};

class TraceEntries : public testing::TestWithParam<EntryCase> {
  protected:
    // Runs once, before the suite's first case. Nothing here puts the former results back, so they
    // stay set for tests that run later in the same process.
    static void SetUpTestSuite()
    {
        const std::pair<const char *, intptr_t> returns[] = {
            {"internal_malloc", 0x4000},    {"internal_realloc", 0x2000},
            {"internal_pamzalg", 7},        {"internal_free", -1},
            {"internal_localtime", 0x6000}, {"internal_mktime", 951795296},
            {"internal_statusfp", 0x1F},    {"BKFEucToWincode", 9},
            {"BKFMivoIntrDisable", 41},     {"BKFMivoIntrEnable", -2}};
        for (const auto &entry : returns)
            standin_set_return(entry.first, entry.second);
    }
};

TEST_P(TraceEntries, NameTheEntryItsArgumentsAndItsResult)
{
    Capture capture;
    GetParam().call();
    expect_event(capture.events(), GetParam().event);
}

INSTANTIATE_TEST_SUITE_P(Services, TraceEntries, testing::ValuesIn(kEntries),
                         [](const testing::TestParamInfo<EntryCase> &p) {
                             // The label becomes part of the test's name, so it must be unique in
                             // its table and made of letters, digits and underscores, as
                             // GoogleTest requires.
                             return std::string(p.param.label);
                         });

// What the catalog reads from a kernel call's block, through the binding.
struct CallCase {
    const char *label;
    void (*call)();
    const char *event; // a JSON line without thread and module
};

const CallCase kCallCases[] = {
    // An empty name is a name, not the null pointer.
    {"empty_name",
     [] {
         // The argument is the address of a local, which no table can know beforehand, hence "*";
         // the three words found behind it are checked under "reply".
         ObjectId id;
         kcall_2("", 3, &id);
     },
     R"({"event":"kcall","call":2,"name":"kcall_2","args":{"name":"","x1":3,"idOut":"*"},)"
     R"("result":0,"reply":{"idOut":[0,0,0]},"copied":["idOut"]})"},
    {"null_name",
     [] {
         ObjectId id;
         kcall_2(nullptr, 3, &id);
     },
     R"({"event":"kcall","call":2,"name":"kcall_2","args":{"name":null,"x1":3,"idOut":"*"},)"
     R"("result":0,"reply":{"idOut":[0,0,0]},"copied":["idOut"]})"},
    // Every word the clock call converts from the record, named as such.
    {"clock_words_from_the_record",
     [] {
         // The fields count as in struct tm: year 100 is 2000 and month 1 is February. 12:34:56 on
         // the 29th, nine hours ahead of UTC, is 03:34:56 UTC, so 951782400 for the day plus 12896
         // gives 951795296.
         const ClockRecord record = {100, 1, 29, 12, 34, 56, 789, 9};
         kcall_43(&record);
     },
     R"({"event":"kcall","call":43,"name":"kcall_43","args":{"record":"*",)"
     R"("time.seconds":951795296,"time.milliseconds":789,"time.zoneHours":9},"result":0,)"
     R"("reply":{},"copied":[]})"},
    // The largest block, 72 bytes, whole: its last word is a pointer.
    {"the_largest_block_whole",
     [] {
         // The inputs run from 1 to 9 without a repeat, so a word read from its neighbour's place
         // would show.
         uint32_t r[3];
         kcall_92(ObjectId{{1, 2, 3}}, 4, 5, 6, 7, 8, 9, &r[0], &r[1], &r[2]);
     },
     R"({"event":"kcall","call":92,"name":"kcall_92","args":{"id":[1,2,3],"x1":4,"x2":5,"x3":6,)"
     R"("x4":7,"x5":8,"x6":9,"r1":"*","r2":"*","r3":"*"},"result":0,"reply":{"r1":0,"r2":0,)"
     R"("r3":0},"copied":["r1","r2","r3"]})"},
};

class TraceCalls : public testing::TestWithParam<CallCase> {};

TEST_P(TraceCalls, ShowWhatTheBlockCarries)
{
    Capture capture;
    GetParam().call();
    expect_event(capture.events(), GetParam().event);
}

INSTANTIATE_TEST_SUITE_P(Calls, TraceCalls, testing::ValuesIn(kCallCases),
                         [](const testing::TestParamInfo<CallCase> &p) {
                             return std::string(p.param.label);
                         });

// A JSON line stays JSON whatever bytes a string holds: it parses back to
// the very bytes the task passed.
TEST(TraceJson, AStringWithAnyByteParsesBackToItsBytes)
{
    std::string text = "back\\slash \"quoted\" /";
    // Starts at 1 because a zero byte would end the C string. The range takes in 10 and 13, which
    // would split the event over several lines if they were written as they are.
    for (int c = 1; c < 0x20; ++c)
        text += static_cast<char>(c);
    Capture capture;
    forward_OutputDebugString(text.c_str());
    const std::vector<Json> events = capture.events();
    ASSERT_FALSE(events.empty()); // the entry's lookup, then the call
    const Json *args = events.back().get("args");
    ASSERT_NE(args, nullptr);
    ASSERT_NE(args->get("text"), nullptr);
    EXPECT_EQ(args->get("text")->text, text);
}

// Blocks that no binding builds, handed to the stand-in kernel directly.
struct RawCase {
    const char *label;
    // The words as the gate gets them: the call's number, the block's size in bytes, the reply's
    // size, then the data. {999, 16, 12, 7} is four words, so 16 bytes.
    std::vector<uint32_t> block;
    const char *event;
};

// An unknown number and a size that differs from the call's row each leave "args" empty and bring
// a mark and the raw words. The last block claims 4096 bytes but has three words behind it, and
// just those are expected.
const RawCase kRawBlocks[] = {
    {"unknown_number",
     {999, 16, 12, 7},
     R"({"event":"kcall","call":999,"name":"kcall_999","args":{},"result":0,"reply":{},)"
     R"("copied":[],"mark":"no call has this number","raw":[999,16,12,7]})"},
    {"total_size_of_another_row",
     {7, 40, 16, 1, 2, 3, 4, 5, 6, 7},
     R"({"event":"kcall","call":7,"name":"kcall_7","args":{},"result":0,"reply":{},"copied":[],)"
     R"("mark":"sizes 40/16 differ from the row's 36/16","raw":[7,40,16,1,2,3,4,5,6,7]})"},
    {"reply_size_of_another_row",
     {7, 36, 12, 1, 2, 3, 4, 5, 6},
     R"({"event":"kcall","call":7,"name":"kcall_7","args":{},"result":0,"reply":{},"copied":[],)"
     R"("mark":"sizes 36/12 differ from the row's 36/16","raw":[7,36,12,1,2,3,4,5,6]})"},
    {"total_size_past_any_block",
     {5, 4096, 12},
     R"({"event":"kcall","call":5,"name":"kcall_5","args":{},"result":0,"reply":{},"copied":[],)"
     R"("mark":"sizes 4096/12 differ from the row's 24/12","raw":[5,4096,12]})"},
};

class TraceRawBlocks : public testing::TestWithParam<RawCase> {};

TEST_P(TraceRawBlocks, AreShownRawAndMarked)
{
    // GetModuleHandleA finds a library already loaded and does not load one, so the null check
    // below comes before the gate is used.
    auto gate = reinterpret_cast<void (*)(void *)>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleA("libqelorkid.dll"), "syscall_entry")));
    ASSERT_NE(gate, nullptr);
    // A copy, because the test's parameter is const and the gate takes a pointer to writable
    // memory.
    std::vector<uint32_t> block = GetParam().block;
    Capture capture;
    gate(block.data());
    expect_event(capture.events(), GetParam().event);
}

INSTANTIATE_TEST_SUITE_P(Blocks, TraceRawBlocks, testing::ValuesIn(kRawBlocks),
                         [](const testing::TestParamInfo<RawCase> &p) {
                             return std::string(p.param.label);
                         });

// A thread's block of the largest size, then a small one that ends a page
// with no page after it: the small one kept to its own end, the read never
// going past the page.
TEST(TraceRawBlocks, AtAPageEndAfterALargerOneAreKeptToTheirEnd)
{
    auto gate = reinterpret_cast<void (*)(void *)>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleA("libqelorkid.dll"), "syscall_entry")));
    ASSERT_NE(gate, nullptr);
    char *pages = static_cast<char *>(
        VirtualAlloc(nullptr, 2 * 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(pages, nullptr);
    DWORD old;
    // The second page may not be touched, so a read even one byte past the first faults instead of
    // passing unseen.
    ASSERT_TRUE(VirtualProtect(pages + 4096, 4096, PAGE_NOACCESS, &old));
    std::vector<uint32_t> largest(KCALL_BLOCK_MAX_WORDS, 1);
    largest[0] = 999;
    largest[1] = KCALL_BLOCK_MAX_SIZE;
    largest[2] = 12;
    const std::vector<uint32_t> &small = kRawBlocks[0].block;
    const size_t bytes = 4 * small.size();
    // Sixteen bytes before the page's end, at offset 4080, so the block's last byte is the page's
    // last, 4095.
    uint32_t *atEnd = reinterpret_cast<uint32_t *>(pages + 4096 - bytes);
    memcpy(atEnd, small.data(), bytes);
    Capture capture;
    // The larger block goes first: were its length kept for the thread's next block, the read of
    // the small one would run into the closed page. Both have the number 999, so the raw words
    // tell their events apart.
    gate(largest.data());
    gate(atEnd);
    expect_event(capture.events(), kRawBlocks[0].event);
    VirtualFree(pages, 0, MEM_RELEASE);
}

TEST(TraceText, ShowsARawBlockAsItsWords)
{
    auto gate = reinterpret_cast<void (*)(void *)>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleA("libqelorkid.dll"), "syscall_entry")));
    // The last word has all its bits set and is expected as -1, which shows that the text form
    // writes raw words as signed numbers.
    uint32_t block[] = {999, 16, 12, 0xFFFFFFFF};
    Capture capture(false);
    gate(block);
    const std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex(R"(\[trace_tests.exe \d+\] kcall_999 \[no call has this number\] )"
                             R"(999 16 12 -1 = 0)")))
        << lines[0];
}

// Threads that call at once: every event whole on its line, each with the
// thread and the argument of the call that made it.
TEST(TraceThreads, EventsFromManyThreadsStayWholeAndTheirOwn)
{
    // Made before the capture begins, so that whatever a first kernel call adds to the trace stays
    // out of the exact count of lines below.
    kcall_5(g_selfId);
    const int kThreads = 8, kCalls = 100;
    Capture capture;
    std::map<uint32_t, int> threadOf; // Windows thread id -> index
    std::vector<std::thread> threads;
    // Sized before the threads start, so each writes its own element and the vector never moves
    // under them. The ids are read after the joins.
    std::vector<uint32_t> ids(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &ids] {
            ids[t] = GetCurrentThreadId();
            const ObjectId id = {{static_cast<uint32_t>(t), 0, 0}};
            uint32_t out;
            // Each argument names its thread and its turn: thread 3's fifth call passes 3004. With
            // kCalls below 1000 no two threads share a value.
            for (int i = 0; i < kCalls; ++i)
                kcall_7(id, static_cast<uint32_t>(t * 1000 + i), &out);
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        threadOf[ids[t]] = t;

    // Counts the events met so far for each thread, which is also the turn its next event must
    // show. Threads may mix in the file, but within one the order must hold, and a lost event
    // would make the later ones of that thread fail too.
    std::vector<int> seen(kThreads, 0);
    const std::vector<std::string> lines = capture.lines();
    EXPECT_EQ(lines.size(), static_cast<size_t>(kThreads * kCalls));
    for (const std::string &line : lines) {
        Json event;
        std::string error;
        ASSERT_TRUE(parse_json(line, event, error)) << error << ": " << line;
        const Json *args = event.get("args");
        const auto thread = threadOf.find(static_cast<uint32_t>(event.get("thread")->number));
        ASSERT_NE(thread, threadOf.end()) << line;
        const int t = thread->second;
        // The thread index found from the event's origin must equal the one the call put in its
        // id, so an event with another thread's arguments is caught.
        EXPECT_EQ(args->get("id")->items[0].number, t) << line;
        EXPECT_EQ(args->get("x1")->number, t * 1000 + seen[t]) << "in the thread's order: " << line;
        ++seen[t];
    }
}

} // namespace
