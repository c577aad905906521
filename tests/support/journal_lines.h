// Journal lines that tests expect, shared by their files.
#ifndef TESTS_SUPPORT_JOURNAL_LINES_H
#define TESTS_SUPPORT_JOURNAL_LINES_H

#include <stdint.h>

#include <string>
#include <vector>

namespace qeltest {

// g_lastResult before an operation that must leave it alone.
constexpr int32_t kUntouched = 0x5A5A5A5A;
// A task's word before an operation that must not write it.
constexpr uint32_t kUnwritten = 0xDEADBEEF;

constexpr int32_t kModuleNotFound = 126;
constexpr int32_t kProcedureNotFound = 127;

// The internal bracket around one lookup, before any control table is known.
inline std::vector<std::string> bracketed(const std::string &event)
{
    return {"BKFMivoIntrDisable null _pIntr_disableFunc", event,
            "BKFMivoIntrEnable null _pIntr_enableFunc"};
}

inline std::vector<std::string> bracketed_lookup(const std::string &library,
                                                 const std::string &entry)
{
    return bracketed("GetProcAddress " + library + " " + entry);
}

inline std::vector<std::string> then(std::vector<std::string> first,
                                     const std::vector<std::string> &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A pass-through service's note: its entry and the words it received.
inline std::string noted(const std::string &entry, const std::vector<uint32_t> &words)
{
    std::string text = entry;
    for (uint32_t word : words)
        text += " " + std::to_string(word);
    return text;
}

} // namespace qeltest

#endif
