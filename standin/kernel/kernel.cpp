// Stand-in for the simulator's kernel library: notes everything it receives
// in the journal, answers as it is told and traces each call. Which names it
// exports is set per build by its module-definition file, so that a build
// can lack one.
#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "kcall/kcall.h"
#include "standin/recorder/recorder.h"
#include "trace/record.h"

namespace {

#ifdef STANDIN_QUIET_GATE
// For measuring: the gate, the interrupt pair and the measured services
// answer at once and note nothing.
constexpr bool kQuiet = true;
#else
constexpr bool kQuiet = false;
#endif

char g_controlTableRecord[64]; // opaque to the module: only handed back

const char *table_label(const void *table, char (&text)[16])
{
    if (table == nullptr)
        return "null";
    if (table == g_controlTableRecord)
        return "table";
    snprintf(text, sizeof text, "0x%08x",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(table)));
    return text;
}

uint32_t word_of(const void *pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// The entry's answer, from the harness or the return values set, traced
// with the arguments it got.
intptr_t answer(const void *caller, const char *entry, std::initializer_list<uint32_t> args)
{
    const uint32_t count = static_cast<uint32_t>(args.size());
    const intptr_t result = standin_entry_result(caller, entry, args.begin(), count, 0);
    standin_trace_entry(caller, entry, args.begin(), count, static_cast<uint32_t>(result));
    standin_call_done();
    return result;
}

// A test can have an interrupt function leave a last error behind, as
// any call into the kernel library may: "<entry> last error".
int32_t interrupt_call(const void *caller, const char *entry, void *table, const char *name)
{
    if (kQuiet)
        return 0;
    char text[16];
    standin_note("%s %s %s", entry, table_label(table, text), name ? name : "(null)");
    const int32_t result =
        static_cast<int32_t>(answer(caller, entry, {word_of(table), word_of(name)}));
    char script[64];
    snprintf(script, sizeof script, "%s last error", entry);
    if (const intptr_t error = standin_return(script))
        SetLastError(static_cast<DWORD>(error));
    return result;
}

// The pass-through services take whatever the task passes; the journal shows
// the first twelve words of the argument list, the trace the first.
intptr_t note_arguments(const void *caller, const char *entry, uint32_t first, va_list rest)
{
    uint32_t word[12] = {first};
    for (int i = 1; i < 12; ++i)
        word[i] = va_arg(rest, uint32_t);
    standin_note("%s %u %u %u %u %u %u %u %u %u %u %u %u", entry, word[0], word[1], word[2],
                 word[3], word[4], word[5], word[6], word[7], word[8], word[9], word[10], word[11]);
    return answer(caller, entry, {first});
}

} // namespace

#define CALLER __builtin_return_address(0)

#define PASS_THROUGH_SERVICE(entry)                                                                \
    intptr_t entry(uint32_t first, ...)                                                            \
    {                                                                                              \
        if (kQuiet)                                                                                \
            return 0;                                                                              \
        va_list rest;                                                                              \
        va_start(rest, first);                                                                     \
        const intptr_t result = note_arguments(CALLER, #entry, first, rest);                       \
        va_end(rest);                                                                              \
        return result;                                                                             \
    }

extern "C" {

#ifdef STANDIN_NULL_CONTROL_TABLE
void *g_pCntlTbl = nullptr;
#else
void *g_pCntlTbl = g_controlTableRecord;
#endif
void *SysTblTop = nullptr;

int32_t syscall_entry(KernelRequest *block)
{
#ifdef STANDIN_QUIET_GATE
    // For measuring: answer at once, note nothing.
    block->code = 0;
    return 0;
#endif
    const uint32_t start = standin_trace_kcall_start(CALLER, block);
    standin_answer_call(CALLER, block, qel_block_size(block->totalSize));
    standin_trace_kcall_end(CALLER, start, block);
    standin_call_done();
    return block->code;
}

int32_t BKFMivoIntrDisable(void *table, const char *caller)
{
    return interrupt_call(CALLER, "BKFMivoIntrDisable", table, caller);
}

int32_t BKFMivoIntrEnable(void *table, const char *caller)
{
    return interrupt_call(CALLER, "BKFMivoIntrEnable", table, caller);
}

void *internal_malloc(uint32_t size)
{
    standin_note("internal_malloc %u", size);
    return reinterpret_cast<void *>(answer(CALLER, "internal_malloc", {size}));
}

void *internal_realloc(void *block, uint32_t size)
{
    standin_note("internal_realloc 0x%08x %u",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(block)), size);
    return reinterpret_cast<void *>(answer(CALLER, "internal_realloc", {word_of(block), size}));
}

int32_t internal_pamzalg(uint32_t size, uint32_t x2, uint32_t x3)
{
    standin_note("internal_pamzalg %u %u %u", size, x2, x3);
    return static_cast<int32_t>(answer(CALLER, "internal_pamzalg", {size, x2, x3}));
}

PASS_THROUGH_SERVICE(internal_free)
PASS_THROUGH_SERVICE(internal_OutputDebugString)
PASS_THROUGH_SERVICE(internal_localtime)
PASS_THROUGH_SERVICE(internal_mktime)

uint32_t internal_controlfp(uint32_t bits, uint32_t mask)
{
    standin_note("internal_controlfp 0x%x 0x%x", bits, mask);
    return static_cast<uint32_t>(answer(CALLER, "internal_controlfp", {bits, mask}));
}

uint32_t internal_statusfp(void)
{
    if (kQuiet)
        return 0;
    standin_note("internal_statusfp");
    return static_cast<uint32_t>(answer(CALLER, "internal_statusfp", {}));
}

uint32_t internal_clearfp(void)
{
    standin_note("internal_clearfp");
    return static_cast<uint32_t>(answer(CALLER, "internal_clearfp", {}));
}
}
