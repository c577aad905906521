// Watches the Windows loader calls that this test program makes, by
// patching the program's own import address table: the binding is linked
// into the program, so each of its calls to LoadLibraryA, GetModuleHandleA,
// GetProcAddress and FreeLibrary passes through here and is noted in the
// journal ("LoadLibraryA libqelorkid.dll", "GetProcAddress libqelorkid.dll
// syscall_entry", ...). A test can also make one of them fail.
#ifndef TESTS_SUPPORT_WINDOWS_WATCH_H
#define TESTS_SUPPORT_WINDOWS_WATCH_H

#include <stdint.h>

#include <string>

namespace qeltest {

// Watches this program's calls; with a module, that module's calls too.
void watch_windows_calls(void *module = nullptr);

// The next `times` calls of `function` ("LoadLibraryA" or "GetProcAddress")
// for `name` (library or export name) fail: null, with `error` set as the
// last error (0 included).
void fail_windows_call(const std::string &function, const std::string &name, uint32_t error,
                       int times = 1);

} // namespace qeltest

#endif
