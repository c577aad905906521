#include "standin/host/failures.h"

#include <stdio.h>

#include <map>
#include <mutex>
#include <vector>

namespace qelhost {

namespace {

// Never torn down: a thread a task left running may still fail a check
// while the program's statics are destroyed.
std::mutex &g_lock = *new std::mutex;
std::vector<std::string> &g_lines = *new std::vector<std::string>;
std::vector<std::string> &g_kinds = *new std::vector<std::string>;
size_t g_printed = 0;

} // namespace

void note_failure(const char *kind, const std::string &file, int line, const std::string &text)
{
    std::string place = file.empty() ? "qelhost" : file;
    if (line > 0)
        place += ":" + std::to_string(line);
    std::lock_guard<std::mutex> hold(g_lock);
    g_lines.push_back(place + ": error: " + kind + ": " + text);
    g_kinds.push_back(kind);
}

void print_failures()
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_printed == g_lines.size())
        return;
    for (; g_printed < g_lines.size(); ++g_printed)
        fprintf(stderr, "%s\n", g_lines[g_printed].c_str());
    // By kind, in the order each first failed.
    std::vector<std::string> order;
    std::map<std::string, size_t> counts;
    for (const std::string &kind : g_kinds)
        if (counts[kind]++ == 0)
            order.push_back(kind);
    std::string tally;
    for (const std::string &kind : order)
        tally += (tally.empty() ? "" : ", ") + kind + " " + std::to_string(counts[kind]);
    const size_t total = g_kinds.size();
    fprintf(stderr, "qelhost: %lu failure%s (%s)\n", static_cast<unsigned long>(total),
            total == 1 ? "" : "s", tally.c_str());
    fflush(stderr);
}

} // namespace qelhost
