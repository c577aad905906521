// The host fed what a user's mistakes and damaged files give it, from fixed
// seeds: scripts mutated from a working one or made of random tokens, JSON
// traces mutated for --to-script and --replay, and
// task modules whose export table has bytes changed. Every run ends with
// one of the documented statuses and the host's own words: never a crash
// (Wine's "Unhandled ..." and its crash dump), never a hang. Each kind of
// damage to the table is named.
#include <windows.h>

#include <stdint.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "tests/host/fuzz_support.h"
#include "tests/host/run_host.h"
#include "tests/support/journal.h"

namespace {

using namespace qeltest;

// Words of the script language mixed with numbers at or past the 32-bit limits (4294967296 is one
// more than 0xFFFFFFFF), marks cut short such as "0x" and "@", both kinds of line end, and the
// bytes 0x01 and 0xff.
const char *const kTokens[] = {
    "answer",
    "return",
    "*",
    "@12",
    "@20",
    "@0",
    "@16",
    "@0xFFFFFFFC",
    "0",
    "-1",
    "7",
    "2",
    "44",
    "98",
    "5",
    "0xFFFFFFFF",
    "-2147483648",
    "#",
    "\n",
    "\r\n",
    "\t",
    "4294967296",
    "internal_malloc",
    "internal_statusfp",
    "0x",
    "@",
    "-",
    "\x01",
    "\xff",
};

// A script of random tokens, or one edited from the example task's.
std::string fuzzed_script(std::mt19937 &random, const std::string &example)
{
    std::string script;
    // About one script in three is made of tokens alone, 0 to 59 of them, so an empty script is
    // possible.
    if (below(random, 3) == 0) {
        for (uint32_t n = below(random, 60); n > 0; --n)
            script += std::string(kTokens[below(random, sizeof kTokens / sizeof *kTokens)]) +
                      (below(random, 4) == 0 ? "\n" : " ");
        return script;
    }
    script = example;
    for (uint32_t n = 1 + below(random, 4); n > 0; --n) {
        // Drawn anew for each edit because the length changes. The added 1 lets `at` equal the
        // size, where erase, insert and substr are valid but there is no byte to change, hence the
        // check in case 0. It also keeps the bound above 0 once edits have emptied the script.
        const size_t at = below(random, static_cast<uint32_t>(script.size() + 1));
        switch (below(random, 4)) {
        case 0: // a byte changed
            if (at < script.size())
                script[at] = static_cast<char>(below(random, 256));
            break;
        case 1: // a stretch dropped
            script.erase(at, below(random, 12));
            break;
        case 2: // a token put in
            script.insert(at, std::string(" ") +
                                  kTokens[below(random, sizeof kTokens / sizeof *kTokens)] + " ");
            break;
        default: // a line repeated
            // Copies from `at` through the next newline and puts the copy in front: with `at` 5
            // and the newline at 9, 9 - 5 + 1 gives 5 characters. From mid-line only the line's
            // tail is repeated. Without a newline, npos - at + 1 wraps to a length past the end,
            // which substr cuts to the rest, or to 0 when `at` is 0.
            script.insert(at, script.substr(at, script.find('\n', at) - at + 1));
            break;
        }
    }
    return script;
}

TEST(Fuzz, ScriptsEndWithADocumentedStatusAndTheHostsOwnWords)
{
    const std::string example = file_bytes(program_folder() + "scripts\\mytask.script");
    // file_bytes gives an empty text for a file it cannot open, so this catches a missing example
    // before 300 cases are made from nothing.
    ASSERT_FALSE(example.empty());
    std::mt19937 random(20261224);
    std::vector<std::string> scripts;
    // All scripts are drawn on this thread before a host starts: the order of draws then depends
    // on the seed alone, and the addresses passed to run_host stay valid because the vector no
    // longer grows.
    for (int i = 0; i < 300; ++i)
        scripts.push_back(fuzzed_script(random, example));
    const std::vector<HostRun> runs = run_all(
        scripts.size(), [&](size_t i) { return run_host({task("mytask_a.dll")}, &scripts[i]); });
    // The module itself is undamaged here, so a run that ends with 0 or 3 must also show the task
    // returning or faulting, hence `true`.
    expect_all_judged(runs, scripts, true);
}

// Fields of the export directory.
const size_t kNumberOfNames = 24, kAddressOfFunctions = 28, kAddressOfNames = 32,
             kAddressOfNameOrdinals = 36;

// A copy of the module with its export table damaged: bytes changed at
// random, or one of the directory's words set to a value at an edge.
std::string damaged(std::mt19937 &random, PeFile file)
{
    static const uint32_t kEdges[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFF, 0x10000};
    if (below(random, 3) == 0) {
        const size_t field =
            file.directory(12 + 4 * below(random, 7)); // Name .. AddressOfNameOrdinals
        uint32_t value = kEdges[below(random, sizeof kEdges / sizeof *kEdges)];
        if (below(random, 2) == 0)
            value = random();
        file.set(field, value);
        return file.bytes();
    }
    // Changes 1 to 4 single bytes within the size the data directory states, which can take in the
    // tables and names behind the 40-byte export directory. That size must not be 0, since `below`
    // divides by it. A byte can be given the value it already had, so a copy may equal the module.
    for (uint32_t n = 1 + below(random, 4); n > 0; --n)
        file.set(file.directory(below(random, file.export_size())), below(random, 256), 1);
    return file.bytes();
}

TEST(Fuzz, TaskModulesWithADamagedExportTableAreRefusedOrRunNeverCrash)
{
    const PeFile module(file_bytes(task("mytask_a.dll")));
    // offset_of gives 0 when no section holds the RVA. PeFile::directory would then return the
    // bare field offset, and the changes would land in the file's first bytes instead of the
    // export table.
    ASSERT_NE(module.offset_of(module.export_rva()), 0u);
    std::mt19937 random(1224);
    std::vector<std::string> paths, changes;
    for (int i = 0; i < 300; ++i) {
        const std::string copy = damaged(random, module);
        std::string change;
        for (size_t at = 0; at < copy.size(); ++at)
            if (copy[at] != module.bytes()[at])
                change += "byte " + std::to_string(at) +
                          " of the file: " + std::to_string(static_cast<unsigned char>(copy[at])) +
                          "\n";
        paths.push_back(temp_module("qelfuzz" + std::to_string(i)));
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a host opens it.
        std::ofstream(paths.back(), std::ios::binary) << copy;
        changes.push_back(change);
    }
    const std::vector<HostRun> runs =
        run_all(paths.size(), [&](size_t i) { return run_host({paths[i]}); });
    expect_all_judged(runs, changes, false);
    for (const std::string &path : paths)
        DeleteFileA(path.c_str());
}

struct Damage {
    const char *label;
    std::function<void(PeFile &)> change;
    // Matched as a substring, so a text may stop before a number that depends on how the module
    // was laid out, as the two name table cases do.
    std::string says; // after "qelhost: <module> "
};

// The one export's slot in the address table, and its name's entry.
size_t first_address(const PeFile &file)
{
    // The directory's word at 28 holds the RVA of the address table; offset_of turns it into a
    // place in the file. The table's first four bytes are slot 0, itself an RVA.
    return file.offset_of(file.word(file.directory(kAddressOfFunctions)));
}

size_t first_name(const PeFile &file)
{
    // This is the place of the name's RVA, not of its characters: writing here points the export
    // at another name and leaves the text alone.
    return file.offset_of(file.word(file.directory(kAddressOfNames)));
}

TEST(DamagedExportTable, EachFaultIsNamedAndNothingRuns)
{
    const PeFile module(file_bytes(task("mytask_a.dll")));
    const uint32_t dataRva = module.section_rva(".data");
    // section_rva gives 0 for a section it does not find; address_in_data would then write address
    // 0 and repeat the address_0 case.
    ASSERT_NE(dataRva, 0u);
    // The module has one export, so slot 0 is the only valid one: slot 1 tests the first value
    // past the table, slot 5 one further on. Ordinals are two bytes wide, hence the size 2 in
    // those cases. An export whose address lies within the export directory's own range counts as
    // a forwarder, so export_rva() + 40, just behind the 40-byte directory, makes the bytes there
    // stand for a MODULE.NAME text.
    const Damage damages[] = {
        {"names_past_the_image", [](PeFile &f) { f.set(f.directory(kNumberOfNames), 0x40000000); },
         "has a damaged export table: its name table (1073741824 entries at RVA "},
        {"names_past_their_section", [](PeFile &f) { f.set(f.directory(kNumberOfNames), 0x100); },
         "has a damaged export table: its name table (256 entries at RVA "},
        {"addresses_outside",
         [](PeFile &f) { f.set(f.directory(kAddressOfFunctions), 0xFFFFFFF0); },
         "has a damaged export table: its address table (1 entry at RVA 0xfffffff0) lies outside "
         "the module"},
        {"ordinals_outside",
         [](PeFile &f) { f.set(f.directory(kAddressOfNameOrdinals), 0x7FFFFFFF); },
         "has a damaged export table: its ordinal table (1 entry at RVA 0x7fffffff) lies outside "
         "the module"},
        {"name_outside", [](PeFile &f) { f.set(first_name(f), 0x00FFFFF0); },
         "has a damaged export table: its name 0 (at RVA 0xfffff0) lies outside the module"},
        {"slot_past_the_table",
         [](PeFile &f) { f.set(f.offset_of(f.word(f.directory(kAddressOfNameOrdinals))), 5, 2); },
         "has a damaged export table: its name _QELMivoMytaskMain@0 is given slot 5 of an address "
         "table of 1"},
        {"slot_at_the_tables_size",
         [](PeFile &f) { f.set(f.offset_of(f.word(f.directory(kAddressOfNameOrdinals))), 1, 2); },
         "has a damaged export table: its name _QELMivoMytaskMain@0 is given slot 1 of an address "
         "table of 1"},
        {"address_0", [](PeFile &f) { f.set(first_address(f), 0); },
         "has a damaged export table: its export _QELMivoMytaskMain@0 has the address RVA 0x0, "
         "outside the module"},
        {"address_outside", [](PeFile &f) { f.set(first_address(f), 0x7FFFFFFF); },
         "has a damaged export table: its export _QELMivoMytaskMain@0 has the address RVA "
         "0x7fffffff, outside the module"},
        {"forwarded_to_no_module", [](PeFile &f) { f.set(first_address(f), f.export_rva() + 40); },
         "has a damaged export table: its export _QELMivoMytaskMain@0 is forwarded by a text "
         "that is not MODULE.NAME"},
        {"address_in_data", [dataRva](PeFile &f) { f.set(first_address(f), dataRva); },
         "exports _QELMivoMytaskMain@0 as data, not as code to run"},
    };
    std::vector<std::string> paths;
    for (const Damage &d : damages) {
        // PeFile holds its bytes by value, so the change stays in this copy and does not add up
        // with the next one.
        PeFile copy = module;
        d.change(copy);
        paths.push_back(temp_module(std::string("qeldamaged_") + d.label));
        std::ofstream(paths.back(), std::ios::binary) << copy.bytes();
    }
    const std::vector<HostRun> runs =
        run_all(paths.size(), [&](size_t i) { return run_host({paths[i]}); });
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(damages[i].label);
        EXPECT_EQ(runs[i].status, 1u);
        EXPECT_THAT(runs[i].err,
                    testing::HasSubstr("qelhost: " + paths[i] + " " + damages[i].says));
        EXPECT_EQ(runs[i].out, "") << "nothing runs";
        DeleteFileA(paths[i].c_str());
    }
}

