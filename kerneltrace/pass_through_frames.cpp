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

// The most argument words a traced entry takes (qeltrace_entry_params).
constexpr uint32_t kShownWords = 4;

struct Frame {
    uint32_t entry; // its place in the list of traced entries
    uint32_t start; // its start record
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

// `stub` is the stub that was called; `returnSlot` is the stack word holding
// the caller's return address, and the caller's arguments follow it.
extern "C" void *traced_pass_through_enter(const void *stub, void **returnSlot)
{
    Frame frame;
    frame.entry = 0;
    while (wrapper_of(frame.entry) != stub)
        ++frame.entry;
    frame.returnAddress = *returnSlot;
    memcpy(frame.arguments, returnSlot + 1, sizeof frame.arguments);
    frame.start = qeltrace_entry_start(trace(), frame.returnAddress, frame.entry, frame.arguments,
                                       kShownWords);
    thread_frames().push_back(frame);
    *returnSlot = reinterpret_cast<void *>(traced_pass_through_return);
    return g_real[frame.entry];
}

// Returns the caller's return address.
extern "C" void *traced_pass_through_leave(uint32_t result)
{
    std::vector<Frame> &frames = thread_frames();
    const Frame frame = frames.back();
    frames.pop_back();
    qeltrace_entry_end(trace(), frame.returnAddress, frame.start, frame.entry, result);
    return frame.returnAddress;
}
