/*
 * Finds the module an address lies in and remembers it in a fixed table. module_row searches the
 * counted rows without a lock, and on a miss add_row takes the lock, searches again, and has
 * find_module fill the next row before counting it. Counted rows are not changed or removed, which
 * is what lets readers go without the lock.
 */
#include "trace/modules.h"

#include <windows.h>

#include <stdio.h>

#include <vector>

namespace qeltrace {

namespace {

QelModuleRow g_rows[kModuleRows];
uint32_t g_count = 0; // rows filled: each is whole before it is counted
// 1 while a thread is adding a row, else 0.
volatile LONG g_lock = 0;

int32_t row_among(uint32_t address, uint32_t count)
{
    // One unsigned comparison tests both ends: with base 0x1000 and end 0x3000, 0x2fff gives
    // 0x1fff, below 0x2000, while 0x0fff wraps round to 0xffffffff and fails.
    for (uint32_t i = 0; i < count; ++i)
        if (address - g_rows[i].base < g_rows[i].end - g_rows[i].base)
            return static_cast<int32_t>(i);
    return -1;
}

// First sight of a module: looked up once, under the table's lock.
int32_t add_row(uint32_t address)
{
    while (InterlockedExchange(&g_lock, 1) != 0)
        Sleep(0);
    const uint32_t count = g_count;
    // Searched again under the lock, as another thread may have added the module since module_row
    // looked; otherwise it would get two rows.
    int32_t row = row_among(address, count);
    if (row < 0 && count < kModuleRows && find_module(address, g_rows[count])) {
        row = static_cast<int32_t>(count);
        // Release, paired with the acquire in module_row: a thread that sees the new count also
        // sees the row's contents.
        __atomic_store_n(&g_count, count + 1, __ATOMIC_RELEASE);
    }
    InterlockedExchange(&g_lock, 0);
    return row;
}

} // namespace

int32_t module_row(uint32_t address)
{
    const int32_t row = row_among(address, __atomic_load_n(&g_count, __ATOMIC_ACQUIRE));
    return row >= 0 ? row : add_row(address);
}

// The row is not checked: pass one that module_row returned, and not its -1.
const QelModuleRow &module_at(int32_t row)
{
    return g_rows[row];
}

bool find_module(uint32_t address, QelModuleRow &row)
{
    HMODULE module = nullptr;
    snprintf(row.name, sizeof row.name, "?");
    // The reference count is left alone, so there is nothing to free, and the module is not kept
    // loaded by this.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(address)), &module))
        return false;
    const char *base = reinterpret_cast<const char *>(module);
    const IMAGE_NT_HEADERS *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
    row.base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base));
    row.end = row.base + nt->OptionalHeader.SizeOfImage;
    std::vector<char> path(4 * MAX_PATH); // a module's path may be longer than MAX_PATH
    const DWORD length = GetModuleFileNameA(module, path.data(), static_cast<DWORD>(path.size()));
    // A path that was cut returns the buffer's full size; the name then stays "?".
    if (length > 0 && length < path.size()) {
        const char *name = path.data();
        for (const char *c = path.data(); *c; ++c)
            if (*c == '\\' || *c == '/')
                name = c + 1;
        snprintf(row.name, sizeof row.name, "%s", name);
    }
    return true;
}

} // namespace qeltrace
