#include "trace/sink.h"

#include "trace/system_error.h"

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
            failed_ = true;
            const std::string message =
                who_ + ": cannot write the trace: " + system_error(GetLastError()) + "\n";
            DWORD ignored;
            WriteFile(GetStdHandle(STD_ERROR_HANDLE), message.data(),
                      static_cast<DWORD>(message.size()), &ignored, nullptr);
            return;
        }
        done += written;
    }
}

} // namespace qeltrace
