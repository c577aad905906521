// The request layouts of the kernel calls, written out call by call as the
// kernel expects them, and the caller-side storage the calls are made with.
#ifndef TESTS_CALLS_CALL_ROWS_H
#define TESTS_CALLS_CALL_ROWS_H

#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "kcall/kcall.h"
#include "tests/support/journal.h"

namespace calltest {

// What g_lastResult is set to before a call, to see that the call sets it.
const int32_t kUnset = 0x0BADC0DE;

// Argument values: each one recognisable in a block.
const ObjectId kId = {{0x1D00A001, 0x1D00A002, 0x1D00A003}};
const ObjectId kId2 = {{0x2D00B001, 0x2D00B002, 0x2D00B003}};
const uint32_t kPair0 = 0x9A00C001;
const uint32_t kPair1 = 0x9A00C002;
// x_n: 0x5A0n0n8n. The low byte (0x81 to 0x89) is what an 8-bit x_n passes;
// bit 0x10 is clear in every one of them.
inline uint32_t x_value(int n)
{
    const uint32_t k = static_cast<uint32_t>(n);
    return 0x5A000080u | k << 16 | k << 8 | k;
}
// The word the kernel writes at `offset` of a reply.
inline uint32_t reply_mark(uint32_t offset)
{
    return 0xE0E00000u | offset;
}
inline uint32_t address(const void *pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// The string a call is given as `name` and the 8 bytes the block must carry.
struct NameCase {
    const char *label;
    const char *name;
    char field[8];
};
extern const NameCase kShortName; // 6 bytes: padded with zeros
extern const NameCase kLongName;  // 10 bytes: the first 8, no terminator
extern const NameCase kNullName;  // null: eight zero bytes

// The caller's side of a call: its outputs point into `area`, every other
// word of which is a guard; the two `pair` words live there too.
struct Caller {
    enum : uint32_t { kWords = 26, kIdOut = 19, kPair = 23 };

    explicit Caller(const NameCase &names = kShortName);

    ObjectId id() const { return kId; }
    ObjectId id2() const { return kId2; }
    uint32_t x(int n) const { return x_value(n); }
    uint8_t x8(int n) const { return static_cast<uint8_t>(x_value(n)); }
    const char *name() const { return names.name; }
    const uint32_t *pair() const { return &area[kPair]; }
    uint32_t *r(int n) { return &area[slot(n)]; }
    ObjectId *idOut() { return reinterpret_cast<ObjectId *>(&area[kIdOut]); }

    // Word index of output r_n in `area` (n = 0: idOut). r1 has room for
    // seven words (kcall_98), each other output for one.
    static uint32_t slot(int n);
    // What `area` holds before any call.
    static std::vector<uint32_t> initial_area();

    const NameCase &names;
    uint32_t area[kWords];
};

// One word of a layout: what the block carries at `at`.
enum class Kind {
    Input,    // x_n
    Input8,   // 8-bit x_n, zero-extended
    Id,       // the three words of `id`
    Id2,      // the three words of `id2`
    Name,     // the ObjectName, two words at 12
    NameSlot, // the `name` pointer
    Out,      // the pointer r_n
    IdOut,    // the pointer idOut
    Pair,     // pair[0] at 12, pair[1] at 16
    PairSlot, // the `pair` pointer
    Zero,     // a word the call writes as 0
    Reply     // reply words from `at` up to byte `last`: not compared
};
struct Item {
    Kind kind;
    uint32_t at;
    int n;
    uint32_t last;
};
inline Item in(uint32_t at, int n)
{
    return {Kind::Input, at, n, 0};
}
inline Item in8(uint32_t at, int n)
{
    return {Kind::Input8, at, n, 0};
}
inline Item id_at(uint32_t at)
{
    return {Kind::Id, at, 0, 0};
}
inline Item id2_at(uint32_t at)
{
    return {Kind::Id2, at, 0, 0};
}
inline Item name_field()
{
    return {Kind::Name, 12, 0, 0};
}
inline Item name_slot(uint32_t at)
{
    return {Kind::NameSlot, at, 0, 0};
}
inline Item out_ptr(uint32_t at, int n)
{
    return {Kind::Out, at, n, 0};
}
inline Item id_out_ptr(uint32_t at)
{
    return {Kind::IdOut, at, 0, 0};
}
inline Item pair_words()
{
    return {Kind::Pair, 12, 0, 0};
}
inline Item pair_slot(uint32_t at)
{
    return {Kind::PairSlot, at, 0, 0};
}
inline Item zero(uint32_t at)
{
    return {Kind::Zero, at, 0, 0};
}
inline Item reply(uint32_t from, uint32_t last)
{
    return {Kind::Reply, from, 0, last};
}
inline Item reply(uint32_t at)
{
    return reply(at, at + 3);
}

// For which result codes a copy back is made.
enum class When { On0, On0Or476, On488, Always };
// `words` words from byte `from` of the block to output r_n (n = 0: idOut).
struct Copy {
    When when;
    uint32_t from;
    int to;
    uint32_t words;
};
inline Copy to_r(uint32_t from, int n)
{
    return {When::On0, from, n, 1};
}
inline Copy to_id(uint32_t from)
{
    return {When::On0, from, 0, 3};
}
bool applies(When when, int32_t code);

using Invoke = int32_t (*)(Caller &);
struct Row {
    std::string label;
    int32_t number;
    uint32_t total;
    uint32_t reply;
    std::vector<Item> layout;
    std::vector<Copy> copies;
    Invoke invoke;

    bool takes_name() const;
};
// Test names and failure messages show a row by its label.
void PrintTo(const Row &row, std::ostream *os);

// Every call of both tables but the clock calls.
const std::vector<Row> &call_rows();
// The second entry points and kcall_70_self, each with the layout of the
// call it issues.
const std::vector<Row> &second_entry_rows();
const Row &row_of(int32_t number);

// The expected word at each offset from 12 on; `known` is false for reply
// words. Fails the test when the row does not cover its block exactly.
struct Expected {
    uint32_t offset;
    bool known;
    uint32_t word;
};
std::vector<Expected> expected_block(const Row &row, Caller &caller);

// Checks a received block against its row: header, size and every word.
void expect_block(const Row &row, Caller &caller, const qeltest::Block &block);
// Checks the caller's area: the guards and pair words as they were, the
// listed outputs holding `words` from a reply of marks (or zeros).
void expect_area(const Caller &caller, const std::vector<uint32_t> &expected);
// `area` as the row's copies leave it for result `code` after a reply of
// marks over the whole reply part.
std::vector<uint32_t> area_after(const Row &row, int32_t code);

// Queues the kernel's answer: `code`, and reply_mark(o) at every offset o of
// the reply part.
void answer_with_marks(int32_t code, uint32_t replySize);
// Queues an answer of `code` and the given words from `offset` on.
void answer_words(int32_t code, uint32_t offset, const std::vector<uint32_t> &words);

// For each name case of the row (a short name; for a row that takes a name
// also a long and a null one) and each code: a fresh caller, the journal
// cleared and an answer of `code` and marks queued, then check(caller, code).
template <class Check>
void for_each_answer(const Row &row, const std::vector<int32_t> &codes, Check check)
{
    std::vector<const NameCase *> names = {&kShortName};
    if (row.takes_name()) {
        names.push_back(&kLongName);
        names.push_back(&kNullName);
    }
    for (const NameCase *nameCase : names) {
        for (const int32_t code : codes) {
            SCOPED_TRACE(row.label + ", " + nameCase->label + ", kernel answers " +
                         std::to_string(code));
            Caller caller(*nameCase);
            qeltest::clear_journal();
            answer_with_marks(code, row.reply);
            check(caller, code);
        }
    }
}

// Drops the queued answer that no call took, if any.
void drop_unused_answer();

// Fills the stack below the caller with junk, so that a word a call leaves
// unwritten shows as junk in its block.
void scribble_stack();

// The one block the kernel received since the journal was cleared.
qeltest::Block only_block();

std::string hex(uint32_t value);

// A table of cases, each run with the gate already found and the journal
// (and the kernel's script) empty.
template <class Case> class CaseTable : public testing::TestWithParam<Case> {
  protected:
    void SetUp() override
    {
        kcall_5(g_selfId);
        qeltest::clear_journal();
    }
};

} // namespace calltest

#endif
