// The stand-in host run as a task developer runs it: exit statuses, the
// layout table, every kind of script fault, scripts of random bytes, and
// the trace of the example task, two copies at once, in both formats.
#include <stdint.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "tests/host/run_host.h"
#include "tests/support/journal.h"
#include "tests/support/json.h"

namespace {

using namespace qeltest;
using testing::HasSubstr;
using testing::IsEmpty;

// Both names serve twice, as modules to load and as keys into the event maps, so they have to
// match, letter for letter, what the host writes as a line's origin.
const char kMytaskA[] = "mytask_a.dll";
const char kMytaskB[] = "mytask_b.dll";

// The events of a run, by the module they came from ("" for the host's
// own), each without the thread that wrote it.
std::map<std::string, std::vector<std::string>> text_events(const HostRun &run)
{
    // Group 1 is the module and group 2 the event; the decimal thread number between them is
    // matched but not captured, as it can change from run to run. So "[mytask_a.dll 1234]
    // kcall_7(...)" is filed as "kcall_7(...)" under "mytask_a.dll". Being static, the pattern is
    // compiled once.
    static const std::regex origin(R"(^\[(\S+) \d+\] (.*)$)");
    std::map<std::string, std::vector<std::string>> events;
    for (const std::string &line : run.out_lines()) {
        std::smatch match;
        // regex_match wants the whole line to fit, so a line without a proper origin at its start
        // goes to the host's list, kept entire. Order is preserved within each list but not
        // between modules, which suits tasks that run at the same time and may interleave in any
        // way.
        if (std::regex_match(line, match, origin))
            events[match[1]].push_back(match[2]);
        else
            events[""].push_back(line);
    }
    return events;
}

// The JSON twin of text_events: the same keys, but each event is a parsed value. As the function
// returns a value, its check has to be an EXPECT; googletest's ASSERT macros work only in
// functions that return void.
std::map<std::string, std::vector<Json>> json_events(const HostRun &run)
{
    std::map<std::string, std::vector<Json>> events;
    for (const std::string &line : run.out_lines()) {
        const Json event = parsed(line);
        // A line that parses to Null adds no event, so the list comes out shorter and the callers'
        // count checks can notice it.
        if (event.type == Json::Null)
            continue;
        const Json *module = event.get("module");
        const std::string key = module ? module->text : "";
        // An event carries both a module and a thread or neither of them. On a mismatch the line
        // is printed and the loop goes on.
        EXPECT_EQ(module != nullptr, event.get("thread") != nullptr) << line;
        events[key].push_back(without_origin(event));
    }
    return events;
}

// '*' in the pattern stands for any run of characters.
bool glob(const char *pattern, const char *text)
{
    // The pattern's end matches only the text's end, so the whole text has to fit and not just its
    // start.
    if (*pattern == '\0')
        return *text == '\0';
    // The star first stands for nothing; if the rest then fails, it takes one character and is
    // tried again. For "r1=0x*)" against "r1=0x1f)" it takes "1", then "f", and then ")" meets
    // ")". The check for the text's end stops the recursion there.
    if (*pattern == '*')
        return glob(pattern + 1, text) || (*text != '\0' && glob(pattern, text + 1));
    // At the text's end *text is zero and *pattern is not, so the comparison fails and text + 1
    // never steps beyond the terminator.
    return *pattern == *text && glob(pattern + 1, text + 1);
}

// Reads a file from the expected folder under the program's own and drops blank lines and those
// starting with '#'. A file that cannot be opened yields an empty list, which the callers' count
// checks then report as a mismatch with the events.
std::vector<std::string> expected_lines(const std::string &file)
{
    std::ifstream in(program_folder() + "expected\\" + file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    std::vector<std::string> lines;
    // Each line is taken by value, because its last character may be cut off below.
    for (std::string line : lines_of(content.str())) {
        if (!line.empty() && line.back() == '\r') // a checkout with CRLF endings
            line.pop_back();
        // This has to come after the CR is removed, so that a blank line of a CRLF file, which
        // held "\r" alone, counts as empty too. Only a '#' in the first column makes a comment;
        // one further on is part of the event.
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    }
    return lines;
}

// Expected events: the lines of a task's own events, then "== host" and
// the host's own.
void split_expected(const std::vector<std::string> &lines, std::vector<std::string> &task,
                    std::vector<std::string> &host)
{
    // Lines go to the task's list until the marker, then to the host's; the marker itself goes to
    // neither. Nothing switches back, so the host's part has to come last. Both vectors are
    // appended to and not cleared, so callers pass them empty.
    std::vector<std::string> *into = &task;
    for (const std::string &line : lines) {
        if (line == "== host")
            into = &host;
        else
            into->push_back(line);
    }
}

// What the example task is answered in the expected traces: each answer
// twice, once for each copy.
const std::string kExampleScript =
    R"(# The example task, answered: each answer twice, for two copies.
answer 2 0 @20 0x11 0x22 0x33      # the mailbox's id
answer 2 0 @20 0x11 0x22 0x33
answer 7 0 @12 42                  # the word it asks the mailbox for
answer 7 0 @12 42
answer 44 0 @12 951795296 789 9    # 2000-02-29 12:34:56.789 at offset 9
answer 44 0 @12 951795296 789 9
answer 8 -1 @12 7                  # the example makes no call 8: listed as unused
return internal_statusfp 0x1f      # every status flag set
)";

// Compares each copy's events, then the host's, with one expected file. Both copies share the
// task's part of that file, so whatever differs between them or between runs has to be covered by
// a '*' there.
TEST(Trace, TwoCopiesOfTheExampleAtOnceGiveTheExpectedTextTrace)
{
    const HostRun run = run_host({task(kMytaskA), task(kMytaskB)}, &kExampleScript);
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_EQ(run.out.find('\r'), std::string::npos) << "lines end in LF alone";
    std::vector<std::string> expectedTask, expectedHost;
    split_expected(expected_lines("mytask.txt"), expectedTask, expectedHost);
    // Not const, since the lookups below use operator[], which inserts an empty list for a module
    // that wrote nothing. The count check then reports the missing events.
    auto events = text_events(run);
    // Two modules and the host's own "". This has to stand before the lookups, as they can add
    // keys and so change the count.
    EXPECT_EQ(events.size(), 3u) << run.out;
    for (const char *module : {kMytaskA, kMytaskB}) {
        const std::vector<std::string> &got = events[module];
        // ASSERT rather than EXPECT: the loop indexes both lists with the same i and would run
        // past the end of the shorter one if the counts differed.
        ASSERT_EQ(got.size(), expectedTask.size()) << module << ":\n" << run.out;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(glob(expectedTask[i].c_str(), got[i].c_str()))
                << module << " event " << i << ":\n  expected " << expectedTask[i]
                << "\n  got      " << got[i];
    }
    ASSERT_EQ(events[""].size(), expectedHost.size()) << run.out;
    for (size_t i = 0; i < expectedHost.size(); ++i)
        EXPECT_TRUE(glob(expectedHost[i].c_str(), events[""][i].c_str()))
            << "host event " << i << ":\n  expected " << expectedHost[i] << "\n  got      "
            << events[""][i];
}

// The same run as for the text trace, with --json in front. Events are compared as parsed values
// by json_matches instead of by glob, and the reason it is handed a string for is printed when a
// pair does not match.
TEST(Trace, TwoCopiesOfTheExampleAtOnceGiveTheExpectedJsonTrace)
{
    const HostRun run = run_host({"--json", task(kMytaskA), task(kMytaskB)}, &kExampleScript);
    EXPECT_EQ(run.status, 0u) << run.err;
    std::vector<std::string> taskLines, hostLines;
    split_expected(expected_lines("mytask.jsonl"), taskLines, hostLines);
    // Unlike json_events, this keeps a line that parses to Null, so every expected line still
    // counts.
    auto parse = [](const std::vector<std::string> &lines) {
        std::vector<Json> values;
        for (const std::string &line : lines)
            values.push_back(parsed(line));
        return values;
    };
    const std::vector<Json> expectedTask = parse(taskLines), expectedHost = parse(hostLines);
    auto events = json_events(run);
    EXPECT_EQ(events.size(), 3u) << run.out;
    for (const char *module : {kMytaskA, kMytaskB, ""}) {
        // The empty name is the host's: its first character is the terminating zero, which picks
        // expectedHost.
        const std::vector<Json> &expected = *module ? expectedTask : expectedHost;
        const std::vector<Json> &got = events[module];
        ASSERT_EQ(got.size(), expected.size()) << "module '" << module << "':\n" << run.out;
        for (size_t i = 0; i < got.size(); ++i) {
            std::string why;
            EXPECT_TRUE(json_matches(expected[i], got[i], why))
                << "module '" << module << "' event " << i << ": " << why;
        }
    }
}

// Without a script the run still succeeds, with zeros in place of the answers: the id passed to
// call 7 is {0, 0, 0}, the word it gives back is 0, and a time of 0 seconds prints as 1970-01-01
// 00:00:00.
TEST(Trace, UnscriptedAnswersClearTheReplyPart)
{
    const HostRun run = run_host({task(kMytaskA)});
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_THAT(run.out, HasSubstr("kcall_7(id={0, 0, 0}, x1=100, r1=0x"));
    EXPECT_THAT(run.out, HasSubstr(") = 0 -> r1=0\n"));
    // The trace writes the newline at the end of the text as the four characters \x0a, hence the
    // doubled backslash here.
    EXPECT_THAT(run.out,
                HasSubstr("text=\"mytask: word 0, 1970-01-01 00:00:00, fp status 0x0\\x0a\""));
}

// Call 2 has an answer of its own, result 0 with the words 1, 2, 3 from offset 20, so the task
// gets its id and goes on. A call without an answer gets 5 from the "*" line.
TEST(Trace, TheDefaultAnswerReachesEveryCallWithoutOne)
{
    const std::string script = "answer * 5\nanswer 2 0 @20 1 2 3\n";
    const HostRun run = run_host({task(kMytaskA)}, &script);
    // The task passes the 5 on as its return value, and a nonzero return makes the host exit with
    // 3.
    EXPECT_EQ(run.status, 3u) << run.err;
    EXPECT_THAT(run.out, HasSubstr("kcall_2(name=\"MyMbx\", x1=8, idOut=0x"));
    EXPECT_THAT(run.out, HasSubstr(") = 0 -> idOut={1, 2, 3}\n"));
    // The layout of call 7 copies its reply word back on 0 only, so after a result of 5 the trace
    // has to say that the value shown was not copied.
    EXPECT_THAT(run.out, HasSubstr(") = 5 -> r1=0 (not copied)\n"));
    EXPECT_THAT(run.out, HasSubstr("_QELMivoMytaskMain@0 returned 5\n"));
}

// One run of the host and how it should end. Across the rows, 0 means that the tasks returned 0 or
// that only information was asked for, 1 that a module could not be loaded or started, 2 that the
// command line or a script was refused, 3 that a task returned nonzero or faulted, and 5 that a
// time limit ran out.
struct StatusCase {
    const char *label;
    std::vector<std::string> args;
    unsigned long status;
    const char *says; // in the host's notes, or in the trace for a run
};

// Adds no set-up of its own; it only binds the row type to the test below.
class ExitStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatus, TellsHowTheRunEnded)
{
    const StatusCase &c = GetParam();
    std::vector<std::string> args;
    // Prefixes are turned into paths when the test runs: "task:fault.dll" becomes
    // task("fault.dll"), and what follows "bin:" is appended to the program's folder. Anything
    // else goes through unchanged. An argument shorter than the prefix, such as "-x", simply
    // compares unequal.
    for (const std::string &arg : c.args)
        args.push_back(arg.compare(0, 5, "task:") == 0  ? task(arg.substr(5))
                       : arg.compare(0, 4, "bin:") == 0 ? program_folder() + arg.substr(4)
                                                        : arg);
    const HostRun run = run_host(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // Both streams are searched together, so a row need not say which of them carries its text.
    EXPECT_THAT(run.out + run.err, HasSubstr(c.says));
    // A refused run must leave standard output empty. That is the point of one_module_missing: the
    // first module could be loaded, yet it must not run when the second cannot be. Status 5 is
    // left out, as a task stopped by its time limit has already been running.
    if (c.status == 1 || c.status == 2) {
        EXPECT_THAT(run.out, IsEmpty()) << "nothing runs";
    }
}

// The texts are fragments, pinned where it matters. A closing "\n" demands that the message ends
// there: for _QELMivoSpinMain@0 the line must stop after "within 1 s", while for
// _QELMivoStuckMain@0 it must go on with ", during" and the call. A leading "] " demands that the
// text directly follows a line's origin. In worst_of_two, returns of 0 and 47 give status 3, so
// one failing task decides the outcome. Rows that run into their time limit last at least as long
// as that limit.
const StatusCase kStatusCases[] = {
    {"returns_0", {"task:mytask_a.dll"}, 0, "_QELMivoMytaskMain@0 returned 0"},
    {"returns_47", {"task:forty_seven.dll"}, 3, "_QELMivoFortySevenMain@0 returned 47"},
    {"worst_of_two", {"task:mytask_a.dll", "task:forty_seven.dll"}, 3, "returned 47"},
    // Each returns 0 only while the other runs: the tasks run at the same time.
    {"two_at_once", {"task:together_a.dll", "task:together_b.dll"}, 0, "[together_b.dll "},
    {"faults",
     {"task:fault.dll"},
     3,
     "a task faulted: exception 0xc0000005 (access violation) at fault.dll+0x"},
    {"faults_beside_another", {"task:mytask_a.dll", "task:fault.dll"}, 3, " at fault.dll+0x"},
    {"threads_left_running",
     {"--export", "_QELMivoThreadsLeftMain@0", "task:outlive.dll"},
     0,
     "_QELMivoThreadsLeftMain@0 returned 0"},
    {"dllmain_faults",
     {"task:dllmain_fault.dll"},
     1,
     "dllmain_fault.dll: its DllMain faulted: exception 0xc0000005 (access violation) at "
     "dllmain_fault.dll+0x"},
    {"dllmain_never_returns",
     {"--timeout", "1", "task:dllmain_hang.dll"},
     5,
     "qelhost: --timeout 1: dllmain_hang.dll's DllMain did not return within 1 s\n"},
    {"export_never_returns",
     {"--timeout", "1", "--export", "_QELMivoHangMain@0", "task:outlive.dll"},
     5,
     "] timeout: _QELMivoHangMain@0 did not return within 1 s\n"},
    {"export_stuck_in_a_call",
     {"--timeout", "1", "--export", "_QELMivoStuckMain@0", "task:outlive.dll"},
     5,
     "] timeout: _QELMivoStuckMain@0 did not return within 1 s, during "
     "internal_localtime(timer=0x00000010)\n"},
    // Its own thread in no call, whatever call another of its threads is in.
    {"export_never_returns_beside_a_stuck_call",
     {"--timeout", "1", "--export", "_QELMivoSpinMain@0", "task:outlive.dll"},
     5,
     "] timeout: _QELMivoSpinMain@0 did not return within 1 s\n"},
    {"returns_within_its_timeout",
     {"--timeout", "2", "--export", "_QELMivoSlowMain@0", "task:outlive.dll"},
     0,
     "] _QELMivoSlowMain@0 returned 0\n"},
    // What runs nothing takes no module, and --inject-each's codes are its
    // own wherever they stand.
    {"decode_with_a_module",
     {"--decode", "x.records", "task:mytask_a.dll"},
     2,
     "--decode shows a trace's records and runs nothing: give it no module"},
    {"inject_each_codes_last",
     {"--layout", "7", "--inject-each", "5"},
     2,
     "--inject and --inject-each answer the calls of a run: not with --layout"},
    {"timeout_of_none", {"--timeout", "0", "task:mytask_a.dll"}, 2, "--timeout 0: not a number"},
    {"timeout_too_long",
     {"--timeout", "86401", "task:mytask_a.dll"},
     2,
     "--timeout 86401: not a number of seconds from 1 to 86400"},
    {"without_kernel", {"--no-kernel", "task:mytask_a.dll"}, 3, "returned 2"},
    {"chosen_export", {"--export", "_QELMivoSecondMain@0", "task:two_tasks.dll"}, 3, "returned 47"},
    {"module_missing", {"task:missing.dll"}, 1, "cannot load the task module"},
    {"kernel_missing",
     {"--kernel", "task:missing.dll", "task:mytask_a.dll"},
     1,
     "cannot load the kernel library"},
    {"no_task_export",
     {"bin:common\\both\\libqelcommon.dll"},
     1,
     "has no export of the form _QELMivo...Main@0 (name one with --export); its exports: "
     "BKFEucToWincode, BKFWincodeToEuc"},
    {"several_task_exports",
     {"task:two_tasks.dll"},
     1,
     "has several exports of the form _QELMivo...Main@0 (name one with --export); its exports: "
     "_QELMivoFirstMain@0, _QELMivoSecondMain@0"},
    {"export_missing",
     {"--export", "_QELMivoNoneMain@0", "task:mytask_a.dll"},
     1,
     "has no export _QELMivoNoneMain@0; its exports: _QELMivoMytaskMain@0"},
    {"export_is_a_variable",
     {"--export", "g_pCntlTbl", "bin:kernels\\full\\libqelorkid.dll"},
     1,
     "libqelorkid.dll exports g_pCntlTbl as data, not as code to run"},
    {"export_forwarded_to_a_variable",
     {"--export", "SysTblTop", "bin:kernels\\traced\\libqelorkid.dll"},
     1,
     "libqelorkid.dll exports SysTblTop as data, not as code to run"},
    {"export_forwarded_to_code",
     {"--no-kernel", "--export", "host_only_call", "bin:kernels\\wider_traced\\libqelorkid.dll"},
     3,
     "libqelorkid.dll, running host_only_call"},
    {"export_forwarded_to_a_missing_module",
     {"--no-kernel", "--export", "syscall_entry",
      "bin:..\\tests\\checks\\mismirrored\\libqelorkid.dll"},
     1,
     "libqelorkid.dll forwards syscall_entry to libqelorkid-real.syscall_entry, but "
     "libqelorkid-real.dll cannot be loaded: module not found (error 126)"},
    {"one_module_missing",
     {"task:mytask_a.dll", "task:missing.dll"},
     1,
     "cannot load the task module"},
    {"no_module", {}, 2, "no task module given"},
    {"unknown_option", {"--tracing", "task:mytask_a.dll"}, 2, "unknown option --tracing"},
    {"kernel_and_no_kernel",
     {"--no-kernel", "--kernel", "k.dll", "task:mytask_a.dll"},
     2,
     "--no-kernel and --kernel exclude each other"},
    {"option_without_value", {"task:mytask_a.dll", "--script"}, 2, "--script needs a value"},
    {"flag_twice", {"--json", "task:mytask_a.dll", "--json"}, 2, "qelhost: --json given twice\n"},
    {"value_twice",
     {"--export", "A", "--export", "B", "task:mytask_a.dll"},
     2,
     "qelhost: --export given twice\n"},
    {"format_unknown", {"--format=xml", "task:mytask_a.dll"}, 2, "--format xml: not text, json"},
    // A value's bytes that a terminal would take as controls are shown.
    {"format_with_escapes",
     {"--format=\x1b]0;x\x07", "task:mytask_a.dll"},
     2,
     "qelhost: --format \\x1b]0;x\\x07: not text, json"},
    {"mode_with_escapes",
     {"--trace-mode", "\x1b[31m", "task:mytask_a.dll"},
     2,
     "qelhost: --trace-mode \\x1b[31m: not lossless"},
    {"format_and_json",
     {"--json", "--format", "tef", "task:mytask_a.dll"},
     2,
     "--json and --format exclude each other"},
    {"format_twice",
     {"--format=tef", "--format", "html", "task:mytask_a.dll"},
     2,
     "qelhost: --format given twice\n"},
    {"flag_given_a_value",
     {"--json=yes", "task:mytask_a.dll"},
     2,
     "qelhost: --json takes no value\n"},
    {"abbreviation_of_several",
     {"--s", "task:mytask_a.dll"},
     2,
     "qelhost: --s is ambiguous: --script, --strict, --string-limit, --summary\n"},
    {"abbreviation_of_one",
     {"--expo=_QELMivoSecondMain@0", "task:two_tasks.dll"},
     3,
     "returned 47"},
    {"value_joined", {"--export=_QELMivoSecondMain@0", "task:two_tasks.dll"}, 3, "returned 47"},
    {"value_joined_empty",
     {"--script=", "task:mytask_a.dll"},
     2,
     "qelhost: --script needs a value\n"},
    {"option_misspelt",
     {"--scipt", "a.script", "task:mytask_a.dll"},
     2,
     "qelhost: unknown option --scipt; did you mean --script?\n"},
    {"leaks_neither",
     {"--leaks=maybe", "task:mytask_a.dll"},
     2,
     "--leaks maybe: not report or fail"},
    {"unknown_letter", {"-x", "task:mytask_a.dll"}, 2, "qelhost: unknown option -x\n"},
    {"output_standard", {"-o", "-", "task:mytask_a.dll"}, 0, "_QELMivoMytaskMain@0 returned 0"},
    // After --, a word that looks like an option is a module's name.
    {"options_ended", {"--", "--no-such.dll"}, 1, "cannot load the task module --no-such.dll"},
    {"version", {"--version"}, 0, "qelhost 1."},
    {"help", {"--help"}, 0, "usage: qelhost [--export NAME]"},
    {"help_lists_options", {"--help"}, 0, "  -o, --output=FILE "},
    {"help_among_others",
     {"--json", "-h", "task:mytask_a.dll"},
     0,
     "       qelhost --help | --version\n"},
    {"script_missing",
     {"--script", "task:missing.txt", "task:mytask_a.dll"},
     2,
     "missing.txt: cannot read the script: no such file"},
    {"layout_of_no_call", {"--layout", "44x"}, 2, "--layout 44x: malformed number '44x'"},
    {"layout_of_the_last_word",
     {"--layout", "4294967295"},
     2,
     "--layout 4294967295: no call has number 4294967295 (qelhost --layout all shows every "
     "call)\n"},
    {"replay_and_script",
     {"--replay", "a.jsonl", "--script", "b.script", "task:mytask_a.dll"},
     2,
     "qelhost: --replay and --script exclude each other\n"},
    {"layout_with_module", {"--layout", "7", "task:mytask_a.dll"}, 2, "runs nothing"},
    {"inject_not_a_place",
     {"--inject", "mytask_a.dll=5", "task:mytask_a.dll"},
     2,
     "qelhost: --inject mytask_a.dll=5: not MODULE:N=CODE\n"},
    {"inject_at_place_0",
     {"--inject", "mytask_a.dll:0=5", "task:mytask_a.dll"},
     2,
     "--inject mytask_a.dll:0=5: the place N is a kernel call's number in the module's run, "
     "from 1\n"},
    {"inject_code_too_large",
     {"--inject", "mytask_a.dll:1=4294967296", "task:mytask_a.dll"},
     2,
     "--inject mytask_a.dll:1=4294967296: number out of range '4294967296'\n"},
    {"inject_each_code_malformed",
     {"--inject-each", "5x", "task:mytask_a.dll"},
     2,
     "qelhost: --inject-each 5x: malformed number '5x'\n"},
    {"inject_each_with_a_trace_option",
     {"--inject-each", "--summary", "task:mytask_a.dll"},
     2,
     "--inject-each writes a table of its runs as text or JSON, not a trace"},
    {"inject_each_without_module", {"--inject-each", "--layout", "7"}, 2, "which run nothing"},
    {"inject_and_inject_each",
     {"--inject", "a.dll:1=5", "--inject-each", "task:mytask_a.dll"},
     2,
     "--inject and --inject-each exclude each other"},
};

// Each row becomes a test of its own, named by its label. Labels therefore have to be unique and
// made of letters, digits and underscores, or googletest refuses them.
INSTANTIATE_TEST_SUITE_P(ExitStatus, ExitStatus, testing::ValuesIn(kStatusCases),
                         [](const testing::TestParamInfo<StatusCase> &p) {
                             return std::string(p.param.label);
                         });

// This layout explains the "@12" that scripts use for call 7: its reply word lies at offset 12 and
// takes 4 bytes, so the reply part ends at 12 + 4 = 16.
TEST(Layout, OfCall7ShowsEachOffsetAndTheCopyBack)
{
    const HostRun run = run_host({"--layout", "7"});
    EXPECT_EQ(run.status, 0u);
    const std::vector<std::string> lines = run.out_lines();
    // A title, one line that is not checked, and seven rows. ASSERT, because the code below reads
    // as far as lines[8].
    ASSERT_EQ(lines.size(), 9u) << run.out;
    EXPECT_EQ(lines[0], "kcall_7(id, x1, r1): call 7, 36 bytes, reply part up to byte 16");
    // Each row starts where the one before it ends: 12 + 4 = 16, 16 + 12 = 28, 28 + 4 = 32, and
    // the last ends at 32 + 4 = 36, the total size. r1 has two rows, the word in the reply at 12
    // and the pointer in the input at 32. Gaps between columns may be of any width.
    const char *const rows[] = {
        R"(^ +0 +4 +code = 7 +header .*)",
        R"(^ +4 +4 +totalSize = 36 +header *$)",
        R"(^ +8 +4 +replySize = 16 +header *$)",
        R"(^ +12 +4 +r1 +reply +on 0 -> \*r1$)",
        R"(^ +16 +12 +id +input *$)",
        R"(^ +28 +4 +x1 +input *$)",
        R"(^ +32 +4 +r1 \(pointer\) +input *$)",
    };
    // Row i is output line i + 2. regex_match demands the whole line, so a row fails on any extra
    // text that its pattern does not allow for.
    for (size_t i = 0; i < 7; ++i)
        EXPECT_TRUE(std::regex_match(lines[i + 2], std::regex(rows[i]))) << lines[i + 2];
}

// Samples the full listing instead of comparing all of it. The fragments cover titles with their
// byte counts and the different conditions for copying back: on 0, on 0 or 476, on 488 only, by
// conversion, and depending on bits of another word.
TEST(Layout, OfAllShowsEveryCallWithItsCopyBackRules)
{
    const HostRun run = run_host({"--layout", "all"});
    EXPECT_EQ(run.status, 0u);
    // Unlike the patterns for call 7, these are literal text, so the spacing between columns
    // counts and a changed column width breaks them. The last one shows that a value of 8 bits
    // still takes 4 bytes.
    for (const char *text :
         {"kcall_0(name, x1, x2, x3, x4, idOut, x5): call 0, 60 bytes",
          "kcall_152(id, x1, x2, r1): call 152, 40 bytes",
          " 36     4  x1                     input", "on 0 or 476 -> *idOut", "on 488 only -> *r1",
          "12    28  r1                     reply      on 0 or 476 -> *r1",
          "on any result, when bits 0x10 of the word at 36 are clear -> *r3",
          "12     4  time.seconds           reply      on 0 -> *record, by conversion",
          "24     4  x1 (8 bits)"})
        EXPECT_THAT(run.out, HasSubstr(text));
}

} // namespace
