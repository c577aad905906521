// The records file as the decoder (qelhost --decode) reads it after a
// process is gone: made here by a trace of this program's own, then damaged
// from fixed seeds, field by field and byte by byte. Every damaged file is
// decoded without a crash or a hang into lines that parse; a record whose
// entry, word count or text lies out of bounds is named and left out.
#include <windows.h>

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "kcall/kcall.h"
#include "tests/host/run_host.h"
#include "tests/support/json.h"
#include "trace/record.h"
#include "trace/trace.h"

namespace {

using namespace qeltest;

std::string temp_path(const char *name)
{
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    return std::string(folder) + name + std::to_string(GetCurrentProcessId());
}

std::string file_bytes(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

void write_bytes(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A records file of the calls of each kind, in a small ring: blocks decoded
// and raw, the largest and one that cannot be read, strings whole, cut and
// unreadable, and a call never ended, texts cut at `textLimit` bytes. Its
// bytes, taken while it runs.
std::string made_records(uint32_t textLimit = 16)
{
    const std::string path = temp_path("qelrec-made-");
    QelTraceSettings settings = {};
    settings.capacity = 256;
    settings.text_limit = textLimit;
    settings.records = path.c_str();
    settings.who = "records_test";
    FILE *out = tmpfile();
    QelTrace *trace = qeltrace_start(out, &settings);
    EXPECT_NE(trace, nullptr);
    const void *caller = reinterpret_cast<const void *>(&made_records);
    uint32_t block5[6] = {5, 24, 12, 1, 2, 3};
    uint32_t block92[18] = {92, 72, 24};
    uint32_t odd[4] = {999, 16, 12, 7};
    for (uint32_t i = 0; i < 18; ++i)
        block92[i] += i > 2 ? i : 0;
    for (const uint32_t *block : {block5, block92, odd})
        qeltrace_kcall_end(trace, caller, qeltrace_kcall_start(trace, caller, block), block);
    qeltrace_kcall_start(trace, caller, reinterpret_cast<const void *>(0x10));
    const int32_t debug = qeltrace_entry_index("internal_OutputDebugString");
    for (const char *text :
         {"short", "a string longer than sixteen bytes", reinterpret_cast<const char *>(0x10)}) {
        const uint32_t args[] = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text))};
        const uint32_t start =
            qeltrace_entry_start(trace, caller, static_cast<uint32_t>(debug), args, 1);
        qeltrace_entry_end(trace, caller, start, static_cast<uint32_t>(debug), 0);
    }
    const uint32_t size[] = {64};
    qeltrace_entry_start(trace, caller,
                         static_cast<uint32_t>(qeltrace_entry_index("internal_malloc")), size, 1);
    qeltrace_flush(trace);
    const std::string bytes = file_bytes(path);
    qeltrace_close(trace, 0);
    fclose(out);
    return bytes;
}

// Where the records lie in the file: each one's offset, block by block of
// the stream.
struct Slots {
    explicit Slots(const std::string &bytes)
    {
        const QelRecordHeader &h = *reinterpret_cast<const QelRecordHeader *>(bytes.data());
        for (size_t at = h.stream_start; at + sizeof(QelStreamBlock) <= h.stream_end;) {
            const QelStreamBlock &block = *reinterpret_cast<const QelStreamBlock *>(&bytes[at]);
            blocks.push_back(at);
            at += sizeof block;
            for (size_t end = at + block.bytes; at < end;) {
                held.push_back(at);
                block_of.push_back(blocks.back());
                at += reinterpret_cast<const QelRecord *>(&bytes[at])->size;
            }
        }
    }
    std::vector<size_t> held;     // offsets of the records
    std::vector<size_t> block_of; // of each one's block
    std::vector<size_t> blocks;   // offsets of the blocks
};

QelRecord &record_at(std::string &bytes, size_t at)
{
    return *reinterpret_cast<QelRecord *>(&bytes[at]);
}

// The offset of the first record that `is` takes.
template <class Is> size_t first_record(std::string &bytes, const Slots &slots, Is is)
{
    for (size_t at : slots.held)
        if (is(record_at(bytes, at)))
            return at;
    ADD_FAILURE() << "no such record";
    return slots.held.front();
}

struct Decoded {
    int result;
    std::string out;
};

Decoded decode(const std::string &bytes, uint32_t format)
{
    const std::string path = temp_path("qelrec-damaged-");
    write_bytes(path, bytes);
    FILE *out = tmpfile();
    Decoded decoded;
    decoded.result = qeltrace_decode(path.c_str(), out, format, 1);
    fflush(out);
    decoded.out.resize(static_cast<size_t>(ftell(out)));
    rewind(out);
    decoded.out.resize(fread(&decoded.out[0], 1, decoded.out.size(), out));
    fclose(out);
    DeleteFileA(path.c_str());
    return decoded;
}

