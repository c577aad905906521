// The ring of binary records (record.h) in a mapping, of a file or of the
// paging file: many threads write records into it at once without a lock,
// a system call or a heap allocation; one reader takes them in order. A
// writer that finds it full counts its record as lost and goes on.
#ifndef TRACE_RING_H
#define TRACE_RING_H

#include <windows.h>

#include <stdint.h>

#include <string>

#include "trace/record.h"

namespace qeltrace {

// Removes the file `path`, of any length.
void remove_file(const std::string &path);

class Ring {
  public:
    // A new ring of `capacity` records (rounded up to a power of two) that
    // keep up to `text_limit` bytes of a string; in the file `path`, which
    // it creates, or in memory when `path` is empty. Check ok().
    Ring(const std::string &path, uint32_t capacity, uint32_t text_limit);
    // A ring as a file holds it, to read (the decoder).
    explicit Ring(const std::string &path);
    ~Ring();
    Ring(const Ring &) = delete;
    Ring &operator=(const Ring &) = delete;

    bool ok() const { return header_ != nullptr; }
    const std::string &error() const { return error_; }
    QelRecordHeader &header() { return *header_; }

    // Writer: a slot for a new record, with its sequence number set, or
    // null (counted as lost) when the ring is full; then commit it.
    QelRecord *reserve();
    void commit(QelRecord *record);
    // The row of the module that `address` lies in, added at first sight.
    uint32_t module_of(uint32_t address);

    // Reader: lane `lane`'s next record, copied to `to`; false when it is
    // not written yet. Its slot is freed by release(), once what it held is
    // written out, which also says so in the header.
    bool take(uint32_t lane, QelRecord *to);
    void release();
    // Whether each lane's records before `next` (a copy of the lanes'
    // counters) have been taken.
    bool taken_up_to(const uint32_t (&next)[QEL_RECORD_LANES]) const;
    void next_of_lanes(uint32_t (&next)[QEL_RECORD_LANES]) const;
    // Decoder: lane `lane`'s record `n` as the file holds it, if it still
    // does; and the lane's first record it may hold.
    bool peek(uint32_t lane, uint32_t n, QelRecord *to);
    uint32_t first_held(uint32_t lane) const;
    // Why a record read from a file cannot be what a writer made (its kind,
    // entry, word count, flags or text out of bounds), or null.
    const char *damage(const QelRecord &record) const;

  private:
    QelRecord *slot(uint32_t lane, uint32_t n);
    bool map(HANDLE file, uint32_t bytes, bool write);

    QelRecordHeader *header_ = nullptr;
    char *slots_ = nullptr;
    uint32_t mask_ = 0;       // a lane's capacity - 1
    uint32_t recordSize_ = 0; // of the header's, kept where no writer writes
    HANDLE mapping_ = nullptr;
    uint32_t taken_[QEL_RECORD_LANES] = {};
    uint32_t released_[QEL_RECORD_LANES] = {};
    std::string error_;
    volatile LONG moduleLock_ = 0;
};

} // namespace qeltrace

#endif
