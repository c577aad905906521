// Names files: each fault stops the host with FILE:LINE: and a message,
// status 2, the file's own bytes escaped; files too large, devices and
// folders refused whole; edited and random files from fixed seeds never
// bring the host down. And the team's names read wherever a call, an
// argument, a reply or a code is: in scripts, filters and reports.
#include <windows.h>

#include <stdint.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "tests/host/fuzz_support.h"
#include "tests/host/run_host.h"
#include "tests/support/journal.h"

namespace {

using namespace qeltest;

// A file of its own in the temporary folder, holding `text`.
class TempFile {
  public:
    explicit TempFile(const std::string &text)
    {
        char folder[MAX_PATH], path[MAX_PATH];
        GetTempPathA(sizeof folder, folder);
        GetTempFileNameA(folder, "nam", 0, path);
        path_ = path;
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~TempFile() { DeleteFileA(path_.c_str()); }
    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

HostRun layout_with(const std::string &names)
{
    return run_host({"--names", names, "--layout", "7"});
}

struct Fault {
    const char *label;
    std::string names;
    const char *says; // after "FILE:"
};

class NamesFault : public testing::TestWithParam<Fault> {};

TEST_P(NamesFault, NamesItsLineAndRunsNothing)
{
    const Fault &c = GetParam();
    const TempFile file(c.names);
    const HostRun run = layout_with(file.path());
    EXPECT_EQ(run.status, 2u);
    EXPECT_EQ(run.err, gcc_form(file.path(), c.says));
    EXPECT_EQ(run.out, "");
}

const Fault kFaults[] = {
    {"call_number_past_32_bits", "9999999999 foo", "1: \"9999999999\" is no call number"},
    {"code_past_int32", "code 2147483648 x",
     "1: a code is a number from -2147483648 to 2147483647, not \"2147483648\""},
    {"code_of_all_bits", "code 4294967295 x",
     "1: a code is a number from -2147483648 to 2147483647, not \"4294967295\""},
    {"code_below_int32", "code -2147483649 x",
     "1: a code is a number from -2147483648 to 2147483647, not \"-2147483649\""},
    {"code_of_many_digits", "code 99999999999999999999999 x",
     "1: a code is a number from -2147483648 to 2147483647, not \"99999999999999999999999\""},
    {"two_calls_one_name", "2 same\n7 same", "2: \"same\" is call 2's name"},
    {"another_calls_name", "7 kcall_5", "1: \"kcall_5\" is the name of call 5"},
    {"an_entrys_name", "2 internal_malloc", "1: \"internal_malloc\" is an entry's name"},
    {"a_class", "7 kcall", "1: \"kcall\" is a class of calls"},
    {"a_call_named_twice", "7 a\n\n7 b", "3: call 7 is named twice"},
    {"a_code_named_twice", "code 0 done\ncode 0 ok", "2: code 0 is named twice"},
    {"two_codes_one_name", "code 0 done\ncode 476 done", "2: \"done\" already names code 0"},
    {"two_arguments_one_name", "7 receive id=m x1=m", "1: \"m\" already names parameter id"},
    {"an_argument_as_another", "7 receive id=x1",
     "1: \"x1\" is the name of another parameter of kcall_7(id, x1, r1)"},
    {"an_argument_named_twice", "7 receive id=a id=b", "1: parameter id is named twice"},
    {"control_bytes_escaped", "\x1b[31m7 x", "1: \"\\x1b[31m7\" is no call number"},
    {"a_nul_byte", std::string("7 a\0b", 5), "1: call 7 needs a name"},
    {"a_long_word_cut", std::string(100, 'z') + " x",
     "1: \"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz\"... is no call number"},
};

INSTANTIATE_TEST_SUITE_P(Names, NamesFault, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<Fault> &p) {
                             return std::string(p.param.label);
                         });

TEST(NamesFiles, TheLowestCodeIsACode)
{
    const TempFile file("code -2147483648 lowest\ncode 2147483647 highest\n7 receive\n");
    const HostRun run = layout_with(file.path());
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_THAT(run.out, testing::HasSubstr("named receive\n"));
}

// A names file is at most 1 MiB: one of exactly that size is read to its
// last line, one a byte larger is refused whole, never cut.
TEST(NamesFiles, OneOverTheLimitIsRefusedOneAtItIsReadWhole)
{
    const std::string last = "999 late\n";
    std::string text(size_t{1} << 20, '#');
    text[text.size() - last.size() - 1] = '\n';
    text.replace(text.size() - last.size(), last.size(), last);
    const TempFile whole(text);
    const HostRun read = layout_with(whole.path());
    EXPECT_EQ(read.status, 2u);
    EXPECT_EQ(read.err, whole.path() + ":2: error: \"999\" is no call number\n");

    const TempFile over(text + "\n");
    const HostRun refused = layout_with(over.path());
    EXPECT_EQ(refused.status, 2u);
    EXPECT_EQ(refused.err,
              over.path() + ": cannot read the names: larger than a names file may be (1 MiB)\n");
}

TEST(NamesFiles, DevicesFoldersAndMissingFilesAreRefused)
{
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    const std::string missing = std::string(folder) + "no-such.names";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/dev/zero", "not a file (a device or a folder)"},
        {"NUL", "not a file (a device or a folder)"},
        {folder, "not a file (a device or a folder)"},
        {missing, "file not found (error 2)"},
    };
    for (const auto &c : cases) {
        const HostRun run = layout_with(c.first);
        EXPECT_EQ(run.status, 2u) << c.first;
        EXPECT_EQ(run.err, c.first + ": cannot read the names: " + c.second + "\n");
    }
}

const char *const kWords[] = {
    "7",          "2",           "44",      "5",       "code",
    "0",          "476",         "-1",      "receive", "id=mailbox",
    "x1=timeout", "r1=message",  "x9=none", "=",       "kcall_5",
    "#",          "\n",          "\r\n",    "\t",      "9999999999",
    "2147483648", "-2147483648", "\x01",    "\xff",    "internal_malloc",
    "kcall",      "id=",         "a=b=c",
};

// A names file of random words, or one edited from the example's.
std::string fuzzed_names(std::mt19937 &random, const std::string &example)
{
    const uint32_t count = sizeof kWords / sizeof *kWords;
    std::string text;
    if (below(random, 3) == 0) {
        for (uint32_t n = below(random, 40); n > 0; --n)
            text +=
                std::string(kWords[below(random, count)]) + (below(random, 4) == 0 ? "\n" : " ");
        return text;
    }
    text = example;
    for (uint32_t n = 1 + below(random, 4); n > 0; --n) {
        const size_t at = below(random, static_cast<uint32_t>(text.size() + 1));
        switch (below(random, 4)) {
        case 0:
            if (at < text.size())
                text[at] = static_cast<char>(below(random, 256));
            break;
        case 1:
            text.erase(at, below(random, 12));
            break;
        case 2:
            text.insert(at, std::string(" ") + kWords[below(random, count)] + " ");
            break;
        default:
            text.insert(at, text.substr(at, text.find('\n', at) - at + 1));
            break;
        }
    }
    return text;
}

// Every run reads its file and either lays out the call (status 0) or
// names the file in one line (status 2): never a crash or a hang.
TEST(Fuzz, NamesFilesEndInALayoutOrOneLineNamingTheFile)
{
    const std::string example =
        "# the example's names\n7 receive id=mailbox x1=timeout r1=message\n"
        "2 make_mailbox name=label idOut=mailbox\ncode 0 done\ncode 476 timeout\n";
    std::mt19937 random(20261225);
    std::vector<std::string> inputs;
    for (int i = 0; i < 300; ++i)
        inputs.push_back(fuzzed_names(random, example));
    std::vector<std::string> paths(inputs.size());
    const std::vector<HostRun> runs = run_all(inputs.size(), [&](size_t at) {
        const TempFile file(inputs[at]);
        paths[at] = file.path();
        return layout_with(file.path());
    });
    for (size_t i = 0; i < runs.size(); ++i) {
        const HostRun &run = runs[i];
        const bool laidOut =
            run.status == 0 && run.err.empty() && run.out.compare(0, 7, "kcall_7") == 0;
        const bool refused = run.status == 2 && run.out.empty() && lines_of(run.err).size() == 1 &&
                             run.err.compare(0, paths[i].size() + 1, paths[i] + ":") == 0 &&
                             run.err.find_first_of("\x1b\x01\xff") == std::string::npos;
        EXPECT_TRUE(laidOut || refused)
            << "case " << i << ", status " << run.status << "\n--- input\n"
            << inputs[i] << "\n--- stderr\n"
            << run.err << "--- stdout\n"
            << run.out.substr(0, 2000);
    }
}

// The example task's calls as its team names them.
const char kTeamNames[] = "7 receive id=mailbox x1=timeout r1=message\n"
                          "2 make_mailbox name=label idOut=mailbox\n"
                          "44 read_clock\n"
                          "code 0 done\n";

std::string team_check(const std::string &timeout)
{
    return "expect make_mailbox label=\"MyMbx\" x1=8 -> done mailbox={17, 34, 51}\n"
           "expect receive mailbox={17, 34, 51} timeout=" +
           timeout +
           " -> done message=42\n"
           "expect read_clock -> 0 time.seconds=951795296 time.milliseconds=789 "
           "time.zoneHours=9\n"
           "expect internal_statusfp -> 0x1f\n"
           "expect internal_OutputDebugString text=\"mytask: word 42, 2000-02-29 12:34:56, fp "
           "status 0x7c\\x0a\" -> 0\n";
}

TEST(TeamNames, AScriptOfTheTeamsNamesChecksTheTask)
{
    const TempFile names(kTeamNames);
    const std::string script = team_check("100");
    const HostRun run =
        run_host({"--strict", "--names", names.path(), task("mytask_a.dll")}, &script);
    EXPECT_EQ(run.status, 0u) << run.err << run.out;
    EXPECT_THAT(run.out, testing::HasSubstr("] receive(mailbox={17, 34, 51}, timeout=100, "));
}

// A code's name answers a call with its number: the task sees 476 and
// returns it.
TEST(TeamNames, ACodesNameAnswersWithItsNumber)
{
    const TempFile names(std::string(kTeamNames) + "code 476 timed_out\n");
    const std::string script = "answer 2 0 @20 0x11 0x22 0x33\nanswer receive timed_out\n";
    const HostRun run = run_host({"--names", names.path(), task("mytask_a.dll")}, &script);
    EXPECT_EQ(run.status, 3u) << run.err << run.out;
    EXPECT_THAT(run.out, testing::HasSubstr(") = 476 (timed_out) -> "));
    EXPECT_THAT(run.out, testing::HasSubstr("] _QELMivoMytaskMain@0 returned 476\n"));
}

// A failing check says what the task did in the names its trace uses.
TEST(TeamNames, AMismatchIsReportedInTheTeamsNames)
{
    const TempFile names(kTeamNames);
    const std::string script = team_check("10");
    const HostRun run =
        run_host({"--strict", "--names", names.path(), task("mytask_a.dll")}, &script);
    EXPECT_EQ(run.status, 4u) << run.err << run.out;
    EXPECT_THAT(run.out, testing::HasSubstr("made receive(mailbox={17, 34, 51}, timeout=100 "
                                            "[expected 10], message=0x"));
}

// A script without the names file reads no team name; with it, a name
// that is the team's for one call cannot be given to another.
TEST(TeamNames, ATeamsNameIsNoNameWithoutItsFile)
{
    const std::string script = team_check("100");
    const HostRun run = run_host({task("mytask_a.dll")}, &script);
    EXPECT_EQ(run.status, 2u);
    EXPECT_EQ(run.err,
              run.script + ":1: error: no kernel call or stand-in entry named 'make_mailbox'\n");
}

// Filters read calls by every name: the team's, the catalog's with or
// without leading zeros, and by number, whatever name the trace shows.
TEST(TeamNames, FiltersTakeEveryNameOfACall)
{
    const TempFile names(kTeamNames);
    const std::string example = program_folder() + "scripts\\mytask.script";
    for (const char *filter : {"receive", "kcall_7", "kcall_007", "0007", "7"}) {
        const HostRun run = run_host({"--script", example, "--names", names.path(),
                                      std::string("--trace=") + filter, task("mytask_a.dll")});
        EXPECT_EQ(run.status, 0u) << filter << run.err;
        EXPECT_THAT(run.out, testing::HasSubstr("] receive(mailbox=")) << filter;
        EXPECT_THAT(run.out, testing::Not(testing::HasSubstr("make_mailbox"))) << filter;
    }
    for (const char *filter : {"!receive", "!kcall_7"}) {
        const HostRun run = run_host({"--script", example, "--names", names.path(),
                                      std::string("--trace=") + filter, task("mytask_a.dll")});
        EXPECT_EQ(run.status, 0u) << filter << run.err;
        EXPECT_THAT(run.out, testing::Not(testing::HasSubstr("receive("))) << filter;
        EXPECT_THAT(run.out, testing::HasSubstr("] make_mailbox(")) << filter;
    }
}

// A run traced with the team's names becomes a script in those names that
// replays the task, given the same names file, every text kept.
TEST(TeamNames, ARecordingWithTheTeamsNamesReplays)
{
    const TempFile names(kTeamNames);
    const std::string example = program_folder() + "scripts\\mytask.script";
    const HostRun recorded =
        run_host({"--json", "--names", names.path(), "--script", example, task("mytask_a.dll")});
    ASSERT_EQ(recorded.status, 0u) << recorded.err;
    const TempFile trace(recorded.out);
    const HostRun script = run_host({"--names", names.path(), "--to-script", trace.path()});
    EXPECT_EQ(script.status, 0u) << script.err;
    EXPECT_THAT(script.out, testing::HasSubstr("\nexpect make_mailbox label=\"MyMbx\" x1=8 "
                                               "mailbox=* -> 0 mailbox={17, 34, 51}\n"));
    const HostRun replayed = run_host(
        {"--strict", "--names", names.path(), "--replay", trace.path(), task("mytask_a.dll")});
    EXPECT_EQ(replayed.status, 0u) << replayed.err << replayed.out;
}

} // namespace
