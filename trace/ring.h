// The ring of binary records (record.h) in a mapping, of a file or of the
// paging file: many threads write records into it at once, each into a lane
// of its own, without a lock, a system call or a heap allocation but when
// a chunk is full; the tracer's thread moves them out, in the order they
// were made in each lane, to the stream or straight to whoever shows them.
#ifndef TRACE_RING_H
#define TRACE_RING_H

#include "trace/private.h"

#include <windows.h>

#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "trace/hot.h"
#include "trace/record.h"

namespace qeltrace {

// Removes the file `path`, of any length.
void remove_file(const std::string &path);

// A path of any length, as the wide functions take it.
std::wstring wide(const std::string &path);

// A thread's place in the ring: the chunk it writes into, and what it
// keeps of its own.
struct alignas(64) Lane {
    char *at = nullptr; // where its next record goes
    char *end = nullptr;
    QelChunk *chunk = nullptr;
    char *base = nullptr; // the chunk's first byte
    uint32_t id = 0;
    uint32_t thread = 0;
    uint32_t number = 0;      // records written
    uint32_t lost = 0;        // records lost in all (only its thread writes it)
    uint32_t lostWritten = 0; // as far as a LOST record says
    uint32_t caller = 1;      // the last caller seen, and its module's row
    uint32_t module = QEL_RECORD_MODULES;
    uint32_t blockWords = KCALL_HEADER_SIZE / 4; // of the last block it kept
    // Discard mode: no chunk was free when the mover's count of chunks
    // freed was `freedSeen`; none is looked for until that count moves on.
    bool noneFree = false;
    uint32_t freedSeen = 0;
};

class Ring {
  public:
    // A new ring with room for `capacity` records of the usual size (and
    // at least enough chunks for many threads) that keep up to `text_limit`
    // bytes of a string; in the file `path`, which it creates, or in
    // memory when `path` is empty. Check ok().
    Ring(const std::string &path, uint32_t capacity, uint32_t text_limit, uint32_t mode);
    // A ring as a file holds it, to read (the decoder).
    explicit Ring(const std::string &path);
    ~Ring();
    Ring(const Ring &) = delete;
    Ring &operator=(const Ring &) = delete;

    bool ok() const { return header_ != nullptr; }
    const std::string &error() const { return error_; }
    QelRecordHeader &header() { return *header_; }
    const QelRecordHeader &header() const { return *header_; }
    // The file the ring is in, or null in memory.
    HANDLE file() const { return file_; }

    // Writer: the calling thread's lane, made on its first record (null
    // when none can be). Then room for a record of up to `most` bytes, its
    // number set, or null when there is none (lost, or counted as lost; a
    // lane with a loss not yet said has no room); then commit its `size`
    // bytes.
    QEL_HOT Lane *lane()
    {
        Lane *lane = own_lane(tls_);
        return QEL_RARELY(lane == nullptr) ? new_lane() : lane;
    }
    // The calling thread's lane in the ring whose slot is `tls`, or null
    // before its first record: read from the thread's block, as TlsGetValue
    // does, without a call or a change to its last error.
    QEL_HOT static Lane *own_lane(DWORD tls)
    {
        if (QEL_RARELY(tls >= 64))
            return static_cast<Lane *>(TlsGetValue(tls));
        Lane *value;
        __asm__("movl %%fs:0xe10(,%1,4), %0" : "=r"(value) : "r"(tls));
        return value;
    }
    DWORD slot() const { return tls_; }
    QEL_HOT QelRecord *reserve(Lane &lane, uint32_t most)
    {
        if (QEL_RARELY(static_cast<uint32_t>(lane.end - lane.at) < most))
            return reserve_more(lane, most);
        QelRecord *record = reinterpret_cast<QelRecord *>(lane.at);
        record->number = lane.number++;
        return record;
    }
    QEL_HOT void commit(Lane &lane, uint32_t size)
    {
        reinterpret_cast<QelRecord *>(lane.at)->size = static_cast<uint16_t>(size);
        lane.at += size;
        __atomic_store_n(&lane.chunk->used, static_cast<uint32_t>(lane.at - lane.base),
                         __ATOMIC_RELEASE);
    }
    // The row of the module that `address` lies in, added at first sight.
    uint32_t module_of(uint32_t address);

    // Mover: hands every record written since the last call, chunk by
    // chunk in the order they were taken, to `take` (a block and its
    // bytes); once `done` has kept them, notes them moved and frees the
    // chunks done with. How many bytes it handed. One mover at a time: the
    // caller keeps them apart.
    template <class Take, class Done> uint64_t move(Take take, Done done);
    // Whether a lossless writer waits: the mover's count of chunks freed.
    uint32_t freed() const { return __atomic_load_n(&freed_, __ATOMIC_ACQUIRE); }
    // From now on no writer waits for room: the mover has stopped.
    void stop_waiting() { __atomic_store_n(&stopped_, 1, __ATOMIC_RELEASE); }
    // The thread that moves the records as they come. A lossless writer
    // waits for room as long as it is alive and makes its passes; only a
    // mover that has died, or made no pass for kStuckMs, ends the wait:
    // the lane's records are then lost, counted, and the trace says why
    // (abandoned()).
    static constexpr DWORD kStuckMs = 30000;
    void watch_mover(HANDLE thread);
    enum Abandoned : uint32_t { kNotAbandoned, kMoverDied, kMoverStuck };
    uint32_t abandoned() const { return __atomic_load_n(&abandoned_, __ATOMIC_ACQUIRE); }

