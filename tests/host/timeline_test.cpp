// The trace as a timeline (--format=tef) read back by the rules trace
// viewers apply: one JSON array; each event with the keys of its phase;
// times in microseconds; each thread's calls nested, never overlapping in
// part; each thread's track named after its module.
#include <windows.h>

#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "tests/host/run_host.h"
#include "tests/support/journal.h"
#include "tests/support/json.h"

namespace {

using namespace qeltest;

const std::string kScript = R"(answer 2 0 @20 0x11 0x22 0x33
answer 7 0 @12 42
answer 8 -1 @12 7      # taken by no call: an event of the host's own
answer * 0
)";

std::string text_of(const Json &event, const char *key)
{
    const Json *member = event.get(key);
    return member && member->type == Json::String ? member->text : "";
}

// The keys each phase needs, and the ones it may have besides.
struct Phase {
    const char *ph;
    std::set<std::string> needed;
    std::set<std::string> optional;
};

const Phase kPhases[] = {
    {"X", {"ph", "name", "cat", "pid", "tid", "ts", "dur", "args"}, {}},
    {"B", {"ph", "name", "cat", "pid", "tid", "ts", "args"}, {}},
    {"E", {"ph", "pid", "tid", "ts"}, {"name", "cat", "args"}},
    {"i", {"ph", "name", "pid", "tid", "ts", "s"}, {"cat", "args"}},
    {"M", {"ph", "name", "pid", "tid", "args"}, {}},
};

// A call's span on its thread, in nanoseconds.
struct Span {
    int64_t start;
    int64_t end;
    std::string name;
};

int64_t ns(const Json &number)
{
    return llround(number.real * 1000);
}

// Checks `out` against the format's rules; `calls` by thread.
void check_timeline(const std::string &out, std::map<int64_t, std::vector<Span>> &calls)
{
    Json trace;
    std::string why;
    EXPECT_TRUE(parse_json(out, trace, why)) << why << "\n" << out;
    EXPECT_EQ(trace.type, Json::Array);
    std::map<int64_t, std::string> tracks;  // thread: its track's name
    std::map<int64_t, std::string> modules; // thread: its calls' module
    std::map<int64_t, std::vector<Span>> begun;
    for (const Json &event : trace.items) {
        const std::string ph = text_of(event, "ph");
        const Phase *phase = nullptr;
        for (const Phase &each : kPhases)
            if (ph == each.ph)
                phase = &each;
        ASSERT_NE(phase, nullptr) << json_text(event);
        for (const std::string &key : phase->needed)
            EXPECT_NE(event.get(key), nullptr) << key << " in " << json_text(event);
        for (const std::string &key : event.keys())
            EXPECT_TRUE(phase->needed.count(key) || phase->optional.count(key))
                << key << " in " << json_text(event);
        for (const char *id : {"pid", "tid"})
            ASSERT_TRUE(event.get(id) && event.get(id)->type == Json::Number) << json_text(event);
        const int64_t tid = event.get("tid")->number;
        if (ph == "M") {
            const Json *name = event.get("args")->get("name");
            ASSERT_TRUE(name && name->type == Json::String) << json_text(event);
            if (text_of(event, "name") == "thread_name")
                tracks[tid] = name->text;
            continue;
        }
        for (const char *time : {"ts", "dur"}) {
            const Json *value = event.get(time);
            if (value == nullptr)
                continue;
            ASSERT_EQ(value->type, Json::Number) << json_text(event);
            // Microseconds: at least 0, and within the minute a run may take.
            EXPECT_GE(value->real, 0) << json_text(event);
            EXPECT_LT(value->real, 60e6) << json_text(event);
        }
        const Json *args = event.get("args");
        if (ph == "i") {
            EXPECT_THAT(text_of(event, "s"), testing::AnyOf("t", "p", "g")) << json_text(event);
            continue;
        }
        EXPECT_EQ(text_of(event, "cat"), text_of(*args, "event")) << json_text(event);
        modules[tid] = text_of(*args, "module");
        const int64_t start = ns(*event.get("ts"));
        if (ph == "X") {
            // The call's own duration, as its JSON line says it.
            EXPECT_NEAR(event.get("dur")->real, args->get("dur")->real, 0.002) << json_text(event);
            calls[tid].push_back({start, start + ns(*event.get("dur")), text_of(event, "name")});
        } else if (ph == "B") {
            begun[tid].push_back({start, -1, text_of(event, "name")});
        } else {
            ASSERT_FALSE(begun[tid].empty()) << "an end without a begin: " << json_text(event);
            Span span = begun[tid].back();
            begun[tid].pop_back();
            span.end = ns(*event.get("ts"));
            calls[tid].push_back(span);
        }
    }
    // A call still running at the end runs to the end of the run.
    for (auto &thread : begun)
        for (Span &span : thread.second) {
            span.end = INT64_MAX;
            calls[thread.first].push_back(span);
        }
    for (auto &thread : calls) {
        EXPECT_EQ(tracks[thread.first], modules[thread.first]) << "thread " << thread.first;
        std::vector<Span> &spans = thread.second;
        std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) {
            return a.start < b.start || (a.start == b.start && a.end > b.end);
        });
        std::vector<const Span *> open;
        for (const Span &span : spans) {
            EXPECT_LE(span.start, span.end) << span.name;
            while (!open.empty() && open.back()->end <= span.start)
                open.pop_back();
            if (!open.empty()) {
                EXPECT_LE(span.end, open.back()->end)
                    << span.name << " overlaps " << open.back()->name << " in part";
            }
            open.push_back(&span);
        }
    }
}

