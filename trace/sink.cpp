#include "trace/sink.h"

#include <stdio.h>

namespace qeltrace {

Sink::Sink(HANDLE out, std::string who) : out_(out), who_(std::move(who)), offset_(0)
{
    // A disk file shared with the caller's own stream (the tests read theirs
    // back) is written at the trace's own position, wherever the caller's is.
    positioned_ = GetFileType(out) == FILE_TYPE_DISK;
    LARGE_INTEGER zero = {}, at = {};
    if (positioned_ && SetFilePointerEx(out, zero, &at, FILE_CURRENT))
        offset_ = static_cast<uint64_t>(at.QuadPart);
    else
        positioned_ = false;
}

void Sink::write(const std::string &lines)
{
    size_t done = 0;
    while (!failed_ && done < lines.size()) {
        DWORD written = 0;
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset_);
        at.OffsetHigh = static_cast<DWORD>(offset_ >> 32);
        const DWORD size = static_cast<DWORD>(lines.size() - done);
        if (!WriteFile(out_, lines.data() + done, size, &written, positioned_ ? &at : nullptr) ||
            written == 0) {
            const DWORD error = GetLastError();
            failed_ = true;
            char message[160];
            const int length =
                snprintf(message, sizeof message, "%s: cannot write the trace (error %lu)\n",
                         who_.c_str(), error);
            DWORD ignored;
            WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, static_cast<DWORD>(length), &ignored,
                      nullptr);
            return;
        }
        done += written;
        offset_ += written;
    }
}

} // namespace qeltrace
