// A kernel call's records as the calling thread writes them into its lane:
// inline, so that the traced gate's one call into the trace holds the whole
// path (the lane from the thread's block, the module once per caller, a
// time-stamp read, the block's words, one release store), and the trace's
// other entry points the same.
#ifndef TRACE_RECORD_WRITER_H
#define TRACE_RECORD_WRITER_H

#include "trace/private.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "trace/clock.h"
#include "trace/entries.h"
#include "trace/hot.h"
#include "trace/ring.h"
#include "trace/safe_read.h"

struct QelTrace;

namespace qeltrace {

// The ring a trace's threads write into, or null for no trace.
Ring *ring_of(QelTrace *trace);

QEL_HOT uint32_t word_of(const void *pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// A word of a record whose fields there are smaller: `word` as the
// little-endian record holds them, one store.
QEL_HOT void put_word(void *field, uint32_t word)
{
    memcpy(field, &word, sizeof word);
}
static_assert(offsetof(QelRecord, entry) == offsetof(QelRecord, module) + 2 &&
                  offsetof(QelRecord, flags) == offsetof(QelRecord, module) + 3 &&
                  offsetof(QelRecord, text_length) == offsetof(QelRecord, text_state) + 2,
              "put_word's words");

// The calling thread's lane, or null for no trace or no lane.
QEL_HOT Lane *lane_of(Ring *ring)
{
    return ring != nullptr ? ring->lane() : nullptr;
}

// A new record's common part, in the lane (null: none), with room for
// `most` bytes; null when there is none.
QEL_HOT QelRecord *begin_record(Ring *ring, Lane *lane, uint32_t most, uint32_t kind,
                                const void *caller, uint32_t entry)
{
    if (QEL_RARELY(lane == nullptr))
        return nullptr;
    // The module found once per caller, before any record is lost: its
    // lane's losses are shown as the module's.
    if (QEL_RARELY(word_of(caller) != lane->caller)) {
        lane->module = ring->module_of(word_of(caller));
        lane->caller = word_of(caller);
    }
    QelRecord *record = ring->reserve(*lane, most);
    if (QEL_RARELY(record == nullptr))
        return nullptr;
    record->kind = static_cast<uint8_t>(kind);
    record->ticks = clock_ticks();
    record->caller = word_of(caller);
    put_word(&record->module, lane->module | entry << 16); // no flags
    record->start = 0;
    put_word(&record->text_state, QEL_TEXT_NONE); // and no text
    return record;
}

// The block's words as far as its size says, the header alone for a size
// no block has or a block that cannot be read past it; marked when not even
// the header can be read. The record's size. A thread's calls mostly pass
// blocks of one size: as many words as the lane's last block had are read
// with the header in one copy, as far as the header's page goes (a page
// is readable whole or not at all); a block of that size is done, and
// only a larger one takes a second copy.
QEL_HOT uint32_t copy_block(QelRecord *record, const void *block, Lane &lane)
{
    constexpr uint32_t kHeaderWords = KCALL_HEADER_SIZE / 4;
    constexpr uint32_t kPage = 4096;
    uint32_t *words = qel_record_words(record);
    const uint32_t *from = static_cast<const uint32_t *>(block);
    uint32_t read = lane.blockWords;
    if (QEL_RARELY(word_of(block) % kPage + 4 * read > kPage))
        read = std::max(kHeaderWords, (kPage - word_of(block) % kPage) / 4);
    if (QEL_RARELY(!read_words(words, from, read))) {
        record->flags = QEL_BLOCK_UNREADABLE;
        record->count = 1;
        words[0] = word_of(block);
        return qel_record_size(1, 0);
    }
    uint32_t count = read;
    if (QEL_RARELY(words[1] != 4 * read)) {
        count = qel_block_size(words[1]) / 4;
        if (count > read && !read_words(words + read, from + read, count - read))
            count = kHeaderWords;
        lane.blockWords = count;
    }
    record->count = static_cast<uint8_t>(count);
    return qel_record_size(count, 0);
}

// A kernel call's start, in the calling thread's lane (lane_of, taken
// once for the call's two records): the block as the task filled it. The
// number its end is given, or ~0 when it is not recorded.
QEL_HOT uint32_t kcall_start(Ring *ring, Lane *lane, const void *caller, const void *block)
{
    QelRecord *record = begin_record(ring, lane, qel_record_size(QEL_RECORD_WORDS, 0),
                                     QEL_RECORD_START, caller, kEntry_syscall_entry);
    if (record == nullptr)
        return ~0u;
    const uint32_t number = record->number;
    ring->commit(*lane, copy_block(record, block, *lane));
    return number;
}

// Its end: the block as the kernel left it.
QEL_HOT void kcall_end(Ring *ring, Lane *lane, const void *caller, uint32_t start,
                       const void *block)
{
    QelRecord *record = begin_record(ring, lane, qel_record_size(QEL_RECORD_WORDS, 0),
                                     QEL_RECORD_END, caller, kEntry_syscall_entry);
    if (record == nullptr)
        return;
    record->start = start;
    ring->commit(*lane, copy_block(record, block, *lane));
}

} // namespace qeltrace

#endif