// A trace of each kind of event --to-script and --replay read, and what
// the mutations put into it.
const char kTrace[] =
    R"({"event":"interrupt","thread":7,"module":"a.dll","name":"BKFMivoIntrDisable","args":{"table":"0x00000000","caller":"_pIntr_disableFunc"},"result":0,"seq":0,"ts":1.500,"dur":0.250}
{"event":"kcall","thread":7,"module":"a.dll","call":2,"name":"kcall_2","args":{"name":"Box","x1":8,"idOut":"0x010afe5c"},"result":0,"reply":{"idOut":[17,34,51]},"copied":["idOut"],"seq":2,"ts":2.000,"dur":1.000}
{"event":"kcall","thread":7,"module":"a.dll","call":7,"name":"kcall_7","args":{"id":[17,34,51],"x1":100,"r1":"0x010afe54"},"unfinished":true,"seq":4,"ts":3.500}
{"event":"kcall","thread":9,"module":"b.dll","call":5,"name":"kcall_5","args":{"id":[0,0,0]},"result":0,"reply":{},"copied":[],"seq":6,"ts":4.000,"dur":0.250}
{"event":"kcall","thread":7,"module":"a.dll","call":7,"name":"kcall_7","args":{},"result":0,"reply":{"r1":42},"copied":["r1"],"resumed":true,"seq":4,"ts":3.500,"dur":2.000}
{"event":"service","thread":9,"module":"b.dll","name":"internal_malloc","args":{"size":256},"result":"0x00501234","seq":8,"ts":6.000,"dur":0.100}
{"event":"service","thread":9,"module":"b.dll","name":"internal_OutputDebugString","args":{"text":"a long te"},"result":0,"cut":["text"],"seq":10,"ts":6.500,"dur":0.100}
{"event":"kcall","thread":9,"module":"b.dll","call":999,"name":"kcall_999","args":{},"result":0,"reply":{},"copied":[],"mark":"no call has this number","raw":[999,16,12,7],"seq":12,"ts":7.000,"dur":0.100}
{"event":"result","thread":7,"module":"a.dll","name":"_QELMivoAMain@0","args":{},"result":0}
{"event":"unused","name":"answer","args":{"call":8,"code":-1,"offset":12,"words":[7]}}
)";

