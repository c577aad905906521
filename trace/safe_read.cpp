#include "trace/safe_read.h"

#include <windows.h>

namespace qeltrace {
namespace {

// A fault at a reading instruction of the module's table goes on where
// the table says; any other exception is not ours.
LONG CALLBACK stop_faulting_copy(EXCEPTION_POINTERS *exception)
{
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    if (code != EXCEPTION_ACCESS_VIOLATION && code != EXCEPTION_IN_PAGE_ERROR)
        return EXCEPTION_CONTINUE_SEARCH;
    CONTEXT &context = *exception->ContextRecord;
    // Entries are whole words; the linker may pad between a file's and the
    // next with zeros.
    for (const QelFaultFix *fix = qel_fault_fixes; fix < qel_fault_fixes_end; ++fix)
        if (fix->load != 0 && fix->load == context.Eip) {
            context.Eip = fix->resume;
            return EXCEPTION_CONTINUE_EXECUTION;
        }
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

void install_safe_reads()
{
    static const PVOID kHandler = AddVectoredExceptionHandler(1, stop_faulting_copy);
    (void)kHandler;
}

} // namespace qeltrace