void set_field(std::string &bytes, size_t at, uint32_t width, uint32_t value)
{
    memcpy(&bytes[at], &value, width);
}

// A field of a record, and whether all its bits set is damage the decoder
// must name.
struct Field {
    size_t offset;
    uint32_t width;
    bool bounded;
};

const Field kFields[] = {
    {offsetof(QelRecord, size), 2, true},
    {offsetof(QelRecord, kind), 1, true},
    {offsetof(QelRecord, count), 1, true},
    {offsetof(QelRecord, number), 4, false},
    {offsetof(QelRecord, ticks), 4, false},
    {offsetof(QelRecord, caller), 4, false},
    {offsetof(QelRecord, module), 2, false},
    {offsetof(QelRecord, entry), 1, true},
    {offsetof(QelRecord, flags), 1, true},
    {offsetof(QelRecord, start), 4, false},
    {offsetof(QelRecord, text_state), 2, true},
    {offsetof(QelRecord, text_length), 2, true},
    {sizeof(QelRecord), 4, false},
    {sizeof(QelRecord) + 8, 4, false},
};

// Values a damaged field may hold: past every bound, at them, and beside.
const uint32_t kValues[] = {0, 1, 3, 4, 16, 17, 18, 19, 100000, 0x7fffffff, 0x80000000, 0xffffffff};

TEST(RecordsFile, EachDamagedFieldIsNamedOrDecodedNeverACrash)
{
    const std::string made = made_records();
    const Slots slots(made);
    ASSERT_GE(slots.held.size(), 12u);
    ASSERT_EQ(decode(made, QEL_TRACE_JSON).result, 0);
    std::mt19937 random(22);
    for (int round = 0; round < 200; ++round) {
        std::string bytes = made;
        const Field &field = kFields[random() % (sizeof kFields / sizeof kFields[0])];
        const uint32_t value = kValues[random() % (sizeof kValues / sizeof kValues[0])];
        set_field(bytes, slots.held[random() % slots.held.size()] + field.offset, field.width,
                  value);
        const uint32_t ones = field.width == 4 ? ~0u : (1u << (8 * field.width)) - 1;
        const uint32_t format = round % 3 == 0 ? QEL_TRACE_TEXT : QEL_TRACE_JSON;
        const Decoded decoded = decode(bytes, format);
        SCOPED_TRACE("round " + std::to_string(round) + ", field at " +
                     std::to_string(field.offset) + " = " + std::to_string(value));
        EXPECT_TRUE(decoded.result == 0 || decoded.result == -1);
        if (field.bounded && (value & ones) == ones) {
            EXPECT_EQ(decoded.result, -1) << "damage taken as a record";
        }
        if (format == QEL_TRACE_JSON) {
            for (const std::string &line : lines_of(decoded.out))
                ASSERT_EQ(parsed(line).type, Json::Object) << line;
        }
        EXPECT_LT(decoded.out.size(), made.size()) << "more shown than the file holds";
    }
}

TEST(RecordsFile, AnyDamagedOrCutFileIsDecodedOrRefusedNeverACrash)
{
    const std::string made = made_records();
    std::mt19937 random(23);
    for (int round = 0; round < 200; ++round) {
        std::string bytes = made;
        if (round % 4 == 3) {
            bytes.resize(random() % bytes.size());
        } else {
            for (uint32_t flips = 1 + random() % 8; flips > 0; --flips)
                bytes[random() % bytes.size()] = static_cast<char>(random());
        }
        SCOPED_TRACE("round " + std::to_string(round));
        const Decoded decoded = decode(bytes, round % 2 ? QEL_TRACE_JSON : QEL_TRACE_TEF);
        EXPECT_TRUE(decoded.result == 0 || decoded.result == -1);
        EXPECT_LT(decoded.out.size(), made.size()) << "more shown than the file holds";
    }
}

// A text one byte past the limit, in the room a text at the limit takes
// (15 and 16 bytes take 16), is named, not shown.
TEST(RecordsFile, ATextOneBytePastTheLimitIsNamed)
{
    std::string bytes = made_records(15);
    const Slots slots(bytes);
    size_t cut = 0;
    for (size_t at : slots.held)
        if (reinterpret_cast<const QelRecord *>(&bytes[at])->text_state == QEL_TEXT_CUT)
            cut = at;
    ASSERT_NE(cut, 0u);
    const Decoded whole = decode(bytes, QEL_TRACE_TEXT);
    EXPECT_EQ(whole.result, 0);
    EXPECT_THAT(whole.out, testing::HasSubstr("\"a string longer\"..."));
    set_field(bytes, cut + offsetof(QelRecord, text_length), 2, 16);
    const Decoded past = decode(bytes, QEL_TRACE_TEXT);
    EXPECT_EQ(past.result, -1);
    EXPECT_THAT(past.out, testing::Not(testing::HasSubstr("\"a string longer")));
}

