// Scripts that check a task: expectations met in order or the run ends with
// a report, --strict, parts for one module, stand-in services that behave,
// and what the host says of a fault, a thread ended early and a call made
// while a module loads.
#include <windows.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "tests/host/run_host.h"
#include "tests/support/journal.h"
#include "tests/support/json.h"

namespace {

using namespace qeltest;
using testing::HasSubstr;
using testing::Not;

// The calls the fixture task makes, in order, each met by its expectation.
const std::string kAllMet = R"(# every argument kind and both reply forms
expect kcall_2 name="MyBox" x1=8 idOut=* -> 0 idOut={17, 34, 51}
expect 7 id={17,34,51} x1=100 -> 0 r1=42
expect kcall_100 x1=3 x2=4 id={17, *, 51} pair[0]=5 pair[1]=6 x3=7 -> 0 @20 9
expect kcall_43 time.seconds=951795296 time.milliseconds=789 time.zoneHours=9 -> 0
expect internal_malloc size=256 -> *
expect internal_realloc block=* size=512 -> *
expect internal_free -> *
expect internal_OutputDebugString text="checked" -> 0
)";

// kAllMet with line `line` (from 1, after the comment) replaced.
std::string all_met_but(int line, const std::string &instead)
{
    // The raw string opens with its comment line, so index 0 holds that comment and the
    // expectations sit at indexes 1 to 8. That is why `line` can be used as an index with no
    // adjustment.
    std::vector<std::string> lines = lines_of(kAllMet);
    lines[static_cast<size_t>(line)] = instead;
    std::string script;
    for (const std::string &text : lines)
        script += text + "\n";
    return script;
}

// One row of the table: how the host is started, the exit status it must end with, and what its
// standard output must and must not hold. `never` has a default so that a row with nothing to
// forbid can leave it out.
struct CheckCase {
    const char *label;
    std::vector<std::string> args; // "task:FILE" for a fixture task
    std::string script;            // none when empty
    // In the table 0 is a run that passed, 3 one whose task returned non-zero, faulted or ended
    // its thread, and 4 one whose check failed, even if the task itself returned 0.
    unsigned long status;
    std::vector<std::string> says; // in the trace, in this order
    std::vector<std::string> never = {};
};

// Holds no state of its own; it exists so that each row of kChecks runs as a separate test, with
// its own name and its own result.
class Checks : public testing::TestWithParam<CheckCase> {};

// Rows name a task file only by its "task:" mark, and the mark becomes a path through task() when
// the test runs, not while the table is being built. "task:fault.dll" becomes task("fault.dll"),
// while "--strict" passes through as it is.
std::vector<std::string> with_tasks(const std::vector<std::string> &args)
{
    std::vector<std::string> out;
    // compare() looks at no more characters than the argument has, so one shorter than five
    // characters just compares unequal and is passed on.
    for (const std::string &arg : args)
        out.push_back(arg.compare(0, 5, "task:") == 0 ? task(arg.substr(5)) : arg);
    return out;
}

// Runs the host once for the row, then checks the status and the output with expectations that do
// not stop the test, so one run shows everything that differs.
TEST_P(Checks, EndAsTheScriptSays)
{
    const CheckCase &c = GetParam();
    // An empty script means that no script is handed over at all, which is not the same as handing
    // over an empty one.
    const HostRun run = run_host(with_tasks(c.args), c.script.empty() ? nullptr : &c.script);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    // Where the next search starts. Moving it past each match is what enforces the order, and it
    // makes a text listed twice need two separate places in the output.
    size_t from = 0;
    for (const std::string &line : c.says) {
        const std::string &expected = line;
        const size_t at = run.out.find(expected, from);
        EXPECT_NE(at, std::string::npos) << "missing, or out of order: " << expected << "\n"
                                         << run.out;
        // A text that was not found leaves the position alone, so the texts after it are still
        // looked for from the last good match and one gap does not make them all fail.
        from = at == std::string::npos ? from : at + expected.size();
    }
    // These are looked for in the whole output, whatever the position reached above.
    for (const std::string &line : c.never)
        EXPECT_THAT(run.out, Not(HasSubstr(line)));
}

