// Reading a file the user named, whatever its name: a file named like a
// device (nul.script, con.script) is read as the file it is, and a device
// or a folder is refused, never waited on.
#ifndef STANDIN_HOST_FILES_H
#define STANDIN_HOST_FILES_H

#include <windows.h>

#include <stdint.h>

#include <string>

namespace qelhost {

// The path in the form that names the file itself, never a device.
std::string file_path(const std::string &path);

// The file opened to read, or INVALID_HANDLE_VALUE with the reason in
// `error` (a folder, a device, no such file).
HANDLE open_file(const std::string &path, std::string &error);

// Reads the file whole when it holds at most `limit` bytes. On a fault
// returns false with the reason in `error` ("no such file", ...).
bool read_file(const std::string &path, uint64_t limit, std::string &text, std::string &error);

} // namespace qelhost

#endif
