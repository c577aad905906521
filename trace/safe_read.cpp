#include "trace/safe_read.h"

#include <windows.h>

extern "C" {
// Labels inside the copies (safe_copy.S).
void qel_copy_words_loads(void);
void qel_copy_words_loads_end(void);
void qel_copy_words_fault(void);
void qel_copy_string_load(void);
void qel_copy_string_fault(void);
}

namespace qeltrace {
namespace {

uint32_t address(void (*label)(void))
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(label));
}

// A fault on a copy's reading instructions resumes at its fault exit; any
// other exception is not ours.
LONG CALLBACK stop_faulting_copy(EXCEPTION_POINTERS *exception)
{
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    if (code != EXCEPTION_ACCESS_VIOLATION && code != EXCEPTION_IN_PAGE_ERROR)
        return EXCEPTION_CONTINUE_SEARCH;
    CONTEXT &context = *exception->ContextRecord;
    if (context.Eip - address(qel_copy_words_loads) <
        address(qel_copy_words_loads_end) - address(qel_copy_words_loads))
        context.Eip = address(qel_copy_words_fault);
    else if (context.Eip == address(qel_copy_string_load))
        context.Eip = address(qel_copy_string_fault);
    else
        return EXCEPTION_CONTINUE_SEARCH;
    return EXCEPTION_CONTINUE_EXECUTION;
}

} // namespace

void install_safe_reads()
{
    static const PVOID kHandler = AddVectoredExceptionHandler(1, stop_faulting_copy);
    (void)kHandler;
}

} // namespace qeltrace
