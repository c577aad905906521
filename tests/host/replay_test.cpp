// A recorded trace made a script by the host (--to-script): what each kind
// of event becomes, the traces it refuses, and a run recorded through the
// tracing proxy, replayed.
#include <windows.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "tests/host/run_host.h"
#include "tests/support/journal.h"

namespace {

using namespace qeltest;
using testing::HasSubstr;

// The trace's lines written to a file of their own.
std::string trace_file(const std::string &lines)
{
    char folder[MAX_PATH], path[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    GetTempFileNameA(folder, "trc", 0, path);
    std::ofstream(path, std::ios::binary) << lines;
    return path;
}

// The script's lines below its two lines of heading.
std::string script_body(const std::string &script)
{
    const std::vector<std::string> lines = lines_of(script);
    std::string body;
    for (size_t i = 2; i < lines.size(); ++i)
        body += lines[i] + "\n";
    return body;
}

struct ScriptCase {
    const char *label;
    const char *trace;  // JSON lines
    const char *script; // the script's body, from its first module line on
    const char *note;   // on standard error, or ""
};

class ToScript : public testing::TestWithParam<ScriptCase> {};

// The team's names that the cases labelled team_... were recorded with.
const char kTeamNames[] = "7 receive id=mailbox x1=timeout r1=message\n"
                          "2 make_mailbox name=label idOut=mailbox\n"
                          "code 0 done\n";

TEST_P(ToScript, MakesEachRecordedCallAnExpectation)
{
    const ScriptCase &c = GetParam();
    const std::string trace = trace_file(c.trace);
    const std::string names =
        trace_file(std::string(c.label).rfind("team_", 0) == 0 ? kTeamNames : "");
    const HostRun run = run_host({"--names", names, "--to-script", trace});
    DeleteFileA(trace.c_str());
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_THAT(run.out, testing::StartsWith("# The run recorded in " + trace + ", replayed"));
    EXPECT_EQ(script_body(run.out), std::string("\n") + c.script);
    if (*c.note)
        EXPECT_THAT(run.err, HasSubstr(std::string("qelhost: ") + trace + c.note));
    else
        EXPECT_EQ(run.err, "");
    // The host reads the script it wrote.
    const HostRun read =
        run_host({"--names", names, "--no-kernel", task("forty_seven.dll")}, &run.out);
    DeleteFileA(names.c_str());
    EXPECT_NE(read.status, 2u) << read.err;
}

const ScriptCase kScriptCases[] = {
    {"kcall_arguments_and_reply",
     R"({"event":"kcall","thread":7,"module":"t.dll","call":2,"name":"kcall_2","args":{"name":"Box","x1":8,"idOut":"0x010afe5c"},"result":0,"reply":{"idOut":[17,34,51]},"copied":["idOut"]}
{"event":"kcall","thread":7,"module":"t.dll","call":0,"name":"kcall_0","args":{"name":null,"x1":1,"x2":4294967295,"x3":0,"x4":0,"idOut":"0x00000000","x5":-3},"result":-18,"reply":{"idOut":[0,0,0]},"copied":[]}
{"event":"kcall","thread":7,"module":"t.dll","call":79,"name":"kcall_79","args":{"r1":"0x70f8d060"},"result":488,"reply":{"r1[0]":5,"r1[1]":6,"reply@20":9},"copied":[]}
)",
     R"(module t.dll
expect kcall_2 name="Box" x1=8 idOut=* -> 0 idOut={17, 34, 51}
expect kcall_0 name=null x1=1 x2=-1 x3=0 x4=0 idOut=0x00000000 x5=-3 -> -18 idOut={0, 0, 0}
expect kcall_79 r1=* -> 488 r1[0]=5 r1[1]=6 reply@20=9
)",
     ""},
    // What a service the host carries out returned (memory, a time)
    // belonged to the recorded run: the host's service answers.
    {"services_and_the_interrupt_pair",
     R"({"event":"interrupt","thread":7,"module":"t.dll","name":"BKFMivoIntrDisable","args":{"table":"0x70f8d060","caller":"MivoXfst"},"result":0}
{"event":"service","thread":7,"module":"t.dll","name":"internal_malloc","args":{"size":256},"result":"0x00501234"}
{"event":"service","thread":7,"module":"t.dll","name":"internal_free","args":{"block":"0x00501234"},"result":0}
{"event":"service","thread":7,"module":"t.dll","name":"internal_pamzalg","args":{"size":5000,"x2":0,"x3":0},"result":9437184}
{"event":"service","thread":7,"module":"t.dll","name":"internal_mktime","args":{"record":"0x010afe60"},"result":951827696}
{"event":"service","thread":7,"module":"t.dll","name":"internal_statusfp","args":{},"result":4294967295}
{"event":"service","thread":7,"module":"t.dll","name":"internal_OutputDebugString","args":{"text":"say \"0x010afe54\"\\ \u0001\u00e9\u000a"},"result":0}
)",
     R"(module t.dll
expect BKFMivoIntrDisable table=* caller="MivoXfst" -> 0
expect internal_malloc size=256 -> *
expect internal_free block=* -> *
expect internal_pamzalg size=5000 x2=0 x3=0 -> *
expect internal_mktime record=* -> *
expect internal_statusfp -> 0xffffffff
expect internal_OutputDebugString text="say \"0x010afe54\"\\ \x01\xe9\x0a" -> 0
)",
     ""},
    // Each module's calls in their order, the modules by name;
    // a call made again and again written once.
    {"modules_and_repeats",
     R"({"event":"kcall","thread":7,"module":"b.dll","call":5,"name":"kcall_5","args":{"id":[0,0,0]},"result":0,"reply":{},"copied":[]}
{"event":"kcall","thread":9,"module":"a.dll","call":5,"name":"kcall_5","args":{"id":[0,0,0]},"result":0,"reply":{},"copied":[]}
{"event":"kcall","thread":7,"module":"b.dll","call":5,"name":"kcall_5","args":{"id":[0,0,0]},"result":0,"reply":{},"copied":[]}
{"event":"kcall","thread":7,"module":"b.dll","call":5,"name":"kcall_5","args":{"id":[0,0,0]},"result":0,"reply":{},"copied":[]}
{"event":"kcall","thread":7,"module":"b.dll","call":5,"name":"kcall_5","args":{"id":[0,0,0]},"result":5,"reply":{},"copied":[]}
{"event":"result","thread":9,"module":"a.dll","name":"_QELMivoAMain@0","args":{},"result":0}
{"event":"kcall","thread":7,"module":"b.dll","call":5,"name":"kcall_5","args":{"id":[0,0,0]},"result":0,"reply":{},"copied":[]}
{"event":"unused","name":"answer","args":{"call":8,"code":-1,"offset":12,"words":[7]}}
{"event":"message","name":"libqelorkid.dll","args":{"text":"tracing to standard error"}}
)",
     R"(module a.dll
