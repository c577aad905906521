// A module's image as the loader maps it, read without trusting it: every
// read lies inside its headers or one of its sections.
#ifndef STANDIN_HOST_PE_IMAGE_H
#define STANDIN_HOST_PE_IMAGE_H

#include <windows.h>

#include <stdint.h>
#include <stdio.h>

#include <string>

namespace qelhost {

inline std::string hex(uint64_t value)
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

    const IMAGE_NT_HEADERS32 &headers() const { return *nt_; }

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

    // Whether a section holding `rva` maps it with the `access` flags.
    bool mapped(uint64_t rva, DWORD access) const
    {
        const IMAGE_SECTION_HEADER *section = section_of(rva);
        return section != nullptr && (section->Characteristics & access) == access;
    }
    bool executable(uint64_t rva) const { return mapped(rva, IMAGE_SCN_MEM_EXECUTE); }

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

} // namespace qelhost

#endif
