// Shared pieces of the lazy binding: handles, lookups and the scoped bracket.
#ifndef HOSTBIND_LOOKUP_H
#define HOSTBIND_LOOKUP_H

#include <windows.h>

#include "eqrf/module_state.h"
#include "hostbind/hostbind.h"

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

// Looks `name` up in `lib` and stores the result in `cell`, null included.
// On failure `error` receives GetLastError(), read straight after the lookup.
template <class Fn>
inline Fn lookup(Fn &cell, HMODULE lib, const char *name, DWORD &error)
{
    Fn entry = reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(lib, name)));
    error = entry ? 0 : GetLastError();
    store_shared(cell, entry);
    return entry;
}

// The same inside the internal bracket.
template <class Fn>
inline Fn lookup_bracketed(Fn &cell, HMODULE lib, const char *name, DWORD &error)
{
    InternalBracket bracket;
    return lookup(cell, lib, name, error);
}

#endif