expect kcall_5 id={0, 0, 0} -> 0
# _QELMivoAMain@0 returned 0

module b.dll
expect kcall_5 id={0, 0, 0} -> 0 times 3
expect kcall_5 id={0, 0, 0} -> 5
expect kcall_5 id={0, 0, 0} -> 0
)",
     ""},
    // A call's start and its end apart, another thread's call between: one
    // expectation where it started. A call that never returned is not
    // replayed.
    {"starts_and_ends",
     R"({"event":"kcall","thread":7,"module":"a.dll","call":7,"name":"kcall_7","args":{"id":[1,2,3],"x1":100,"r1":"0x010afe54"},"unfinished":true,"seq":1,"ts":10.500}
{"event":"kcall","thread":9,"module":"b.dll","call":5,"name":"kcall_5","args":{"id":[0,0,0]},"result":0,"reply":{},"copied":[],"seq":2,"ts":11.000,"dur":0.250}
{"event":"kcall","thread":7,"module":"a.dll","call":7,"name":"kcall_7","args":{},"result":0,"reply":{"r1":42},"copied":["r1"],"resumed":true,"seq":3,"ts":12.000,"dur":1.500}
{"event":"kcall","thread":9,"module":"b.dll","call":6,"name":"kcall_6","args":{"id":[4,5,6]},"unfinished":true,"seq":4,"ts":13.000}
)",
     R"(module a.dll
