// A loaded module's export table, read without trusting it: a damaged
// table is reported, never followed out of the module's image.
#ifndef STANDIN_HOST_EXPORT_TABLE_H
#define STANDIN_HOST_EXPORT_TABLE_H

#include <windows.h>

#include <string>
#include <vector>

namespace qelhost {

struct Export {
    enum Kind { kCode, kData, kForward };

    std::string name;
    DWORD ordinal;
    Kind kind;           // by the section its address lies in, in the module's own table
    std::string forward; // for kForward: "MODULE.NAME", as the table holds it
};

// The module's named exports, in the order of its name table. Every read
// lies inside the image's headers or one of its sections; when one would
// not, or the table contradicts itself, returns false with what is wrong
// in `error` (for example "its name table ... lies outside the module").
bool read_exports(HMODULE module, std::vector<Export> &exports, std::string &error);

// A name as a message shows it: bytes outside printable ASCII as \xNN,
// a space and a backslash too, so that where a name ends, and what is
// escaped in it, stay plain.
std::string shown(const std::string &name);

} // namespace qelhost

#endif
