/*
 * Parses a MODULE:N=CODE request, keeps one as the process's single injection, and answers the
 * kernel call it picks with its code. inject has to finish before other threads call injected,
 * since only the counter is atomic.
 */
#include "standin/host/inject.h"

#include <windows.h>

#include <string.h>

#include <atomic>

#include "standin/host/script.h"
#include "trace/trace.h"

namespace qelhost {

namespace {

Injection g_injection;
bool g_injecting = false;
std::atomic<uint32_t> g_made{0}; // the module's kernel calls so far

std::string lower(std::string text)
{
    CharLowerBuffA(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

} // namespace

bool read_injection(const std::string &text, Injection &injection, std::string &error)
{
    // The last colon splits, so the module part may itself hold one: a.dll:3=-1 gives a.dll, place
    // 3 and the text -1 for read_code.
    const size_t colon = text.rfind(':');
    const size_t equals = text.find('=', colon == std::string::npos ? 0 : colon);
    if (colon == std::string::npos || colon == 0 || equals == std::string::npos) {
        error = "not MODULE:N=CODE";
        return false;
    }
    injection.module = text.substr(0, colon);
    const std::string place = text.substr(colon + 1, equals - colon - 1);
    // At most nine digits keep std::stoul from throwing and the place within 32 bits.
    if (place.empty() || place.size() > 9 ||
        place.find_first_not_of("0123456789") != std::string::npos || std::stoul(place) == 0) {
        error = "the place N is a kernel call's number in the module's run, from 1";
        return false;
    }
    injection.place = static_cast<uint32_t>(std::stoul(place));
    return read_code(text.substr(equals + 1), injection.code, error);
}

void inject(const Injection &injection)
{
    g_injection = injection;
    g_injection.module = lower(injection.module);
    g_injecting = true;
}

bool injected(const StandinCall &call, const QelOrigin &origin, StandinReply &reply)
{
    if (!g_injecting || call.block == nullptr)
        return false;
    char module[sizeof origin.module];
    memcpy(module, origin.module, sizeof module);
    CharLowerBuffA(module, static_cast<DWORD>(strlen(module)));
    // The module is compared first, so other modules' calls leave the count alone; with place 3,
    // two matches pass and the third is answered.
    if (g_injection.module != module || ++g_made != g_injection.place)
        return false;
    reply = {g_injection.code, 12, 0, nullptr};
    return true;
}

} // namespace qelhost
