/*
 * Picks the export of a loaded module that is run as its task, and finds its address. task_export
 * reads the export table, takes the wanted name or the single one of a task's form, and passes it
 * to runnable, which has is_code follow its forwards before the loader is asked for the address.
 * Reasons are worded to follow the module's name, as in "has no export ...".
 */
#include "standin/host/exports.h"

#include <vector>

#include "standin/host/export_table.h"
#include "standin/host/trace_names.h"

namespace qelhost {

namespace {

// Names are escaped, spaces included, so the ", " between two of them cannot be read as part of a
// name.
std::string listed(const std::vector<Export> &exports)
{
    if (exports.empty())
        return "none";
    std::string text;
    for (const Export &entry : exports)
        text += (text.empty() ? "" : ", ") + shown(entry.name);
    return text;
}

// The result points into `exports`, and holds only while that vector lives unchanged.
const Export *find(const std::vector<Export> &exports, const std::string &name)
{
    for (const Export &entry : exports)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

// Whether an export is code (else why not in `error`), following a forwarded one to the module that
// holds it; each module on the way is read as the first one was.
bool is_code(Export entry, std::string &error)
{
    // Kept from the first export, since `entry` is replaced at each hop and the messages must name
    // the one the caller asked about.
    const std::string name = shown(entry.name);
    for (int hops = 0; entry.kind == Export::kForward; ++hops) {
        const std::string target = entry.forward;
        // Split at the last dot, as the module's name may hold dots too: "A.B.Run" gives the
        // module "A.B.dll" and the export "Run".
        const std::string module = target.substr(0, target.rfind('.')) + ".dll";
        const std::string via = "forwards " + name + " to " + shown(target);
        // Eight forwards are followed and a ninth is refused, which also ends a ring of modules
        // that forward to one another.
        if (hops == 8) {
            error = via + ", one of a chain of more than 8 forwards";
            return false;
        }
        // A module already in the process is used as it is; one loaded here is not freed, so the
        // code the forward leads to stays mapped.
        HMODULE handle = GetModuleHandleA(module.c_str());
        if (handle == nullptr)
            handle = LoadLibraryA(module.c_str());
        if (handle == nullptr) {
            error = via + ", but " + shown(module) +
                    " cannot be loaded: " + system_error(GetLastError());
            return false;
        }
        std::vector<Export> exports;
        std::string fault;
        if (!read_exports(handle, exports, fault)) {
            error = via + ", but " + shown(module) + " has a damaged export table: " + fault;
            return false;
        }
        const Export *next = find(exports, target.substr(target.rfind('.') + 1));
        if (next == nullptr) {
            error = via + ", which " + shown(module) + " does not export by name";
            return false;
        }
        // Copied whole, because `next` points into a vector that is destroyed at the end of this
        // pass.
        entry = *next;
    }
    if (entry.kind == Export::kCode)
        return true;
    error = "exports " + name + " as data, not as code to run";
    return false;
}

// The export as the task to run, when it is code the loader finds.
bool runnable(HMODULE module, const Export &entry, Task &task, std::string &error)
{
    // Comes before the loader's lookup, which returns an address for data as readily as for code.
    if (!is_code(entry, error))
        return false;
    task.exportName = entry.name;
    task.entry = reinterpret_cast<TaskEntry>(
        reinterpret_cast<void *>(GetProcAddress(module, entry.name.c_str())));
    if (task.entry == nullptr) {
        error = "lists " + shown(entry.name) +
                " in its export table, but the loader does not find it there: " +
                system_error(GetLastError());
        return false;
    }
    return true;
}

// Whether a name has the form of a task's entry: _QELMivo...Main@0.
bool is_task_export(const std::string &name)
{
    static const std::string head = "_QELMivo", tail = "Main@0";
    // The length must exceed 8 + 6, so at least one character stands between head and tail:
    // "_QELMivoMain@0" is refused, "_QELMivoAMain@0" accepted.
    return name.size() > head.size() + tail.size() && name.compare(0, head.size(), head) == 0 &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

bool task_export(HMODULE module, const std::string &wanted, Task &task, std::string &error)
{
    std::vector<Export> exports;
    std::string fault;
    if (!read_exports(module, exports, fault)) {
        error = "has a damaged export table: " + fault;
        return false;
    }
    // A name given by the user need not have a task's form; it only has to exist and lead to code.
    if (!wanted.empty()) {
        if (const Export *entry = find(exports, wanted))
            return runnable(module, *entry, task, error);
        error = "has no export " + shown(wanted) + "; its exports: " + listed(exports);
        return false;
    }
    std::vector<const Export *> tasks;
    for (const Export &entry : exports)
        if (is_task_export(entry.name))
            tasks.push_back(&entry);
    // None and several both fail: the host does not guess which of several was meant.
    if (tasks.size() == 1)
        return runnable(module, *tasks[0], task, error);
    error =
        std::string(tasks.empty() ? "has no export" : "has several exports") +
        " of the form _QELMivo...Main@0 (name one with --export); its exports: " + listed(exports);
    return false;
}

} // namespace qelhost