const CheckCase kChecks[] = {
    {"all_met",
     {"task:checked_a.dll"},
     kAllMet,
     0,
     {") = 0 -> idOut={17, 34, 51}\n", ") = 0 -> r1=42\n", ") = 0 -> r1=9\n",
      "internal_free(block=0x", "_QELMivoCheckedMain@0 returned 0\n"},
     {"unmet", "mismatch"}},
    {"name_differs",
     {"task:checked_a.dll"},
     all_met_but(1, "expect 2 name=\"MyBax\" -> 0"),
     4,
     {"mismatch: line 2: expect 2 name=\"MyBax\" -> 0; made kcall_2(name=\"MyBox\" [expected "
      "\"MyBax\"], x1=8, idOut=0x"}},
    {"null_name_expected",
     {"task:checked_a.dll"},
     all_met_but(1, "expect 2 name=null -> 0"),
     4,
     {"made kcall_2(name=\"MyBox\" [expected null], x1=8"}},
    {"word_differs",
     {"task:checked_a.dll"},
     all_met_but(2, "expect 7 x1=101 -> 0 r1=42"),
     4,
     {"mismatch: line 3: expect 7 x1=101 -> 0 r1=42; made kcall_7(id={17, 34, 51}, x1=100 "
      "[expected 101], r1=0x"}},
    {"id_differs",
     {"task:checked_a.dll"},
     all_met_but(2, "expect 7 id={17,34,52} -> 0"),
     4,
     {"made kcall_7(id={17, 34, 51} [expected {17, 34, 52}], x1=100, r1=0x"}},
    {"word_read_through_differs",
     {"task:checked_a.dll"},
     all_met_but(3, "expect 100 pair[1]=7 x2=5 -> 0"),
     4,
     {"made kcall_100(x1=3, x2=4 [expected 5], id={17, 34, 51}, pair=0x",
      "pair[0]=5, pair[1]=6 [expected 7], x3=7, r1=0x"}},
    {"converted_word_differs",
     {"task:checked_a.dll"},
     all_met_but(4, "expect 43 time.zoneHours=-9 -> 0"),
     4,
     {"time.zoneHours=9 [expected -9])"}},
    {"service_argument_differs",
     {"task:checked_a.dll"},
     all_met_but(5, "expect internal_malloc size=255 -> *"),
     4,
     {"mismatch: line 6: expect internal_malloc size=255 -> *; made internal_malloc(size=256 "
      "[expected 255])"}},
    {"text_differs",
     {"task:checked_a.dll"},
     all_met_but(8, "expect internal_OutputDebugString text=\"check\" -> 0"),
     4,
     {"made internal_OutputDebugString(text=\"checked\" [expected \"check\"])"}},
    {"another_call_made",
     {"task:checked_a.dll"},
     "expect 7 -> 0\nexpect 2 -> 0\n",
     4,
     {"mismatch: line 1: expect 7 -> 0; made kcall_2(name=\"MyBox\", x1=8, idOut=0x"}},
    {"a_call_too_many",
     {"task:mytask_a.dll"},
     "expect BKFMivoIntrDisable caller=\"_pIntr_disableFunc\" -> 0 times 2\n",
     4,
     {"unexpected: BKFMivoIntrDisable(table=0x",
      ", caller=\"MivoXfst\") is a call too many: line 1: expect BKFMivoIntrDisable "
      "caller=\"_pIntr_disableFunc\" -> 0 times 2 was the last for BKFMivoIntrDisable"}},
    {"a_call_too_few",
     {"task:checked_a.dll"},
     "expect 2 -> 0 idOut={1,2,3}\nexpect 7 -> 0 times 3\nexpect 45 -> 0\n",
     4,
     {"-> idOut={1, 2, 3}\n", "returned 0\n",
      "unmet: line 2: expect 7 -> 0 times 3, met 1 of 3 times\n",
      "unmet: line 3: expect 45 -> 0\n"}},
    {"times_met",
     {"task:mytask_a.dll"},
     "expect BKFMivoIntrDisable -> 0 times 4\n",
     0,
     {"returned 0\n"},
     {"unmet", "unexpected"}},
    {"uncovered_under_strict",
     {"--strict", "task:load_time.dll"},
     "answer 45 0\n",
     4,
     {"kcall_45(x1=9) = 0\n", "uncovered: kcall_45(x1=10): no line of the script answers or "
                              "expects kcall_45\n"}},
    {"covered_under_strict",
     {"--strict", "task:load_time.dll"},
     "answer * 0\n",
     0,
     {"kcall_45(x1=10) = 0\n"},
     {"uncovered"}},
    {"unused_under_strict",
     {"--strict", "task:load_time.dll"},
     "answer 45 0\nanswer 45 0\nanswer 17 0\nanswer 45 0\n",
     4,
     {"unused: line 3: answer 17 0\n", "unused: line 4: answer 45 0\n"}},
    {"unused_in_the_order_given",
     {"task:mytask_a.dll"},
     "answer 9 0\nanswer 8 0 @12 5\nanswer 17 1\n",
     0,
     {"unused: line 1: answer 9 0\n", "unused: line 2: answer 8 0 @12 5\n",
      "unused: line 3: answer 17 1\n"}},
    {"call_made_while_loading",
     {"task:load_time.dll"},
     "expect 45 x1=9 -> 7\nexpect 45 x1=10 -> 0\n",
     0,
     {"kcall_45(x1=9) = 7\n", "kcall_45(x1=10) = 0\n"}},
    {"part_of_another_module",
     {"task:checked_a.dll"},
     "module checked_b.dll\nanswer 7 0 r1=42\nexpect 2 x1=1 -> 0\n",
     4,
     {"-> r1=0\n", "unmet: line 3: expect 2 x1=1 -> 0 (module checked_b.dll)\n",
      "unused: line 2: answer 7 0 r1=42\n"}},
    {"common_part_beside_a_module_part",
     {"task:checked_a.dll"},
     "answer 7 0 r1=5\nmodule CHECKED_A.DLL\nanswer 2 0 idOut={4,5,6}\n",
     0,
     {"-> idOut={4, 5, 6}\n", "-> r1=5\n"}},
    {"own_answer_before_the_common",
     {"task:checked_a.dll"},
     "answer 7 0 r1=1\nmodule checked_a.dll\nanswer 7 0 r1=2\n",
     0,
     {"-> r1=2\n", "unused: line 1: answer 7 0 r1=1\n"},
     {"-> r1=1\n"}},
    {"quote_in_an_expected_name",
     {"task:checked_a.dll"},
     all_met_but(1, "expect 2 name=\"My\\\"x\" -> 0"),
     4,
     {"mismatch: line 2: expect 2 name=\"My\\\"x\" -> 0; made kcall_2(name=\"MyBox\" [expected "
      "\"My\\\"x\"]"}},
    // A script's control bytes never reach the terminal raw.
    {"control_bytes_in_a_mismatched_line",
     {"task:checked_a.dll"},
     all_met_but(1, "expect 2 name=\"\x1b[1m\" -> 0"),
     4,
     {"mismatch: line 2: expect 2 name=\"\\x1b[1m\" -> 0; made kcall_2(name=\"MyBox\" [expected "
      "\"\\x1b[1m\"]"},
     {"\x1b"}},
    {"control_bytes_in_an_unmet_line",
     {"task:checked_a.dll"},
     kAllMet + "expect internal_OutputDebugString text=\"\x1b]0;t\x07\" -> 0\n",
     4,
     {"unmet: line 10: expect internal_OutputDebugString text=\"\\x1b]0;t\\x07\" -> 0\n"},
     {"\x1b"}},
    {"white_space_of_every_kind",
     {"task:checked_a.dll"},
     "answer\t7\r0\v@12\f42\r\n",
     0,
     {"-> r1=42\n"}},
    {"extreme_words",
     {"task:checked_a.dll"},
     "answer 7 0xFFFFFFFF @12 -2147483648\n",
     3,
     {") = -1 -> r1=2147483648 (not copied)\n", "returned 2\n"}},
    {"return_overrides_the_service",
     {"task:checked_a.dll"},
     "return internal_malloc 0\n",
     3,
     {"internal_malloc(size=256) = 0x00000000\n", "returned 3\n"}},
    {"memory_without_a_script", {"task:checked_a.dll"}, "", 0, {"returned 0\n"}, {"leak"}},
    {"realloc_grows_then_frees",
     {"--strict", "--export", "_QELMivoReallocMain@0", "task:services.dll"},
     "expect internal_malloc size=16 -> *\nexpect internal_realloc size=64 -> *\n"
     "expect internal_realloc size=0 -> *\n",
     0,
     {"internal_realloc(block=0x", ", size=64) = 0x", ", size=0) = 0x00000000\n",
      "_QELMivoReallocMain@0 returned 0\n"},
     {"leak", "bad free"}},
    {"leaks",
     {"--export", "_QELMivoLeakMain@0", "task:services.dll"},
     "",
     0,
     {"returned 0\n", "leak: 100 bytes at 0x",
      ", made by internal_malloc(size=100) from services.dll\n", "leak: 28 bytes at 0x",
      ", made by internal_realloc(block=0x00000000, size=28) from services.dll\n",
      "leaks: 2 blocks never freed, 128 bytes\n"}},
    {"leaks_failing",
     {"--leaks=fail", "--export", "_QELMivoLeakMain@0", "task:services.dll"},
     "",
     4,
     {"returned 0\n", "leaks: 2 blocks never freed, 128 bytes\n"}},
    {"double_free",
     {"--export", "_QELMivoDoubleFreeMain@0", "task:services.dll"},
     "",
     0,
     {"bad free: internal_free of 0x", ", a block freed already: not passed on\n", "returned 0\n"},
     {"leak"}},
    {"double_free_under_strict",
     {"--strict", "--export", "_QELMivoDoubleFreeMain@0", "task:services.dll"},
     "expect internal_malloc -> *\nexpect internal_free -> * times 2\n",
     4,
     {"bad free: internal_free of 0x", "returned 0\n"},
     {"uncovered"}},
    {"foreign_free",
     {"--export", "_QELMivoForeignFreeMain@0", "task:services.dll"},
     "",
     0,
     {"bad free: internal_free of 0x", ", a block never handed out: not passed on\n",
      "bad free: internal_realloc of 0x", "returned 0\n"}},
    {"whole_pages",
     {"--export", "_QELMivoPagesMain@0", "task:services.dll"},
     "",
     0,
     {"internal_pamzalg(size=8192, x2=0, x3=0) = ", "returned 0\n"},
     {"leak"}},
    {"time_conversions",
     {"--export", "_QELMivoTimeMain@0", "task:services.dll"},
     "",
     0,
     {"internal_localtime(timer=0x", "internal_mktime(record=0x", ") = 951827696\n",
      "returned 0\n"}},
    {"thread_ended",
     {"--export", "_QELMivoExitThreadMain@0", "task:services.dll"},
     "",
     3,
     {"kcall_45(x1=1) = 0\n",
      "ended: _QELMivoExitThreadMain@0 ended its thread (exit code 5) without returning\n"}},
    {"fault_in_the_task",
     {"task:fault.dll"},
     "",
     3,
     {"kcall_45(x1=1) = 0\n", "] fault: exception 0xc0000005 (access violation) at fault.dll+0x"},
     {"during"}},
    // A text that cannot be read faults nothing: the trace reads it safely.
    {"unreadable_text",
     {"--export", "_QELMivoBadTextMain@0", "task:services.dll"},
     "",
     0,
     {"internal_OutputDebugString(text=0x00000010 (unreadable)) = 0\n"}},
    {"fault_during_a_call",
     {"--export", "_QELMivoBadBlockMain@0", "task:probes.dll"},
     "",
     3,
     {"syscall_entry [the block at 0x00000010 cannot be read] <unfinished ...>\n",
      "] fault: exception 0xc0000005 (access violation) at libqelorkid.dll+0x"}},
};