expect kcall_7 id={1, 2, 3} x1=100 r1=* -> 0 r1=42

module b.dll
expect kcall_5 id={0, 0, 0} -> 0
# kcall_6 never returned: not replayed
)",
     ":4: kcall_6 never returned: not replayed"},
    // Two threads of one module in a call at once, the first to start
    // ending first: each end joins its own thread's start.
    {"two_threads_in_calls_at_once",
     R"({"event":"kcall","thread":7,"module":"a.dll","call":7,"name":"kcall_7","args":{"id":[1,2,3],"x1":100,"r1":"0x010afe54"},"unfinished":true}
{"event":"kcall","thread":9,"module":"a.dll","call":7,"name":"kcall_7","args":{"id":[1,2,3],"x1":200,"r1":"0x010afe58"},"unfinished":true}
{"event":"kcall","thread":7,"module":"a.dll","call":7,"name":"kcall_7","args":{},"result":0,"reply":{"r1":42},"copied":["r1"],"resumed":true}
{"event":"kcall","thread":9,"module":"a.dll","call":7,"name":"kcall_7","args":{},"result":0,"reply":{"r1":43},"copied":["r1"],"resumed":true}
)",
     R"(module a.dll
expect kcall_7 id={1, 2, 3} x1=100 r1=* -> 0 r1=42
expect kcall_7 id={1, 2, 3} x1=200 r1=* -> 0 r1=43
)",
     ""},
    // A text the trace could not read is matched by any value.
    {"unreadable",
     R"({"event":"interrupt","thread":7,"module":"a.dll","name":"BKFMivoIntrEnable","args":{"table":"0x00000000","caller":"0x00000010"},"result":0,"unreadable":["caller"]}
)",
     R"(module a.dll
expect BKFMivoIntrEnable table=0x00000000 caller=* -> 0
)",
     ""},
    // A call made with the team's names, read by the same names: its text
    // kept, its arguments and replies by the team's names.
    {"team_names",
     R"({"event":"kcall","thread":7,"module":"t.dll","call":2,"name":"make_mailbox","args":{"label":"MyMbx","x1":8,"mailbox":"0x010afe5c"},"result":0,"code":"done","reply":{"mailbox":[17,34,51]},"copied":["mailbox"]}
{"event":"kcall","thread":7,"module":"t.dll","call":7,"name":"receive","args":{"mailbox":[17,34,51],"timeout":100,"message":"0x010afe54"},"result":0,"code":"done","reply":{"message":42},"copied":["message"]}
)",
     R"(module t.dll
expect make_mailbox label="MyMbx" x1=8 mailbox=* -> 0 mailbox={17, 34, 51}
expect receive mailbox={17, 34, 51} timeout=100 message=* -> 0 message=42
)",
     ""},
    {"a_block_shown_raw",
     R"({"event":"kcall","thread":7,"module":"a.dll","call":999,"name":"kcall_999","args":{},"result":0,"reply":{},"copied":[],"mark":"no call has this number","raw":[999,16,12,7]}
)",
     R"(module a.dll
# kcall_999 "no call has this number": not replayed
)",
     ":1: kcall_999 is shown raw (no call has this number): not replayed"},
    // A mark written false is no mark; one module's name in two cases is
    // one module, as Windows and the script take it.
    {"marks_false_and_a_module_in_two_cases",
     R"({"event":"kcall","thread":7,"module":"T.dll","call":5,"name":"kcall_5","args":{"id":[0,0,0]},"result":0,"reply":{},"copied":[],"unfinished":false,"resumed":false}
{"event":"kcall","thread":7,"module":"t.dll","call":5,"name":"kcall_5","args":{"id":[0,0,0]},"result":3,"reply":{},"copied":[]}
)",
     R"(module T.dll
