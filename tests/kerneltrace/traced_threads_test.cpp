// Many task threads through the tracing proxy at once: every call reaches
// the kernel and comes back intact, and every event is one whole line that
// names the thread that made the call.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "hostbind/hostbind.h"
#include "kcall/kcall.h"
#include "tests/kerneltrace/trace_lines.h"
#include "tests/support/journal.h"
#include "tests/support/json.h"

namespace {

using namespace qeltest;

constexpr uint32_t kThreads = 8;
constexpr uint32_t kCallsEach = 300;

TEST(TracedThreads, EveryEventIsWholeAndNamesItsThread)
{
    const TraceLines trace;
    standin_set_recording(0); // the stand-in's journal is not under test here
    std::atomic<uint32_t> waiting{kThreads};
    std::atomic<uint32_t> failures{0};
    std::vector<uint32_t> threadIds(kThreads);
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            threadIds[t] = GetCurrentThreadId();
            waiting.fetch_sub(1);
            while (waiting.load() != 0) {
            }
            char text[32];
            for (uint32_t i = 0; i < kCallsEach; ++i) {
                if (kcall_5(ObjectId{{t, i, ~i}}) != 0)
                    failures.fetch_add(1);
                snprintf(text, sizeof text, "thread %u call %u", t, i);
                forward_OutputDebugString(text);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    standin_set_recording(1);
    EXPECT_EQ(failures.load(), 0u);

    const std::regex kcall("\\{\"event\":\"kcall\",\"thread\":([0-9]+),\"module\":\"kerneltrace_"
                           "tests.exe\",\"call\":5,\"name\":\"kcall_5\",\"args\":\\{\"id\":\\[([0-"
                           "9]+),([0-9]+),([0-9]+)\\]\\},\"result\":0,\"reply\":\\{\\},\"copied\":"
                           "\\[\\](,\"seq\".*)?\\}");
    const std::regex debug("\\{\"event\":\"service\",\"thread\":([0-9]+),\"module\":\"kerneltrace_"
                           "tests.exe\",\"name\":\"internal_OutputDebugString\",\"args\":\\{"
                           "\"text\":\"thread ([0-9]+) call ([0-9]+)\"\\},\"result\":0(,\"seq\".*)?"
                           "\\}");
    // The first calls find their entries inside the bracket.
    const std::regex bracket("\\{\"event\":\"interrupt\",\"thread\":([0-9]+),\"module\":"
                             "\"kerneltrace_tests.exe\",\"name\":\"BKFMivoIntr(Dis|En)able\",.*");
    const auto task_thread = [&](const std::string &thread, const std::string &index) {
        const unsigned long t = std::stoul(index);
        return t < kThreads && threadIds[t] == std::stoul(thread);
    };
    const auto any_task_thread = [&](const std::string &thread) {
        return std::find(threadIds.begin(), threadIds.end(), std::stoul(thread)) != threadIds.end();
    };
    // Per thread, the calls in the order it made them.
    std::map<uint32_t, std::vector<uint32_t>> kcalls, texts;
    uint32_t other = 0;
    for (const std::string &line : trace.lines()) {
        std::smatch m;
        if (std::regex_match(line, m, kcall) && task_thread(m[1], m[2]) &&
            std::stoul(m[4]) == (~std::stoul(m[3]) & 0xFFFFFFFFu))
            kcalls[std::stoul(m[2])].push_back(std::stoul(m[3]));
        else if (std::regex_match(line, m, debug) && task_thread(m[1], m[2]))
            texts[std::stoul(m[2])].push_back(std::stoul(m[3]));
        else if (std::regex_match(line, m, bracket) && any_task_thread(m[1]))
            continue;
        else if (++other <= 3)
            ADD_FAILURE() << "not an event of a task thread: " << line;
    }
    std::vector<uint32_t> inOrder(kCallsEach);
    for (uint32_t i = 0; i < kCallsEach; ++i)
        inOrder[i] = i;
    for (uint32_t t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(kcalls[t], inOrder);
        EXPECT_EQ(texts[t], inOrder);
    }
    EXPECT_EQ(other, 0u);
}

// A string of 3,999 bytes, kept whole: a few of its calls fill a lane of
// the smallest ring.
const char *long_text()
{
    static const std::string text(3999, 'x');
    return text.c_str();
}

// In discard mode (QEL_TRACE_MODE=discard) with the smallest ring and long
// strings kept whole, threads that call at once lose records, never lines:
// every line is a whole event, and in each thread's lane every record its
// calls made is written or counted in a "lost" event of its own.
TEST(TracedThreadsDiscard, EachLaneShowsOrCountsEveryRecord)
{
    forward_OutputDebugString(""); // the entry resolved before the count starts
    const TraceLines trace;
    standin_set_recording(0);
    std::map<uint32_t, uint64_t> made, records, lost; // calls and records, by thread
    uint64_t lostAll = 0;
    // Rounds of calls until the lanes have lost records: a quiet machine's
    // trace may keep up with one round.
    for (int round = 0; round < 5 && lostAll == 0; ++round) {
        std::vector<uint32_t> ids(kThreads);
        std::vector<std::thread> threads;
        for (uint32_t t = 0; t < kThreads; ++t)
            threads.emplace_back([t, &ids] {
                ids[t] = GetCurrentThreadId();
                for (uint32_t i = 0; i < kCallsEach; ++i)
                    forward_OutputDebugString(long_text());
            });
        for (std::thread &thread : threads)
            thread.join();
        for (uint32_t id : ids)
            made[id] += kCallsEach; // an id Windows gives again adds up

        // A complete call is two records, a start or an end alone one. A start
        // whose end was lost is written once its thread's later record is read,
        // or when the trace ends.
        for (int tries = 0; tries < 100; ++tries) {
            if (tries > 0)
                Sleep(100);
            records.clear();
            lost.clear();
            lostAll = 0;
            for (const std::string &line : trace.lines()) {
                Json event;
                std::string error;
                ASSERT_TRUE(parse_json(line, event, error)) << error << ": " << line;
                const uint32_t thread = static_cast<uint32_t>(event.get("thread")->number);
                const std::string kind = event.get("event")->text;
                if (kind == "lost") {
                    EXPECT_EQ(event.get("module")->text, "kerneltrace_tests.exe") << line;
                    lost[thread] += static_cast<uint64_t>(event.get("count")->number);
                    lostAll += static_cast<uint64_t>(event.get("count")->number);
                    continue;
                }
                ASSERT_EQ(kind, "service") << line;
                records[thread] += event.get("unfinished") || event.get("resumed") ? 1 : 2;
            }
            bool all = true;
            for (const auto &thread : made)
                all = all && records[thread.first] + lost[thread.first] == 2u * thread.second;
            if (all)
                break;
        }
    }
    standin_set_recording(1);
    EXPECT_GT(lostAll, 0u);
    for (const auto &thread : made) {
        SCOPED_TRACE(thread.first);
        EXPECT_EQ(records[thread.first] + lost[thread.first], 2u * thread.second);
    }
    EXPECT_EQ(records.size(), made.size()); // no thread but the callers
}

// A lane that lost records keeps them again once the trace has made room:
// after its thread's calls outran the trace, and the trace has written
// them out, its next call is shown whole, after the count of those lost.
TEST(TracedThreadsDiscard, ALaneKeepsRecordsAgainOnceThereIsRoom)
{
    forward_OutputDebugString(""); // the entry resolved before the count starts
    const TraceLines trace;
    standin_set_recording(0);
    const std::string self = std::to_string(GetCurrentThreadId());
    const auto lost_here = [&](const std::vector<std::string> &lines) {
        for (const std::string &line : lines)
            if (line.find("\"event\":\"lost\"") != std::string::npos &&
                std::to_string(thread_of(line)) == self)
                return true;
        return false;
    };
    std::vector<std::string> lines;
    // Rounds of calls until some are lost: a quiet machine's trace may keep
    // up with one.
    for (int round = 0; round < 5 && !lost_here(lines); ++round) {
        for (uint32_t i = 0; i < kCallsEach; ++i)
            forward_OutputDebugString(long_text());
        lines = trace.lines(); // every record made so far written out
    }
    forward_OutputDebugString("kept again");
    lines = trace.lines();
    standin_set_recording(1);
    ASSERT_TRUE(lost_here(lines));
    const std::string kept = "\"event\":\"service\",\"thread\":" + self +
                             ",\"module\":\"kerneltrace_tests.exe\",\"name\":\"internal_"
                             "OutputDebugString\",\"args\":{\"text\":\"kept again\"},\"result\":0";
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(kept), std::string::npos) << lines.back();
}

} // namespace
