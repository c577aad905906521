// The kernel's catalog against the binding, from the kernel's side: for
// every call, the block the binding builds decodes, field by field, into
// exactly the arguments the test passed; the catalog's copy-back rules name
// exactly the words that reach the caller for each kind of result; and the
// trace's JSON line of the call shows those arguments and reply words.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <map>
#include <set>
#include <string>

#include <gmock/gmock.h>

#include "kcall/kcall.h"
#include "trace/catalog.h"
#include "trace/trace.h"
#include "tests/calls/call_rows.h"
#include "tests/support/journal.h"
#include "tests/support/json.h"

namespace {

using namespace calltest;

// 476 and 488 are codes on which certain calls copy back, and 475 is a neighbour that catches a
// comparison by range.
const std::vector<int32_t> kCodes = {0, 476, 488, 475};

// The number after the parameter's letters: 3 for "x3" and "r3".
int index_of(const std::string &name)
{
    // strcspn() skips to the first digit and atoi() stops at the first character after the digits,
    // so "r1[1]" gives 1. A name without digits gives 0.
    return atoi(name.c_str() + strcspn(name.c_str(), "0123456789"));
}

std::vector<uint32_t> id_words(const ObjectId &id)
{
    return {id.word[0], id.word[1], id.word[2]};
}

// What the test passed for the argument an input field names; empty for a
// field whose content the catalog leaves undefined.
std::vector<uint32_t> passed(const QelField &field, Caller &caller)
{
    const std::string name = field.name;
    // An empty result tells check_arguments() to skip the field. Input fields have no case here
    // and go on to the lookups by kind and name below.
    switch (field.role) {
    case QEL_ROLE_CONSTANT:
        return {0};
    case QEL_ROLE_UNWRITTEN:
    case QEL_ROLE_REPLY:
        return {};
    }
    // Decided by kind before the names are looked at: this field holds the eight characters
    // themselves, while a field called "name" further down holds the pointer.
    if (field.kind == QEL_KIND_NAME) {
        uint32_t words[2];
        memcpy(words, caller.names.field, 8);
        return {words[0], words[1]};
    }
    if (name == "id")
        return id_words(caller.id());
    if (name == "id2")
        return id_words(caller.id2());
    if (name == "name")
        return {address(caller.name())};
    if (name == "idOut")
        return {address(caller.idOut())};
    if (name == "pair")
        return {address(caller.pair())};
    // The digit is the sixth character of "pair[0]". These two fields carry the values, whereas
    // "pair" carries the address they were read from.
    if (name == "pair[0]" || name == "pair[1]")
        return {caller.pair()[name[5] - '0']};
    if (name[0] == 'r')
        return {address(caller.r(index_of(name)))};
    // A byte field is compared with the Caller's 8-bit value for that parameter, the one that a
    // row passes to a narrow input.
    if (name[0] == 'x')
        return {field.kind == QEL_KIND_BYTE ? caller.x8(index_of(name)) : caller.x(index_of(name))};
    // The failure is recorded here, and the empty result then makes the caller skip the field, so
    // an unknown name is reported once.
    ADD_FAILURE() << "the catalog names an argument the test does not know: " << name;
    return {};
}

// The caller's word that a reply field is copied to: "r2", "idOut", "r1[1]".
uint32_t output_slot(const std::string &name)
{
    // idOut is output 0 and rN is output N. An index in brackets moves on by whole words, so
    // "r1[1]" is the word after the slot of r1.
    const uint32_t base = Caller::slot(name == "idOut" ? 0 : index_of(name));
    const size_t bracket = name.find('[');
    return bracket == std::string::npos ? base
                                        : base + static_cast<uint32_t>(atoi(&name[bracket + 1]));
}

std::vector<uint32_t> words_of(const uint8_t *block, uint32_t offset, uint32_t size)
{
    // The size must be a multiple of 4 and the field must lie within the block, since the copy
    // moves size bytes into size / 4 words.
    std::vector<uint32_t> words(size / 4);
    memcpy(words.data(), block + offset, size);
    return words;
}

// The block as the stand-in kernel leaves it after answer_with_marks(code).
std::vector<uint8_t> answered(const qeltest::Block &block, int32_t code)
{
    // The journal keeps blocks as they were sent, so the answered state is rebuilt on a copy.
    // Marks start after the header and end at the reply size in word 8: a size of 24 gives marks
    // at 12, 16 and 20. The call number in word 0 gives way to the result code.
    std::vector<uint8_t> after = block.bytes;
    for (uint32_t at = 12; at + 4 <= block.word(8) && at + 4 <= after.size(); at += 4) {
        const uint32_t mark = reply_mark(at);
        memcpy(&after[at], &mark, 4);
    }
    memcpy(after.data(), &code, 4);
    return after;
}

// The trace's JSON line for one kernel call.
qeltest::Json traced(const std::vector<uint8_t> &before, const std::vector<uint8_t> &after)
{
    char folder[MAX_PATH], path[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    // With 0 as the third argument Windows picks an unused name and creates the file, so it has to
    // be deleted at the end.
    GetTempFileNameA(folder, "qel", 0, path);
    // Opened for writing and reading, because the lines are read back through the same handle.
    // Binary mode keeps the text free of newline translation.
    FILE *out = fopen(path, "w+b");
    EXPECT_NE(out, nullptr);
    QelTrace *trace = qeltrace_open(out, QEL_TRACE_JSON);
    QelOrigin origin = {1, "test"};
    qeltrace_kcall(trace, &origin, before.data(), after.data(),
                   static_cast<uint32_t>(before.size()));
    // Closing the trace comes before the read, so the output is complete. The stream itself stays
    // open and belongs to this function, which rewinds and later closes it.
    qeltrace_close(trace, 0);
    rewind(out);
    char line[4096] = {};
    EXPECT_NE(fgets(line, sizeof line, out), nullptr);
    EXPECT_EQ(strncmp(line, "{\"event\":\"trace\",", 17), 0) << line; // its metadata
    // The second line is the call's own and replaces the metadata in the buffer. A line has to fit
    // in 4095 characters, or just its beginning would be parsed.
    EXPECT_NE(fgets(line, sizeof line, out), nullptr);
    fclose(out);
    DeleteFileA(path);
    return qeltest::parsed(line);
}

qeltest::Json json_number(uint32_t word)
{
    qeltest::Json value;
    value.type = qeltest::Json::Number;
    value.number = word;
    return value;
}

qeltest::Json json_string(const std::string &text)
{
    qeltest::Json value;
    value.type = qeltest::Json::String;
    value.text = text;
    return value;
}

// A field's words as the trace shows them: a pointer as its hex string,
// one word as a number, several as an array.
qeltest::Json json_of(const QelField &field, const std::vector<uint32_t> &words)
{
    // A pointer is shown with all eight digits, leading zeros included: 0x12ff40 becomes
    // "0x0012ff40". That is ten characters and a terminator, within the buffer.
    if (field.kind == QEL_KIND_POINTER) {
        char text[16];
        snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(words[0]));
        return json_string(text);
    }
    if (words.size() == 1)
        return json_number(words[0]);
    qeltest::Json value;
    value.type = qeltest::Json::Array;
    for (uint32_t word : words)
        value.items.push_back(json_number(word));
    return value;
}

void expect_json(const qeltest::Json *object, const std::string &key, const qeltest::Json &expected)
{
    // A missing object is treated like a missing key, so a trace without "args" or "reply" gives a
    // failure naming the key and no crash.
    const qeltest::Json *found = object ? object->get(key) : nullptr;
    std::string why;
    if (found == nullptr)
        ADD_FAILURE() << "the trace shows no " << key;
    else if (!qeltest::json_matches(expected, *found, why))
        ADD_FAILURE() << key << ": " << why;
}

void check_arguments(const QelCall &call, const qeltest::Block &block, Caller &caller,
                     const qeltest::Json &line)
{
    const qeltest::Json *args = line.get("args");
    // Names of the input fields already seen. It keeps an argument that is sent twice, such as x1
    // of call 84, from being compared with the trace twice, and later tells whether the block has
    // a slot for the name pointer.
    std::set<std::string> shown;
    for (uint32_t i = 0; i < call.field_count; ++i) {
        const QelField &field = call.fields[i];
        const std::vector<uint32_t> expected = passed(field, caller);
        if (expected.empty())
            continue;
        EXPECT_EQ(words_of(block.bytes.data(), field.offset, field.size), expected)
            << "the field " << field.name << " at " << field.offset;
        // The insertion is tried last, so constants and name characters never enter the set. The
        // block words were compared before this point, so a repeated argument is still checked at
        // each of its offsets.
        if (field.role != QEL_ROLE_INPUT || field.kind == QEL_KIND_NAME ||
            !shown.insert(field.name).second)
            continue;
        if (strcmp(field.name, "name") != 0) // the name slot: the trace shows the string
            expect_json(args, field.name, json_of(field, expected));
    }
    // A second pass, because the pointer field can come after the characters: in call 0 they are
    // at 12 and the pointer at 32. Only after the first pass is it settled whether the name slot
    // exists.
    for (uint32_t i = 0; i < call.field_count; ++i) {
        const QelField &field = call.fields[i];
        if (field.kind != QEL_KIND_NAME)
            continue;
        const bool nullName = caller.name() == nullptr && args && args->get("name") &&
                              args->get("name")->type == qeltest::Json::Null;
        const bool slotWritten = shown.count("name") != 0;
        // A null pointer in the slot lets the trace tell a null name from an empty one. Without a
        // slot it has just the eight characters to go by, so a string is expected there.
        if (caller.name() == nullptr && slotWritten)
            EXPECT_TRUE(nullName) << "a null name shows as null";
        else
            expect_json(
                args, "name",
                json_string(std::string(caller.names.field, strnlen(caller.names.field, 8))));
    }
    // Every parameter of the signature, in its order.
    std::vector<std::string> order;
    // Keys with a bracket or a dot are parts of a parameter, such as "pair[0]", and do not count
    // as parameters. A trace without args gives an empty list, which fails for a call that has
    // any.
    for (const std::string &key : args ? args->keys() : std::vector<std::string>())
        if (key.find_first_of("[.") == std::string::npos)
            order.push_back(key);
    EXPECT_EQ(order, std::vector<std::string>(call.params, call.params + call.param_count));
}

// What the caller's area holds after the call as the catalog's copy-back
// rules tell, and the reply words the trace shows.
void check_copies(const QelCall &call, const std::vector<uint8_t> &after, int32_t code,
                  const Caller &caller, const qeltest::Json &line)
{
    // Starts as the untouched area and receives only the words the catalog calls copied, so a word
    // written against the rules shows up as well as one left out.
    std::vector<uint32_t> area = Caller::initial_area();
    std::vector<std::string> copied;
    for (uint32_t i = 0; i < call.field_count; ++i) {
        const QelField &field = call.fields[i];
        if (field.role != QEL_ROLE_REPLY)
            continue;
        std::vector<uint32_t> marks;
        for (uint32_t k = 0; k < field.size / 4; ++k)
            marks.push_back(reply_mark(field.offset + 4 * k));
        // The trace shows a reply field whether or not it is copied, so this check stands before
        // the test of the copy rule.
        expect_json(line.get("reply"), field.name, json_of(field, marks));
        // The rule is given the answered block as well as the code, since a copy can depend on a
        // word in it, as that of *r3 in kcall_92 does on the word at 36.
        if (!qel_field_copied(&field, code, after.data()))
            continue;
        copied.push_back(field.name);
        for (uint32_t k = 0; k < marks.size(); ++k)
            area[output_slot(field.name) + k] = marks[k];
    }
    expect_area(caller, area);
    std::vector<std::string> traced;
    if (const qeltest::Json *list = line.get("copied"))
        for (const qeltest::Json &item : list->items)
            traced.push_back(item.text);
    // The comparison includes the order: the trace must list the copied fields in the order the
    // catalog holds them.
    EXPECT_EQ(traced, copied) << "the trace's copied list";
}

using CatalogDecodes = CaseTable<Row>;

TEST_P(CatalogDecodes, TheBlockTheBindingBuildsAndTheWordsThatReachTheCaller)
{
    const Row &row = GetParam();
    const QelCall *call = qel_catalog_find(row.number);
    ASSERT_NE(call, nullptr) << "no call " << row.number << " in the catalog";
    for_each_answer(row, kCodes, [&](Caller &caller, int32_t code) {
        // The returned code is not looked at here. This test is about the block and the words that
        // reach the caller.
        row.invoke(caller);
        drop_unused_answer();
        const qeltest::Block block = only_block();
        // The field offsets below are only meaningful in a block of this size, so a mismatch ends
        // the check. Inside the lambda that leaves just this answer, not the whole test.
        ASSERT_EQ(block.size(), call->total_size);
        EXPECT_EQ(block.word(8), call->reply_size);

        const std::vector<uint8_t> after = answered(block, code);
        const qeltest::Json line = traced(block.bytes, after);
        EXPECT_EQ(line.get("mark"), nullptr) << qeltest::json_text(line);
        expect_json(&line, "name", json_string(row.label));
        check_arguments(*call, block, caller, line);
        check_copies(*call, after, code, caller, line);
    });
}

INSTANTIATE_TEST_SUITE_P(Calls, CatalogDecodes, testing::ValuesIn(call_rows()),
                         [](const testing::TestParamInfo<Row> &p) { return p.param.label; });

// The clock calls carry what the binding makes of the caller's record:
// 2000-02-29 12:34:56.789 at offset 9 is 951795296 seconds and 789.
const ClockRecord kLeapDay = {100, 1, 29, 12, 34, 56, 789, 9};

struct ClockCase {
    int32_t number;
    // One signature for all four calls, so the loop can treat them alike; r1 is used by call 48
    // alone.
    int32_t (*invoke)(ClockRecord *record, uint32_t *r1);
};

const ClockCase kClockCases[] = {
    {43, [](ClockRecord *record, uint32_t *) { return kcall_43(record); }},
    {44, [](ClockRecord *record, uint32_t *) { return kcall_44(record); }},
    {46, [](ClockRecord *record, uint32_t *) { return kcall_46(record); }},
    {48, [](ClockRecord *record, uint32_t *r1) { return kcall_48(record, 0x5A010181, r1); }},
};

TEST(CatalogClockCalls, DecodeTheTimeTheBindingMakesOfTheRecordAndFillItFromTheReply)
{
    kcall_5(g_selfId);
    for (const ClockCase &c : kClockCases) {
        const QelCall *call = qel_catalog_find(c.number);
        ASSERT_NE(call, nullptr);
        for (const int32_t code : {0, 5}) {
            SCOPED_TRACE("kcall_" + std::to_string(c.number) + ", kernel answers " +
                         std::to_string(code));
            ClockRecord record = kLeapDay;
            uint32_t r1 = 0;
            // Keyed by the catalog's field names. Midnight UTC of the day is 951782400; adding
            // 45296 for 12:34:56 and taking off 32400 for nine hours gives 951795296. The
            // addresses are those of this round's locals, so the map is built anew each time.
            const std::map<std::string, uint32_t> passedWords = {
                {"record", address(&record)}, {"time.seconds", 951795296},
                {"time.milliseconds", 789},   {"time.zoneHours", 9},
                {"x1", 0x5A010181},           {"r1", address(&r1)}};
            qeltest::clear_journal();
            // The reply of call 44 is the same instant; 48's word goes to r1.
            const uint32_t reply44[] = {951795296, 789, 9};
            // Call 44 gets the time itself as three words from 12. The others get a word at 24
            // only for call 48; a count of 0 leaves calls 43 and 46 with a bare result code.
            if (c.number == 44)
                standin_answer(44, code, 12, reply44, 3);
            else
                standin_answer(c.number, code, 24, &kPair0, c.number == 48 ? 1 : 0);
            // Emptied after its address was noted, which the assignment does not change. A leap
            // day found in it later can then only have come from the reply.
            if (c.number == 44)
                record = ClockRecord{};
            EXPECT_EQ(c.invoke(&record, &r1), code);
            const qeltest::Block block = only_block();
            ASSERT_EQ(block.size(), call->total_size);
            const std::vector<uint8_t> after = answered(block, code);
            bool recordCopied = false, r1Copied = false;
            for (uint32_t i = 0; i < call->field_count; ++i) {
                const QelField &field = call->fields[i];
                if (field.role == QEL_ROLE_REPLY) {
                    // The choice on the next line picks which flag to update, and |= keeps it set.
                    // The record thus counts as copied once any one of its fields is.
                    const bool copied = qel_field_copied(&field, code, after.data()) != 0;
                    (strcmp(field.name, "r1") == 0 ? r1Copied : recordCopied) |= copied;
                    continue;
                }
                const auto found = passedWords.find(field.name);
                // Fields other than replies all need an entry in the map. A name it lacks ends the
                // test before the iterator is used.
                ASSERT_NE(found, passedWords.end()) << field.name;
                EXPECT_EQ(block.word(field.offset), found->second) << field.name;
            }
            EXPECT_EQ(recordCopied, c.number == 44 && code == 0);
            EXPECT_EQ(r1Copied, c.number == 48 && code == 0);
            if (c.number == 44 && code == 0) {
                // The seconds, milliseconds and zone must turn back into exactly the record the
                // other calls were given, with years counted from 1900 and months from 0, so 2000
                // is 100 and February is 1.
                EXPECT_EQ(memcmp(&record, &kLeapDay, sizeof record), 0);
            }
            EXPECT_EQ(r1, r1Copied ? kPair0 : 0u);
        }
    }
}

// Comparing the two sets works both ways: it finds a call missing from the catalog and a catalog
// entry that no table covers. The clock calls are seeded by hand because they are tested through
// kClockCases.
TEST(Catalog, HoldsEveryCallOfTheTablesAndNoOther)
{
    std::set<int32_t> rows = {43, 44, 46, 48}; // the clock calls, checked below
    for (const Row &row : call_rows())
        rows.insert(row.number);
    std::set<int32_t> catalog;
    for (uint32_t i = 0; i < qel_catalog_count(); ++i)
        catalog.insert(qel_catalog_at(i)->number);
    EXPECT_EQ(catalog, rows);
}

} // namespace