expect kcall_5 id={0, 0, 0} -> 0
expect kcall_5 id={0, 0, 0} -> 3
)",
     ""},
    // The trace's metadata line first, as the host and the proxy write it.
    {"metadata_first",
     R"({"event":"trace","name":"qelhost","version":"1.0.0"}
{"event":"kcall","thread":7,"module":"a.dll","call":5,"name":"kcall_5","args":{"id":[0,0,0]},"result":0,"reply":{},"copied":[]}
)",
     R"(module a.dll
expect kcall_5 id={0, 0, 0} -> 0
)",
     ""},
    {"the_host_trace_behind_the_proxy",
     R"({"event":"kcall","thread":7,"module":"libqelorkid.dll","call":5,"name":"kcall_5","args":{"id":[0,0,0]},"result":0,"reply":{},"copied":[]}
)",
     R"(module libqelorkid.dll
expect kcall_5 id={0, 0, 0} -> 0
)",
     " names the kernel library as the module of every call"},
};

INSTANTIATE_TEST_SUITE_P(Replay, ToScript, testing::ValuesIn(kScriptCases),
                         [](const testing::TestParamInfo<ScriptCase> &p) {
                             return std::string(p.param.label);
                         });

struct RefusedCase {
    const char *label;
    std::string trace;
    const char *says; // after "FILE:LINE: "
};

class ToScriptRefuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(ToScriptRefuses, WhatIsNotATrace)
{
    const RefusedCase &c = GetParam();
    const std::string trace = trace_file(c.trace);
    const HostRun run = run_host({"--to-script", trace});
    DeleteFileA(trace.c_str());
    EXPECT_EQ(run.status, 2u) << run.out;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, gcc_form(trace, std::string(c.says).substr(1))); // after the ':'
}

const std::string kMetadata = R"({"event":"trace","name":"qelhost","version":"1.0.0"})";
const std::string kCall =
    R"({"event":"kcall","thread":7,"module":"a.dll","call":5,"name":"kcall_5","args":{"id":[0,0,0]},"result":0,"reply":{},"copied":[]})";

