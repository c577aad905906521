/*
 * Turns a mapped module's export table into a list of named exports, checking each address against
 * the image before it is followed. read_exports goes from the export directory to the three arrays
 * it points to, then walks the names, giving each an ordinal and a kind. The first thing found
 * wrong ends the walk, with a message in which names go through shown().
 */
#include "standin/host/export_table.h"

#include <stdint.h>

#include "standin/host/pe_image.h"
#include "standin/host/trace_names.h"

namespace qelhost {

namespace {

// The `count` entries of `size` bytes each at `rva`, or null with the
// fault in `error`.
const BYTE *table_at(const Image &image, const char *what, DWORD rva, DWORD count, DWORD size,
                     std::string &error)
{
    // The product is taken in 64 bits: 0x40000001 entries of 4 bytes ask for 0x100000004 bytes,
    // where 32 bits would wrap to 4 and let a huge table pass.
    const BYTE *table = image.at(rva, static_cast<uint64_t>(count) * size);
    if (table == nullptr)
        error = std::string("its ") + what + " (" + std::to_string(count) +
                (count == 1 ? " entry" : " entries") + " at RVA " + hex(rva) +
                ") lies outside the module";
    return table;
}

} // namespace

std::string shown(const std::string &name)
{
    return escaped(name, " \\");
}

// On failure `exports` keeps the entries read before the fault, so the list counts only when this
// returns true.
bool read_exports(HMODULE module, std::vector<Export> &exports, std::string &error)
{
    exports.clear();
    Image image(module);
    if (!image.open()) {
        error = "its headers are not those of a 32-bit Windows module";
        return false;
    }
    const IMAGE_DATA_DIRECTORY *directory = image.directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (directory == nullptr || directory->VirtualAddress == 0)
        return true; // no export table
    const auto *table = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(
        table_at(image, "export directory", directory->VirtualAddress, 1,
                 sizeof(IMAGE_EXPORT_DIRECTORY), error));
    if (table == nullptr)
        return false;
    const auto *addresses = reinterpret_cast<const DWORD *>(table_at(
        image, "address table", table->AddressOfFunctions, table->NumberOfFunctions, 4, error));
    if (addresses == nullptr)
        return false;
    const auto *names = reinterpret_cast<const DWORD *>(
        table_at(image, "name table", table->AddressOfNames, table->NumberOfNames, 4, error));
    if (names == nullptr)
        return false;
    // Runs parallel to the name table, hence the same count: entry i is the index in the address
    // table of name i.
    const auto *slots = reinterpret_cast<const WORD *>(table_at(
        image, "ordinal table", table->AddressOfNameOrdinals, table->NumberOfNames, 2, error));
    if (slots == nullptr)
        return false;

    // An address inside the export directory itself marks a forward: it leads to a text, not to
    // code. The end is summed in 64 bits so that it cannot wrap.
    const uint64_t forwards = directory->VirtualAddress, forwardsEnd = forwards + directory->Size;
    for (DWORD i = 0; i < table->NumberOfNames; ++i) {
        Export entry;
        if (!image.text_at(names[i], entry.name)) {
            error = "its name " + std::to_string(i) + " (at RVA " + hex(names[i]) +
                    ") lies outside the module";
            return false;
        }
        const std::string name = shown(entry.name);
        // Checked before the slot is used as an index below: with 5 functions, slot 5 is already
        // refused.
        if (slots[i] >= table->NumberOfFunctions) {
            error = "its name " + name + " is given slot " + std::to_string(slots[i]) +
                    " of an address table of " + std::to_string(table->NumberOfFunctions);
            return false;
        }
        // Only the ordinal has the base added: base 1 and slot 2 give ordinal 3, while the address
        // is still entry 2.
        entry.ordinal = table->Base + slots[i];
        const DWORD rva = addresses[slots[i]];
        if (rva >= forwards && rva < forwardsEnd) {
            entry.kind = Export::kForward;
            // The dot is required here because is_code() splits the text at its last one without
            // looking again.
            if (!image.text_at(rva, entry.forward) ||
                entry.forward.find('.') == std::string::npos) {
                error = "its export " + name + " is forwarded by a text that is not MODULE.NAME";
                return false;
            }
        } else if (rva == 0 || image.at(rva, 1) == nullptr) {
            error =
                "its export " + name + " has the address RVA " + hex(rva) + ", outside the module";
            return false;
        } else {
            entry.kind = image.executable(rva) ? Export::kCode : Export::kData;
        }
        exports.push_back(entry);
    }
    return true;
}

} // namespace qelhost
