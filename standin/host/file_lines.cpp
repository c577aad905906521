/*
 * Hands out a file's lines from a fixed buffer, which fill() loads again whenever next() has used
 * it up. The unread bytes lie between at_ and end_, and a line that crosses the buffer's edge is
 * put together piece by piece. open() must succeed before next() or rewind() is called.
 */
#include "standin/host/file_lines.h"

#include <string.h>

#include "standin/host/files.h"
#include "standin/host/trace_names.h"

namespace qelhost {

FileLines::~FileLines()
{
    if (file_ != INVALID_HANDLE_VALUE)
        CloseHandle(file_);
}

bool FileLines::open(const std::string &path, std::string &error)
{
    file_ = open_file(path, error);
    return file_ != INVALID_HANDLE_VALUE;
}

bool FileLines::fill(std::string &error)
{
    DWORD got = 0;
    if (!ReadFile(file_, buffer_.data(), static_cast<DWORD>(buffer_.size()), &got, nullptr)) {
        error = "cannot be read: " + system_error(GetLastError());
        return false;
    }
    at_ = 0;
    end_ = got;
    // Only a read of no bytes marks the end; a short one does not.
    ended_ = got == 0;
    return true;
}

bool FileLines::next(std::string &line, std::string &error)
{
    line.clear();
    error.clear();
    bool any = false;
    for (;;) {
        if (at_ == end_ && !ended_ && !fill(error))
            return false;
        // After a final LF nothing is left, `any` stays false and no empty extra line is given.
        if (at_ == end_) { // the file's end: its last line may lack an LF
            if (any)
                ++number_;
            break;
        }
        any = true;
        const char *start = buffer_.data() + at_;
        const char *lf = static_cast<const char *>(memchr(start, '\n', end_ - at_));
        const size_t taken = lf ? static_cast<size_t>(lf - start) : end_ - at_;
        // Tested before the piece is appended, so `line` never grows past the limit. A CR counts
        // towards it.
        if (line.size() + taken > limit_) {
            error = "longer than " + std::to_string(limit_ >> 20) + " MiB";
            return false;
        }
        line.append(start, taken);
        at_ += taken;
        if (lf) {
            ++at_;
            ++number_;
            break;
        }
    }
    if (!any)
        return false;
    // Done once the line is whole, as the CR may end one buffer and its LF begin the next.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

bool FileLines::rewind(std::string &error)
{
    LARGE_INTEGER start = {};
    if (!SetFilePointerEx(file_, start, nullptr, FILE_BEGIN)) {
        error = "cannot be read again: " + system_error(GetLastError());
        return false;
    }
    // The buffered bytes belong to the old position and would otherwise be given out first.
    at_ = end_ = 0;
    ended_ = false;
    number_ = 0;
    return true;
}

} // namespace qelhost