const RefusedCase kRefusedCases[] = {
    {"text_trace",
     "{\"event\":\"message\",\"name\":\"libqelorkid.dll\",\"args\":{\"text\":\"x\"}}\n"
     "[a.dll 7] kcall_5(id={0, 0, 0}) = 0\n",
     ":2: not a JSON line of a trace (value expected at byte 1)"},
    {"not_an_event", "[1,2]\n", ":1: not a trace event"},
    // JSON the trace never writes: a raw control byte in a string, a
    // character past a byte, text after the event.
    {"raw_control_byte", "{\"event\":\"message\",\"name\":\"a\x01\"}\n",
     ":1: not a JSON line of a trace (control character in a string at byte 29)"},
    {"character_past_a_byte", "{\"event\":\"message\",\"name\":\"\\u0141\"}\n",
     ":1: not a JSON line of a trace (a character the trace never writes at byte 33)"},
    {"text_after_the_event", "{\"event\":\"message\"} x\n",
     ":1: not a JSON line of a trace (text after the value at byte 20)"},
    {"number_with_a_leading_zero", "{\"event\":\"message\",\"seq\":0100}\n",
     ":1: not a JSON line of a trace (malformed number at byte 29)"},
    {"nested_without_end", "{\"a\":" + std::string(100000, '[') + "\n",
     ":1: not a JSON line of a trace (values nested too deeply at byte 36)"},
    {"call_without_args",
     R"({"event":"kcall","thread":7,"module":"a.dll","call":5,"name":"kcall_5","result":0})",
     ":1: an event without args of its kind"},
    {"call_without_result",
     R"({"event":"kcall","thread":7,"module":"a.dll","call":5,"name":"kcall_5","args":{"id":[0,0,0]}})",
     ":1: a call without its result"},
    {"end_without_start",
     R"({"event":"kcall","thread":7,"module":"a.dll","call":5,"name":"kcall_5","args":{},"result":0,"reply":{},"copied":[],"resumed":true})",
     ":1: the end of a call whose start the trace does not hold"},
    // What goes into the script as it stands cannot make lines of its own.
    {"argument_name_with_a_line",
     R"({"event":"kcall","thread":7,"module":"a.dll","call":5,"name":"kcall_5","args":{"id\nanswer 7 5":[0,0,0]},"result":0,"reply":{},"copied":[]})",
     ":1: an argument's name that a script cannot hold: \"id\\x0aanswer 7 5\""},
    {"module_with_a_space",
     R"({"event":"kcall","thread":7,"module":"my task.dll","call":5,"name":"kcall_5","args":{},"result":0,"reply":{},"copied":[]})",
     ":1: a module's name that a script cannot hold: \"my task.dll\""},
    {"number_beyond_a_word",
     R"({"event":"kcall","thread":7,"module":"a.dll","call":7,"name":"kcall_7","args":{"x1":4294967296},"result":0,"reply":{},"copied":[]})",
     ":1: a number no 32-bit word holds: 4294967296"},
    // A text cut at the trace's limit: any pattern of it would pass a
    // changed text.
    {"a_text_cut",
     R"({"event":"service","thread":7,"module":"a.dll","name":"internal_OutputDebugString","args":{"text":"a long te"},"result":0,"cut":["text"]})",
     ":1: the trace holds the first 9 bytes of internal_OutputDebugString's text only, cut at "
     "its string limit: a script of it would pass any text that starts so; record the run "
     "with a larger --string-limit (through the proxy, QEL_TRACE_STRINGS)"},
    // A call the trace names by a team's name that no names file gives.
    {"team_name_without_names",
     R"({"event":"kcall","thread":7,"module":"a.dll","call":5,"name":"start_task","args":{"task":[0,0,0]},"result":0,"reply":{},"copied":[]})",
     ":1: the trace names call 5 start_task: give --to-script the names file the trace was "
     "made with (--names FILE)"},
    // What the script would refuse is refused at the trace's line (the
    // lines are read back many at once: the one that made it is named).
    {"an_argument_the_entry_lacks",
     R"({"event":"interrupt","thread":7,"module":"a.dll","name":"BKFMivoIntrEnable","args":{},"result":0}
{"event":"interrupt","thread":7,"module":"a.dll","name":"BKFMivoIntrEnable","args":{"x1":5},"result":0})",
     ":2: BKFMivoIntrEnable has no argument named 'x1'"},
    {"a_number_with_a_fraction",
     R"({"event":"kcall","thread":7,"module":"a.dll","call":7,"name":"kcall_7","args":{"x1":100.9},"result":0,"reply":{},"copied":[]})",
     ":1: a number with a fraction where the trace writes a word: 100.9"},
    {"unknown_entry",
     R"({"event":"service","thread":7,"module":"a.dll","name":"internal_nothing","args":{},"result":0})",
     ":1: no stand-in entry named \"internal_nothing\""},
    {"mark_not_true_or_false",
     R"({"event":"kcall","thread":7,"module":"a.dll","call":5,"name":"kcall_5","args":{"id":[0,0,0]},"unfinished":1})",
     ":1: unfinished that is not true or false"},
    {"module_with_a_folder",
     R"({"event":"kcall","thread":7,"module":"c:\\t\\a.dll","call":5,"name":"kcall_5","args":{},"result":0,"reply":{},"copied":[]})",
     ":1: module names a file, without its folder: 'c:\\t\\a.dll'"},
    {"entry_name_with_a_line",
     R"({"event":"result","thread":7,"module":"a.dll","name":"_QELMivoAMain@0\nanswer 7 5","args":{},"result":0})",
     ":1: a task's entry that a script cannot hold: \"_QELMivoAMain@0\\x0aanswer 7 5\""},
    // The metadata line: only first (two traces joined give a second), of
    // this major version, with its name and version.
    {"metadata_twice", kMetadata + "\n" + kCall + "\n" + kMetadata + "\n" + kCall,
     ":3: the trace's metadata line, which only a trace's first line is: two traces joined "
     "into one file?"},
    {"metadata_after_a_call", kCall + "\n" + kMetadata,
     ":2: the trace's metadata line, which only a trace's first line is: two traces joined "
     "into one file?"},
    {"metadata_of_another_major_version", R"({"event":"trace","name":"qelhost","version":"2.0.0"})",
     ":1: a trace of version \"2.0.0\": qelhost reads the traces of its own major version "
     "(qelhost --version)"},
    {"metadata_version_not_a_text", R"({"event":"trace","name":"qelhost","version":1})",
     ":1: an event without version of its kind"},
    {"metadata_without_a_name", R"({"event":"trace","version":"1.0.0"})",
     ":1: an event without name of its kind"},
    {"metadata_version_with_a_line", R"({"event":"trace","name":"qelhost","version":"1\n.0"})",
     ":1: a trace of version \"1\\x0a.0\": qelhost reads the traces of its own major "
     "version (qelhost --version)"},
    // A line longer than any a trace writes is not read into memory.
    {"line_of_eight_mib", "{\"event\":\"message\"}\n" + std::string(8u << 20, 'x') + "\n",
     ":2: a line longer than 1 MiB, which no trace writes"},
};

