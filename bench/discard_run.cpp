#include "bench/discard_run.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <map>

namespace qelbench {

const char kDiscardRun[] = "--discard";

namespace {

constexpr uint32_t kLosingCalls = 100000; // 200,000 records: three rings' worth
constexpr uint32_t kRoomCalls = 16000;    // under half the ring
constexpr int kRounds = 24;               // of each, after one of each to warm up
// The callers, by the first word of their calls' id.
enum CallerName : uint32_t { kLosing = 1, kWithRoom = 2 };

// Records of one caller, as its thread's lines in the trace say: shown (a
// call's line holds its two, a line of a call half shown one) and lost.
struct LaneRecords {
    uint32_t name; // from its calls' id; 0: none seen
    uint64_t shown;
    uint64_t lost;
};

std::map<uint32_t, LaneRecords> records_by_thread(const std::string &trace)
{
    std::map<uint32_t, LaneRecords> lanes;
    std::ifstream file(trace, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        const size_t close = line.find("] ");
        const size_t space = line.rfind(' ', close);
        if (line.empty() || line[0] != '[' || close == std::string::npos ||
            space == std::string::npos)
            continue;
        LaneRecords &lane = lanes[static_cast<uint32_t>(strtoul(&line[space + 1], nullptr, 10))];
        const std::string what = line.substr(close + 2);
        const bool half = what.find("<unfinished ...>") != std::string::npos ||
                          what.find("<end lost>") != std::string::npos ||
                          what.find(" resumed>") != std::string::npos;
        if (what.compare(0, 5, "lost ") == 0)
            lane.lost += strtoull(&what[5], nullptr, 10);
        else if (what.compare(0, 10, "<... kcall") == 0)
            lane.shown += 1;
        else if (what.compare(0, 12, "kcall_5(id={") == 0) {
            lane.name = static_cast<uint32_t>(strtoul(&what[12], nullptr, 10));
            lane.shown += half ? 1 : 2;
        }
    }
    return lanes;
}

} // namespace

// One caller calling as fast as it goes, in rounds of many times what the
// ring holds, so that its lane fills and it loses records, and another
// whose rounds fit in the ring; each round settled first, the two in
// alternation, each first in every other round. Each side's fastest round
// per call, and their ratio: losing costs the thread no more than keeping,
// within the tenth two runs of one side differ by on a busy machine.
int discard_run(Callers &callers, void (*settle)(uint32_t))
{
    Caller &losing = callers.each[0], &room = callers.each[1];
    losing.id.word[0] = kLosing;
    room.id.word[0] = kWithRoom;
    const auto round_of = [&](const Caller &caller) {
        settle(0);
        const bool isLosing = &caller == &losing;
        return wall_ns_per_call(callers, 1, isLosing ? kLosingCalls : kRoomCalls, isLosing ? 0 : 1);
    };
    double bestLosing = 1e9, bestRoom = 1e9;
    for (int round = -1; round < kRounds; ++round) {
        const bool losingFirst = round % 2 == 0;
        const double first = round_of(losingFirst ? losing : room);
        const double second = round_of(losingFirst ? room : losing);
        if (round < 0)
            continue;
        bestLosing = std::min(bestLosing, losingFirst ? first : second);
        bestRoom = std::min(bestRoom, losingFirst ? second : first);
    }
    const bool met = bestLosing <= 1.1 * bestRoom;
    printf("%-26s losing %6.2f ns/call  with room %6.2f ns  ratio %.3f  target <= 1.10  %s\n",
           "sustained, discard", bestLosing, bestRoom, bestLosing / bestRoom,
           met ? "met" : "MISSED");
    return met ? 0 : 1;
}

bool discard_run_met(const std::string &trace)
{
    char self[MAX_PATH];
    if (GetModuleFileNameA(nullptr, self, sizeof self) == 0)
        return false;
    std::string command = std::string("\"") + self + "\" " + kDiscardRun;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    fflush(stdout);
    if (!CreateProcessA(self, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        fprintf(stderr, "cannot start the discard run\n");
        return false;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    LaneRecords named[3] = {}; // by the callers' names
    int callers = 0;
    for (const auto &lane : records_by_thread(trace))
        if (lane.second.name == kLosing || lane.second.name == kWithRoom) {
            named[lane.second.name] = lane.second;
            ++callers;
        }
    DeleteFileA(trace.c_str());
    DeleteFileA((trace + ".records").c_str());
    const LaneRecords &losing = named[kLosing], &room = named[kWithRoom];
    const uint64_t losingMade = 2ull * (kRounds + 1) * kLosingCalls;
    const uint64_t roomMade = 2ull * (kRounds + 1) * kRoomCalls;
    const bool exact = callers == 2 && losing.shown + losing.lost == losingMade &&
                       room.shown + room.lost == roomMade && losing.lost > 0 && room.lost == 0;
    printf("%-26s lost %llu of %llu records (%.0f %%), with room %llu of %llu;  shown + lost = "
           "made in each lane  %s\n",
           "", static_cast<unsigned long long>(losing.lost),
           static_cast<unsigned long long>(losingMade),
           100.0 * static_cast<double>(losing.lost) / static_cast<double>(losingMade),
           static_cast<unsigned long long>(room.lost), static_cast<unsigned long long>(roomMade),
           exact ? "met" : "MISSED");
    return status == 0 && exact;
}

} // namespace qelbench
