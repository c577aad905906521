/*
 * Builds the paths a bench uses, reads its trace back and gives the time in seconds. A caller can
 * note size_of before a run and pass it to calls_shown, which then counts just the lines added
 * since. The trace is read line by line, not held whole in memory.
 */
#include "bench/files.h"

#include <windows.h>

#include <stdlib.h>

namespace qelbench {

std::string own_folder()
{
    char path[MAX_PATH];
    const std::string program(path, GetModuleFileNameA(nullptr, path, sizeof path));
    // With no separator, npos + 1 wraps to 0 and the folder is empty.
    return program.substr(0, program.find_last_of("\\/") + 1);
}

std::string temp_path(const char *name)
{
    char folder[MAX_PATH];
    return std::string(folder, GetTempPathA(sizeof folder, folder)) + name;
}

Shown calls_shown(const std::string &trace, const char *call, std::streamoff from)
{
    std::ifstream file(trace, std::ios::binary);
    file.seekg(from);
    // The bracket and parenthesis bound the name, so kcall_5 does not match a kcall_55 line.
    const std::string mark = std::string("] ") + call + "(";
    Shown shown;
    std::string line;
    while (std::getline(file, line)) {
        if (line.find(mark) == std::string::npos)
            continue;
        // A timed line: "START [module thread] call(...) = code <DURATION>".
        const size_t duration = line.rfind('<');
        if (line[0] >= '0' && line[0] <= '9' && duration != std::string::npos) {
            const double start = strtod(line.c_str(), nullptr);
            const double end = start + strtod(line.c_str() + duration + 1, nullptr);
            // Lines may be out of order: starts 1.5 and 1.4 lasting 0.2 and 0.5 give first 1.4 and
            // last 1.9.
            shown.first = shown.calls == 0 || start < shown.first ? start : shown.first;
            shown.last = end > shown.last ? end : shown.last;
        }
        ++shown.calls;
    }
    return shown;
}

std::streamoff size_of(const std::string &path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    return file ? static_cast<std::streamoff>(file.tellg()) : 0;
}

double now_s()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

} // namespace qelbench
