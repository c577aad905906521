// A DLL's file checked before the loader maps it: the data the loader acts
// on while it loads (imports, thread-local storage, relocations) and the
// headers it trusts, so that damage there is named rather than faulting
// the loader.
#ifndef STANDIN_HOST_DIRECTORIES_H
#define STANDIN_HOST_DIRECTORIES_H

#include <string>

namespace qelhost {

// What is damaged in the DLL at `path` ("its import descriptor 1 names
// its DLL at RVA 0x7fffffff, outside the module"), or "" when nothing is,
// or the file is no DLL the loader maps at all (its own error says why).
std::string damaged_directories(const std::string &path);

} // namespace qelhost

#endif