INSTANTIATE_TEST_SUITE_P(Replay, ToScriptRefuses, testing::ValuesIn(kRefusedCases),
                         [](const testing::TestParamInfo<RefusedCase> &p) {
                             return std::string(p.param.label);
                         });

// --replay reads the trace as --to-script does: what it refuses, by line,
// is a usage fault, never the task's failure.
TEST(ReplayFiles, ATraceThatIsNoScriptIsRefusedByItsLine)
{
    const std::string trace =
        trace_file("{\"event\":\"message\"}\n" + std::string(100u << 20, 'x'));
    const HostRun run = run_host({"--replay", trace, task("forty_seven.dll")});
    DeleteFileA(trace.c_str());
    EXPECT_EQ(run.status, 2u) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, trace + ":2: error: a line longer than 1 MiB, which no trace writes\n");
}

// A script larger than --script reads (16 MiB) is not written, the trace
// itself named to be replayed.
TEST(ReplayFiles, AScriptTooLargeToReadBackIsRefused)
{
    std::string lines;
    for (int i = 0; i < 4300; ++i)
        lines +=
            R"({"event":"service","thread":7,"module":"a.dll","name":"internal_OutputDebugString","args":{"text":")" +
            std::to_string(i) + std::string(4000, 'a') + R"("},"result":0})" + "\n";
    const std::string trace = trace_file(lines);
    const HostRun run = run_host({"--to-script", trace});
    DeleteFileA(trace.c_str());
    EXPECT_EQ(run.status, 2u) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, trace +
                           ": its script would be larger than 16 MiB, which a script may be: "
                           "replay the trace itself (--replay " +
                           trace + ")\n");
}

TEST(ReplayFiles, AMissingTraceIsSaid)
{
    const std::vector<std::vector<std::string>> commands = {
        {"--to-script", "no-such-trace.jsonl"},
        {"--replay", "no-such-trace.jsonl", task("forty_seven.dll")}};
    for (const std::vector<std::string> &args : commands) {
        const HostRun run = run_host(args);
        EXPECT_EQ(run.status, 2u) << args[0];
        EXPECT_EQ(run.err, "no-such-trace.jsonl: cannot read the trace: no such file\n") << args[0];
    }
}

// A run of two tasks recorded through the tracing proxy, as inside the
// simulator: the proxy's trace, in JSON, in a file.
std::string record_through_the_proxy()
{
    const std::string trace = trace_file("");
    SetEnvironmentVariableA("QEL_TRACE", trace.c_str());
    SetEnvironmentVariableA("QEL_TRACE_FORMAT", "json");
    const std::string script = "answer 2 0 @20 7 8 9\nanswer 7 0 @12 42\n"
                               "answer 8 0 @12 5\nanswer 8 0 @12 6\n";
    const HostRun run = run_host({"--kernel", program_folder() + "kernels\\traced\\libqelorkid.dll",
                                  task("counter.dll"), task("pinger.dll")},
                                 &script);
    SetEnvironmentVariableA("QEL_TRACE", nullptr);
    SetEnvironmentVariableA("QEL_TRACE_FORMAT", nullptr);
    EXPECT_EQ(run.status, 0u) << run.err;
    return trace;
}

