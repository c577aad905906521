// Character code conversion through the common library, each state of the
// library in a process of its own. The tests of a suite run in order.
#include <windows.h>

#include <limits.h>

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

// Drives the two conversions through one shared library handle and compares the journal with the
// exact loads, lookups and calls expected. The answer tells which library served: 1001 for the
// first name, 1002 for the second. Library and entries stay resolved once found, while a failure
// is tried again on the next call. Tests therefore build on what earlier ones in their suite
// resolved, and reordering them changes the expected journals.
constexpr int32_t kFirstName = 1001;  // what libqelcommon.dll answers
constexpr int32_t kSecondName = 1002; // what libqelcommonD.dll answers

struct Conversion {
    const char *entry;
    int32_t (*convert)(int32_t, int32_t, int32_t);
};

const Conversion kConversions[] = {
    {"BKFEucToWincode", euc_to_wincode},
    {"BKFWincodeToEuc", wincode_to_euc},
};

// The closing 1 is the fourth argument, which the conversion adds itself: convert takes only
// three.
std::string converted(const Conversion &conversion, const std::string &library, int32_t x1,
                      int32_t x2, int32_t x3)
{
    return std::string(conversion.entry) + " " + library + " " + std::to_string(x1) + " " +
           std::to_string(x2) + " " + std::to_string(x3) + " 1";
}

// Both names, in order, in one bracket.
const std::vector<std::string> kBothNamesTried = {
    "BKFMivoIntrDisable null _pIntr_disableFunc", "LoadLibraryA libqelcommon.dll",
    "LoadLibraryA libqelcommonD.dll", "BKFMivoIntrEnable null _pIntr_enableFunc"};

// ---- Both names present: the first one serves.

TEST(Conversions, MissingEntryGivesMinusOneAndIsLookedUpAgain)
{
    // Binding the interrupt pair first keeps its own load and lookups out of the journal, so the
    // exact comparison below starts at the common library.
    ASSERT_EQ(bind_interrupt_functions(), 0);
    clear_journal();
    fail_windows_call("GetProcAddress", "BKFEucToWincode", 0);
    // A failed conversion reports only through its return value; the seeded marker would show a
    // write to g_lastResult.
    g_lastResult = kUntouched;
    EXPECT_EQ(euc_to_wincode(1, 2, 3), -1);
    EXPECT_EQ(g_lastResult, kUntouched);
    EXPECT_THAT(journal(),
                ElementsAreArray(then(bracketed("LoadLibraryA libqelcommon.dll"),
                                      bracketed_lookup("libqelcommon.dll", "BKFEucToWincode"))));

    // The library was kept although the entry was missing, so this call repeats the lookup alone,
    // with no second load.
    clear_journal();
    EXPECT_EQ(euc_to_wincode(1, 2, 3), kFirstName);
    EXPECT_THAT(journal(),
                ElementsAreArray(then(bracketed_lookup("libqelcommon.dll", "BKFEucToWincode"),
                                      {converted(kConversions[0], "libqelcommon", 1, 2, 3)})));
}

TEST(Conversions, SecondConversionSharesTheLibraryWhichStaysLoaded)
{
    // Relies on the test before, which loaded the library: only the lookup of the new entry may
    // appear here.
    clear_journal();
    EXPECT_EQ(wincode_to_euc(4, 5, 6), kFirstName);
    EXPECT_THAT(journal(),
                ElementsAreArray(then(bracketed_lookup("libqelcommon.dll", "BKFWincodeToEuc"),
                                      {converted(kConversions[1], "libqelcommon", 4, 5, 6)})));
    EXPECT_EQ(g_commonLib, GetModuleHandleA("libqelcommon.dll"));
    EXPECT_EQ(GetModuleHandleA("libqelcommonD.dll"), nullptr);
}