std::vector<std::string> names_on(const std::vector<Span> &spans)
{
    std::vector<std::string> names;
    for (const Span &span : spans)
        names.push_back(span.name);
    return names;
}

TEST(Timeline, ARunOfSeveralTasksFollowsTheFormatsRules)
{
    const HostRun run = run_host(
        {"--format=tef", task("mytask_a.dll"), task("mytask_b.dll"), task("forty_seven.dll")},
        &kScript);
    EXPECT_EQ(run.status, 3u) << run.err; // the answer no call took fails the checks
    std::map<int64_t, std::vector<Span>> calls;
    check_timeline(run.out, calls);
    ASSERT_EQ(calls.size(), 3u) << run.out;
    // The example task's calls, on a thread of each copy's.
    const std::vector<std::string> example = {"BKFMivoIntrDisable",
                                              "BKFMivoIntrEnable",
                                              "kcall_2",
                                              "kcall_7",
                                              "kcall_44",
                                              "BKFMivoIntrDisable",
                                              "BKFMivoIntrEnable",
                                              "BKFMivoIntrDisable",
                                              "internal_statusfp",
                                              "BKFMivoIntrEnable",
                                              "BKFMivoIntrDisable",
                                              "BKFMivoIntrEnable",
                                              "internal_OutputDebugString"};
    int examples = 0;
    for (const auto &thread : calls)
        examples += names_on(thread.second) == example;
    EXPECT_EQ(examples, 2) << run.out;
    EXPECT_THAT(run.out, testing::HasSubstr(R"({"ph":"i","name":"unused","cat":"host")"));
}

// A call a task faults in: the array whole all the same, the call begun
// and never ended.
TEST(Timeline, ACallNeverEndedIsBegunAndTheArrayStaysWhole)
{
    const HostRun run =
        run_host({"--format=tef", "--export", "_QELMivoBadBlockMain@0", task("probes.dll")});
    EXPECT_THAT(run.err, testing::HasSubstr("a task faulted"));
    std::map<int64_t, std::vector<Span>> calls;
    check_timeline(run.out, calls);
    EXPECT_THAT(run.out, testing::HasSubstr(R"({"ph":"B","name":"syscall_entry","cat":"kcall")"));
}

// The tracing proxy in front of the kernel, told by its environment.
TEST(Timeline, TheProxyWritesTheSameFormat)
{
    const std::string file = program_folder() + "timeline-proxy.json";
    SetEnvironmentVariableA("QEL_TRACE", file.c_str());
    SetEnvironmentVariableA("QEL_TRACE_FORMAT", "tef");
    const HostRun run =
        run_host({"--kernel", kernel_path("traced"), task("mytask_a.dll"), task("forty_seven.dll")},
                 &kScript);
    SetEnvironmentVariableA("QEL_TRACE", nullptr);
    SetEnvironmentVariableA("QEL_TRACE_FORMAT", nullptr);
    std::ifstream in(file, std::ios::binary);
    const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    DeleteFileA(file.c_str());
    std::map<int64_t, std::vector<Span>> calls;
    check_timeline(out, calls);
    EXPECT_EQ(calls.size(), 2u) << out;
    EXPECT_THAT(out, testing::HasSubstr(R"("args":{"name":"libqelorkid.dll","version":")")) << out;
}

} // namespace
