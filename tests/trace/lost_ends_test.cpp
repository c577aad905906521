// Records lost shown where they were lost: threads that call at once into
// the smallest ring in discard mode lose records; a call whose end was lost
// reads as such ("end_lost") where its thread went on, or at the end when
// the thread lost records after it, not as a call still running; on the
// timeline it is an instant, not a bar to the end of the run. A flight
// recorder's overwritten end reads so too.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "tests/support/json.h"
#include "kcall/kcall.h"
#include "trace/record.h"
#include "trace/trace.h"

namespace {

using namespace qeltest;

constexpr uint32_t kThreads = 8;
constexpr uint32_t kCallsEach = 5000;

// What a trace in `format` and `mode`, in the smallest ring, writes of the
// calls `calls` makes into it, whole.
template <class Calls> std::string traced(uint32_t format, uint32_t mode, Calls calls)
{
    QelTraceSettings settings = {};
    settings.format = format;
    settings.capacity = 1;
    settings.mode = mode;
    settings.who = "lost_ends_test";
    FILE *out = tmpfile();
    QelTrace *trace = qeltrace_start(out, &settings);
    EXPECT_NE(trace, nullptr);
    if (trace != nullptr)
        calls(trace, reinterpret_cast<const void *>(&traced<Calls>));
    qeltrace_close(trace, 0);
    std::string written;
    rewind(out);
    char chunk[65536];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, out)) > 0;)
        written.append(chunk, got);
    fclose(out);
    return written;
}

// The run's trace in `format`, discarding what finds no room. Each thread
// makes kernel calls whose blocks take a size after another, from the
// header alone to the largest: a chunk of a lane may be left with room for
// a call's start and none for its end, which finds no chunk free at times.
std::string run_losing_records(uint32_t format)
{
    return traced(format, QEL_MODE_DISCARD, [](QelTrace *trace, const void *caller) {
        std::vector<std::thread> threads;
        for (uint32_t t = 0; t < kThreads; ++t)
            threads.emplace_back([trace, caller, t] {
                uint32_t block[KCALL_BLOCK_MAX_SIZE / 4] = {5};
                for (uint32_t i = 0; i < kCallsEach; ++i) {
                    const uint32_t words = 3 + (i * 7 + t * 3) % (KCALL_BLOCK_MAX_SIZE / 4 - 2);
                    block[1] = 4 * words;
                    qeltrace_kcall_end(trace, caller, qeltrace_kcall_start(trace, caller, block),
                                       block);
                    if (i % 1000 == 999)
                        Sleep(1); // the ring emptied now and then: records lost, then kept
                }
            });
        for (std::thread &thread : threads)
            thread.join();
    });
}

// An event as written: its JSON line, and on a timeline its phase.
struct Written {
    std::string phase;
    Json event;
};

std::vector<Written> events_of(const std::string &trace, uint32_t format)
{
    std::vector<Written> events;
    if (format == QEL_TRACE_TEF) {
        const Json array = parsed(trace);
        EXPECT_EQ(array.type, Json::Array) << trace.substr(0, 2000);
        for (const Json &element : array.items)
            if (element.get("args") && element.get("args")->get("event"))
                events.push_back({element.get("ph")->text, *element.get("args")});
        return events;
    }
    for (size_t at = 0; at < trace.size();) {
        const size_t end = trace.find('\n', at);
        events.push_back({"", parsed(trace.substr(at, end - at))});
        at = end + 1;
    }
    return events;
}

uint32_t number(const Json &event, const char *key)
{
    const Json *value = event.get(key);
    return value ? static_cast<uint32_t>(value->number) : 0;
}

