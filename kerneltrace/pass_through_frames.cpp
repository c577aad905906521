// The C side of the pass-through stubs: each thread keeps a stack of the
// pass-through calls it is inside, with the caller's return address and the
// argument words as they were on entry.
#include <windows.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "kerneltrace/pass_through_frames.h"
#include "kerneltrace/real_kernel.h"
#include "kerneltrace/trace_output.h"

extern "C" void traced_pass_through_return(void);

namespace kerneltrace {
namespace {

// In the order of the stubs' service numbers.
struct PassThroughService {
    const char *name;
    void *const *entry;
};
const PassThroughService kServices[] = {
    {"internal_free", &g_real.free},
    {"internal_OutputDebugString", &g_real.output_debug_string},
    {"internal_localtime", &g_real.localtime},
    {"internal_mktime", &g_real.mktime},
};

// The most argument words a traced entry takes (qeltrace_entry_params).
constexpr uint32_t kShownWords = 4;

struct Frame {
    uint32_t service;
    void *returnAddress;
    uint32_t arguments[kShownWords];
};

DWORD g_frameSlot = TLS_OUT_OF_INDEXES;

std::vector<Frame> &thread_frames()
{
    auto *frames = static_cast<std::vector<Frame> *>(TlsGetValue(g_frameSlot));
    if (frames == nullptr) {
        frames = new std::vector<Frame>();
        TlsSetValue(g_frameSlot, frames);
    }
    return *frames;
}

} // namespace

bool open_pass_through_frames()
{
    g_frameSlot = TlsAlloc();
    return g_frameSlot != TLS_OUT_OF_INDEXES;
}

void release_thread_frames()
{
    if (g_frameSlot == TLS_OUT_OF_INDEXES)
        return;
    delete static_cast<std::vector<Frame> *>(TlsGetValue(g_frameSlot));
    TlsSetValue(g_frameSlot, nullptr);
}

void close_pass_through_frames()
{
    if (g_frameSlot == TLS_OUT_OF_INDEXES)
        return;
    release_thread_frames();
    TlsFree(g_frameSlot);
    g_frameSlot = TLS_OUT_OF_INDEXES;
}

} // namespace kerneltrace

using namespace kerneltrace;

// `returnSlot` is the stack word holding the caller's return address; the
// caller's arguments follow it.
extern "C" void *traced_pass_through_enter(uint32_t service, void **returnSlot)
{
    Frame frame;
    frame.service = service;
    frame.returnAddress = *returnSlot;
    memcpy(frame.arguments, returnSlot + 1, sizeof frame.arguments);
    thread_frames().push_back(frame);
    *returnSlot = reinterpret_cast<void *>(traced_pass_through_return);
    return *kServices[service].entry;
}

// Returns the caller's return address.
extern "C" void *traced_pass_through_leave(uint32_t result)
{
    std::vector<Frame> &frames = thread_frames();
    const Frame frame = frames.back();
    frames.pop_back();
    const char *name = kServices[frame.service].name;
    QelOrigin origin;
    qeltrace_origin_of(frame.returnAddress, &origin);
    qeltrace_entry(trace(), &origin, name, frame.arguments,
                   static_cast<uint32_t>(qeltrace_entry_params(name)), result);
    return frame.returnAddress;
}