// A script's lines by the module part they are in.
std::map<std::string, std::string> parts_of(const std::string &script)
{
    std::map<std::string, std::string> parts;
    std::string module;
    for (const std::string &line : lines_of(script)) {
        if (line.compare(0, 7, "module ") == 0)
            module = line.substr(7);
        else if (!module.empty() && !line.empty())
            parts[module] += line + "\n";
    }
    return parts;
}

TEST(ReplayRoundTrip, TheProxysRecordingBecomesAScriptPerModule)
{
    const std::string trace = record_through_the_proxy();
    const HostRun run = run_host({"--to-script", trace});
    DeleteFileA(trace.c_str());
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_EQ(run.err, "");
    const std::map<std::string, std::string> expected = {
        {"counter.dll",
         R"(expect BKFMivoIntrDisable table=0x00000000 caller="_pIntr_disableFunc" -> 0
expect BKFMivoIntrEnable table=0x00000000 caller="_pIntr_enableFunc" -> 0
expect kcall_2 name="Counter" x1=4 idOut=* -> 0 idOut={7, 8, 9}
expect kcall_7 id={7, 8, 9} x1=100 r1=* -> 0 r1=42
expect BKFMivoIntrDisable table=0x00000000 caller="_pIntr_disableFunc" -> 0
expect BKFMivoIntrEnable table=0x00000000 caller="_pIntr_enableFunc" -> 0
expect internal_OutputDebugString text="counter: word 42\x0a" -> 0
)"},
        {"pinger.dll",
         R"(expect BKFMivoIntrDisable table=0x00000000 caller="_pIntr_disableFunc" -> 0
expect BKFMivoIntrEnable table=0x00000000 caller="_pIntr_enableFunc" -> 0
expect kcall_8 x1=1 x2=2 r1=* -> 0 r1=5
expect kcall_8 x1=3 x2=5 r1=* -> 0 r1=6
)"}};
    EXPECT_EQ(parts_of(run.out), expected) << run.out;
}

// A JSON trace keeps a text whole up to its string limit and marks it
// cut beyond: --to-script writes a whole text as it is, which replays,
// and refuses a cut one, whose pattern would pass any text that starts so.
TEST(ReplayRoundTrip, ATextIsReplayedWholeOrRefusedAsCut)
{
    const std::string probes = task("probes.dll");
    const std::vector<std::string> task_args = {"--export", "_QELMivoEdgeStringsMain@0", probes};
    const auto recorded = [&](std::vector<std::string> args) {
        const std::string trace = trace_file("");
        args.insert(args.end(), {"--json", "-o", trace});
        args.insert(args.end(), task_args.begin(), task_args.end());
        EXPECT_EQ(run_host(args).status, 0u);
        return trace;
    };
    const std::string whole = recorded({"--string-limit", "200"});
    const std::string cut = recorded({});

    const HostRun script = run_host({"--to-script", whole});
    EXPECT_EQ(script.status, 0u) << script.err;
    EXPECT_THAT(script.out, HasSubstr("expect internal_OutputDebugString text=\"" +
                                      std::string(200, 'b') + "\" -> 0\n"));
    std::vector<std::string> replay = {"--replay", whole};
    replay.insert(replay.end(), task_args.begin(), task_args.end());
    const HostRun replayed = run_host(replay);
    EXPECT_EQ(replayed.status, 0u) << replayed.err;

    // Refused at the line of the trace that holds the text cut.
    std::string text;
    {
        std::ifstream recording(cut, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(recording), {});
    }
    const std::vector<std::string> lines = lines_of(text);
    size_t at = 0;
    while (at < lines.size() && lines[at].find("\"cut\":[\"text\"]") == std::string::npos)
        ++at;
    ASSERT_LT(at, lines.size());
    replay[1] = cut;
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--to-script", cut}, replay}) {
        const HostRun refused = run_host(args);
        EXPECT_EQ(refused.status, 2u) << args[0];
        EXPECT_EQ(refused.out, "") << args[0];
        EXPECT_EQ(refused.err, cut + ":" + std::to_string(at + 1) +
                                   ": error: the trace holds the first 64 bytes of "
                                   "internal_OutputDebugString's text only, cut at its string "
                                   "limit: a script of it would pass any text that starts so; "
                                   "record the run with a larger --string-limit (through the "
                                   "proxy, QEL_TRACE_STRINGS)\n")
            << args[0];
    }
    DeleteFileA(whole.c_str());
    DeleteFileA(cut.c_str());
}