INSTANTIATE_TEST_SUITE_P(Checks, Checks, testing::ValuesIn(kChecks),
                         [](const testing::TestParamInfo<CheckCase> &p) {
                             // The label becomes the last part of the test's name, so it must be
                             // unique in the table and made of letters, digits and underscores
                             // only, or GoogleTest refuses it.
                             return std::string(p.param.label);
                         });

// Each module's part answers that module alone, whichever thread runs first.
TEST(ModuleParts, TwoModulesNeverTakeEachOthersLines)
{
    // Both parts script the same two calls with different values. The id given out by a module's
    // kcall_2 is the one its own kcall_7 must bring back, so a reply taken from the other part
    // would show as a mismatch. The spare answers, r1=12 and r1=22, are there to be left over.
    const std::string script = "module checked_a.dll\n"
                               "expect 2 -> 0 idOut={1,1,1}\n"
                               "expect 7 id={1,1,1} -> 0 r1=11\n"
                               "answer 7 0 r1=12\n"
                               "module checked_b.dll\n"
                               "expect 2 -> 0 idOut={2,2,2}\n"
                               "expect 7 id={2,2,2} -> 0 r1=21\n"
                               "answer 7 0 r1=22\n";
    // Captures the module's name and the r1 it was given. The dot does not match a line break, so
    // both come from the same line of the trace.
    const std::regex seven(R"(\[(checked_[ab]).dll \d+\] kcall_7\(.*-> r1=(\d+)\n)");
    // The order in which the two threads reach the script can change from run to run, so a single
    // pass would prove little.
    for (int run = 0; run < 50; ++run) {
        const HostRun host = run_host({task("checked_a.dll"), task("checked_b.dll")}, &script);
        // Stops at the first run that fails; going on would only repeat the same report up to
        // fifty times.
        ASSERT_EQ(host.status, 0u) << "run " << run << "\n" << host.out;
        // Without this count a trace with no kcall_7 line at all would pass, since the loop below
        // would have nothing to compare.
        int seen = 0;
        for (std::sregex_iterator it(host.out.begin(), host.out.end(), seven), end; it != end;
             ++it, ++seen)
            EXPECT_EQ((*it)[2], (*it)[1] == "checked_a" ? "11" : "21") << host.out;
        EXPECT_EQ(seen, 2) << host.out;
        // The spare lines stay unused only if each module met its own expectation first and
        // neither module took an answer from the other's part.
        EXPECT_THAT(host.out, HasSubstr("unused: line 4: answer 7 0 r1=12\n"));
        EXPECT_THAT(host.out, HasSubstr("unused: line 8: answer 7 0 r1=22\n"));
    }
}

