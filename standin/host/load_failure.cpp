/*
 * Reads a DLL's headers out of its raw bytes to put a failed load into words. The checks go from
 * the outside in: signatures, machine, optional header, section table, then imports, and the first
 * to fail gives the reason. The sections have to be stored before the imports are walked, because
 * they turn relative addresses into file offsets. When no check fails, the system's text for the
 * caller's error is the answer.
 */
#include "standin/host/load_failure.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "standin/host/export_table.h"
#include "standin/host/files.h"
#include "standin/host/trace_names.h"

namespace qelhost {

namespace {

// A DLL's bytes as the file holds them, each read checked against its size.
class Image {
  public:
    explicit Image(std::string bytes) : bytes_(std::move(bytes)) {}

    template <class T> bool read(uint64_t offset, T &out) const
    {
        // Subtracting after the first test cannot wrap: at offset 98 of 100 bytes, 2 remain, so a
        // 4-byte read fails and leaves `out` untouched.
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T))
            return false;
        memcpy(&out, bytes_.data() + offset, sizeof(T));
        return true;
    }

    // The file offset of a relative virtual address, by the section holding it.
    bool offset_of(uint32_t rva, uint64_t &offset) const
    {
        // With a section at 0x1000 whose raw data starts at 0x400, address 0x1010 maps to 0x410.
        // An address past the raw data has no bytes in the file and fails; an offset found may
        // still lie beyond the file's end, so callers check it.
        for (const IMAGE_SECTION_HEADER &section : sections)
            if (rva >= section.VirtualAddress &&
                rva - section.VirtualAddress < section.SizeOfRawData) {
                offset = uint64_t{section.PointerToRawData} + (rva - section.VirtualAddress);
                return true;
            }
        return false;
    }

    std::string string_at(uint32_t rva) const
    {
        uint64_t offset = 0;
        if (!offset_of(rva, offset) || offset >= bytes_.size())
            return "";
        const char *start = bytes_.data() + offset;
        // Without a terminator the text ends at the file's end or after 256 bytes.
        return std::string(start, strnlen(start, std::min<size_t>(bytes_.size() - offset, 256)));
    }

    std::vector<IMAGE_SECTION_HEADER> sections;

  private:
    std::string bytes_;
};

// The first DLL the image imports that the loader cannot find, or "".
std::string missing_import(const Image &image, const IMAGE_DATA_DIRECTORY &imports)
{
    uint64_t offset = 0;
    if (imports.VirtualAddress == 0 || !image.offset_of(imports.VirtualAddress, offset))
        return "";
    IMAGE_IMPORT_DESCRIPTOR descriptor;
    for (int i = 0; i < 4096 && image.read(offset, descriptor) && descriptor.Name != 0;
         ++i, offset += sizeof descriptor) {
        const std::string name = image.string_at(descriptor.Name);
        if (name.empty() || GetModuleHandleA(name.c_str()))
            continue;
        // Mapped as data, the DLL runs no code and its own imports stay unresolved, so only direct
        // imports are tested.
        HMODULE found = LoadLibraryExA(name.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (found == nullptr)
            return name;
        FreeLibrary(found);
    }
    return "";
}

} // namespace

std::string why_not_loaded(const std::string &path, DWORD error)
{
    std::string bytes, fault;
    if (!read_file(path, 256u << 20, bytes, fault))
        return fault;
    Image image(std::move(bytes));
    IMAGE_DOS_HEADER dos;
    DWORD signature = 0;
    IMAGE_FILE_HEADER file;
    if (!image.read(0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 ||
        !image.read(dos.e_lfanew, signature) || signature != IMAGE_NT_SIGNATURE ||
        !image.read(dos.e_lfanew + 4, file))
        return "not a Windows DLL";
    // Settled before the optional header is read, whose 64-bit layout differs from the 32-bit one
    // used below.
    if (file.Machine == IMAGE_FILE_MACHINE_AMD64)
        return "a 64-bit DLL: the host runs 32-bit x86 DLLs";
    if (file.Machine != IMAGE_FILE_MACHINE_I386) {
        char machine[48];
        snprintf(machine, sizeof machine, "a DLL for another machine (0x%04x)", file.Machine);
        return std::string(machine) + ": the host runs 32-bit x86 DLLs";
    }
    // With e_lfanew 0x80, the 4-byte signature and 20-byte file header put this at 0x98; the
    // section table follows SizeOfOptionalHeader bytes later.
    const uint64_t optional = dos.e_lfanew + 4 + sizeof file;
    IMAGE_OPTIONAL_HEADER32 header;
    if (file.SizeOfOptionalHeader < sizeof header || !image.read(optional, header))
        return "not a Windows DLL: its headers are cut short";
    for (WORD i = 0; i < file.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER section;
        if (!image.read(optional + file.SizeOfOptionalHeader + i * sizeof section, section))
            return "not a Windows DLL: its section table is cut short";
        image.sections.push_back(section);
    }
    if (header.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_IMPORT) {
        const std::string missing =
            missing_import(image, header.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT]);
        if (!missing.empty())
            return "it needs " + shown(missing) + ", which cannot be found";
    }
    // Uses the code passed in, as the lookups above can change the thread's last error.
    return system_error(error);
}

} // namespace qelhost