// Memory and times recorded by the host itself (--json): replayed, the
// task gets memory and times of its own run, uses and frees them.
TEST(ReplayRoundTrip, ServicesTheHostCarriesOutServeTheReplay)
{
    for (const char *entry : {"_QELMivoPagesMain@0", "_QELMivoTimeMain@0"}) {
        const std::string trace = trace_file("");
        const HostRun recorded =
            run_host({"--json", "-o", trace, "--export", entry, task("services.dll")});
        EXPECT_EQ(recorded.status, 0u) << entry << recorded.err;
        const HostRun replayed =
            run_host({"--strict", "--replay", trace, "--export", entry, task("services.dll")});
        DeleteFileA(trace.c_str());
        EXPECT_EQ(replayed.status, 0u) << entry << replayed.err << replayed.out;
        EXPECT_THAT(replayed.out, HasSubstr(std::string(entry) + " returned 0\n"));
    }
}

// A run that grows its memory and then fails fails alike replayed: the
// replay's realloc is the host's own, its block the task's to fill and free.
TEST(ReplayRoundTrip, ARunThatReallocsThenFailsFailsAlikeReplayed)
{
    const std::vector<std::string> task_args = {"--export", "_QELMivoReallocFailsMain@0",
                                                task("services.dll")};
    const std::string trace = trace_file("");
    std::vector<std::string> args = {"--json", "-o", trace};
    args.insert(args.end(), task_args.begin(), task_args.end());
    const HostRun recorded = run_host(args);
    EXPECT_EQ(recorded.status, 3u) << recorded.err;
    args = {"--strict", "--leaks=fail", "--replay", trace};
    args.insert(args.end(), task_args.begin(), task_args.end());
    const HostRun replayed = run_host(args);
    DeleteFileA(trace.c_str());
    EXPECT_EQ(replayed.status, 3u) << replayed.err << replayed.out;
    EXPECT_THAT(replayed.out, HasSubstr("] internal_realloc(block=0x"));
    EXPECT_THAT(replayed.out, HasSubstr("] _QELMivoReallocFailsMain@0 returned 9\n"));
    EXPECT_EQ(replayed.err.find("fault"), std::string::npos) << replayed.err;
}

TEST(ReplayRoundTrip, TheTaskAsRecordedPassesAndAChangedOneFailsWhereItDeparts)
{
    const std::string trace = record_through_the_proxy();
    const HostRun same =
        run_host({"--strict", "--replay", trace, task("counter.dll"), task("pinger.dll")});
    EXPECT_EQ(same.status, 0u) << same.err << same.out;
    const HostRun changed =
        run_host({"--strict", "--replay", trace, task("changed\\counter.dll"), task("pinger.dll")});
    DeleteFileA(trace.c_str());
    EXPECT_EQ(changed.status, 4u) << changed.err;
    EXPECT_THAT(changed.err,
                HasSubstr(trace + " (replayed):8: error: mismatch: expect kcall_7 "
                                  "id={7, 8, 9} x1=100 r1=* -> 0 r1=42; made kcall_7(id={7, 8, "
                                  "9}, x1=200 [expected 100], r1=0x"));
}

} // namespace
