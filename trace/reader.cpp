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
    QelOrigin origin; // the module's name up to its end: a call's line reads no more
    origin.thread = record.thread;
    const QelRecordHeader &h = ring_.header();
    const char *name = record.module < h.module_count ? h.modules[record.module].name : "?";
    const size_t length = strnlen(name, sizeof origin.module - 1);
    memcpy(origin.module, name, length);
    origin.module[length] = '\0';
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
    Lane &lane = lanes_[record.lane];
    // Records missing from the lane's numbering, its counts of lost ones
    // aside (which the batch's order by time may put first): lost in
    // discard mode, overwritten by a flight recorder before they were read,
    // or damaged and left out.
    if (record.kind != QEL_RECORD_LOST) {
        const int32_t ahead = static_cast<int32_t>(record.number - lane.next);
        if (ahead > 0)
            ends_lost(lane, out);
        if (ahead >= 0)
            lane.next = record.number + 1;
    }
    if (record.kind == QEL_RECORD_START) {
        lane.held.push_back(Held{record, seq_++});
        return;
    }
    if (record.kind == QEL_RECORD_LOST) {
        lane.lostInOrder = std::max(lane.lostInOrder, record.words[0]);
        lost(record.lane, record.thread, record.module, record.words[0], out);
        return;
    }
    const QelOrigin origin = origin_of(record);
    // Its start, most often the lane's last (calls on a thread nest).
    const auto held = std::find_if(lane.held.rbegin(), lane.held.rend(), [&](const Held &start) {
        return start.record.number == record.start;
    });
    auto shown = shown_.find(key(record.lane, record.start));
    Event &event = call_;
    if (held != lane.held.rend()) {
        call_event(event, &origin, held->record, &record);
        timed(event, *held, &record);
        lane.held.erase(std::next(held).base());
    } else if (shown != shown_.end()) {
        // Its start was written as started: its end decoded with it, so
        // that it is named and shows its reply, without the arguments
        // written already.
        call_event(event, &origin, shown->second.record, &record);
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
        add_line(event, out);
}

void Reader::lost(uint32_t lane, uint32_t thread, uint32_t module, uint32_t total, std::string &out)
{
    uint32_t &shown = lanes_[lane].lostShown;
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
    add_line(event, out);
    shown = total;
}

void Reader::write_held(std::string &out, bool all, uint64_t read_through)
{
    const QelRecordHeader &h = ring_.header();
    const uint64_t second = static_cast<uint64_t>(h.ticks_per_us * 1e6);
    for (auto &each : lanes_) {
        Lane &lane = each.second;
        size_t kept = 0;
        for (Held &held : lane.held) {
            const Record &start = held.record;
            if (!all && (read_through < start.ticks || read_through - start.ticks < second)) {
                if (&held != &lane.held[kept])
                    lane.held[kept] = std::move(held);
                ++kept;
                continue;
            }
            // At the end, a lane said to have lost records after the last
            // it kept lost them after this start: its end, or later calls.
            if (all && lane.lostShown != lane.lostInOrder) {
                write_start(held, Event::EndLost, out);
            } else {
                write_start(held, Event::Started, out);
                shown_[key(each.first, start.number)] = std::move(held);
            }
        }
        lane.held.erase(lane.held.begin() + static_cast<ptrdiff_t>(kept), lane.held.end());
    }
}

void Reader::ends_lost(Lane &lane, std::string &out)
{
    for (const Held &held : lane.held)
        write_start(held, Event::EndLost, out);
    lane.held.clear();
}

void Reader::write_start(const Held &start, Event::Phase phase, std::string &out)
{
    const QelOrigin origin = origin_of(start.record);
    Event &event = call_;
    call_event(event, &origin, start.record, nullptr);
    timed(event, start, nullptr);
    event.phase = phase;
    write(event, out);
}

} // namespace qeltrace