// A run's trace in `format` checked: each thread's calls where it made
// them, those whose end was lost among them, not a second later; a call
// reads as still running only until its end is read (every call returns);
// on a timeline no bar to the end of the run. How many ends were lost.
uint32_t check_run(uint32_t format)
{
    const std::vector<Written> events = events_of(run_losing_records(format), format);
    // By thread: the records it lost, its calls whose end was lost, the
    // last call written so far; the calls shown started, then resumed.
    std::map<uint32_t, uint32_t> lost, endsLost, seen;
    std::map<uint32_t, int> started;
    for (const Written &written : events) {
        const Json &event = written.event;
        const uint32_t thread = number(event, "thread");
        const uint32_t seq = number(event, "seq");
        if (event.get("event")->text == "lost")
            lost[thread] += number(event, "count");
        if (event.get("event")->text != "kcall")
            continue;
        if (event.get("resumed")) {
            --started[seq]; // or an end whose start was lost
            continue;
        }
        EXPECT_TRUE(seen.count(thread) == 0 || seq > seen[thread]) << json_text(event);
        seen[thread] = seq;
        if (event.get("end_lost")) {
            ++endsLost[thread];
            EXPECT_TRUE(event.get("unfinished")) << json_text(event);
            EXPECT_FALSE(event.get("result")) << json_text(event);
            EXPECT_TRUE(format != QEL_TRACE_TEF || written.phase == "i") << json_text(event);
        } else if (event.get("unfinished")) {
            ++started[seq];
        }
    }
    for (const auto &call : started)
        EXPECT_LE(call.second, 0) << "call " << call.first << " shown still running";
    uint32_t all = 0;
    for (const auto &thread : endsLost) {
        EXPECT_LE(thread.second, lost[thread.first]) << "thread " << thread.first;
        all += thread.second;
    }
    return all;
}

class LostEnds : public testing::TestWithParam<uint32_t> {};

// Ends are lost where a call's start took the last room of a chunk: a run
// or a few.
TEST_P(LostEnds, ReadWhereTheyWereLostNeverAsCallsStillRunning)
{
    uint32_t endsLost = 0;
    for (int run = 0; run < 5 && endsLost == 0 && !HasFailure(); ++run)
        endsLost = check_run(GetParam());
    EXPECT_GT(endsLost, 0u);
}

// In text: "<end lost>" where the line ends; a call shown unfinished only
// until it is resumed (a resumed end may also be one whose start was lost).
TEST(LostEndsText, ReadEndLost)
{
    std::string trace;
    for (int run = 0; run < 5 && trace.find(" <end lost>\n") == std::string::npos; ++run) {
        trace = run_losing_records(QEL_TRACE_TEXT);
        const std::regex started("<unfinished \\.\\.\\.>\n"), resumed(" resumed> = ");
        EXPECT_LE(std::distance(std::sregex_iterator(trace.begin(), trace.end(), started), {}),
                  std::distance(std::sregex_iterator(trace.begin(), trace.end(), resumed), {}));
    }
    const size_t mark = trace.find(" <end lost>\n");
    ASSERT_NE(mark, std::string::npos);
    const size_t line = trace.rfind('\n', mark) + 1;
    const std::string shown = trace.substr(line, mark - line);
    EXPECT_TRUE(std::regex_match(shown, std::regex("\\[trace_tests\\.exe [0-9]+\\] kcall_5 .*")))
        << shown;
}

// A flight recorder: a call read before its end, which the ring then
// overwrote, reads as one whose end was lost, where its thread went on.
TEST(LostEndsFlight, AnEndOverwrittenReadsEndLost)
{
    const std::string written =
        traced(QEL_TRACE_TEXT, QEL_MODE_FLIGHT, [](QelTrace *trace, const void *caller) {
            uint32_t lostEnd[6] = {5, 24, 12, 7, 7, 7}, block[6] = {5, 24, 12};
            const uint32_t start = qeltrace_kcall_start(trace, caller, lostEnd);
            qeltrace_flush(trace); // its start read
            qeltrace_kcall_end(trace, caller, start, lostEnd);
            for (uint32_t i = 0; i < 100000; ++i) // the ring many times over
                qeltrace_kcall_end(trace, caller, qeltrace_kcall_start(trace, caller, block),
                                   block);
        });
    // First, as its thread's next record read shows where records went.
    EXPECT_TRUE(std::regex_search(
        written,
        std::regex("^\\[trace_tests\\.exe [0-9]+\\] kcall_5\\(id=\\{7, 7, 7\\}\\) <end lost>\n")))
        << written.substr(0, 400);
    EXPECT_EQ(written.find("<unfinished ...>"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Formats, LostEnds, testing::Values(QEL_TRACE_JSON, QEL_TRACE_TEF),
                         [](const testing::TestParamInfo<uint32_t> &format) {
                             return std::string(qeltrace_format_name(format.param));
                         });

} // namespace
