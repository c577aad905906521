#include "trace/sink.h"

#include <stdio.h>

namespace qeltrace {

// Written where the file's one position stands: whatever else writes to the
// same file (the task's own output, the host's notes on a standard error
// sent to the same file) follows or precedes the trace, never overwrites it.
Sink::Sink(HANDLE out, std::string who) : out_(out), who_(std::move(who)) {}

void Sink::write(const std::string &lines)
{
    size_t done = 0;
    while (!failed_ && done < lines.size()) {
        DWORD written = 0;
        const DWORD size = static_cast<DWORD>(lines.size() - done);
        if (!WriteFile(out_, lines.data() + done, size, &written, nullptr) || written == 0) {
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
    }
}

} // namespace qeltrace
