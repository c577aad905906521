/*
 * Opens and reads files by a path form in which the system does not look for device names.
 * open_file tries the form file_path builds, then the path as given, and refuses folders and
 * whatever is not on a disk; read_file goes through it and holds the text to a limit. Handles are
 * kept in Handle, so each early return closes them.
 */
#include "standin/host/files.h"
#include "standin/host/trace_names.h"

#include <windows.h>

#include <vector>

namespace qelhost {

namespace {

// Owns its handle, with INVALID_HANDLE_VALUE for none. A copy would close the same handle twice.
struct Handle {
    HANDLE handle;
    ~Handle()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

// Whole MiB are shown as such: 16777216 gives "16 MiB", 1000 gives "1000 bytes".
std::string size_text(uint64_t bytes)
{
    return bytes % (1024 * 1024) == 0 ? std::to_string(bytes / (1024 * 1024)) + " MiB"
                                      : std::to_string(bytes) + " bytes";
}

// Sharing for writing lets a file be opened while another program still writes it.
HANDLE open_for_reading(const std::string &name)
{
    return CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

std::string file_path(const std::string &path)
{
    std::string name = path;
    for (char &c : name)
        c = c == '/' ? '\\' : c;
    if (name.compare(0, 4, "\\\\?\\") == 0)
        return name;
    // The folder made full by the system; the file's own name, which the
    // system would take for a device, kept as it is.
    const size_t cut = name.find_last_of("\\:");
    // The separator stays with the folder: "C:/run/nul.script" splits into "C:\run\" and
    // "nul.script", and ends as "\\?\C:\run\nul.script". A bare name is taken from the working
    // folder.
    std::string folder = cut == std::string::npos ? "." : name.substr(0, cut + 1);
    const std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(folder.c_str(), sizeof full, full, nullptr);
    // A length of the buffer's size or more means the result did not fit; the name then goes back
    // without the prefix.
    if (length == 0 || length >= sizeof full)
        return name;
    folder.assign(full, length);
    if (folder.back() != '\\')
        folder += '\\';
    // A network folder needs its own form: "\\server\share\" becomes "\\?\UNC\server\share\", its
    // two leading backslashes dropped.
    if (folder.compare(0, 2, "\\\\") == 0)
        return "\\\\?\\UNC\\" + folder.substr(2) + base;
    return "\\\\?\\" + folder + base;
}

HANDLE open_file(const std::string &path, std::string &error)
{
    const std::string name = file_path(path);
    const DWORD attributes = GetFileAttributesA(name.c_str());
    // Asked first, since opening a folder this way fails with a code that would not tell the user
    // it is one.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "a folder, not a file";
        return INVALID_HANDLE_VALUE;
    }
    // No file of that name: what the system opens by the name as given is
    // a device, such as Z:\dev\zero, refused below.
    Handle file = {open_for_reading(name)};
    if (file.handle == INVALID_HANDLE_VALUE)
        file.handle = open_for_reading(path);
    if (file.handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        error = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                    ? "no such file"
                    : "cannot be opened: " + system_error(code);
        return INVALID_HANDLE_VALUE;
    }
    if (GetFileType(file.handle) != FILE_TYPE_DISK) {
        error = "a device, not a file";
        return INVALID_HANDLE_VALUE;
    }
    // The handle passes to the caller; clearing the owner keeps its destructor from closing it on
    // return.
    const HANDLE opened = file.handle;
    file.handle = INVALID_HANDLE_VALUE;
    return opened;
}

bool read_file(const std::string &path, uint64_t limit, std::string &text, std::string &error)
{
    Handle file = {open_file(path, error)};
    if (file.handle == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    // Spares reading a file already known to be too large; when the size cannot be had, the check
    // in the loop still holds.
    if (GetFileSizeEx(file.handle, &size) && static_cast<uint64_t>(size.QuadPart) > limit) {
        error = "larger than " + size_text(limit);
        return false;
    }
    // Read to its end, which a file still growing may put beyond its size.
    text.clear();
    std::vector<char> chunk(1 << 16);
    DWORD got = 0;
    while (ReadFile(file.handle, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) &&
           got > 0) {
        text.append(chunk.data(), got);
        // Checked after each chunk, so `text` exceeds the limit by at most 64 KiB before the file
        // is refused.
        if (text.size() > limit) {
            error = "larger than " + size_text(limit);
            return false;
        }
    }
    return true;
}

} // namespace qelhost