const char *const kTraceTokens[] = {"true",
                                    "false",
                                    "null",
                                    "100.9",
                                    "-0.5",
                                    "4294967296",
                                    "-2147483649",
                                    "1e5",
                                    "0x10",
                                    "\"x1\":",
                                    "{",
                                    "}",
                                    "[",
                                    "]",
                                    ",",
                                    ":",
                                    "\"",
                                    "\\",
                                    "\\u0000",
                                    "\\u0100",
                                    "\n",
                                    "\r\n",
                                    "\x01",
                                    "\xff",
                                    "\"unfinished\":true,",
                                    "\"resumed\":true,",
                                    "\"unfinished\":false,",
                                    "\"module\":\"A.DLL\",",
                                    "\"module\":\"c:\\\\a.dll\",",
                                    "\"args\":{\"x9\":1},",
                                    "\"name\":\"kcall_5\",",
                                    "\"name\":\"internal_free\",",
                                    "\"name\":\"a b\",",
                                    "\"event\":\"result\",",
                                    "\"result\":\"0x0\",",
                                    "\"reply\":{\"r9\":1},"};

// The trace with a few bytes, stretches, tokens or lines changed.
std::string fuzzed_trace(std::mt19937 &random)
{
    std::string trace = kTrace;
    const uint32_t tokens = sizeof kTraceTokens / sizeof *kTraceTokens;
    for (uint32_t n = 1 + below(random, 4); n > 0; --n) {
        const size_t at = below(random, static_cast<uint32_t>(trace.size() + 1));
        // Finds the start of the line holding `at`: the search begins one character before it, so
        // a position right after a newline belongs to the line that starts there. Position 0 is
        // treated apart, as there is nothing before it.
        const size_t line = trace.rfind('\n', at == 0 ? 0 : at - 1);
        const size_t start = line == std::string::npos || at == 0 ? 0 : line + 1;
        switch (below(random, 5)) {
        case 0: // a byte changed
            if (at < trace.size())
                trace[at] = static_cast<char>(below(random, 256));
            break;
        case 1: // a stretch dropped
            trace.erase(at, below(random, 16));
            break;
        case 2: // a token put in
            trace.insert(at, kTraceTokens[below(random, tokens)]);
            break;
        case 3: // a line repeated
            // Copies the line with its newline and puts it in front of itself. At the end of the
            // text `start` can equal the size; the copy is then empty.
            trace.insert(start, trace.substr(start, trace.find('\n', start) - start + 1));
            break;
        default: // a line dropped
            trace.erase(start, trace.find('\n', start) - start + 1);
            break;
        }
    }
    return trace;
}

