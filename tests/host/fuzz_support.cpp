/*
 * Runs many hosts in parallel and decides from each one's exit status and output whether it ended
 * in an accepted way. Results and inputs are matched by index: run_all stores the run of case i at
 * i, and expect_all_judged pairs it with inputs[i]. `judged` gives a reason as text, where an
 * empty one means that nothing is wrong. The small helpers read files, draw numbers and name the
 * copies for tests that build such inputs.
 */
#include "tests/host/fuzz_support.h"

#include <windows.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>

namespace qeltest {

// Runs every case's host at once, a few at a time: one host per case.
std::vector<HostRun> run_all(size_t count, const std::function<HostRun(size_t)> &run)
{
    std::vector<HostRun> runs(count);
    std::atomic<size_t> next(0);
    std::vector<std::thread> workers;
    for (int i = 0; i < 8; ++i)
        workers.emplace_back([&] {
            // next++ hands each index to one worker, so no two threads write the same element of
            // `runs`, which was sized beforehand and does not move.
            for (size_t at = next++; at < count; at = next++)
                runs[at] = run(at);
        });
    for (std::thread &worker : workers)
        worker.join();
    return runs;
}

std::string file_bytes(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

std::string judged(const HostRun &run, bool taskEnds)
{
    const std::vector<std::string> notes = lines_of(run.err);
    if (run.status == 2) {
        // Status 2 is accepted only when a script was given: its path and a colon must open the
        // single line.
        if (notes.size() == 1 && !run.script.empty() &&
            notes[0].compare(0, run.script.size() + 1, run.script + ":") == 0 && run.out.empty())
            return "";
        return "status 2 without one line naming the script";
    }
    for (const std::string &note : notes)
        if (note.compare(0, 9, "qelhost: ") != 0)
            return "a line that is not the host's: " + note;
    if (run.status == 1)
        return run.out.empty() && !notes.empty() ? "" : "status 1 without a note, or with a trace";
    if (run.status == kHung)
        return "hung, or crashed into the debugger";
    if (run.status != 0 && run.status != 3)
        return "status " + std::to_string(run.status);
    static const std::regex ended(R"(_QELMivo\S*Main@0 returned -?\d+\n)");
    // Only status 0 or 3 gets this far. With `taskEnds`, the output must also show that the task
    // returned or faulted.
    if (taskEnds && run.err.find("qelhost: a task faulted: exception 0x") == std::string::npos &&
        !std::regex_search(run.out, ended))
        return "a run that neither returned nor faulted";
    return "";
}

void expect_all_judged(const std::vector<HostRun> &runs, const std::vector<std::string> &inputs,
                       bool taskEnds)
{
    for (size_t i = 0; i < runs.size(); ++i) {
        const std::string why = judged(runs[i], taskEnds);
        EXPECT_EQ(why, "") << "case " << i << ", status " << runs[i].status << "\n--- input\n"
                           << inputs[i] << "\n--- stderr\n"
                           << runs[i].err << "--- stdout\n"
                           << runs[i].out.substr(0, 2000);
    }
}

uint32_t below(std::mt19937 &random, uint32_t bound)
{
    // `bound` must not be 0, as it divides.
    return static_cast<uint32_t>(random() % bound);
}

std::string temp_module(const std::string &name)
{
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    return std::string(folder) + name + ".dll";
}

} // namespace qeltest
