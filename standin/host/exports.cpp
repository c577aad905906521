#include "standin/host/exports.h"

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

} // namespace

std::vector<std::string> export_names(HMODULE module)
{
    const BYTE *base = reinterpret_cast<const BYTE *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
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

bool is_task_export(const std::string &name)
{
    static const std::string head = "_QELMivo", tail = "Main@0";
    return name.size() > head.size() + tail.size() && name.compare(0, head.size(), head) == 0 &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

std::string task_export(HMODULE module, const std::string &wanted, std::string &error)
{
    const std::vector<std::string> names = export_names(module);
    if (!wanted.empty()) {
        if (GetProcAddress(module, wanted.c_str()) != nullptr)
            return wanted;
        error = "has no export " + wanted + "; its exports: " + listed(names);
        return "";
    }
    std::vector<std::string> tasks;
    for (const std::string &name : names)
        if (is_task_export(name))
            tasks.push_back(name);
    if (tasks.size() == 1)
        return tasks[0];
    error =
        std::string(tasks.empty() ? "has no export" : "has several exports") +
        " of the form _QELMivo...Main@0 (name one with --export); its exports: " + listed(names);
    return "";
}

} // namespace qelhost
