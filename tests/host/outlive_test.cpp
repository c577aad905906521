// Tasks that misbehave in time or in output: threads that go on calling
// after their task returned, an export that never returns, and a task's
// own output on the host's standard output.
#include <stdio.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include "tests/host/run_host.h"
#include "tests/support/json.h"

namespace {

using namespace qeltest;
using testing::HasSubstr;
using testing::Not;

HostRun run_export(const char *name, std::vector<std::string> args = {}, bool oneFile = false)
{
    args.insert(args.end(), {"--export", name, task("outlive.dll")});
    return run_host(args, nullptr, oneFile);
}

// Their calls after the end are held: never a fault of the host's, and the
// status is the task's own, run after run.
TEST(Outlive, ThreadsCallingAfterTheirTaskReturnedAreHeld)
{
    for (int i = 0; i < 4; ++i) {
        const HostRun run = run_export("_QELMivoLingerMain@0");
        EXPECT_EQ(run.status, 0u) << run.err;
        EXPECT_THAT(run.out, HasSubstr("] _QELMivoLingerMain@0 returned 0\n"));
        EXPECT_THAT(run.out + run.err, Not(HasSubstr("fault")));
    }
}

TEST(Outlive, ATimeoutNamesTheExportAndTheCallItWasIn)
{
    const HostRun run = run_export("_QELMivoHangMain@0", {"--json", "--timeout", "1"});
    EXPECT_EQ(run.status, 5u) << run.err;
    const std::vector<std::string> lines = run.out_lines();
    ASSERT_GE(lines.size(), 2u);
    // The export alone: the module's DllMain, which returned, is no longer
    // under way.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &line) {
                                return line.rfind("{\"event\":\"timeout\"", 0) == 0;
                            }),
              1)
        << run.out;
    // The timeout, then the run's end.
    const std::string &line = lines[lines.size() - 2];
    const Json event = parsed(line);
    for (const auto &[key, value] : std::vector<std::pair<std::string, std::string>>{
             {"event", "timeout"}, {"module", "outlive.dll"}, {"name", "_QELMivoHangMain@0"}})
        EXPECT_TRUE(event.get(key) && event.get(key)->text == value) << key << ": " << line;
    EXPECT_TRUE(event.get("seconds") && event.get("seconds")->number == 1) << line;
    EXPECT_THAT(lines.back(), testing::StartsWith("{\"event\":\"end\","));
    EXPECT_THAT(lines.back(), HasSubstr("\"name\":\"timeout\",\"args\":{\"status\":5}}"));
}

// What the task prints and the trace, in one file or beside the host's
// notes: none of it lost.
TEST(Outlive, ATasksOutputIsKeptInAFile)
{
    for (bool oneFile : {false, true}) {
        const HostRun run = run_export("_QELMivoPrintMain@0", {}, oneFile);
        EXPECT_EQ(run.status, 0u) << run.err;
        for (int i = 1; i <= 5; ++i)
            EXPECT_THAT(run.out, HasSubstr("outlive: line " + std::to_string(i) + "\n"));
        EXPECT_THAT(run.out, HasSubstr("] kcall_45(x1=4) = 0\n"));
        EXPECT_THAT(run.out, HasSubstr("] _QELMivoPrintMain@0 returned 0\n"));
        if (oneFile) {
            EXPECT_THAT(run.out, HasSubstr("qelhost: kernel library "));
            EXPECT_THAT(run.out, HasSubstr("qelhost: task module "));
        }
    }
}

TEST(Outlive, AMebibyteOfATasksOutputIsKeptWhole)
{
    const HostRun run = run_export("_QELMivoFloodMain@0");
    EXPECT_EQ(run.status, 0u) << run.err;
    // Each line in order; a trace line may fall inside one.
    size_t at = 0;
    int found = 0;
    for (char line[16]; found < 16384; ++found) {
        snprintf(line, sizeof line, "flood %08d", found);
        at = run.out.find(line, at);
        if (at == std::string::npos)
            break;
    }
    EXPECT_EQ(found, 16384);
    EXPECT_THAT(run.out, HasSubstr("] _QELMivoFloodMain@0 returned 0\n"));
}

} // namespace