// What is wrong with how --to-script and --replay of one trace ended ("" when
// nothing): both refuse it alike, by its file and line, or the script is
// written and the replay runs it (the script reader takes every line).
std::string judged_trace(const std::string &file, const HostRun &script, const HostRun &replay)
{
    // Hangs and crashes are looked for in both runs first, so that they are not reported as a
    // wrong status or a missing line.
    for (const HostRun *run : {&script, &replay}) {
        if (run->status == kHung)
            return "hung, or crashed into the debugger";
        if (run->err.find("Unhandled") != std::string::npos ||
            run->err.find("std::") != std::string::npos)
            return "crashed";
    }
    if (script.status == 2) {
        const std::vector<std::string> said = lines_of(script.err);
        if (said.size() != 1 || said[0].compare(0, file.size() + 1, file + ":") != 0 ||
            !script.out.empty())
            return "--to-script refused it without one line naming the trace";
        if (replay.status != 2 || replay.err != script.err)
            return "--replay did not refuse it as --to-script did";
        return "";
    }
    // 22 is the length of the comment opening that a written script must begin with.
    if (script.status != 0 || script.out.compare(0, 22, "# The run recorded in ") != 0)
        return "--to-script ended with status " + std::to_string(script.status);
    for (const std::string &note : lines_of(script.err))
        if (note.compare(0, 9, "qelhost: ") != 0)
            return "a line that is not the host's: " + note;
    // Status 2 is a refusal. --to-script has accepted the trace by now, so the script it wrote
    // must not be what the reader turns down.
    if (replay.status == 2)
        return "the script --to-script wrote is refused when replayed";
    // The replay runs forty_seven.dll, not the modules named in the trace, so a failed task (3)
    // and failed checks (4) are accepted as well as 0.
    if (replay.status != 0 && replay.status != 3 && replay.status != 4)
        return "--replay ended with status " + std::to_string(replay.status);
    return "";
}