// Each bound, one past it, in a record or block whose size agrees: named as
// damage, never decoded.
TEST(RecordsFile, EachBoundOnePastItIsDamage)
{
    const std::string made = made_records();
    const Slots slots(made);
    ASSERT_EQ(decode(made, QEL_TRACE_TEXT).result, 0);
    std::vector<std::pair<const char *, void (*)(std::string &, const Slots &)>> damages = {
        {"an entry one past the last",
         [](std::string &bytes, const Slots &s) {
             record_at(bytes, first_record(bytes, s,
                                           [](const QelRecord &r) {
                                               return r.kind == QEL_RECORD_START && r.count <= 4;
                                           }))
                 .entry = QEL_ENTRY_COUNT;
         }},
        {"a block larger than a chunk",
         [](std::string &bytes, const Slots &s) {
             reinterpret_cast<QelStreamBlock *>(&bytes[s.blocks[0]])->bytes = 0x7ffffffc;
         }},
        {"a word fewer than the record's size holds",
         [](std::string &bytes, const Slots &s) {
             --record_at(bytes, first_record(bytes, s,
                                             [](const QelRecord &r) {
                                                 return r.kind == QEL_RECORD_START && r.count > 0 &&
                                                        r.text_length > 0;
                                             }))
                   .count;
         }},
        // The 72-byte block's start record grown by a word, its block and
        // the stream with it.
        {"one word more than a record keeps",
         [](std::string &bytes, const Slots &s) {
             const size_t at = first_record(
                 bytes, s, [](const QelRecord &r) { return r.count == QEL_RECORD_WORDS; });
             size_t i = 0;
             while (s.held[i] != at)
                 ++i;
             const uint32_t size = record_at(bytes, at).size;
             bytes.insert(at + size, 4, '\0');
             record_at(bytes, at).count += 1;
             record_at(bytes, at).size += 4;
             reinterpret_cast<QelStreamBlock *>(&bytes[s.block_of[i]])->bytes += 4;
             reinterpret_cast<QelRecordHeader *>(&bytes[0])->stream_end += 4;
         }},
    };
    for (const auto &[what, damage] : damages) {
        std::string bytes = made;
        damage(bytes, slots);
        EXPECT_EQ(decode(bytes, QEL_TRACE_TEXT).result, -1) << what;
    }
}

// A module's name that does not end within its row, the first or any
// other: the file is no trace's records.
TEST(RecordsFile, AModuleNameWithoutItsEndIsRefused)
{
    const std::string made = made_records();
    const uint32_t count = reinterpret_cast<const QelRecordHeader *>(made.data())->module_count;
    ASSERT_GE(count, 1u);
    for (uint32_t row : {0u, count - 1}) {
        std::string bytes = made;
        QelModuleRow &module = reinterpret_cast<QelRecordHeader *>(&bytes[0])->modules[row];
        memset(module.name, 'm', sizeof module.name);
        EXPECT_EQ(decode(bytes, QEL_TRACE_TEXT).result, -1) << "row " << row;
    }
}

// Through the host: the file and the record named, the rest decoded, and
// the status of a bad input.
TEST(RecordsFile, TheHostNamesTheDamagedRecordAndExitsWith2)
{
    std::string bytes = made_records();
    const Slots slots(bytes);
    set_field(bytes, slots.held[0] + offsetof(QelRecord, entry), 1, 200);
    set_field(bytes, slots.held[5] + offsetof(QelRecord, text_length), 2, 0x7fff);
    const std::string path = temp_path("qelrec-host-");
    write_bytes(path, bytes);
    const HostRun run = run_host({"--decode", path});
    DeleteFileA(path.c_str());
    EXPECT_EQ(run.status, 2u);
    const std::regex named(".*qelrec-host-[0-9]+: at byte [0-9]+: record [0-9]+ of lane [0-9]+ is "
                           "damaged: its entry is no traced entry; left out\n.*: at byte [0-9]+: "
                           "record [0-9]+ of lane [0-9]+ is damaged: its text is longer than the "
                           "records keep; left out\n");
    EXPECT_TRUE(std::regex_match(run.err, named)) << run.err;
    EXPECT_THAT(run.out, testing::HasSubstr("kcall_92("));
}

} // namespace
