// The floating-point operations, each state of the kernel library in a
// process of its own. The tests of a suite run in order.
#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "hostbind/hostbind.h"
#include "kcall/kcall.h"
#include "tests/support/journal_lines.h"
#include "tests/support/journal.h"
#include "tests/support/windows_watch.h"

namespace {

using namespace qeltest;
using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::Not;

// Runs three floating-point operations from one table and checks the order in which each proceeds:
// bind the kernel library and its interrupt pair, find the control table, enter the section, look
// up the export, call it, leave. Each suite breaks one of these steps, and the journal shows how
// far the operation got. The return value and g_lastResult must agree in each case, and this
// constant is the code expected when the control table cannot be found. What one test resolves
// stays resolved for the later tests of its suite.
constexpr int32_t kNoSection = 0x2300010B;

// Each operation on the same footing: `word` is the status word for
// MivoXfst, and the others leave it alone.
struct Operation {
    const char *name;
    const char *entry;
    int32_t (*run)(uint32_t *word);
    const char *note; // what the kernel library sees of the call made below
};

// The argument 0xF80 has bits 7 to 11 set. Shifted down by 7 they reach the export as 0x1f, beside
// the mask 0x8001f.
const Operation kOperations[] = {
    {"MivoXfcl", "internal_controlfp", [](uint32_t *) { return MivoXfcl(0xF80); },
     "internal_controlfp 0x1f 0x8001f"},
    {"MivoXfsc", "internal_clearfp", [](uint32_t *) { return MivoXfsc(0); }, "internal_clearfp"},
    {"MivoXfst", "internal_statusfp", [](uint32_t *word) { return MivoXfst(word); },
     "internal_statusfp"},
};

bool writes_status(const Operation &operation)
{
    return std::string(operation.name) == "MivoXfst";
}

// The operation's own section, with the kernel library's control table.
std::vector<std::string> in_section(const std::string &operation,
                                    const std::vector<std::string> &events)
{
    // The inner then puts the events after the disable line, the outer one adds the enable line.
    // These lines say "table" and the operation's name, which sets the section apart from the
    // internal bracket, whose lines say "null".
    return then(then({"BKFMivoIntrDisable table " + operation}, events),
                {"BKFMivoIntrEnable table " + operation});
}

// Must match the journal's spelling exactly: lower case and no padding, so 0x1F becomes "0x1f" and
// 0 becomes "0x0".
std::string hex(uint32_t value)
{
    char text[16];
    snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// Nothing of any operation reached the kernel library.
void expect_no_operation_reached_the_kernel()
{
    const std::vector<std::string> events = journal();
    // "MivoXf" would appear in the section's own lines and "fp" in the names of the three exports,
    // so neither an entered section nor a lookup or call of an export can pass unseen.
    EXPECT_THAT(events, Not(Contains(HasSubstr("MivoXf"))));
    EXPECT_THAT(events, Not(Contains(HasSubstr("fp"))));
}

// Runs `operation` expecting `code` from the binding, before the control
// table is even looked for: nothing recorded but the code, no word written.
void expect_binding_failure(const Operation &operation, int32_t code)
{
    // Both markers are set before the run so that a missing or unwanted write shows. The journal
    // is not cleared here: the caller has to do that before arming its failure.
    g_lastResult = kUntouched;
    uint32_t word = kUnwritten;
    EXPECT_EQ(operation.run(&word), code);
    EXPECT_EQ(g_lastResult, code);
    EXPECT_EQ(word, kUnwritten);
    EXPECT_THAT(journal(), Not(Contains(HasSubstr("g_pCntlTbl"))));
    expect_no_operation_reached_the_kernel();
}

// ---- Kernel library present with every export.

TEST(FloatingPoint, FirstUseLooksTheExportUpInsideTheOperationsOwnSection)
{
    // With the pair bound beforehand, the first operation has only the control table and its own
    // export left to look up.
    ASSERT_EQ(bind_interrupt_functions(), 0);
    bool first = true;
    for (const Operation &operation : kOperations) {
        SCOPED_TRACE(operation.name);
        clear_journal();
        g_lastResult = kUntouched;
        uint32_t word = kUnwritten;
        EXPECT_EQ(operation.run(&word), 0);
        EXPECT_EQ(g_lastResult, 0);
        std::vector<std::string> expected = in_section(
            operation.name,
            {"GetProcAddress libqelorkid.dll " + std::string(operation.entry), operation.note});
        // The table's lookup goes in front of the section because entering the section already
        // needs the table. The later operations find it in g_controlTable.
        if (first) // the control table, fetched once in the internal bracket
            expected = then(bracketed_lookup("libqelorkid.dll", "g_pCntlTbl"), expected);
        EXPECT_THAT(journal(), ElementsAreArray(expected));
        first = false;
    }
    // The export is a variable that holds the table's address, so the lookup yields a pointer to a
    // pointer. g_controlTable has to equal the value stored there, not the address of the export.
    auto *const *variable = reinterpret_cast<void *const *>(
        GetProcAddress(static_cast<HMODULE>(g_kernelLib), "g_pCntlTbl"));
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(g_controlTable, *variable);
}

// The kernel library gets (word >> 7) & 0x1F. For example 0xA80 >> 7 = 0x15, while 0x1000 is bit
// 12 and 0x7F ends at bit 6, so both give 0. The exact journal relies on the first test having
// resolved the export.
TEST(FloatingPoint, ControlBitsSevenToElevenReachTheKernelLibraryUnderTheMask)
{
    struct Case {
        uint32_t word, bits;
    };
    const Case cases[] = {
        {0xF80, 0x1F},   {0x7F, 0},          {0x800, 0x10}, {0x400, 0x08}, {0x200, 0x04},
        {0x100, 0x02},   {0x080, 0x01},      {0xA80, 0x15}, {0x540, 0x0A}, {0x1000, 0},
        {0xFFFFF07F, 0}, {0xFFFFFFFF, 0x1F}, {0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(hex(c.word));
        clear_journal();
        standin_set_return("internal_controlfp", 0xFFFF); // ignored
        g_lastResult = kUntouched;
        EXPECT_EQ(MivoXfcl(c.word), 0);
        EXPECT_EQ(g_lastResult, 0);
        EXPECT_THAT(journal(),
                    ElementsAreArray(in_section(
                        "MivoXfcl", {"internal_controlfp " + hex(c.bits) + " 0x8001f"})));
    }
}

// The task gets (flags & 0x1F) << 2. For example 0x8000A keeps 0x0A and becomes 0x28, while
// 0xFFFFFFE0 has none of the five low bits and becomes 0.
TEST(FloatingPoint, StatusFlagsReachTheTaskInBitsTwoToSix)
{
    struct Case {
        uint32_t flags, word;
    };
    const Case cases[] = {
        {0x1F, 0x7C}, {0x10, 0x40},    {0x08, 0x20},    {0x04, 0x10},
        {0x02, 0x08}, {0x01, 0x04},    {0x15, 0x54},    {0, 0},
        {0x80000, 0}, {0x8000A, 0x28}, {0xFFFFFFE0, 0}, {0xFFFFFFFF, 0x7C},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(hex(c.flags));
        clear_journal();
        standin_set_return("internal_statusfp", static_cast<intptr_t>(c.flags));
        g_lastResult = kUntouched;
        uint32_t word = kUnwritten;
        EXPECT_EQ(MivoXfst(&word), 0);
        EXPECT_EQ(word, c.word);
        EXPECT_EQ(g_lastResult, 0);
        EXPECT_THAT(journal(), ElementsAreArray(in_section("MivoXfst", {"internal_statusfp"})));
    }
}

TEST(FloatingPoint, ClearingIsTheSameWhateverTheArgument)
{
    // The journal is the same for each argument, and the scripted 0x1F must not turn up as the
    // result, which stays 0.
    for (uint32_t argument : {0u, 1u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(hex(argument));
        clear_journal();
        standin_set_return("internal_clearfp", 0x1F); // ignored
        g_lastResult = kUntouched;
        EXPECT_EQ(MivoXfsc(argument), 0);
        EXPECT_EQ(g_lastResult, 0);
        EXPECT_THAT(journal(), ElementsAreArray(in_section("MivoXfsc", {"internal_clearfp"})));
    }
}

// ---- No kernel library.

TEST(FloatingPointWithoutKernel, EachOperationReportsTheLoadErrorAndEntersNoSection)
{
    for (const Operation &operation : kOperations) {
        SCOPED_TRACE(operation.name);
        struct Case {
            uint32_t injected; // 0: the loader's own failure
            int32_t expected;
        };
        // The uninjected case comes first and shows the loader's real error; the second shows that
        // the code is handed on from the loader and not fixed. In both, the journal ends at the
        // failed load, before any lookup of the interrupt pair. The load is tried again for each
        // case, since no failure is kept.
        for (const Case &c : {Case{0, kModuleNotFound}, Case{0x2222, 0x2222}}) {
            if (c.injected != 0)
                fail_windows_call("LoadLibraryA", "libqelorkid.dll", c.injected);
            clear_journal();
            g_lastResult = kUntouched;
            uint32_t word = kUnwritten;
            EXPECT_EQ(operation.run(&word), c.expected);
            EXPECT_EQ(g_lastResult, c.expected);
            EXPECT_EQ(word, kUnwritten);
            EXPECT_THAT(journal(), ElementsAre("GetModuleHandleA libqelorkid.dll",
                                               "LoadLibraryA libqelorkid.dll"));
        }
    }
}

// ---- The interrupt pair only half there.

TEST(FloatingPointNoIntrEnable, EachOperationReportsTheBindingError)
{
    // Here the library loads but BKFMivoIntrEnable is missing. Half a pair counts as no binding,
    // so no operation may go on to enter a section it could not leave.
    for (const Operation &operation : kOperations) {
        SCOPED_TRACE(operation.name);
        clear_journal();
        expect_binding_failure(operation, kProcedureNotFound);
    }
}

// ---- No control table.

TEST(FloatingPointNoControlTable, BindingFailureIsReportedBeforeTheMissingTable)
{
    for (const Operation &operation : kOperations) {
        SCOPED_TRACE(operation.name);
        clear_journal();
        // Two things are wrong in this process, the failed lookup and the missing table; getting
        // 0x1357 and not kNoSection proves which is checked first. The failure serves one lookup
        // and is armed again for each operation. This test must precede the next one, which binds
        // the pair for the rest of the process.
        fail_windows_call("GetProcAddress", "BKFMivoIntrEnable", 0x1357);
        expect_binding_failure(operation, 0x1357);
    }
}

TEST(FloatingPointNoControlTable, MissingTableGivesTheModulesCodeWithoutEnteringTheSection)
{
    ASSERT_EQ(bind_interrupt_functions(), 0);
    for (const Operation &operation : kOperations) {
        SCOPED_TRACE(operation.name);
        // The second attempt repeats the table's lookup, so a missing table is not remembered
        // either.
        for (int attempt = 0; attempt < 2; ++attempt) {
            clear_journal();
            g_lastResult = kUntouched;
            uint32_t word = kUnwritten;
            EXPECT_EQ(operation.run(&word), kNoSection);
            EXPECT_EQ(g_lastResult, kNoSection);
            EXPECT_EQ(word, kUnwritten);
            // Only the table's own lookup, in the internal bracket.
            EXPECT_THAT(journal(),
                        ElementsAreArray(bracketed_lookup("libqelorkid.dll", "g_pCntlTbl")));
        }
    }
}

// ---- Kernel library present without the three exports.

TEST(FloatingPointWithoutExports, MissingExportIsReportedFromInsideTheSection)
{
    // Fetching the table also binds the pair, so the journals below hold nothing but the section
    // and the lookup inside it.
    ASSERT_NE(get_control_table(), nullptr);
    for (const Operation &operation : kOperations) {
        SCOPED_TRACE(operation.name);
        for (int attempt = 0; attempt < 2; ++attempt) { // looked up again each time
            clear_journal();
            g_lastResult = kUntouched;
            uint32_t word = kUnwritten;
            EXPECT_EQ(operation.run(&word), kProcedureNotFound);
            EXPECT_EQ(g_lastResult, kProcedureNotFound);
            // MivoXfst has already set the status word to 0 when its export turns out to be
            // missing; the other two never touch the word.
            EXPECT_EQ(word, writes_status(operation) ? 0u : kUnwritten);
            // The enable line is expected after the failed lookup too: the section is left on the
            // failure path as well.
            EXPECT_THAT(journal(), ElementsAreArray(in_section(operation.name,
                                                               {"GetProcAddress libqelorkid.dll " +
                                                                std::string(operation.entry)})));
        }
    }
}

// ---- Lookups made to fail, in a process with the whole kernel library.

TEST(FloatingPointLookupFaults, LookupErrorIsReadBeforeTheSectionIsLeft)
{
    ASSERT_NE(get_control_table(), nullptr);
    for (const Operation &operation : kOperations) {
        SCOPED_TRACE(operation.name);
        struct Case {
            uint32_t error;
            int32_t expected;
        };
        // With no error set, a missing export still does not read as success.
        for (const Case &c : {Case{0x1234, 0x1234}, Case{0, kProcedureNotFound}}) {
            clear_journal();
            // Leaving the section now sets 0x9999 as the last error. An operation that read the
            // error only after leaving would report that instead of the lookup's 0x1234.
            standin_set_return("BKFMivoIntrEnable last error", 0x9999);
            fail_windows_call("GetProcAddress", operation.entry, c.error);
            g_lastResult = kUntouched;
            uint32_t word = kUnwritten;
            EXPECT_EQ(operation.run(&word), c.expected);
            EXPECT_EQ(g_lastResult, c.expected);
            EXPECT_EQ(word, writes_status(operation) ? 0u : kUnwritten);
        }
        // No failure is armed this time, so the lookup is made again and succeeds. The scripted
        // 0x1F reaches the status word as 0x1F << 2 = 0x7C; only MivoXfst reads it.
        clear_journal();
        standin_set_return("internal_statusfp", 0x1F);
        uint32_t word = kUnwritten;
        EXPECT_EQ(operation.run(&word), 0);
        EXPECT_EQ(word, writes_status(operation) ? 0x7Cu : kUnwritten);
        EXPECT_THAT(journal(),
                    ElementsAreArray(in_section(operation.name, {"GetProcAddress libqelorkid.dll " +
                                                                     std::string(operation.entry),
                                                                 operation.note})));
    }
}

} // namespace