// Passing 0 as the number makes Windows pick a free name and create an empty file under it, which
// keeps the name reserved. The caller has to delete that file, here through read_and_remove. Only
// the first three characters of the prefix are used.
std::string temp_file(const char *prefix)
{
    char folder[MAX_PATH], path[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    GetTempFileNameA(folder, prefix, 0, path);
    return path;
}

// Returns the file's bytes unchanged, with no conversion of line ends, or an empty string if it
// cannot be opened. The sharing mode lets the open fail while another handle still has the file
// open for writing, so call this once the host has ended.
std::string read_text(const std::string &path)
{
    std::string text;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    char chunk[4096];
    DWORD got = 0;
    // A read that succeeds with 0 bytes is the end of the file. Only the `got` bytes just read are
    // appended, since the last chunk is usually shorter than the buffer.
    while (file != INVALID_HANDLE_VALUE && ReadFile(file, chunk, sizeof chunk, &got, nullptr) &&
           got > 0)
        text.append(chunk, got);
    CloseHandle(file);
    return text;
}

// Reads before deleting, and hands back the text, so a test can clean up first and make its
// assertions afterwards.
std::string read_and_remove(const std::string &path)
{
    const std::string text = read_text(path);
    DeleteFileA(path.c_str());
    return text;
}

// The example of the host's page (the example task, built here under
// another name): its script passes, the script with a mistake fails at it.
TEST(PageExample, PassesAndFailsAsShown)
{
    // Nothing is put between the two parts, so program_folder() has to end in a separator.
    const std::string scripts = program_folder() + "scripts\\";
    const HostRun passing =
        run_host({"--strict", "--script", scripts + "mytask.check", task("mytask_a.dll")});
    EXPECT_EQ(passing.status, 0u) << passing.out << passing.err;
    EXPECT_THAT(passing.out, HasSubstr("_QELMivoMytaskMain@0 returned 0\n"));

    // The same task and options as above; only the script differs, so the change of status comes
    // from the script's mistake.
    const HostRun failing =
        run_host({"--strict", "--script", scripts + "mytask-wrong.check", task("mytask_a.dll")});
    EXPECT_EQ(failing.status, 4u);
    // The mistaken script asks for x1=10 where the task passes 100. The thread number and the
    // address behind r1 change between runs, so only their form is matched, and the closing "end:
    // mismatch" line must follow the mismatch directly.
    const std::regex shown(
        R"(\[mytask_a.dll \d+\] mismatch: line 4: expect kcall_7 id=\{17, 34, 51\} x1=10 -> 0 )"
        R"(r1=42; made kcall_7\(id=\{17, 34, 51\}, x1=100 \[expected 10\], r1=0x[0-9a-f]{8}\)\n)"
        R"(\[mytask_a.dll \d+\] end: mismatch \(status=4\)\n$)");
    EXPECT_TRUE(std::regex_search(failing.out, shown)) << failing.out;
}

// Every line of a JSON trace parses; returns the events.
std::vector<Json> json_lines(const std::string &text)
{
    std::vector<Json> events;
    for (const std::string &line : lines_of(text)) {
        events.push_back(parsed(line));
        // The type Null is taken as the sign of a line that did not parse. The failure is recorded
        // without stopping, so every bad line of a trace is shown in one run.
        EXPECT_NE(events.back().type, Json::Null) << line;
    }
    return events;
}

// Gives the first event of that kind, or null if there is none; events without an "event" member
// are passed over. The pointer leads into `events`, so that vector must outlive it and stay
// unchanged, and a temporary must not be passed when the result is kept.
const Json *event_named(const std::vector<Json> &events, const std::string &name)
{
    for (const Json &event : events)
        if (const Json *kind = event.get("event"); kind && kind->text == name)
            return &event;
    return nullptr;
}

// Every failure of a run on standard error, each a line in compilers' form
// that names the script's line where there is one, then their count by kind.
TEST(Reports, EachFailureIsALineInCompilersFormCountedAtTheEnd)
{
    const std::string script = "expect kcall_45 -> 0\nanswer 8 0\n";
    const HostRun run = run_host(
        {"--strict", "--leaks=fail", "--export", "_QELMivoLeakMain@0", task("services.dll")},
        &script);
    EXPECT_EQ(run.status, 4u) << run.err;
    // The prefix shows what a failure can be tied to: script and line for unmet and unused, the
    // script alone for an uncovered call, and the host's name for a leak. The total is the sum of
    // the kinds, 3 + 1 + 1 + 2 = 7. The elements of the braced list must share one type, hence the
    // explicit std::string around the plain literals. Their order is not checked.
    for (const std::string &line :
         {run.script + ": error: uncovered: internal_malloc(size=100): no line of the script "
                       "answers or expects internal_malloc\n",
          run.script + ":1: error: unmet: expect kcall_45 -> 0\n",
          run.script + ":2: error: unused: answer 8 0\n",
          std::string("qelhost: error: leak: 100 bytes at 0x"),
          std::string("qelhost: 7 failures (uncovered 3, unmet 1, unused 1, leak 2)\n")})
        EXPECT_THAT(run.err, HasSubstr(line));
}

TEST(Reports, AMismatchIsAJsonEventNamingTheLineTheCallAndWhatDiffers)
{
    const std::string script = all_met_but(2, "expect 7 x1=101 id={17,34,51} -> 0");
    const std::string output = temp_file("out");
    const HostRun run = run_host({"--json", "-o", output, task("checked_a.dll")}, &script);
    // Done before the first assertion that can end the test, so a failure leaves no temporary file
    // behind.
    const std::string trace = read_and_remove(output);
    EXPECT_EQ(run.status, 4u) << run.err;
    EXPECT_EQ(run.out, "") << "the trace went to the file";
    // The leading line break makes sure that the report starts a line of its own and is not the
    // tail of other text.
    EXPECT_THAT(run.err, HasSubstr("\n" + run.script + ":3: error: mismatch: expect 7 "));
    EXPECT_THAT(run.err, HasSubstr("\nqelhost: 1 failure (mismatch 1)\n"));
    const std::vector<Json> events = json_lines(trace);
    const Json *mismatch = event_named(events, "mismatch");
    ASSERT_NE(mismatch, nullptr) << trace;
    std::string why;
    // The thread number cannot be known beforehand, so it is copied from the event itself. The "*"
    // entries accept any value: r1 is an address, and the script's path, whose backslashes would
    // need escaping inside this literal, is compared separately below.
    EXPECT_TRUE(
        json_matches(parsed(R"({"event":"mismatch","thread":)" +
                            std::to_string(mismatch->get("thread")->number) +
                            R"(,"module":"checked_a.dll","script":"*","line":3,)"
                            R"("expected":"expect 7 x1=101 id={17,34,51} -> 0","name":"kcall_7",)"
                            R"("args":{"id":[17,34,51],"x1":100,"r1":"*"},"differ":["x1"]})"),
                     *mismatch, why))
        << why;
    EXPECT_EQ(mismatch->get("script")->text, run.script);
}

TEST(Reports, AFaultIsAJsonEventWithItsModuleAndOffset)
{
    const std::string output = temp_file("out");
    const HostRun run = run_host({"--json", "--output", output, task("fault.dll")});
    // The events are values of their own, so they stay usable after the text they came from and
    // the file are gone.
    const std::vector<Json> events = json_lines(read_and_remove(output));
    EXPECT_EQ(run.status, 3u);
    const Json *fault = event_named(events, "fault");
    ASSERT_NE(fault, nullptr);
    EXPECT_EQ(fault->get("module")->text, "fault.dll");
    EXPECT_EQ(fault->get("code")->text, "0xc0000005");
    EXPECT_EQ(fault->get("exception")->text, "access violation");
    // The offset depends on how the fixture was built, so only its form is checked here. The next
    // check then demands that standard error gives the very same place as the trace.
    EXPECT_TRUE(std::regex_match(fault->get("at")->text, std::regex(R"(fault\.dll\+0x[0-9a-f]+)")))
        << fault->get("at")->text;
    EXPECT_THAT(run.err, HasSubstr("qelhost: a task faulted: exception 0xc0000005 (access "
                                   "violation) at " +
                                   fault->get("at")->text + "\n"));
}

// A failure's report whose script line holds a quote and a backslash, in
// JSON: each line of the trace parses, and gives the script's line whole.
TEST(Reports, EveryJsonLineOfAFailureParses)
{
    // Once C++ has read its escapes, the script line is: expect 2 name="M\"\\" -> 0. The name it
    // asks for is thus M, a quote and a backslash, and both the line and the name need escaping
    // again in JSON.
    const std::string quoted = "expect 2 name=\"M\\\"\\\\\" -> 0";
    // The two scripts fail in different ways. The first puts the line in place of an expectation
    // and ends in a mismatch; the second adds it after eight that are met, so it is reported as
    // unmet at the end.
    for (const std::string &script : {all_met_but(1, quoted), kAllMet + quoted + "\n"}) {
        const HostRun run = run_host({"--json", task("checked_a.dll")}, &script);
        EXPECT_EQ(run.status, 4u) << run.err;
        int reports = 0;
        // The comparison adds 1 when the decoded text equals the script's line exactly, so a line
        // cut short or escaped twice would leave the count at 0.
        for (const Json &event : json_lines(run.out))
            if (const Json *expected = event.get("expected"))
                reports += expected->text == quoted;
        EXPECT_EQ(reports, 1) << run.out;
    }
}

// The interrupt pair's result is a code, as a kernel call's is: each
// non-zero one an error; a service's result is a value, never one.
TEST(Reports, TheSummaryCountsAnInterruptEntrysNonZeroResultsAsErrors)
{
    // Both entries are made to give a non-zero result, so the summary can tell them apart only by
    // their kind.
    const std::string script = "return BKFMivoIntrDisable 3\nreturn internal_statusfp 5\n";
    const HostRun run = run_host({"--summary", task("mytask_a.dll")}, &script);
    // Captures a row's first two counts, calls and then errors, and the name at its end. Headings
    // and other lines do not fit the pattern and are skipped.
    const std::regex row(R"(^ +(\d+) +(\d+) +[0-9.]+ +[0-9.]+  (\S+)$)");
    // From the entry's name to its calls and errors, kept as the digits printed.
    std::map<std::string, std::pair<std::string, std::string>> rows;
    for (const std::string &line : run.out_lines())
        if (std::smatch match; std::regex_match(line, match, row))
            rows[match[3]] = {match[1], match[2]};
    // Has to come before the lookups below: operator[] adds an empty pair for a name that is not
    // there, and the comparison of errors with calls would then pass on two empty strings.
    ASSERT_EQ(rows.count("BKFMivoIntrDisable"), 1u) << run.out;
    // Each call returned 3, so there must be as many errors as calls, however often the task makes
    // the call.
    EXPECT_EQ(rows["BKFMivoIntrDisable"].second, rows["BKFMivoIntrDisable"].first) << run.out;
    EXPECT_EQ(rows["BKFMivoIntrEnable"].second, "0") << run.out;
    EXPECT_EQ(rows["internal_statusfp"].second, "0") << run.out;
}

// A task's own output stays on standard output; the trace's file parses.
TEST(Reports, TheTraceFileParsesWhateverTheTaskPrints)
{
    const std::string output = temp_file("out");
    const HostRun run =
        run_host({"--json", "-o", output, "--export", "_QELMivoPrintMain@0", task("services.dll")});
    // Had the task's line gone into the trace's file, it would fail to parse here.
    const std::vector<Json> events = json_lines(read_and_remove(output));
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_THAT(run.out, HasSubstr("{ not JSON, from the task"));
    ASSERT_NE(event_named(events, "result"), nullptr);
    EXPECT_NE(event_named(events, "kcall"), nullptr);
}

// Sixteen threads calling at once (the bench's task), in lossless mode:
// whichever way the script answers them, each call answered once and in
// the trace, every thread's calls there in the order it made them.
struct ThreadsCase {
    const char *label;
    std::string script; // none when empty
};

// Like Checks, it has no state; it runs the same test once for each way of answering.
class ManyThreads : public testing::TestWithParam<ThreadsCase> {};

// 16 times 2000 makes 32000 calls in a run. The task packs its thread's index into the top byte of
// x1 and the call's number into the lower 24 bits, so the two values must stay within 256 and
// 16777216.
constexpr uint32_t kThreads = 16, kCallsEach = 2000;

// The thousand answers for 45 serve one call each, and the general answer on the first line serves
// the other 31000. As the run is strict, each of the thousand must be taken even though the
// general line comes first.
std::string answers_for_some()
{
    std::string script = "answer * 0\n";
    for (int i = 0; i < 1000; ++i)
        script += "answer 45 0\n";
    return script;
}

TEST_P(ManyThreads, EveryCallAnsweredOnceAndTracedInItsThreadsOrder)
{
    // Set in this process so that the host started below inherits them. QEL_BENCH_CALLS is the
    // total over all threads, 32000, not the share of one.
    SetEnvironmentVariableA("QEL_BENCH_THREADS", std::to_string(kThreads).c_str());
    SetEnvironmentVariableA("QEL_BENCH_CALLS", std::to_string(kThreads * kCallsEach).c_str());
    // A script's run strict: an answer not taken fails it.
    const std::string &script = GetParam().script;
    const HostRun run =
        script.empty()
            ? run_host({"--trace-mode", "lossless", task("bench_calls.dll")})
            : run_host({"--strict", "--trace-mode", "lossless", task("bench_calls.dll")}, &script);
    // A null value removes the variable, so later tests in this process do not pass it on to their
    // hosts.
    SetEnvironmentVariableA("QEL_BENCH_THREADS", nullptr);
    SetEnvironmentVariableA("QEL_BENCH_CALLS", nullptr);
    EXPECT_EQ(run.status, 0u) << run.err;
    // By Windows thread: the task's thread it is, and its calls so far.
    std::map<std::string, std::pair<uint32_t, uint32_t>> threads;
    const std::regex call(R"(^\[bench_calls\.dll (\d+)\] kcall_45\(x1=(\d+)\) = 0$)");
    for (const std::string &line : run.out_lines()) {
        std::smatch match;
        if (!std::regex_match(line, match, call))
            continue;
        const uint32_t x1 = static_cast<uint32_t>(std::stoul(match[2]));
        // emplace adds an entry only at a thread's first line, where the top byte of x1 gives the
        // index; later lines get the entry already there, with its count.
        auto &thread = threads.emplace(match[1], std::make_pair(x1 >> 24, 0u)).first->second;
        // The fifth call of thread 3 must carry (3 << 24) + 4 = 50331652. A call that is lost,
        // doubled or out of order breaks this at once, and so would every later line of that
        // thread, which is why the test stops here.
        ASSERT_EQ(x1, (thread.first << 24) + thread.second) << "thread " << match[1];
        ++thread.second;
    }
    ASSERT_EQ(threads.size(), kThreads) << run.err;
    // The check in the loop cannot see calls missing from the end of a thread's run; only the
    // final count shows them.
    for (const auto &thread : threads)
        EXPECT_EQ(thread.second.second, kCallsEach) << "thread " << thread.first;
}

// An empty script also means a run without --strict, since nothing would cover the calls. The last
// case uses a single expectation for all 32000 calls, so the threads compete for one counter, and
// a call too few or too many fails the run.
const ThreadsCase kThreadsCases[] = {
    {"unscripted", ""},
    {"answers_taken_each_once", answers_for_some()},
    {"expected_in_turn",
     "expect kcall_45 -> 0 times " + std::to_string(kThreads *kCallsEach) + "\n"},
};

INSTANTIATE_TEST_SUITE_P(ManyThreads, ManyThreads, testing::ValuesIn(kThreadsCases),
                         [](const testing::TestParamInfo<ThreadsCase> &p) {
                             return std::string(p.param.label);
                         });

} // namespace
