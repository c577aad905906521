#include "standin/host/exports.h"

#include <vector>

namespace qelhost {

namespace {

std::string listed(const std::vector<std::string> &names)
{
    if (names.empty())
        return "none";
    std::string text;
    for (const std::string &name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

const IMAGE_NT_HEADERS *headers_of(HMODULE module)
{
    const BYTE *base = reinterpret_cast<const BYTE *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    return reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
}

// Whether `address` lies in an executable section of the module holding it
// (a forwarded export's address lies in the module it is forwarded to).
bool in_code(const void *address)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module))
        return false;
    const IMAGE_NT_HEADERS *nt = headers_of(module);
    const IMAGE_SECTION_HEADER *section = IMAGE_FIRST_SECTION(nt);
    const uintptr_t rva =
        reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(module);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section)
        if ((section->Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0 &&
            rva >= section->VirtualAddress &&
            rva - section->VirtualAddress < section->Misc.VirtualSize)
            return true;
    return false;
}

// The name, when the module exports it as code; else "" with the reason.
std::string runnable(HMODULE module, const std::string &name, std::string &error)
{
    if (in_code(reinterpret_cast<const void *>(GetProcAddress(module, name.c_str()))))
        return name;
    error = "exports " + name + " as data, not as code to run";
    return "";
}

// The names in the module's export table, in its order.
std::vector<std::string> export_names(HMODULE module)
{
    const BYTE *base = reinterpret_cast<const BYTE *>(module);
    const IMAGE_DATA_DIRECTORY &directory =
        headers_of(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<std::string> names;
    if (directory.VirtualAddress == 0 || directory.Size == 0)
        return names;
    const auto *exports =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + directory.VirtualAddress);
    const auto *rvas = reinterpret_cast<const DWORD *>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.emplace_back(reinterpret_cast<const char *>(base + rvas[i]));
    return names;
}

// Whether a name has the form of a task's entry: _QELMivo...Main@0.
bool is_task_export(const std::string &name)
{
    static const std::string head = "_QELMivo", tail = "Main@0";
    return name.size() > head.size() + tail.size() && name.compare(0, head.size(), head) == 0 &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

std::string task_export(HMODULE module, const std::string &wanted, std::string &error)
{
    const std::vector<std::string> names = export_names(module);
    if (!wanted.empty()) {
        if (GetProcAddress(module, wanted.c_str()) != nullptr)
            return runnable(module, wanted, error);
        error = "has no export " + wanted + "; its exports: " + listed(names);
        return "";
    }
    std::vector<std::string> tasks;
    for (const std::string &name : names)
        if (is_task_export(name))
            tasks.push_back(name);
    if (tasks.size() == 1)
        return runnable(module, tasks[0], error);
    error =
        std::string(tasks.empty() ? "has no export" : "has several exports") +
        " of the form _QELMivo...Main@0 (name one with --export); its exports: " + listed(names);
    return "";
}

} // namespace qelhost
