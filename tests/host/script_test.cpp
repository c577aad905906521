// Scripts the host refuses: each fault stops it with FILE:LINE: and a
// message, exit status 2, before anything runs; and scripts of malformed
// lines or random bytes never bring the host down.
#include <stdint.h>

#include <regex>
#include <string>

#include <gmock/gmock.h>

#include "tests/host/run_host.h"

namespace {

using namespace qeltest;

// One script the host must refuse, with the exact complaint expected. `says` starts with the line
// number, as in "2: unknown keyword 'answr'", because the path before it differs from run to run.
struct Fault {
    const char *label;
    // A std::string and not a C string, since some scripts hold NUL bytes; those are built with an
    // explicit length, or they would end at the NUL.
    std::string script;
    std::string says; // after "FILE:"
};

class ScriptFault : public testing::TestWithParam<Fault> {};

TEST_P(ScriptFault, NamesItsLineAndRunsNothing)
{
    const Fault &c = GetParam();
    // A module is passed as well, so there is something to run if the script were wrongly
    // accepted. Without it, empty output would prove nothing.
    const HostRun run = run_host({task("mytask_a.dll")}, &c.script);
    EXPECT_EQ(run.status, 2u);
    // The whole of standard error is compared, so a second message or a missing line end fails
    // too. run.script still holds the path after the file itself is deleted.
    EXPECT_EQ(run.err, run.script + ":" + c.says + "\n");
    EXPECT_EQ(run.out, "") << "nothing runs";
}

// "module m0.dll" to "module mN-1.dll", a line each.
std::string many_modules(int count)
{
    std::string script;
    for (int i = 0; i < count; ++i)
        script += "module m" + std::to_string(i) + ".dll\n";
    return script;
}

// Byte ranges in the messages are inclusive and follow from 4-byte words: two words at @12 cover
// 12 to 19, past a part that ends at 15. At @0xFFFFFFFC, two words end at 4294967299, which no
// longer fits in 32 bits; a sum that wrapped would give 3 and seem to lie below the end of the
// part. Comment and blank lines count towards line numbers, and module names match whatever their
// case, so A.DLL repeats a.dll. Very long tokens are quoted by their first 40 characters and
// "...".
const Fault kFaults[] = {
    {"unknown_keyword", "answer 7 0\n  answr 7 0\n", "2: unknown keyword 'answr'"},
    {"keyword_of_control_bytes", "\x01\x02 7", "1: unknown keyword '\\x01\\x02'"},
    {"malformed_number", "answer 7 zero", "1: malformed number 'zero'"},
    {"hex_without_digits", "answer 7 0x", "1: malformed number '0x'"},
    {"negative_hex", "answer 7 -0x5", "1: malformed number '-0x5'"},
    {"number_too_large", "answer 7 4294967296", "1: number out of range '4294967296'"},
    {"number_too_small", "answer 7 -2147483649", "1: number out of range '-2147483649'"},
    {"hex_too_long", "return internal_malloc 0x100000000", "1: number out of range '0x100000000'"},
    {"no_such_call", "# comments and blank lines count\n\nanswer 44 0\nanswer 200 0 # no 200\n",
     "4: no call has number 200"},
    {"offset_not_a_multiple_of_4", "answer 7 0 @14 1", "1: offset 14 is not a multiple of 4"},
    {"words_past_the_reply_part", "answer 7 0 @12 1 2",
     "1: words at bytes 12 to 19 do not fit the reply part of kcall_7 (bytes 12 to 15)"},
    {"words_in_the_header", "answer 44 0 @8 1",
     "1: words at bytes 8 to 11 do not fit the reply part of kcall_44 (bytes 12 to 23)"},
    {"words_wrapping_around", "answer 98 0 @0xFFFFFFFC 1 2",
     "1: words at bytes 4294967292 to 4294967299 do not fit the reply part of kcall_98 (bytes "
     "12 to 39)"},
    {"call_without_reply_part", "answer 5 0 @12 1",
     "1: kcall_5 has no reply part to write words into"},
    {"words_without_offset", "answer 7 0 12",
     "1: expected @OFFSET or REPLY=VALUE after the code, found '12'"},
    {"offset_without_words", "answer 7 0 @12", "1: no words after @12"},
    {"answer_without_code", "answer 7", "1: answer needs a call number (or *) and a code"},
    {"default_with_words", "answer * 5 @12 1", "1: answer * takes a code only"},
    {"default_twice", "answer * 5\nanswer * 6", "2: answer * given twice (first on line 1)"},
    {"unknown_entry", "return internal_mallocc 5", "1: no stand-in entry named 'internal_mallocc'"},
    {"return_without_value", "return internal_malloc", "1: return needs an entry name and a value"},
    {"return_with_more", "return internal_malloc 1 2", "1: return needs an entry name and a value"},
    {"space_after_at", "answer 7 0 @ 12",
     "1: no offset after @ (write it right after the @, as @12)"},
    {"nul_byte_in_a_token", std::string("return internal_statusfp\0junk 0x1f", 34),
     "1: a NUL byte in 'internal_statusfp\\x00junk 0x'"},
    {"string_not_closed", "expect 2 name=\"MyBox -> 0", "1: no closing \" in 'name=\"MyBox -> 0'"},
    {"words_not_closed", "expect 7 id={1, 2 -> 0", "1: no closing } in 'id={1, 2 -> 0'"},
    {"text_after_a_string", "expect 2 name=\"ab\"cd -> 0",
     "1: text after the closing quote in '\"ab\"cd'"},
    {"text_after_words", "expect 7 id={1,2,3}x -> 0", "1: text after the closing } in '{1,2,3}x'"},
    // Words do not nest: read flat, however deep the braces.
    {"nested_words", "expect kcall_7 id={" + std::string(50000, '{') + "} -> 0",
     "1: words in '" + std::string(40, '{') + "...' are numbers or *"},
    {"a_million_nested_words", "expect kcall_7 id={" + std::string(1000000, '{') + "} -> 0",
     "1: words in '" + std::string(40, '{') + "...' are numbers or *"},
    {"a_string_among_words", "expect 7 id={1,\"a\",3} -> 0",
     "1: words in '{1,\"a\",3}' are numbers or *"},
    {"expect_unknown_call", "expect kcall_200 -> 0", "1: no call has number 200"},
    {"expect_unknown_entry", "expect internal_mallocc -> 0",
     "1: no kernel call or stand-in entry named 'internal_mallocc'"},
    {"expect_without_arrow", "expect 7 x1=1 0",
     "1: expect needs -> and the code the call is "
     "answered with"},
    {"expect_without_code", "expect 7 ->", "1: no code after ->"},
    {"unknown_argument", "expect 7 x2=1 -> 0", "1: kcall_7(id, x1, r1) has no argument named 'x2'"},
    {"argument_twice", "expect 7 x1=1 x1=2 -> 0", "1: x1 given twice"},
    {"argument_without_value", "expect 7 x1= -> 0", "1: expected NAME=VALUE, found 'x1='"},
    {"name_for_a_word", "expect 7 x1=\"a\" -> 0", "1: x1 is a 4-byte word, not a name"},
    {"words_for_a_word", "expect 7 x1={1,2} -> 0", "1: x1 is a 4-byte field, not 2 words"},
    {"id_of_two_words", "expect 7 id={1,2} -> 0", "1: id is a 12-byte field, not 2 words"},
    {"id_of_one_word", "expect 7 id=1 -> 0", "1: id is 3 words: write {...}"},
    {"name_too_long", "expect 2 name=\"MyMailbox\" -> 0",
     "1: name holds at most 8 bytes of a name, not 9"},
    {"unknown_escape", "expect 2 name=\"a\\n\" -> 0",
     "1: unknown escape in '\"a\\n\"' (\\\" \\\\ and \\xNN are known)"},
    {"service_argument_unknown", "expect internal_malloc bytes=4 -> *",
     "1: internal_malloc has no argument named 'bytes'"},
    {"service_text_for_a_word", "expect internal_malloc size=\"4\" -> *",
     "1: size of internal_malloc is a word"},
    {"service_with_reply", "expect internal_malloc -> 0 @12 1",
     "1: internal_malloc gives a result only, after ->"},
    {"kernel_call_any_code", "expect 7 -> *", "1: malformed number '*'"},
    {"unknown_reply", "expect 7 -> 0 r2=1", "1: kcall_7 has no reply named 'r2'"},
    {"reply_any", "expect 2 -> 0 idOut={1,*,3}", "1: a reply word is a number, not *"},
    {"reply_text", "answer 7 0 r1=\"x\"",
     "1: a reply is written as a number or {words}, not '\"x\"'"},
    {"times_zero", "expect 7 -> 0 times 0", "1: times is from 1 to 1000000, not 0"},
    {"module_without_name", "module", "1: module needs the module's file name, as NAME.dll"},
    {"module_with_folder", "module tasks\\a.dll",
     "1: module names a file, without its folder: "
     "'tasks\\a.dll'"},
    {"module_twice", "module a.dll\nanswer 7 0\nmodule A.DLL\n",
     "3: module A.DLL given twice (first on line 1)"},
    {"module_twice_among_200000", many_modules(200000) + "module M0.dll\n",
     "200001: module M0.dll given twice (first on line 1)"},
    {"default_twice_in_a_part", "module a.dll\nanswer * 1\nanswer * 2\n",
     "3: answer * given twice (first on line 2)"},
};

INSTANTIATE_TEST_SUITE_P(Faults, ScriptFault, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<Fault> &p) {
                             // The label becomes part of the test's name, so it must be unique in
                             // the table and use only letters, digits and underscores.
                             return std::string(p.param.label);
                         });

