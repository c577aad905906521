// Why a DLL cannot be loaded, in words, from the file itself.
#ifndef STANDIN_HOST_LOAD_FAILURE_H
#define STANDIN_HOST_LOAD_FAILURE_H

#include <windows.h>

#include <string>

namespace qelhost {

// The reason LoadLibrary of `path` failed with `error`: no such file, not
// a Windows DLL, a 64-bit DLL, a DLL that needs another that cannot be
// found (named), or else the system's error.
std::string why_not_loaded(const std::string &path, DWORD error);

} // namespace qelhost

#endif
