// The kernel library's control and system tables, read out of its
// exported pointer variables.
#include "hostbind/lookup.h"

namespace {

void *kernel_table(void *&cache, const char *variable)
{
    if (void *table = load_shared(cache))
        return table;
    if (load_kernel_library() != 0)
        return nullptr;
    void *const *address;
    {
        InternalBracket bracket;
        address = reinterpret_cast<void *const *>(
            reinterpret_cast<void *>(GetProcAddress(kernel_lib(), variable)));
    }
    if (address == nullptr)
        return nullptr;
    void *table = load_shared(*address);
    if (table == nullptr)
        return nullptr; // not cached: the next call reads the variable again
    return keep_first(cache, table);
}

} // namespace

extern "C" {

void *get_control_table(void)
{
    return kernel_table(g_controlTable, "g_pCntlTbl");
}

void *get_system_table(void)
{
    return kernel_table(g_systemTable, "SysTblTop");
}
}