TEST(TraceFuzz, JsonTracesAreRefusedByLineOrBecomeScriptsThatReadBack)
{
    std::mt19937 random(23);
    std::vector<std::string> traces;
    std::vector<std::string> files;
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    for (int i = 0; i < 250; ++i) {
        traces.push_back(fuzzed_trace(random));
        files.push_back(std::string(folder) + "qelfuzz_trace_" + std::to_string(i) + ".jsonl");
        std::ofstream(files.back(), std::ios::binary) << traces.back();
    }
    // Two runs for each trace: an even index converts it, the odd one after it replays it. Index
    // 7, for example, is the replay of files[3].
    const std::vector<HostRun> runs = run_all(2 * traces.size(), [&](size_t i) {
        return i % 2 == 0 ? run_host({"--to-script", files[i / 2]})
                          : run_host({"--replay", files[i / 2], task("forty_seven.dll")});
    });
    for (size_t i = 0; i < traces.size(); ++i) {
        const HostRun &script = runs[2 * i];
        const HostRun &replay = runs[2 * i + 1];
        EXPECT_EQ(judged_trace(files[i], script, replay), "")
            << "case " << i << "\n--- trace\n"
            << traces[i] << "--- --to-script, status " << script.status << "\n"
            << script.err << script.out.substr(0, 2000) << "--- --replay, status " << replay.status
            << "\n"
            << replay.err;
        // Deleted only now, because both runs of a trace read the same file.
        DeleteFileA(files[i].c_str());
    }
}

} // namespace
