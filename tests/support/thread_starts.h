// Under Wine (8.0, 32-bit), a process that ends while one of its threads is
// still starting can die of SIGSEGV after it has done its work: the signal
// that ends the starting thread finds it without the state its handler
// needs. GoogleTest starts such threads unasked, one that watches each
// thread using its per-thread state (a SCOPED_TRACE, a failure) and is
// never waited for, so a short test program can end within moments of
// starting one. A test program waits for its threads' starts before it ends.
#ifndef TESTS_SUPPORT_THREAD_STARTS_H
#define TESTS_SUPPORT_THREAD_STARTS_H

namespace qeltest {

// Returns once every other thread of this process has started: reached its
// thread-attach notifications, or ended. A thread created suspended and
// never resumed would keep it waiting.
void wait_for_thread_starts();

} // namespace qeltest

#endif
