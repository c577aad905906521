/*
 * Captures what the recorder traces during a callback by pointing it at a temporary file, then
 * reads that file back and deletes it.
 */
#include "tests/support/trace_file.h"

#include <windows.h>

#include <stdio.h>

#include "standin/recorder/recorder.h"

namespace qeltest {

std::string traced(int format, const std::function<void()> &write)
{
    char path[MAX_PATH], folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    GetTempFileNameA(folder, "trc", 0, path);
    FILE *out = fopen(path, "w+b");
    if (out == nullptr)
        return "cannot write " + std::string(path);
    standin_trace_to(out, format);
    write();
    // Detached before the file is read and closed, so that the recorder no longer writes to `out`.
    standin_trace_to(nullptr, 0);
    fseek(out, 0, SEEK_SET);
    std::string trace;
    char chunk[512];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, out)) > 0;)
        trace.append(chunk, got);
    fclose(out);
    DeleteFileA(path);
    return trace;
}

} // namespace qeltest
