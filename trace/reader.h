// Reads a ring's records in order and writes each call as one event: a
// start is held until its end comes, then both are decoded as one; a start
// held for a second, or still held when the reading ends, is written as
// started, and its end later as resumed; one whose thread lost records
// after it, when the loss is known, as one whose end was lost.
#ifndef TRACE_READER_H
#define TRACE_READER_H

#include "trace/private.h"

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "trace/event.h"
#include "trace/filter.h"
#include "trace/ring.h"
#include "trace/stream.h"
#include "trace/writer.h"

namespace qeltrace {

class Reader {
  public:
    Reader(Ring &ring, uint32_t format, bool time);
    // Takes in one record; the lines it completes (and a count of lost
    // records, where they were lost) are added to `out`.
    void add(const Record &record, std::string &out);
    // Writes the starts held since a second before `read_through` (the
    // clock's ticks before which every record written has been read in: a
    // start older than that whose end is not read has run for a second),
    // or every one when `all` (at the end: every record kept read, and the
    // losses said).
    void write_held(std::string &out, bool all, uint64_t read_through);
    // Lane `lane` (of `thread`, last called from module row `module`) has
    // lost `total` records in all so far: those not yet said are said.
    void lost(uint32_t lane, uint32_t thread, uint32_t module, uint32_t total, std::string &out);
    // An event of the owner's, and lines of the owner's own, whole, as the
    // format at the time writes them (at this moment, for those without a
    // time of their own): appended to `out`, or returned.
    void add_line(const Event &event, std::string &out) { writer_->event(event, now(), out); }
    std::string line(const Event &event)
    {
        std::string out;
        add_line(event, out);
        return out;
    }
    std::string owner_lines(const std::string &lines) { return writer_->owner_lines(lines, now()); }
    // What the format writes before the events, and after them.
    std::string opening(uint32_t pid, const std::string &process)
    {
        return writer_->opening(pid, process);
    }
    std::string closing() { return writer_->closing(); }
    // From now on, the writer of `format`.
    void set_format(uint32_t format, bool time) { writer_ = make_writer(format, time); }
    // The calls shown; every call counts in the summary all the same.
    Filter &filter() { return filter_; }
    const Summary &summary() const { return summary_; }

  private:
    // A start and the number it is shown by.
    struct Held {
        Record record;
        uint32_t seq;
    };
    // What the records read so far say of a lane.
    struct Lane {
        uint32_t next = 0;        // the number its next record has
        uint32_t lostShown = 0;   // its records said lost
        uint32_t lostInOrder = 0; // as far as its records read say
        std::vector<Held> held;   // its starts not yet ended, in their order
    };
    QelOrigin origin_of(const Record &record) const;
    // The lane's starts, its thread gone on to a later record after lost
    // ones: their ends were among them, as far as the reader can tell (a
    // call others run inside on its thread reads so too). Written so, where
    // the records were lost.
    void ends_lost(Lane &lane, std::string &out);
    void write_start(const Held &start, Event::Phase phase, std::string &out);
    void timed(Event &event, const Held &start, const Record *end) const;
    void write(const Event &event, std::string &out);
    double now() const; // microseconds since the trace's start

    Ring &ring_;
    std::unique_ptr<Writer> writer_;
    std::map<uint32_t, Lane> lanes_;
    std::map<uint64_t, Held> shown_; // by lane and number: starts written as started
    uint32_t seq_ = 0;               // starts taken in
    Event call_;                     // each call made in it, its lists' room kept
    Filter filter_;
    Summary summary_;
};

} // namespace qeltrace

#endif
