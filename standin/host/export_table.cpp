#include "standin/host/export_table.h"

#include <stdint.h>
#include <stdio.h>

namespace qelhost {

namespace {

std::string hex(uint64_t value)
{
    char text[24];
    snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// The mapped image of a module, read only where its headers and sections
// say there is something to read.
class Image {
  public:
    explicit Image(HMODULE module) : base_(reinterpret_cast<const BYTE *>(module)) {}

    // Finds the headers and the section table; false on an image without them.
    bool open()
    {
        // The loader maps at least the first page, which holds the headers.
        const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base_);
        if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew < 0 ||
            static_cast<uint64_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS32) > 0x1000)
            return false;
        nt_ = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base_ + dos->e_lfanew);
        if (nt_->Signature != IMAGE_NT_SIGNATURE ||
            nt_->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
            return false;
        size_ = nt_->OptionalHeader.SizeOfImage;
        headers_ = nt_->OptionalHeader.SizeOfHeaders;
        const uint64_t table = static_cast<uint64_t>(dos->e_lfanew) + sizeof(DWORD) +
                               sizeof(IMAGE_FILE_HEADER) + nt_->FileHeader.SizeOfOptionalHeader;
        count_ = nt_->FileHeader.NumberOfSections;
        if (headers_ > size_ || table + count_ * sizeof(IMAGE_SECTION_HEADER) > headers_)
            return false;
        sections_ = reinterpret_cast<const IMAGE_SECTION_HEADER *>(base_ + table);
        return true;
    }

    const IMAGE_DATA_DIRECTORY *directory(unsigned index) const
    {
        return index < nt_->OptionalHeader.NumberOfRvaAndSizes
                   ? &nt_->OptionalHeader.DataDirectory[index]
                   : nullptr;
    }

    // The bytes [rva, rva + length), when they lie in the headers or in one
    // section; else null.
    const BYTE *at(uint64_t rva, uint64_t length) const
    {
        const uint64_t end = rva + length;
        if (end > size_)
            return nullptr;
        if (end <= headers_)
            return base_ + rva;
        const IMAGE_SECTION_HEADER *section = section_of(rva);
        return section != nullptr && end <= section->VirtualAddress + extent(*section) ? base_ + rva
                                                                                       : nullptr;
    }

    // The NUL-terminated text at `rva`, when it ends inside the range it
    // starts in.
    bool text_at(uint64_t rva, std::string &text) const
    {
        const uint64_t end = rva < headers_ ? headers_ : limit_of(rva);
        if (end == 0 || at(rva, 1) == nullptr)
            return false;
        for (uint64_t i = rva; i < end; ++i)
            if (base_[i] == '\0') {
                text.assign(reinterpret_cast<const char *>(base_ + rva), i - rva);
                return true;
            }
        return false;
    }

    bool executable(uint64_t rva) const
    {
        const IMAGE_SECTION_HEADER *section = section_of(rva);
        return section != nullptr && (section->Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0;
    }

  private:
    // What a section maps: its virtual size, or its file size when a
    // linker leaves the virtual size 0.
    static uint64_t extent(const IMAGE_SECTION_HEADER &section)
    {
        return section.Misc.VirtualSize != 0 ? section.Misc.VirtualSize : section.SizeOfRawData;
    }

    const IMAGE_SECTION_HEADER *section_of(uint64_t rva) const
    {
        for (WORD i = 0; i < count_; ++i)
            if (rva >= sections_[i].VirtualAddress &&
                rva - sections_[i].VirtualAddress < extent(sections_[i]))
                return &sections_[i];
        return nullptr;
    }

    // The end of the section holding `rva`, kept inside the image; 0 when
    // no section holds it.
    uint64_t limit_of(uint64_t rva) const
    {
        const IMAGE_SECTION_HEADER *section = section_of(rva);
        if (section == nullptr)
            return 0;
        const uint64_t end = section->VirtualAddress + extent(*section);
        return end < size_ ? end : size_;
    }

    const BYTE *base_;
    const IMAGE_NT_HEADERS32 *nt_ = nullptr;
    const IMAGE_SECTION_HEADER *sections_ = nullptr;
    WORD count_ = 0;
    uint64_t size_ = 0, headers_ = 0;
};

// The `count` entries of `size` bytes each at `rva`, or null with the
// fault in `error`.
const BYTE *table_at(const Image &image, const char *what, DWORD rva, DWORD count, DWORD size,
                     std::string &error)
{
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
    std::string text;
    for (unsigned char c : name) {
        if (c > 0x20 && c < 0x7F && c != '\\') {
            text += static_cast<char>(c);
        } else {
            char escape[8];
            snprintf(escape, sizeof escape, "\\x%02x", c);
            text += escape;
        }
    }
    return text;
}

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
    const auto *slots = reinterpret_cast<const WORD *>(table_at(
        image, "ordinal table", table->AddressOfNameOrdinals, table->NumberOfNames, 2, error));
    if (slots == nullptr)
        return false;

    const uint64_t forwards = directory->VirtualAddress, forwardsEnd = forwards + directory->Size;
    for (DWORD i = 0; i < table->NumberOfNames; ++i) {
        Export entry;
        if (!image.text_at(names[i], entry.name)) {
            error = "its name " + std::to_string(i) + " (at RVA " + hex(names[i]) +
                    ") lies outside the module";
            return false;
        }
        const std::string name = shown(entry.name);
        if (slots[i] >= table->NumberOfFunctions) {
            error = "its name " + name + " is given slot " + std::to_string(slots[i]) +
                    " of an address table of " + std::to_string(table->NumberOfFunctions);
            return false;
        }
        entry.ordinal = table->Base + slots[i];
        const DWORD rva = addresses[slots[i]];
        if (rva >= forwards && rva < forwardsEnd) {
            entry.kind = Export::kForward;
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
