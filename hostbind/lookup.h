// Shared pieces of the lazy binding: handles, lookups and the scoped bracket.
#ifndef HOSTBIND_LOOKUP_H
#define HOSTBIND_LOOKUP_H

#include <windows.h>

#include "hostbind/hostbind.h"
#include "hostbind/shared_words.h"

inline HMODULE kernel_lib()
{
    return static_cast<HMODULE>(load_shared(g_kernelLib));
}

// A failed load or lookup must never read as success: when Windows set no
// error, report the one that names the failure.
inline int32_t error_or(DWORD error, DWORD fallback)
{
    return static_cast<int32_t>(error != 0 ? error : fallback);
}

// The internal bracket as a scope: it leaves the section only if it entered.
class InternalBracket {
  public:
    InternalBracket() : entered_(intr_disable_internal()) {}
    ~InternalBracket() { intr_enable_internal(entered_); }
    InternalBracket(const InternalBracket &) = delete;
    InternalBracket &operator=(const InternalBracket &) = delete;

  private:
    int32_t entered_;
};

// What a lookup found: the entry the cell holds, or null and
// GetLastError(), read straight after the failed lookup.
template <class Fn> struct Found {
    Fn entry;
    DWORD error; // 0 when found
};

// Looks `name` up in `lib` and fills `cell` with what it finds. A failed
// lookup leaves the cell as it is: null, or the entry a racing caller found,
// so that a filled cell never changes again.
template <class Fn> inline Found<Fn> lookup(Fn &cell, HMODULE lib, const char *name)
{
    Fn entry = reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(lib, name)));
    if (entry == nullptr)
        return {nullptr, GetLastError()};
    return {keep_first(cell, entry), 0};
}

// The same inside the internal bracket; the error is read before it closes.
template <class Fn> inline Found<Fn> lookup_bracketed(Fn &cell, HMODULE lib, const char *name)
{
    InternalBracket bracket;
    return lookup(cell, lib, name);
}

#endif
