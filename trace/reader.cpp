#include "trace/trace.h"
#include "trace/reader.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "trace/clock.h"
#include "trace/decode.h"

namespace qeltrace {

namespace {

uint64_t key(uint32_t lane, uint32_t number)
{
    return static_cast<uint64_t>(lane) << 32 | number;
}

} // namespace

Reader::Reader(Ring &ring, uint32_t format, bool time)
    : ring_(ring), writer_(make_writer(format, time))
{
}

double Reader::now() const
{
    const QelRecordHeader &h = ring_.header();
    const double rate = h.ticks_per_us > 0 ? h.ticks_per_us : 1;
    return static_cast<double>(static_cast<int64_t>(clock_ticks() - h.start_ticks)) / rate;
}

QelOrigin Reader::origin_of(const Record &record) const
{
    QelOrigin origin = {};
    origin.thread = record.thread;
    const QelRecordHeader &h = ring_.header();
    const char *name = record.module < h.module_count ? h.modules[record.module].name : "?";
    memcpy(origin.module, name, strnlen(name, sizeof origin.module - 1)); // ends in the zeros
    return origin;
}

void Reader::timed(Event &event, const Held &start, const Record *end) const
{
    const QelRecordHeader &h = ring_.header();
    const double rate = h.ticks_per_us > 0 ? h.ticks_per_us : 1;
    event.timed = true;
    event.seq = start.seq;
    event.ts = static_cast<double>(static_cast<int64_t>(start.record.ticks - h.start_ticks)) / rate;
    if (end)
        event.dur =
            static_cast<double>(static_cast<int64_t>(end->ticks - start.record.ticks)) / rate;
}

void Reader::add(const Record &record, std::string &out)
{
    // Records missing from the lane's numbering, its counts of lost ones
    // aside (which the batch's order by time may put first): lost in
    // discard mode, overwritten by a flight recorder before they were read,
    // or damaged and left out.
    if (record.kind != QEL_RECORD_LOST) {
        uint32_t &next = next_[record.lane];
        const int32_t ahead = static_cast<int32_t>(record.number - next);
        if (ahead > 0)
            ends_lost(record.lane, out);
        if (ahead >= 0)
            next = record.number + 1;
    }
    if (record.kind == QEL_RECORD_START) {
        held_[key(record.lane, record.number)] = Held{record, seq_++};
        return;
    }
    if (record.kind == QEL_RECORD_LOST) {
        uint32_t &inOrder = lostInOrder_[record.lane];
        inOrder = std::max(inOrder, record.words[0]);
        lost(record.lane, record.thread, record.module, record.words[0], out);
        return;
    }
    const QelOrigin origin = origin_of(record);
    auto held = held_.find(key(record.lane, record.start));
    auto shown = shown_.find(key(record.lane, record.start));
    Event event;
    if (held != held_.end()) {
        event = call_event(&origin, held->second.record, &record);
        timed(event, held->second, &record);
        held_.erase(held);
    } else if (shown != shown_.end()) {
        // Its start was written as started: its end decoded with it, so
        // that it is named and shows its reply, without the arguments
        // written already.
        event = call_event(&origin, shown->second.record, &record);
        event.phase = Event::Resumed;
        event.args.clear();
        timed(event, shown->second, &record);
        shown_.erase(shown);
    } else {
        event = resumed_event(&origin, record);
        timed(event, Held{record, seq_++}, &record);
    }
    write(event, out);
}

void Reader::write(const Event &event, std::string &out)
{
    summary_.add(event);
    if (filter_.shows(event))
        out += line(event);
}

void Reader::lost(uint32_t lane, uint32_t thread, uint32_t module, uint32_t total, std::string &out)
{
    uint32_t &shown = lostShown_[lane];
    if (static_cast<int32_t>(total - shown) <= 0)
        return;
    Record record;
    record.thread = thread;
    record.module = module;
    const QelOrigin origin = origin_of(record);
    Event event = {};
    event.event = "lost";
    event.name = "records";
    event.origin = &origin;
    event.lost = total - shown;
    out += line(event);
    shown = total;
}

void Reader::write_held(std::string &out, bool all, uint64_t read_through)
{
    const QelRecordHeader &h = ring_.header();
    const uint64_t second = static_cast<uint64_t>(h.ticks_per_us * 1e6);
    for (auto held = held_.begin(); held != held_.end();) {
        const Record &start = held->second.record;
        if (!all && (read_through < start.ticks || read_through - start.ticks < second)) {
            ++held;
            continue;
        }
        // At the end, a lane said to have lost records after the last it
        // kept lost them after this start: its end, or later calls.
        const uint32_t lane = static_cast<uint32_t>(held->first >> 32);
        if (all && lostShown_[lane] != lostInOrder_[lane]) {
            write_start(held->second, Event::EndLost, out);
        } else {
            write_start(held->second, Event::Started, out);
            shown_[held->first] = std::move(held->second);
        }
        held = held_.erase(held);
    }
}

void Reader::ends_lost(uint32_t lane, std::string &out)
{
    for (auto held = held_.lower_bound(key(lane, 0));
         held != held_.end() && held->first >> 32 == lane; held = held_.erase(held))
        write_start(held->second, Event::EndLost, out);
}

void Reader::write_start(const Held &start, Event::Phase phase, std::string &out)
{
    const QelOrigin origin = origin_of(start.record);
    Event event = call_event(&origin, start.record, nullptr);
    timed(event, start, nullptr);
    event.phase = phase;
    write(event, out);
}

} // namespace qeltrace
