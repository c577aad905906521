// Loading the kernel library and binding its interrupt pair.
#include "hostbind/lookup.h"

namespace {

const char kKernelLibrary[] = "libqelorkid.dll";

} // namespace

extern "C" {

int32_t load_kernel_library(void)
{
    if (load_shared(g_kernelLib) != nullptr)
        return 0;
    // When the host holds the library, the module drops the reference its
    // own load took and relies on the host's. When it does not, that
    // reference is all that keeps the library mapped, so the module keeps it.
    const bool heldByHost = GetModuleHandleA(kKernelLibrary) != nullptr;
    HMODULE lib = LoadLibraryA(kKernelLibrary);
    if (lib == nullptr)
        return error_or(GetLastError(), ERROR_MOD_NOT_FOUND);
    if (heldByHost)
        FreeLibrary(lib);
    store_shared(g_kernelLib, static_cast<void *>(lib));
    return 0;
}

int32_t bind_interrupt_functions(void)
{
    if (int32_t code = load_kernel_library())
        return code;
    if (load_shared(g_pIntrDisable) != nullptr && load_shared(g_pIntrEnable) != nullptr)
        return 0;
    // Always both, in this order: a half-bound pair counts as unbound.
    DWORD error = 0;
    DWORD enableError = 0;
    const IntrFn disable = lookup(g_pIntrDisable, kernel_lib(), "BKFMivoIntrDisable", error);
    const IntrFn enable = lookup(g_pIntrEnable, kernel_lib(), "BKFMivoIntrEnable", enableError);
    if (disable != nullptr && enable != nullptr)
        return 0;
    return error_or(enable == nullptr ? enableError : error, ERROR_PROC_NOT_FOUND);
}
}
