/*
 * Carries out the C runtime entries a task calls for memory and time, and keeps account of the
 * memory. serve is the way in: time conversions go straight to the C runtime, while the memory
 * entries run under g_lock and keep g_blocks (live blocks) and g_freed (dead addresses) in step. A
 * free or realloc is looked up there first, so a refused pointer never reaches Windows. At the end
 * report_leaks lists what g_blocks still holds.
 */
#include "standin/host/services.h"

#include <windows.h>

#include <string.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "standin/host/call_view.h"
#include "standin/host/failures.h"
#include "standin/host/report.h"

namespace qelhost {

namespace {

struct Block {
    // As asked for, so 0 stays 0 although allocate takes a byte for it; leak totals and realloc's
    // copy go by this size.
    uint32_t size;
    bool pages;         // from internal_pamzalg: whole zeroed pages
    std::string madeBy; // the call and the module that made it
    uint64_t order;     // when it was made: leaks are listed in that order
};

// Guards the four variables below. serve, bad_frees and report_leaks take it; the helpers between
// rely on their caller holding it and must not call those three, since one thread cannot take a
// std::mutex twice.
std::mutex g_lock;
std::map<uintptr_t, Block> g_blocks;
std::set<uintptr_t> g_freed; // handed out once, freed, not handed out again
uint64_t g_made = 0;
std::vector<std::string> g_badFrees;

uintptr_t allocate(uint32_t size, bool pages)
{
    // VirtualAlloc refuses a size of 0, so an empty request takes 1 byte and still gets an address
    // of its own. Only the pages come zeroed; HeapAlloc without flags leaves the contents
    // undefined.
    void *memory =
        pages ? VirtualAlloc(nullptr, size ? size : 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)
              : HeapAlloc(GetProcessHeap(), 0, size ? size : 1);
    return reinterpret_cast<uintptr_t>(memory);
}

void release(uintptr_t address, const Block &block)
{
    void *memory = reinterpret_cast<void *>(address);
    // Memory must go back to the allocator it came from; MEM_RELEASE wants the base address and a
    // size of 0.
    if (block.pages)
        VirtualFree(memory, 0, MEM_RELEASE);
    else
        HeapFree(GetProcessHeap(), 0, memory);
}

std::string made_by(const StandinCall &call, const QelOrigin &origin)
{
    return text_of(*view_of(call)) + " from " + origin.module;
}

uintptr_t hand_out(const StandinCall &call, const QelOrigin &origin, uint32_t size, bool pages)
{
    const uintptr_t address = allocate(size, pages);
    if (address != 0) {
        g_blocks[address] = {size, pages, made_by(call, origin), g_made++};
        // Windows may give a freed address out again; taking it off the freed set keeps an address
        // in at most one of the two.
        g_freed.erase(address);
    }
    return address;
}

// Why `address` cannot be freed, or "" when it can.
std::string refusal(uintptr_t address)
{
    if (g_blocks.count(address))
        return "";
    return g_freed.count(address) ? "freed already" : "never handed out";
}

void report_bad(const StandinCall &call, const QelOrigin &origin, uint32_t address,
                const std::string &why)
{
    const std::string text = std::string(call.entry) + " of " + shown_pointer(address).text +
                             ", a block " + why + ": not passed on";
    g_badFrees.push_back(text);
    report(&origin, "bad free", text,
           {{"name", json_string(call.entry)},
            {"block", shown_pointer(address).json},
            {"reason", json_string(why)}});
}

intptr_t serve_free(const StandinCall &call, const QelOrigin &origin, uintptr_t address)
{
    if (address == 0)
        return 0;
    const std::string why = refusal(address);
    if (!why.empty()) {
        report_bad(call, origin, static_cast<uint32_t>(address), why);
        return 0;
    }
    release(address, g_blocks[address]);
    g_blocks.erase(address);
    g_freed.insert(address);
    return 0;
}

intptr_t serve_realloc(const StandinCall &call, const QelOrigin &origin, uintptr_t address,
                       uint32_t size)
{
    if (address == 0)
        return static_cast<intptr_t>(hand_out(call, origin, size, false));
    const std::string why = refusal(address);
    if (!why.empty()) {
        report_bad(call, origin, static_cast<uint32_t>(address), why);
        return 0;
    }
    if (size == 0)
        return serve_free(call, origin, address);
    const Block old = g_blocks[address];
    // The block moves even when it shrinks, and the new one is from the heap even if the old one
    // was pages. From 16 bytes to 8, 8 are copied; from 8 to 16, 8 are copied and the rest is left
    // undefined.
    const uintptr_t moved = hand_out(call, origin, size, false);
    if (moved == 0)
        return 0; // the old block stays, as realloc leaves it
    memcpy(reinterpret_cast<void *>(moved), reinterpret_cast<void *>(address),
           old.size < size ? old.size : size);
    serve_free(call, origin, address);
    return static_cast<intptr_t>(moved);
}

} // namespace

bool serves(const char *entry)
{
    // serve tests for the first five of these names and treats whatever is left as a free, so a
    // name added here needs a branch of its own there.
    static const char *const kServed[] = {"internal_localtime", "internal_mktime",
                                          "internal_malloc",    "internal_pamzalg",
                                          "internal_realloc",   "internal_free"};
    for (const char *served : kServed)
        if (strcmp(entry, served) == 0)
            return true;
    return false;
}

bool serve(const StandinCall &call, const QelOrigin &origin, intptr_t &result)
{
    // An entry served by none (the common case) takes no lock.
    if (!serves(call.entry))
        return false;
    const std::string entry = call.entry;
    auto arg = [&](uint32_t i) { return i < call.count ? call.args[i] : 0u; };
    if (entry == "internal_localtime") {
        const auto *timer = reinterpret_cast<const __time32_t *>(static_cast<uintptr_t>(arg(0)));
        // The result points to a buffer the C runtime owns, so it is no block to free and never
        // enters g_blocks.
        result = reinterpret_cast<intptr_t>(timer ? _localtime32(timer) : nullptr);
        return true;
    }
    if (entry == "internal_mktime") {
        auto *record = reinterpret_cast<struct tm *>(static_cast<uintptr_t>(arg(0)));
        // A null record gives -1, the value _mktime32 itself returns for a time it cannot convert;
        // otherwise the record is also normalised in place.
        result = record ? static_cast<intptr_t>(_mktime32(record)) : -1;
        return true;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    if (entry == "internal_malloc")
        result = static_cast<intptr_t>(hand_out(call, origin, arg(0), false));
    else if (entry == "internal_pamzalg")
        result = static_cast<intptr_t>(hand_out(call, origin, arg(0), true));
    else if (entry == "internal_realloc")
        result = serve_realloc(call, origin, arg(0), arg(1));
    else
        result = serve_free(call, origin, arg(0));
    return true;
}

std::vector<std::string> bad_frees()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_badFrees;
}

bool report_leaks(bool fail)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // In the order made, not by address: the heap's addresses vary from run to run.
    std::vector<std::pair<uintptr_t, Block>> left(g_blocks.begin(), g_blocks.end());
    std::sort(left.begin(), left.end(),
              [](const auto &a, const auto &b) { return a.second.order < b.second.order; });
    uint64_t bytes = 0;
    for (const auto &block : left) {
        bytes += block.second.size;
        const std::string text = std::to_string(block.second.size) + " bytes at " +
                                 shown_pointer(static_cast<uint32_t>(block.first)).text +
                                 ", made by " + block.second.madeBy;
        // Failures are noted per block; the summary below adds none. Blocks of 10 and 6 bytes give
        // two leak reports and then "2 blocks never freed, 16 bytes".
        if (fail)
            note_failure("leak", "", 0, text);
        report(nullptr, "leak", text,
               {{"block", shown_pointer(static_cast<uint32_t>(block.first)).json},
                {"size", std::to_string(block.second.size)},
                {"made_by", json_string(block.second.madeBy)}});
    }
    if (!g_blocks.empty())
        report(nullptr, "leaks",
               std::to_string(g_blocks.size()) + (g_blocks.size() == 1 ? " block" : " blocks") +
                   " never freed, " + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes"),
               {{"count", std::to_string(g_blocks.size())}, {"bytes", std::to_string(bytes)}});
    return !g_blocks.empty();
}

} // namespace qelhost
