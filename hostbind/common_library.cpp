// Character code conversion, forwarded to the simulator's common library.
#include "hostbind/lookup.h"

namespace {

constexpr int32_t kNotConverted = -1;

// The common library under its own name, else under its second name; both
// loads run in the bracket. The handle is kept for good and never freed;
// after a failure the next use tries both names again.
HMODULE common_library()
{
    if (void *lib = load_shared(g_commonLib))
        return static_cast<HMODULE>(lib);
    InternalBracket bracket;
    HMODULE lib = LoadLibraryA("libqelcommon.dll");
    if (lib == nullptr)
        lib = LoadLibraryA("libqelcommonD.dll");
    if (lib == nullptr)
        return nullptr;
    return static_cast<HMODULE>(keep_first(g_commonLib, static_cast<void *>(lib)));
}

// Both conversions: the common library's entry `name`, always given 1 as
// its fourth argument.
int32_t convert(CodeConvFn &cell, const char *name, int32_t x1, int32_t x2, int32_t x3)
{
    // A filled cell means the library is loaded: the cell can go first.
    CodeConvFn entry = load_shared(cell);
    if (entry == nullptr) {
        HMODULE lib = common_library();
        if (lib == nullptr)
            return kNotConverted;
        entry = lookup_bracketed(cell, lib, name).entry;
        if (entry == nullptr)
            return kNotConverted;
    }
    return entry(x1, x2, x3, 1);
}

} // namespace

extern "C" {

int32_t euc_to_wincode(int32_t x1, int32_t x2, int32_t x3)
{
    return convert(g_pEucToWincode, "BKFEucToWincode", x1, x2, x3);
}

int32_t wincode_to_euc(int32_t x1, int32_t x2, int32_t x3)
{
    return convert(g_pWincodeToEuc, "BKFWincodeToEuc", x1, x2, x3);
}
}
