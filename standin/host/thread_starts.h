// Under Wine (8.0, 32-bit), a process that ends while one of its threads is
// still starting can die of SIGSEGV after its work is done: the signal that
// ends the starting thread finds it without the state its handler needs.
// Such threads come unasked: a task may start one and return, and
// GoogleTest starts one to watch each thread that uses its per-thread state
// (a SCOPED_TRACE, a failure), never waiting for it. So the host and the
// test programs wait for their threads' starts before they end.
#ifndef STANDIN_HOST_THREAD_STARTS_H
#define STANDIN_HOST_THREAD_STARTS_H

namespace qelhost {

// Returns once every other thread of this process is under way (has had
// its thread-attach notifications) or has ended. Threads still not under
// way after 5 seconds are taken as held for good (made suspended and never
// resumed) and not waited for longer. Threads that run on are not waited
// for.
void wait_for_thread_starts();

} // namespace qelhost

#endif
