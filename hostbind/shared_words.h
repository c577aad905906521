// Access to the words the binding shares between threads: its handles and
// entry cells, the table pointers and the result code of the last operation.
#ifndef HOSTBIND_SHARED_WORDS_H
#define HOSTBIND_SHARED_WORDS_H

#include <stdint.h>

#include "kcall/kcall.h"

// Globals shared between threads are plain words without a lock; relaxed
// atomic access keeps each read and write whole and costs a plain move.
template <class T> inline T load_shared(const T &word)
{
    return __atomic_load_n(&word, __ATOMIC_RELAXED);
}

template <class T> inline void store_shared(T &word, T value)
{
    __atomic_store_n(&word, value, __ATOMIC_RELAXED);
}

// Fills a word that is null until found and never changes once filled: a
// racing caller that found it first keeps its value. Returns the value the
// word holds.
template <class T> inline T keep_first(T &word, T value)
{
    T expected = nullptr;
    if (__atomic_compare_exchange_n(&word, &expected, value, false, __ATOMIC_RELAXED,
                                    __ATOMIC_RELAXED))
        return value;
    return expected;
}

// The last step of every operation that reports a result code.
inline int32_t record_result(int32_t code)
{
    store_shared(g_lastResult, code);
    return code;
}

#endif