// Deterministic bytes: from the whole byte range, or from the characters
// scripts are made of.
std::string random_bytes(uint32_t seed, size_t length, const std::string &alphabet)
{
    std::string bytes;
    for (size_t i = 0; i < length; ++i) {
        // Unsigned arithmetic wraps modulo 2^32 by definition, so a seed gives the same bytes with
        // any compiler and a failing case can be repeated.
        seed = seed * 1664525u + 1013904223u;
        // The upper half is used because the low bits of such a generator repeat after short
        // cycles. Seed 1 becomes 1015568748, whose upper half is 15496; with an empty alphabet the
        // first byte is its low 8 bits, 0x88.
        const uint32_t pick = seed >> 16;
        bytes +=
            alphabet.empty() ? static_cast<char>(pick & 0xFF) : alphabet[pick % alphabet.size()];
    }
    return bytes;
}

std::string repeated(const std::string &text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// A script with no expected outcome: the test works out from the exit status which checks apply,
// so a new entry needs only a label and its bytes.
struct Bytes {
    const char *label;
    std::string script;
};

class ScriptBytes : public testing::TestWithParam<Bytes> {};

// Refused with one line that names the script, or run to the end: never a
// crash, never a run cut short.
TEST_P(ScriptBytes, AreRefusedOrRunNeverCrash)
{
    const HostRun run = run_host({task("mytask_a.dll")}, &GetParam().script);
    if (run.status == 2) {
        // The path goes into the pattern literally, so its backslashes, dots and other special
        // characters are escaped first: "a.b" becomes "a\.b". regex_match must cover the whole
        // text, which allows exactly one line.
        EXPECT_TRUE(std::regex_match(
            run.err, std::regex(std::regex_replace(run.script, std::regex(R"([\\.^$|()\[\]{}*+?])"),
                                                   R"(\$&)") +
                                R"(:\d+: [^\n]+\n)")))
            << run.err;
        EXPECT_EQ(run.out, "");
        return;
    }
    if (run.status == 4) { // checks that failed, each reported
        // One report is enough here. It has to begin a line, hence (^|\n), and may carry a "[name
        // number] " prefix before the word.
        EXPECT_TRUE(std::regex_search(
            run.out,
            std::regex("(^|\n)(\\[\\S+ \\d+\\] )?(mismatch|unexpected|unmet): line \\d+: ")))
            << run.out;
        return;
    }
    // Any other status ends the test here, including kHung for a host that ran out of time and
    // 0xFFFFFFFF for one that could not be started. The checks below make sense only for a
    // finished run.
    ASSERT_TRUE(run.status == 0 || run.status == 3) << "status " << run.status << "\n" << run.err;
    const std::regex returned(R"(\[mytask_a.dll \d+\] _QELMivoMytaskMain@0 returned (-?\d+))");
    std::smatch match;
    // `match` refers into run.out rather than copying from it, so run.out must stay unchanged
    // while match[1] is used.
    ASSERT_TRUE(std::regex_search(run.out, match, returned)) << run.out;
    // Ties the status to the module's own result in both directions: a return of 0 must come with
    // status 0, and any other value, such as -5, with status 3.
    EXPECT_EQ(match[1] == "0", run.status == 0);
}

// Single characters are drawn from this, not words, and one that occurs more often, such as the
// space, is drawn more often. It must stay defined above kBytes, which uses it while being
// initialised; objects at this level are initialised in the order they are written.
const std::string kScriptCharacters = "answer return * @ # 0x -1 7 2 44 98 12 16 20 \n\t\r";
// And those of expectations and module parts.
const std::string kCheckCharacters =
    "expect module times -> = x1 r1 id name idOut \" { } , * @ # 0x -1 7 2 44 12 \n\t";

// The hand-written entries try line ends, NUL bytes and sheer length. "many_words", for one, puts
// 100 words at @12, bytes 12 to 411, far past the end at 39 that kFaults gives for kcall_98. The
// random entries use the seeds 1 to 8, one each, so no two start from the same state; changing a
// seed or a length changes the script being tested.
const Bytes kBytes[] = {
    {"empty", ""},
    {"comments_only", "# nothing\n   # more\n\n"},
    {"no_final_newline", "answer 7 0 @12 5"},
    {"crlf_lines", "answer 7 0 @12 5\r\nanswer 2 0 @20 1 2 3\r\n"},
    {"nul_bytes", std::string("answer 7 0\0 @12 5\n", 18)},
    {"long_line", "answer 7 0 @12 " + std::string(100000, '1')},
    {"many_words", "answer 98 0 @12" + repeated(" 1", 100)},
    {"many_answers", repeated("answer 7 0 @12 9\n", 2000)},
    {"long_token", std::string(5000, 'a')},
    {"lone_at", "answer 7 0 @"},
    {"lone_minus", "answer 7 -"},
    {"deep_comment", "answer 7 0 # @12 1 2 3 4 5"},
    {"random_bytes_1", random_bytes(1, 400, "")},
    {"random_bytes_2", random_bytes(2, 4000, "")},
    {"random_bytes_3", random_bytes(3, 64, "")},
    {"random_script_1", random_bytes(4, 300, kScriptCharacters)},
    {"random_script_2", random_bytes(5, 300, kScriptCharacters)},
    {"random_script_3", random_bytes(6, 2000, kScriptCharacters)},
    {"random_checks_1", random_bytes(7, 300, kCheckCharacters)},
    {"random_checks_2", random_bytes(8, 2000, kCheckCharacters)},
    {"expectations_of_every_kind",
     "module mytask_a.dll\nexpect 2 name=\"MyMbx\" x1=8 -> 0 idOut={1,2,3}\n"
     "expect 7 id={1,*,3} -> 0 r1=5 times 2\nexpect internal_statusfp -> 0x1f\n"},
};

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptBytes, testing::ValuesIn(kBytes),
                         [](const testing::TestParamInfo<Bytes> &p) {
                             return std::string(p.param.label);
                         });

} // namespace
