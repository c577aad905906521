// The interrupt bracket, internal and public, with the pair bound.
#include <gmock/gmock.h>

#include "hostbind/hostbind.h"
#include "tests/support/journal.h"

namespace {

using namespace qeltest;
using testing::ElementsAre;
using testing::IsEmpty;

class Bracket : public testing::Test {
  protected:
    // Binding comes first and the journal is cleared after it, so whatever the binding notes is
    // kept out of the lists compared below.
    void SetUp() override
    {
        ASSERT_EQ(bind_interrupt_functions(), 0);
        clear_journal();
    }
};

TEST_F(Bracket, InternalBracketPassesItsOwnNamesAndTheTableItHolds)
{
    // The result is handed on to the closing half, which acts only on a non-zero value; with 0
    // here the second journal line could not appear.
    const int32_t entered = intr_disable_internal();
    EXPECT_NE(entered, 0);
    intr_enable_internal(entered);
    // No floating-point operation has fetched the control table here.
    EXPECT_THAT(journal(), ElementsAre("BKFMivoIntrDisable null _pIntr_disableFunc",
                                       "BKFMivoIntrEnable null _pIntr_enableFunc"));
}

TEST_F(Bracket, ClosingHalfLeavesOnlyWhatTheOpeningHalfEntered)
{
    intr_enable_internal(0);
    EXPECT_THAT(journal(), IsEmpty());
}

TEST_F(Bracket, PublicBracketPassesTheCallersNameAndHandsTheResultOn)
{
    // Two different values, one of them negative, show that each public half returns its own
    // entry's result unchanged.
    standin_set_return("BKFMivoIntrDisable", 41);
    standin_set_return("BKFMivoIntrEnable", -2);
    EXPECT_EQ(intr_disable("TaskA"), 41);
    EXPECT_EQ(intr_enable("TaskA"), -2);
    EXPECT_THAT(journal(),
                ElementsAre("BKFMivoIntrDisable null TaskA", "BKFMivoIntrEnable null TaskA"));
}

} // namespace
