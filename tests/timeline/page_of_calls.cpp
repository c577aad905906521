// Writes the timeline page of a run made up here, quickly: CALLS calls on
// four threads, each thread's a kernel call with an argument that takes
// seven values and a reply, every thousandth with a service inside it, a
// wait of 10 ms every 100,000 calls (folded on the page), a call never
// ended and each task's result. The events go through the page's own
// writer, as a trace's do.
//   page_of_calls CALLS > page.html
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "trace/trace.h"
#include "trace/writer.h"

namespace {

using qeltrace::Event;

const uint32_t kThreads = 4;

Event call(const QelOrigin &origin, const char *kind, const char *name, uint32_t seq, double ts,
           double dur)
{
    Event event = {};
    event.event = kind;
    event.origin = &origin;
    event.name = name;
    event.has_result = true;
    event.result = qeltrace::signed_value(0);
    event.timed = true;
    event.seq = seq;
    event.ts = ts;
    event.dur = dur;
    return event;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: page_of_calls CALLS\n");
        return 2;
    }
    _setmode(_fileno(stdout), _O_BINARY);
    const uint32_t calls = static_cast<uint32_t>(strtoul(argv[1], nullptr, 10));
    QelOrigin origins[kThreads] = {};
    for (uint32_t t = 0; t < kThreads; ++t) {
        origins[t].thread = 100 + 4 * t;
        snprintf(origins[t].module, sizeof origins[t].module, "task_%u.dll", t);
    }
    const std::unique_ptr<qeltrace::Writer> page = qeltrace::make_writer(QEL_TRACE_HTML, false);
    std::string out = page->opening(0, "page_of_calls");
    double now = 0; // microseconds
    for (uint32_t i = 0; i < calls; ++i) {
        const QelOrigin &origin = origins[i % kThreads];
        if (i % 100000 == 0)
            now += 10000;
        if (i % 1000 == 999) {
            Event service =
                call(origin, "service", "internal_statusfp", 2 * i + 1, now + 0.1, 0.05);
            page->event(service, now, out);
        }
        Event kcall = call(origin, "kcall", "kcall_45", 2 * i, now, 0.2);
        kcall.has_call = true;
        kcall.call = 45;
        kcall.args.push_back({"x1", qeltrace::unsigned_value(i % 7), false});
        kcall.has_reply = true;
        kcall.reply.push_back({"r1", qeltrace::unsigned_value(7), true});
        page->event(kcall, now, out);
        now += 0.25;
        if (out.size() > (1u << 20)) {
            fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    Event never = call(origins[0], "kcall", "kcall_5", 2 * calls, now, 0);
    never.phase = Event::Started;
    page->event(never, now, out);
    for (const QelOrigin &origin : origins) {
        Event result = {};
        result.event = "result";
        result.origin = &origin;
        result.name = "_QELMivoEqrfMain@0";
        result.has_result = true;
        result.result = qeltrace::signed_value(0);
        page->event(result, now + 1, out);
    }
    out += page->closing();
    fwrite(out.data(), 1, out.size(), stdout);
    return fflush(stdout) == 0 ? 0 : 1;
}
