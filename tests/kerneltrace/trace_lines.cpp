/*
 * Reads back the trace that the proxy in this process writes, so that a test sees only what its
 * own calls added. A TraceLines object notes the file's length when it is made, and later reads
 * start from there, so it must be made before the calls under test. Both steps first wait for the
 * proxy's writing thread to catch up, and the JSON helpers then strip or pick out the parts that
 * vary from run to run.
 */
#include "tests/kerneltrace/trace_lines.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include "tests/support/json.h"
#include "trace/record.h"

namespace qeltest {
namespace {

// Binary mode keeps the offsets from ftell true byte counts. Null when QEL_TRACE is unset or the
// file cannot be opened; callers take that as an empty trace.
FILE *open_trace()
{
    const char *path = getenv("QEL_TRACE");
    return path ? fopen(path, "rb") : nullptr;
}

// The proxy writes its trace on a thread of its own: waits until its
// records file says that every record made so far is written.
void wait_until_written()
{
    const char *path = getenv("QEL_TRACE");
    if (path == nullptr)
        return;
    // A path of any length: the wide name.
    const std::string records = std::string(path) + ".records";
    const std::wstring name(records.begin(), records.end());
    // Sharing for writing is needed because the file may still be open for writing while it is
    // read here.
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    const void *view = mapping ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (view != nullptr) {
        // Volatile because the header changes under the loop while the proxy writes; each try has
        // to read memory again.
        const volatile QelRecordHeader *header = static_cast<const QelRecordHeader *>(view);
        // Gives up after 10000 sleeps of at least a millisecond, about ten seconds or more, and
        // the caller then reads whatever is there.
        for (int tries = 0; tries < 10000 && !qel_records_written(header); ++tries)
            Sleep(1);
        UnmapViewOfFile(view);
    }
    if (mapping)
        CloseHandle(mapping);
    CloseHandle(file);
}

} // namespace

TraceLines::TraceLines() : start_(0)
{
    wait_until_written();
    if (FILE *file = open_trace()) {
        fseek(file, 0, SEEK_END);
        start_ = ftell(file);
        fclose(file);
    }
}

std::vector<std::string> TraceLines::lines() const
{
    std::vector<std::string> lines;
    wait_until_written();
    FILE *file = open_trace();
    if (file == nullptr)
        return lines;
    fseek(file, start_, SEEK_SET);
    std::string line;
    for (int c; (c = fgetc(file)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    // A last line without its newline is kept but marked, so a comparison with a whole event fails
    // visibly.
    if (!line.empty())
        lines.push_back(line + " (no end of line)");
    fclose(file);
    return lines;
}

// The part is looked for in the line as written, before thread and module are taken out and the
// JSON is written anew.
std::vector<std::string> TraceLines::events(const std::string &part) const
{
    std::vector<std::string> found;
    for (const std::string &line : lines())
        if (line.find(part) != std::string::npos)
            found.push_back(without_origin(line));
    return found;
}

std::string without_origin(const std::string &line)
{
    Json event;
    std::string error;
    if (!parse_json(line, event, error))
        return line;
    return json_text(without_origin(event));
}

// Gives 0 for a line that is not JSON or has no "thread" key.
uint32_t thread_of(const std::string &line)
{
    Json event;
    std::string error;
    const Json *thread = parse_json(line, event, error) ? event.get("thread") : nullptr;
    return thread != nullptr ? static_cast<uint32_t>(thread->number) : 0;
}

std::string json_pointer(const void *pointer)
{
    char text[16];
    snprintf(text, sizeof text, "\"0x%08x\"",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer)));
    return text;
}

} // namespace qeltest