TEST(Conversions, FourthArgumentIsAlwaysOne)
{
    struct Case {
        int32_t x1, x2, x3;
    };
    const Case cases[] = {
        {0, 0, 0}, {1, 1, 1}, {-1, -1, -1}, {INT32_MIN, INT32_MAX, 0}, {0xA4A2, 2, 0x7FFF},
    };
    // The two tests before have resolved one entry each, so each call leaves exactly one line in
    // the journal.
    for (const Conversion &conversion : kConversions) {
        for (const Case &c : cases) {
            SCOPED_TRACE(conversion.entry + std::string(" ") + std::to_string(c.x1));
            clear_journal();
            g_lastResult = kUntouched;
            EXPECT_EQ(conversion.convert(c.x1, c.x2, c.x3), kFirstName);
            EXPECT_EQ(g_lastResult, kUntouched);
            // Resolved: no Windows call and no bracket.
            EXPECT_THAT(journal(),
                        ElementsAre(converted(conversion, "libqelcommon", c.x1, c.x2, c.x3)));
        }
    }
}

// ---- Only the second name present.

TEST(ConversionsFallback, LibraryUnderItsSecondNameServesBothConversions)
{
    ASSERT_EQ(bind_interrupt_functions(), 0);
    clear_journal();
    EXPECT_EQ(euc_to_wincode(1, 2, 3), kSecondName);
    // Both names are tried inside one bracket, and the entry is then looked up in a second one.
    // The handle that is kept is that of the name that loaded.
    EXPECT_THAT(journal(), ElementsAreArray(
                               then(kBothNamesTried,
                                    then(bracketed_lookup("libqelcommonD.dll", "BKFEucToWincode"),
                                         {converted(kConversions[0], "libqelcommonD", 1, 2, 3)}))));
    clear_journal();
    EXPECT_EQ(wincode_to_euc(7, 8, 9), kSecondName);
    EXPECT_THAT(journal(),
                ElementsAreArray(then(bracketed_lookup("libqelcommonD.dll", "BKFWincodeToEuc"),
                                      {converted(kConversions[1], "libqelcommonD", 7, 8, 9)})));
    EXPECT_EQ(g_commonLib, GetModuleHandleA("libqelcommonD.dll"));
}

// ---- Neither name present.

TEST(ConversionsAbsent, BothGiveMinusOneAndTryBothNamesAgain)
{
    ASSERT_EQ(bind_interrupt_functions(), 0);
    // The second round shows that neither conversion remembers the failure: each call goes through
    // both names again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const Conversion &conversion : kConversions) {
            SCOPED_TRACE(conversion.entry);
            clear_journal();
            g_lastResult = kUntouched;
            EXPECT_EQ(conversion.convert(1, 2, 3), -1);
            EXPECT_EQ(g_lastResult, kUntouched);
            EXPECT_THAT(journal(), ElementsAreArray(kBothNamesTried));
        }
    }
    EXPECT_EQ(g_commonLib, nullptr);
}

TEST(ConversionsAbsent, LibraryThatAppearsLaterServesTheNextCall)
{
    // Adds a folder to the process's DLL search path, so the same conversions that just failed now
    // find the second name. The library stays loaded afterwards, so this test has to follow the
    // one that expects failure.
    ASSERT_TRUE(SetDllDirectoryA((program_folder() + "common\\fallback").c_str()));
    EXPECT_EQ(wincode_to_euc(1, 2, 3), kSecondName);
    EXPECT_EQ(euc_to_wincode(1, 2, 3), kSecondName);
}

// ---- No kernel library: the bracket does nothing, the conversions work.

TEST(ConversionsWithoutKernel, ConversionsWorkWithoutTheBracket)
{
    clear_journal();
    EXPECT_EQ(euc_to_wincode(1, 2, 3), kFirstName);
    EXPECT_EQ(wincode_to_euc(4, 5, 6), kFirstName);
    const std::vector<std::string> events = journal();
    // Contains is used in place of an exact list, which leaves room for other events around the
    // calls, such as attempts to find the kernel library.
    EXPECT_THAT(events, Contains(converted(kConversions[0], "libqelcommon", 1, 2, 3)));
    EXPECT_THAT(events, Contains(converted(kConversions[1], "libqelcommon", 4, 5, 6)));
    EXPECT_EQ(g_kernelLib, nullptr);
}

} // namespace
