/*
 * Turns the stream's bytes back into records and hands them on in order of time, piece by piece. A
 * piece read from the file is split into blocks, each block into checked records, and the batch is
 * then sorted through pointers. Reading and sorting run on a second thread that stays a little
 * ahead of the one showing the records; the two share a queue under one lock. The position in the
 * file moves only past blocks taken whole, so a block cut short is read again from its start.
 */
#include "trace/stream.h"

#include <string.h>

#include <algorithm>
#include <deque>

#include "trace/entries.h"

namespace qeltrace {

// Returns null for a good record, else the reason it is refused. The size comes first because the
// other fields mean something only when the whole header was there. The last check ties the size
// to the word count and text length, which keeps the copies made from a record within its bytes.
const char *record_damage(const QelRecord &record, uint32_t room, uint32_t text_limit)
{
    if (room < sizeof record || record.size < sizeof record || record.size > room ||
        record.size % 4 != 0)
        return "its size is not a record's within its block";
    if (record.kind < QEL_RECORD_START || record.kind > QEL_RECORD_LOST)
        return "its kind is neither a start, an end nor a count of lost records";
    if (record.entry >= kEntryCount && record.kind != QEL_RECORD_LOST)
        return "its entry is no traced entry";
    // An entry's start keeps up to 4 argument words, whatever it takes.
    if (record.count > QEL_RECORD_WORDS ||
        (record.kind != QEL_RECORD_LOST && record.entry != kEntry_syscall_entry &&
         record.count > 4))
        return "its word count is more than a record of its entry keeps";
    if ((record.flags & ~QEL_BLOCK_UNREADABLE) != 0)
        return "its flags are none a writer sets";
    if (record.text_state > QEL_TEXT_UNREADABLE || record.text_length > text_limit ||
        (record.text_state != QEL_TEXT_WHOLE && record.text_state != QEL_TEXT_CUT &&
         record.text_length != 0))
        return "its text is longer than the records keep";
    if (qel_record_size(record.count, record.text_length) != record.size)
        return "its size is not that of its words and text";
    return nullptr;
}

void RecordStream::block(const QelStreamBlock &block, const char *bytes, uint64_t offset,
                         std::vector<Record> &batch, std::string &why)
{
    for (uint32_t at = 0; at < block.bytes;) {
        QelRecord header = {};
        const uint32_t room = block.bytes - at;
        // A tail shorter than a header is copied as far as it goes and the rest stays zero; the
        // check of the room then refuses it without a read past the block.
        memcpy(&header, bytes + at, std::min<uint32_t>(room, sizeof header));
        if (const char *damage = record_damage(header, room, textLimit_)) {
            // Every damaged record is counted, but only the first ten of the stream are described.
            if (++damaged_ <= 10)
                why += "at byte " + std::to_string(offset + at) + ": record " +
                       std::to_string(header.number) + " of lane " + std::to_string(block.lane) +
                       " is damaged: " + damage + "\n";
            // Past a record of a size it may have, the next one; else the
            // rest of the block is out of reach.
            if (header.size < sizeof header || header.size > room || header.size % 4 != 0)
                return;
            at += header.size;
            continue;
        }
        const uint32_t *words = reinterpret_cast<const uint32_t *>(bytes + at + sizeof header);
        at += header.size;
        // The first record met in a lane sets the number expected there, so a stream need not
        // begin at 0.
        const auto next = next_.try_emplace(block.lane, header.number).first;
        // The signed difference keeps the order when the numbers wrap: after 0xffffffff the next
        // expected is 0, and 0 is taken, while 0xffffffff again gives -1 and is skipped. A gap
        // forward is accepted.
        if (static_cast<int32_t>(header.number - next->second) < 0)
            continue; // seen before
        next->second = header.number + 1;
        batch.emplace_back();
        Record &record = batch.back();
        record.kind = header.kind;
        record.lane = block.lane;
        record.thread = block.thread;
        record.number = header.number;
        record.ticks = header.ticks;
        record.caller = header.caller;
        record.module = header.module;
        record.entry = header.entry;
        record.flags = header.flags;
        record.start = header.start;
        record.count = header.count;
        memcpy(record.words, words, 4 * header.count);
        record.text_state = header.text_state;
        record.text.assign(reinterpret_cast<const char *>(words + header.count),
                           header.text_length);
    }
}

// Returns how many bytes were used up, which the caller adds to its position; an incomplete block
// at the end is not among them.
size_t RecordStream::blocks(const char *bytes, size_t size, uint64_t offset,
                            std::vector<Record> &batch, std::string &why)
{
    size_t at = 0;
    while (!lostTrack_ && size - at >= sizeof(QelStreamBlock)) {
        QelStreamBlock block;
        memcpy(&block, bytes + at, sizeof block);
        // The length is the only way to the next block, so once it is wrong nothing after it can
        // be found, and later calls take nothing either.
        if (block.bytes > chunkSize_ || block.bytes % 4 != 0) {
            why += "at byte " + std::to_string(offset + at) +
                   ": a block no writer makes, and the rest of the stream\n";
            lostTrack_ = true;
            ++damaged_;
            break;
        }
        if (size - at - sizeof block < block.bytes)
            break; // its bytes come with the next read
        this->block(block, bytes + at + sizeof block, offset + at + sizeof block, batch, why);
        at += sizeof block + block.bytes;
    }
    return at;
}

// The result points into the batch, so the batch must neither grow nor go while the order is in
// use. Ticks of 7, 5, 7 give the places 1, 0, 2.
std::vector<const Record *> by_time(const std::vector<Record> &batch)
{
    // Each one's time and place, sorted: the place keeps a lane's records
    // of one time in their order.
    std::vector<std::pair<uint64_t, uint32_t>> keys(batch.size());
    for (uint32_t i = 0; i < keys.size(); ++i)
        keys[i] = {batch[i].ticks, i};
    std::sort(keys.begin(), keys.end());
    std::vector<const Record *> order(batch.size());
    for (uint32_t i = 0; i < keys.size(); ++i)
        order[i] = &batch[keys[i].second];
    return order;
}

// Expects at_ to be no further than end. False means that the read failed or came back short; at_
// then stays where it was.
bool StreamFile::read_piece(uint64_t end, std::vector<Record> &batch, std::string &why)
{
    const uint64_t most = 4u << 20;
    const uint64_t size =
        std::min<uint64_t>(end - at_, most + (1u << 20) + 16); // a whole chunk's block
    piece_.resize(static_cast<size_t>(size));
    // The position goes with the read itself, split into two halves of 32 bits, so files beyond 4
    // GB work.
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(at_);
    where.OffsetHigh = static_cast<DWORD>(at_ >> 32);
    DWORD read = 0;
    if (!ReadFile(file_, piece_.data(), static_cast<DWORD>(size), &read, &where) || read != size)
        return false;
    at_ += records_.blocks(piece_.data(), read, at_, batch, why);
    return true;
}

// The pieces between the reading thread and the one that shows them: each
// piece's records, and their order by time, both made on the reading thread.
struct StreamFile::Ahead {
    struct Piece {
        std::vector<Record> records;
        // These point into records. Moving a Piece hands over the vector's storage, so they stay
        // valid through the queue.
        std::vector<const Record *> order;
    };
    StreamFile *stream;
    uint64_t end;
    // Written by the reading thread without the lock; the other side reads it only after that
    // thread has ended.
    std::string why;
    bool readable = true;
    bool done = false;
    std::deque<Piece> ready;
    std::vector<Piece> spare; // shown, kept for their room
    SRWLOCK lock = SRWLOCK_INIT;
    // Both sides wait on this one condition, for a piece or for room, and each checks its own need
    // again after waking.
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
};

DWORD WINAPI StreamFile::read_pieces(void *parameter)
{
    Ahead &ahead = *static_cast<Ahead *>(parameter);
    StreamFile &stream = *ahead.stream;
    AcquireSRWLockExclusive(&ahead.lock);
    while (stream.at_ < ahead.end && !stream.records_.lost_track()) {
        // At most two pieces wait, which bounds the memory when showing is slower than reading.
        while (ahead.ready.size() >= 2)
            SleepConditionVariableSRW(&ahead.changed, &ahead.lock, INFINITE, 0);
        Ahead::Piece piece;
        if (!ahead.spare.empty()) {
            piece = std::move(ahead.spare.back());
            ahead.spare.pop_back();
        }
        // Reading and sorting run without the lock, so that the other thread can take ready pieces
        // meanwhile.
        ReleaseSRWLockExclusive(&ahead.lock);
        // Clearing keeps the vector's capacity, which is why shown pieces come back through spare.
        piece.records.clear();
        const uint64_t before = stream.at_;
        const bool read = stream.read_piece(ahead.end, piece.records, ahead.why);
        if (read)
            piece.order = by_time(piece.records);
        AcquireSRWLockExclusive(&ahead.lock);
        if (!read) {
            ahead.readable = false;
            break;
        }
        ahead.ready.push_back(std::move(piece));
        WakeAllConditionVariable(&ahead.changed);
        // No progress means that the same bytes would be read again without end. The piece is
        // queued before this test, so whole records in it are still shown.
        if (stream.at_ == before)
            break; // a block cut short: the rest comes later, or never
    }
    ahead.done = true;
    WakeAllConditionVariable(&ahead.changed);
    ReleaseSRWLockExclusive(&ahead.lock);
    return 0;
}

bool StreamFile::read_ahead(uint64_t end,
                            const std::function<void(const std::vector<const Record *> &)> &each,
                            std::string &why)
{
    Ahead ahead;
    ahead.stream = this;
    ahead.end = end;
    HANDLE reading = CreateThread(nullptr, 0, read_pieces, &ahead, 0, nullptr);
    // Without a second thread the same work is done on this one.
    if (reading == nullptr)
        return read_to(end, each, why);
    AcquireSRWLockExclusive(&ahead.lock);
    for (;;) {
        while (ahead.ready.empty() && !ahead.done)
            SleepConditionVariableSRW(&ahead.changed, &ahead.lock, INFINITE, 0);
        // Empty here implies done: pieces queued before the reader finished are all shown first.
        if (ahead.ready.empty())
            break;
        Ahead::Piece piece = std::move(ahead.ready.front());
        ahead.ready.pop_front();
        WakeAllConditionVariable(&ahead.changed);
        ReleaseSRWLockExclusive(&ahead.lock);
        // Called without the lock, so a slow callback does not hold up the reader. The piece goes
        // to spare only afterwards, since the reader may then overwrite its records.
        each(piece.order);
        AcquireSRWLockExclusive(&ahead.lock);
        ahead.spare.push_back(std::move(piece));
    }
    ReleaseSRWLockExclusive(&ahead.lock);
    // The thread uses ahead, which lives on this stack, so it must have ended before the function
    // returns and before why is read.
    WaitForSingleObject(reading, INFINITE);
    CloseHandle(reading);
    why += ahead.why;
    return ahead.readable;
}

} // namespace qeltrace
