// Every way a run ends, in every format: the output is whole (each JSON
// line parses, the timeline's array parses, closed, the page holds it and
// its end), the summary is written, and the last event says how the run
// ended. The pages, and the JSON trace of the same run, are kept in
// bin/endings/ for the page test in a browser (endings_pages.sh).
#include <windows.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "tests/host/run_host.h"
#include "tests/support/journal.h"
#include "tests/support/json.h"

namespace {

using namespace qeltest;

// The mismatch and unmet cases append an expect line to this text, so its last newline has to
// stay: without it the appended line would join "answer * 0".
const char kMytask[] = "answer 2 0 @20 0x11 0x22 0x33\nanswer 7 0 @12 42\nanswer * 0\n";

struct Ending {
    const char *name;
    // A leading "bin:" marks a path below the program folder instead. host_args replaces either
    // mark and passes other arguments on unchanged.
    std::vector<std::string> args; // "task:" before a task module's file name
    std::string script;            // none when empty
    // Compared with the host's exit status and with the end event's `status`. Neither is compared
    // for "killed", so the 0 there has no effect.
    unsigned long status;
    const char *how;   // the "end" event's name
    // check_end reads a missing exit_code as -1, so the default demands that the event has none;
    // only exit_process gives a code, 5.
    int exitCode = -1; // and its exit_code, when it has one
};

// Each name becomes part of a test name and of the kept files' names, so it must be unique and
// hold only letters, digits and underscores.
const Ending kEndings[] = {
    {"passed", {"task:mytask_a.dll"}, kMytask, 0, "passed"},
    {"failed_task", {"task:forty_seven.dll"}, "", 3, "failed"},
    {"mismatch",
     {"--strict", "task:mytask_a.dll"},
     std::string(kMytask) + "expect kcall_7 x1=10 -> 0 r1=42\n",
     4,
     "mismatch"},
    {"unmet", {"task:mytask_a.dll"}, std::string(kMytask) + "expect 45 -> 0\n", 4, "checks failed"},
    {"uncovered_strict", {"--strict", "task:load_time.dll"}, "answer 45 0\n", 4, "checks failed"},
    {"fault", {"task:fault.dll"}, "", 3, "fault"},
    {"exit_thread", {"--export", "_QELMivoExitThreadMain@0", "task:services.dll"}, "", 3, "failed"},
    {"exit_process",
     {"--export", "_QELMivoExitProcessMain@0", "task:services.dll"},
     "",
     3,
     "exit",
     5},
    {"timeout",
     {"--timeout", "1", "--export", "_QELMivoHangMain@0", "task:outlive.dll"},
     "",
     5,
     "timeout"},
    // The tracing proxy's records, left by a process killed at its fault.
    {"killed",
     {"--kernel", "bin:kernels\\wider_traced\\libqelorkid.dll", "task:fault.dll"},
     "",
     0,
     "killed"},
};

// The test handles the first three by name and takes whatever is left for a page, so a further
// format needs a branch of its own before the last `else`.
const char *const kFormats[] = {"text", "json", "tef", "html"};

std::vector<std::string> host_args(const std::vector<std::string> &args)
{
    std::vector<std::string> out;
    for (const std::string &arg : args)
        out.push_back(arg.compare(0, 5, "task:") == 0  ? task(arg.substr(5))
                      : arg.compare(0, 4, "bin:") == 0 ? program_folder() + arg.substr(4)
                                                       : arg);
    return out;
}

// The run in `format`; a killed run is read back from its records.
HostRun run_ending(const Ending &ending, const std::string &format)
{
    std::vector<std::string> args = host_args(ending.args);
    if (ending.how != std::string("killed")) {
        args.insert(args.begin(), {"--format=" + format, "--summary"});
        return run_host(args, ending.script.empty() ? nullptr : &ending.script);
    }
    const std::string trace = program_folder() + "endings\\killed.trace";
    // Set in this process's own environment, so it is cleared straight after the run: the decoding
    // host and later cases must not start with it.
    SetEnvironmentVariableA("QEL_TRACE", trace.c_str());
    const HostRun killed = run_host(args);
    SetEnvironmentVariableA("QEL_TRACE", nullptr);
    EXPECT_EQ(killed.status, 3u) << killed.err;
    // The caller gets this second host's output and status, not those of the host that was killed;
    // the first status is checked above.
    const HostRun decoded = run_host({"--decode", trace + ".records", "--format=" + format});
    // Each format makes a killed run of its own under the same file names, so nothing may be left
    // for the next one to read.
    DeleteFileA((trace + ".records").c_str());
    DeleteFileA(trace.c_str());
    return decoded;
}

void check_end(const Json &event, const Ending &ending)
{
    const Json *name = event.get("name");
    EXPECT_EQ(json_text(event).find("{\"event\":\"end\""), 0u) << json_text(event);
    EXPECT_TRUE(name && name->text == ending.how) << json_text(event);
    const Json *args = event.get("args");
    const Json *status = args ? args->get("status") : nullptr;
    if (ending.how != std::string("killed")) {
        EXPECT_TRUE(status && status->number == static_cast<int64_t>(ending.status))
            << json_text(event);
    }
    const Json *code = args ? args->get("exit_code") : nullptr;
    EXPECT_EQ(code ? code->number : -1, ending.exitCode) << json_text(event);
}

// The timeline's array: parsed whole, its last event the run's end, and
// the summary among its instants.
void check_timeline(const std::string &array, const Ending &ending)
{
    Json events;
    std::string why;
    // An ASSERT leaves only this function, so after an array that does not parse the test still
    // goes on to the next format.
    ASSERT_TRUE(parse_json(array, events, why)) << why << "\n" << array;
    ASSERT_EQ(events.type, Json::Array);
    ASSERT_FALSE(events.items.empty());
    // The timeline keeps the end event in the `args` of its last item, so check_end can judge it
    // as it judges a JSON line.
    const Json *args = events.items.back().get("args");
    ASSERT_NE(args, nullptr) << array;
    check_end(*args, ending);
    bool summary = false;
    for (const Json &event : events.items)
        summary = summary || json_text(event).find("\"name\":\"summary\"") != std::string::npos;
    // run_ending gives --summary to live runs only, so a decoded one must have no summary.
    EXPECT_EQ(summary, ending.how != std::string("killed")) << array;
}

// The array a page holds, which its script draws.
std::string page_array(const std::string &page)
{
    const std::string open = "<script id=\"trace\" type=\"application/json\">";
    const size_t start = page.find(open);
    // Searching from `start` finds the first closing tag after the opening one, so a literal
    // closing tag within the array would cut it short. If the opening tag is missing, this search
    // fails too.
    const size_t end = page.find("</script>", start);
    if (start == std::string::npos || end == std::string::npos)
        return "";
    return page.substr(start + open.size(), end - start - open.size());
}

void keep(const std::string &file, const std::string &text)
{
    CreateDirectoryA((program_folder() + "endings").c_str(), nullptr);
    const std::string path = program_folder() + "endings\\" + file;
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(out);
}

class Endings : public testing::TestWithParam<Ending> {};

TEST_P(Endings, LeaveEveryFormatWhole)
{
    const Ending &ending = GetParam();
    // Needed before run_ending: the killed case has its trace written into this folder before
    // `keep` is first called.
    CreateDirectoryA((program_folder() + "endings").c_str(), nullptr);
    for (const char *format : kFormats) {
        SCOPED_TRACE(format);
        const HostRun run = run_ending(ending, format);
        if (ending.how != std::string("killed")) {
            EXPECT_EQ(run.status, ending.status) << run.err;
        }
        const std::vector<std::string> lines = run.out_lines();
        ASSERT_FALSE(lines.empty()) << run.err;
        const std::string &last = lines.back();
        if (format == std::string("text")) {
            // "end: " stands at the start of the line or after a prefix that opens with a bracket.
            // The ending's name starts 5 characters on, and text after the name is not compared.
            const size_t at = last.find("end: ");
            EXPECT_TRUE(at == 0 || (at != std::string::npos && last[0] == '[')) << run.out;
            EXPECT_EQ(last.compare(at + 5, strlen(ending.how), ending.how), 0) << run.out;
            EXPECT_EQ(run.out.find("     calls     errors") != std::string::npos,
                      ending.how != std::string("killed"))
                << run.out;
        } else if (format == std::string("json")) {
            bool summary = false;
            for (const std::string &line : lines) {
                const Json event = parsed(line);
                summary = summary || line.find("{\"event\":\"summary\"") == 0;
            }
            check_end(parsed(last), ending);
            EXPECT_EQ(summary, ending.how != std::string("killed")) << run.out;
            keep(std::string(ending.name) + ".jsonl", run.out);
        } else if (format == std::string("tef")) {
            check_timeline(run.out, ending);
        } else {
            // The closing tags come last in a page, so a page cut short fails here.
            EXPECT_EQ(last, "</body></html>") << run.out;
            check_timeline(page_array(run.out), ending);
            keep(std::string(ending.name) + ".html", run.out);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, Endings, testing::ValuesIn(kEndings),
                         [](const testing::TestParamInfo<Ending> &each) {
                             return std::string(each.param.name);
                         });

} // namespace