    // Each lane's number, thread, last module and records lost in all, to
    // `take`.
    template <class Take> void each_lane(Take take)
    {
        while (InterlockedExchange(&lanesLock_, 1) != 0)
            Sleep(0);
        for (const Lane *lane : lanes_)
            take(lane->id, lane->thread, lane->module,
                 __atomic_load_n(&lane->lost, __ATOMIC_RELAXED));
        InterlockedExchange(&lanesLock_, 0);
    }

    // Decoder: each chunk's records not moved to the stream, in the order
    // the chunks were taken (a ring left by a process that ended).
    template <class Take> void each_unmoved(Take take) const;

  private:
    Lane *new_lane();
    QelRecord *reserve_more(Lane &lane, uint32_t most);
    bool map(HANDLE file, uint64_t bytes, bool write);
    bool next_chunk(Lane &lane, uint32_t most);
    bool wait_for_room(uint32_t freed);
    bool take_chunk(Lane &lane);
    uint32_t add_module(uint32_t address);
    QelChunk &chunk(uint32_t index) const { return chunks_[index]; }
    char *bytes(uint32_t index) const
    {
        return data_ + static_cast<size_t>(index) * header_->chunk_size;
    }
    void lock_pool();
    void unlock_pool() { __atomic_store_n(&poolLock_, 0, __ATOMIC_RELEASE); }

    QelRecordHeader *header_ = nullptr;
    QelChunk *chunks_ = nullptr;
    char *data_ = nullptr;
    HANDLE mapping_ = nullptr;
    HANDLE file_ = nullptr;
    DWORD tls_ = TLS_OUT_OF_INDEXES;
    uint32_t mode_ = QEL_MODE_LOSSLESS; // the header's, kept where no writer writes
    std::string error_;
    // The chunks free and in use (in the order taken), under the pool's lock.
    std::vector<uint32_t> free_;
    std::vector<uint32_t> inUse_;
    uint32_t nextSeq_ = 1;
    uint32_t freed_ = 0;
    uint32_t stopped_ = 0;
    HANDLE mover_ = nullptr;
    uint32_t passes_ = 0;      // the mover's, each move()
    uint32_t abandoned_ = 0;   // Abandoned
    uint32_t abandonedAt_ = 0; // passes_ then: writers wait again after another pass
    volatile LONG poolLock_ = 0;
    volatile LONG moduleLock_ = 0;
    // Lanes, one a thread, kept until the ring goes.
    std::vector<Lane *> lanes_;
    volatile LONG lanesLock_ = 0;
};

template <class Take, class Done> uint64_t Ring::move(Take take, Done done)
{
    // A flight recorder's writers take the oldest full chunks: none is
    // taken while its records are handed.
    const bool flight = mode_ == QEL_MODE_FLIGHT;
    __atomic_fetch_add(&passes_, 1, __ATOMIC_RELEASE);
    lock_pool();
    const std::vector<uint32_t> order = inUse_;
    if (!flight)
        unlock_pool();
    uint64_t handed = 0;
    std::vector<std::pair<uint32_t, uint32_t>> moved; // chunk, bytes used
    std::vector<uint32_t> done_with;
    for (uint32_t index : order) {
        QelChunk &c = chunk(index);
        // A full chunk's records are all written before it is marked.
        const bool full = __atomic_load_n(&c.full, __ATOMIC_ACQUIRE) != 0;
        const uint32_t used = __atomic_load_n(&c.used, __ATOMIC_ACQUIRE);
        if (used != c.moved) {
            const QelStreamBlock block = {c.lane, c.thread, c.seq, used - c.moved};
            take(block, bytes(index) + c.moved);
            handed += block.bytes;
            moved.push_back({index, used});
        }
        if (full)
            done_with.push_back(index);
    }
    done();
    for (const auto &chunkUsed : moved)
        __atomic_store_n(&chunk(chunkUsed.first).moved, chunkUsed.second, __ATOMIC_RELEASE);
    if (!flight)
        lock_pool();
    for (uint32_t index : done_with) {
        inUse_.erase(std::find(inUse_.begin(), inUse_.end(), index));
        free_.push_back(index);
    }
    unlock_pool();
    if (!done_with.empty())
        __atomic_fetch_add(&freed_, 1, __ATOMIC_RELEASE);
    return handed;
}

template <class Take> void Ring::each_unmoved(Take take) const
{
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < header_->chunk_count; ++i) {
        const QelChunk &c = chunk(i);
        if (c.seq != 0 && c.moved < c.used && c.used <= header_->chunk_size)
            order.push_back(i);
    }
    std::sort(order.begin(), order.end(),
              [this](uint32_t a, uint32_t b) { return chunk(a).seq < chunk(b).seq; });
    for (uint32_t index : order) {
        const QelChunk &c = chunk(index);
        const QelStreamBlock block = {c.lane, c.thread, c.seq, c.used - c.moved};
        take(block, bytes(index) + c.moved);
    }
}

} // namespace qeltrace

#endif
