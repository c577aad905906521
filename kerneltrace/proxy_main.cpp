// Load-time entry of the tracing proxy. The real library is loaded here, by
// its full path, before the host can look up any forwarded export: the
// loader resolves a forwarder to libqelorkid-real by module name, which
// finds the loaded library but would not search the proxy's folder. Without
// the real library the proxy refuses to load, so the host sees no kernel
// library at all rather than one that fails at its first call.
#include <windows.h>

#include "kerneltrace/pass_through_frames.h"
#include "kerneltrace/real_kernel.h"
#include "kerneltrace/trace_output.h"

using namespace kerneltrace;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        open_trace_output();
        if (!open_pass_through_frames()) {
            char why[256];
            qeltrace_system_error(GetLastError(), why, sizeof why);
            write_trace_message("cannot set up per-thread state: %s", why);
            close_trace_output(false);
            return FALSE;
        }
        if (!load_real_kernel(instance)) {
            close_pass_through_frames();
            close_trace_output(false);
            return FALSE;
        }
        start_trace();
        qeltrace_wrap_gate(trace(), real_entry<QelGate>(QEL_ENTRY_syscall_entry));
        return TRUE;
    case DLL_THREAD_DETACH:
        release_thread_frames();
        return TRUE;
    case DLL_PROCESS_DETACH:
        // At process exit the other threads are gone and the real library
        // stays to the end: what is left of the trace is written.
        close_trace_output(reserved != nullptr);
        if (reserved == nullptr) {
            release_real_kernel();
            close_pass_through_frames();
        }
        return TRUE;
    default:
        return TRUE;
    }
}
