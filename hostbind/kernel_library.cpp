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
    const Found<IntrFn> disable = lookup(g_pIntrDisable, kernel_lib(), "BKFMivoIntrDisable");
    const Found<IntrFn> enable = lookup(g_pIntrEnable, kernel_lib(), "BKFMivoIntrEnable");
    if (disable.entry != nullptr && enable.entry != nullptr)
        return 0;
    return error_or(enable.entry == nullptr ? enable.error : disable.error, ERROR_PROC_NOT_FOUND);
}
}
