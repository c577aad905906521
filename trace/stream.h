// Reading records as the ring's writers left them: the stream's blocks, or
// a chunk's records not moved out, each record checked against its bounds
// before it is taken apart.
#ifndef TRACE_STREAM_H
#define TRACE_STREAM_H

#include "trace/private.h"

#include <windows.h>

#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "trace/record.h"

namespace qeltrace {

// A record as the reader takes it: its lane's, its words and its text.
struct Record {
    uint32_t kind = 0;
    uint32_t lane = 0;
    uint32_t thread = 0;
    uint32_t number = 0;
    uint64_t ticks = 0;
    uint32_t caller = 0;
    uint32_t module = QEL_RECORD_MODULES;
    uint32_t entry = 0;
    uint32_t flags = 0;
    uint32_t start = 0;
    uint32_t count = 0;
    uint32_t words[QEL_RECORD_WORDS] = {};
    uint32_t text_state = QEL_TEXT_NONE;
    std::string text;
};

// Why a record of `room` bytes left in its block cannot be what a writer
// made (its size, kind, entry, word count, flags or text out of bounds),
// or null.
const char *record_damage(const QelRecord &record, uint32_t room, uint32_t text_limit);

class RecordStream {
  public:
    RecordStream(uint32_t text_limit, uint32_t chunk_size)
        : textLimit_(text_limit), chunkSize_(chunk_size)
    {
    }
    // The records of one block, `bytes` after it (at `offset` in its
    // file), added to `batch`; a record seen before (a block moved twice
    // when a process ended between the move and its note) is left out. A
    // damaged record is counted, the first few named in `why` ("at byte N:
    // ...", a line each), and left out, and with it the rest of the block
    // when its size is out of bounds too.
    void block(const QelStreamBlock &block, const char *bytes, uint64_t offset,
               std::vector<Record> &batch, std::string &why);
    // The whole blocks at the start of `bytes` (`size` of them): added to
    // `batch`, how many bytes they take; damage as for block().
    size_t blocks(const char *bytes, size_t size, uint64_t offset, std::vector<Record> &batch,
                  std::string &why);
    // A block header no writer makes (a lane's bytes more than a chunk
    // holds): what follows cannot be read.
    bool lost_track() const { return lostTrack_; }
    uint32_t damaged() const { return damaged_; }

  private:
    uint32_t textLimit_;
    uint32_t chunkSize_;
    std::map<uint32_t, uint32_t> next_; // each lane's next record number
    uint32_t damaged_ = 0;
    bool lostTrack_ = false;
};

// The records of a batch in the order they were made: by time, each
// lane's in its own order. The records stay where they are: only their
// places are sorted.
std::vector<const Record *> by_time(const std::vector<Record> &batch);

// The stream in a file, read from `at` on in pieces of a few megabytes:
// memory that does not grow with the stream.
class StreamFile {
  public:
    StreamFile(HANDLE file, uint64_t at, RecordStream &records)
        : file_(file), at_(at), records_(records)
    {
    }
    // Every whole block before `end`, a piece at a time: each piece's
    // records, in the order they were made (by_time), handed to `each`. False when
    // the file cannot be read; damage is said in `why`.
    template <class Each> bool read_to(uint64_t end, Each each, std::string &why);
    // The same, each piece read, taken apart and put in order by a thread
    // of its own while the one before is handed on (at most two pieces
    // wait): for a whole file, read as fast as it is shown.
    bool read_ahead(uint64_t end,
                    const std::function<void(const std::vector<const Record *> &)> &each,
                    std::string &why);
    uint64_t at() const { return at_; }

  private:
    struct Ahead;
    static DWORD WINAPI read_pieces(void *ahead);
    bool read_piece(uint64_t end, std::vector<Record> &batch, std::string &why);

    HANDLE file_;
    uint64_t at_;
    RecordStream &records_;
    std::vector<char> piece_;
};

template <class Each> bool StreamFile::read_to(uint64_t end, Each each, std::string &why)
{
    std::vector<Record> batch;
    while (at_ < end && !records_.lost_track()) {
        const uint64_t before = at_;
        batch.clear();
        if (!read_piece(end, batch, why))
            return false;
        each(by_time(batch));
        if (at_ == before)
            break; // a block cut short: the rest comes later, or never
    }
    return true;
}

} // namespace qeltrace

#endif
