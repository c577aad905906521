#include "trace/trace.h"
#include "trace/reader.h"

#include <stdio.h>
#include <string.h>

#include "trace/clock.h"
#include "trace/decode.h"
#include "trace/timeline.h"

namespace qeltrace {

namespace {

uint64_t key(uint32_t lane, uint32_t number)
{
    return static_cast<uint64_t>(lane) << 32 | number;
}

} // namespace

Reader::Reader(Ring &ring, uint32_t format, bool time) : ring_(ring), format_(format), time_(time)
{
}

bool Reader::timeline() const
{
    return format_ == QEL_TRACE_TEF || format_ == QEL_TRACE_HTML;
}

double Reader::now() const
{
    const QelRecordHeader &h = ring_.header();
    const double rate = h.ticks_per_us > 0 ? h.ticks_per_us : 1;
    return static_cast<double>(static_cast<int64_t>(clock_ticks() - h.start_ticks)) / rate;
}

std::string Reader::line(const Event &event)
{
    if (format_ == QEL_TRACE_STABLE) {
        stable_.add(event);
        return "";
    }
    if (!timeline())
        return format_ == QEL_TRACE_JSON ? render_json(event) : render_text(event, time_);
    if (closed_)
        return "";
    if (format_ == QEL_TRACE_HTML)
        return page_.event(event, now());
    std::string out;
    if (event.origin && named_.insert(event.origin->thread).second)
        out = tef_thread_name(pid_, event.origin->thread, event.origin->module);
    return out + render_tef(event, pid_, now());
}

std::string Reader::owner_lines(const std::string &lines)
{
    if (format_ == QEL_TRACE_STABLE) {
        stable_.add_lines(lines);
        return "";
    }
    if (!timeline() || lines.empty())
        return lines;
    if (closed_)
        return "";
    std::string out;
    const double at = now();
    for (size_t start = 0; start < lines.size();) {
        size_t end = lines.find('\n', start);
        if (end == std::string::npos)
            end = lines.size();
        const std::string line = lines.substr(start, end - start);
        out +=
            format_ == QEL_TRACE_HTML ? page_.owner_line(line, at) : tef_owner_line(line, pid_, at);
        start = end + 1;
    }
    return out;
}

std::string Reader::opening(uint32_t pid, const std::string &process)
{
    pid_ = pid;
    named_.clear();
    closed_ = false;
    if (format_ == QEL_TRACE_HTML)
        return page_.opening(process);
    return format_ == QEL_TRACE_TEF ? tef_opening(pid, process) : "";
}

std::string Reader::closing()
{
    if (format_ == QEL_TRACE_STABLE)
        return stable_.take();
    if (!timeline() || closed_)
        return "";
    closed_ = true;
    return format_ == QEL_TRACE_HTML ? page_.closing() : tef_closing();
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
    if (record.kind == QEL_RECORD_START) {
        held_[key(record.lane, record.number)] = Held{record, seq_++};
        return;
    }
    if (record.kind == QEL_RECORD_LOST) {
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

void Reader::write_held(std::string &out, bool all)
{
    const QelRecordHeader &h = ring_.header();
    const uint64_t second = static_cast<uint64_t>(h.ticks_per_us * 1e6);
    const uint64_t now = clock_ticks();
    for (auto held = held_.begin(); held != held_.end();) {
        const Record &start = held->second.record;
        if (!all && now - start.ticks < second) {
            ++held;
            continue;
        }
        const QelOrigin origin = origin_of(start);
        Event event = call_event(&origin, start, nullptr);
        timed(event, held->second, nullptr);
        write(event, out);
        shown_[held->first] = std::move(held->second);
        held = held_.erase(held);
    }
}

} // namespace qeltrace
