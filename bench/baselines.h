// Hand-written baselines: what the binding's operations do, written out
// directly against the kernel library's entries. They live in a translation
// unit of their own, so that the compiler cannot inline or specialise them
// into the benchmark loops, just as it cannot the binding's operations.
#ifndef BENCH_BASELINES_H
#define BENCH_BASELINES_H

#include <stdint.h>

#include "hostbind/hostbind.h"
#include "kcall/kcall.h"

namespace qelbench {

// Finds the entries the baselines call, in the loaded kernel library.
// Where the baselines record their result, as the binding does in g_lastResult.
extern int32_t g_baselineResult;

void bind_baselines();

// Kernel call 5's block filled by hand and handed to syscall_entry.
int32_t hand_filled_call_5(ObjectId id);
// A forwarder to internal_free whose entry is known: one jump through a
// pointer.
int32_t direct_free(void *block);
// MivoXfst's interrupt pair and status call, made by hand.
int32_t status_by_hand(uint32_t *r1);

} // namespace qelbench

#endif
