// Per-thread state of the traced pass-through services (pass_through.S).
#ifndef KERNELTRACE_PASS_THROUGH_FRAMES_H
#define KERNELTRACE_PASS_THROUGH_FRAMES_H

namespace kerneltrace {

bool open_pass_through_frames();
// The calling thread's state, when the thread ends.
void release_thread_frames();
void close_pass_through_frames();

} // namespace kerneltrace

#endif
