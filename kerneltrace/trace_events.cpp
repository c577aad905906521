// Provisional: events as raw words until the shared catalog and printer
// decode them.
#include "kerneltrace/trace_events.h"

#include <string.h>

#include "kerneltrace/trace_output.h"
#include "kerneltrace/trace_text.h"

namespace qeltrace {
namespace {

// Opens the line and, in JSON, leaves the object unclosed: every event must end with finish, which
// adds the result and the closing brace. `event` shows only in JSON.
void begin(TraceText &line, const Caller &caller, const char *event, const char *name)
{
    if (trace_format() == TraceFormat::Json) {
        line.appendf("{\"event\":\"%s\",\"thread\":%u,\"module\":", event, caller.thread);
        line.append_json_string(caller.module);
        line.append(",\"name\":");
        line.append_json_string(name);
    } else {
        line.appendf("[%u %s] %s", caller.thread, caller.module, name);
    }
}

// `count` is in words, not bytes. With key "args", the words 1 and 255 become ,"args":[1,255] in
// JSON and args 0x00000001 0x000000ff in text.
void words(TraceText &line, const char *key, const uint8_t *bytes, uint32_t count)
{
    const bool json = trace_format() == TraceFormat::Json;
    line.appendf(json ? ",\"%s\":[" : " %s", key);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t value;
        // Copied rather than read through a cast pointer, since the bytes need not be aligned for
        // a word.
        memcpy(&value, bytes + 4 * i, 4);
        if (json)
            line.appendf("%s%u", i ? "," : "", value);
        else
            line.appendf(" 0x%08x", value);
    }
    if (json)
        line.append("]");
}

// The result prints as signed, so 0xffffffff shows as -1.
void finish(TraceText &line, uint32_t result)
{
    line.appendf(trace_format() == TraceFormat::Json ? ",\"result\":%d}\n" : " = %d\n",
                 static_cast<int32_t>(result));
    write_trace(line.text(), line.length());
}

} // namespace

void trace_kernel_call(const Caller &caller, const uint8_t *sent, const uint8_t *answered,
                       uint32_t size)
{
    TraceText line;
    begin(line, caller, "kcall", "syscall_entry");
    // Whole words only: a size of 10 shows two words and leaves out the last two bytes.
    words(line, "sent", sent, size / 4);
    words(line, "answered", answered, size / 4);
    // The result is the first word of the answered block, read whatever `size` says, so `answered`
    // must hold at least four bytes.
    uint32_t code;
    memcpy(&code, answered, 4);
    finish(line, code);
}

void trace_interrupt(const Caller &caller, const char *entry, const void *table,
                     const char *callerName, int32_t result)
{
    TraceText line;
    begin(line, caller, "interrupt", entry);
    // The low 32 bits of the pointer, held in a local so that words can print them as a one-word
    // list.
    const uint32_t tableWord = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(table));
    words(line, "table", reinterpret_cast<const uint8_t *>(&tableWord), 1);
    line.append(trace_format() == TraceFormat::Json ? ",\"caller\":" : " ");
    line.append_json_string(callerName ? callerName : "");
    finish(line, static_cast<uint32_t>(result));
}

void trace_service(const Caller &caller, const char *entry, const uint32_t *arguments,
                   uint32_t count, uint32_t result)
{
    TraceText line;
    begin(line, caller, "service", entry);
    words(line, "args", reinterpret_cast<const uint8_t *>(arguments), count);
    finish(line, result);
}

} // namespace qeltrace
