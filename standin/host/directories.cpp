/*
 * Lays a 32-bit DLL file out in a private buffer, as the loader would place it, and looks for
 * faults in its headers, imports, TLS directory and relocations before a real load is tried. The
 * entry point, damaged_directories, reads and maps the file, wraps the buffer in an Image and runs
 * the checks one after another. A check reports by throwing a Damage, so the first fault ends the
 * work and its text becomes the result. An empty result can also mean that the file could not be
 * read or mapped. The import check consults the DLLs the image names, loading those not yet in the
 * process.
 */
#include "standin/host/directories.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "standin/host/export_table.h"
#include "standin/host/files.h"
#include "standin/host/pe_image.h"

namespace qelhost {

namespace {

// Larger images are left to the loader.
const uint64_t kImageLimit = 256u << 20;

// The file laid out as the loader maps it: the headers at 0, each
// section's bytes at its address; false when it is no 32-bit image.
bool map_image(const std::string &file, std::vector<BYTE> &view)
{
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS32 nt;
    if (file.size() < sizeof dos)
        return false;
    memcpy(&dos, file.data(), sizeof dos);
    // The sign is tested before the cast: -1 would become 2^64-1, and adding the 248 bytes of the
    // headers would wrap to 247, which passes the size test.
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 ||
        static_cast<uint64_t>(dos.e_lfanew) + sizeof nt > file.size())
        return false;
    memcpy(&nt, file.data() + dos.e_lfanew, sizeof nt);
    const uint64_t size = nt.OptionalHeader.SizeOfImage;
    if (nt.Signature != IMAGE_NT_SIGNATURE || nt.FileHeader.Machine != IMAGE_FILE_MACHINE_I386 ||
        nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC || size > kImageLimit)
        return false;
    // The buffer is at least one page even if SizeOfImage is smaller, and starts zeroed, so
    // whatever the file does not supply reads as zero.
    view.assign(std::max<uint64_t>(size, 0x1000), 0);
    memcpy(view.data(), file.data(), std::min<uint64_t>({file.size(), view.size(), 0x1000}));
    // The section table starts where the optional header ends by its recorded size, which need not
    // be the size of the structure read above.
    const uint64_t table = static_cast<uint64_t>(dos.e_lfanew) + sizeof(DWORD) +
                           sizeof(IMAGE_FILE_HEADER) + nt.FileHeader.SizeOfOptionalHeader;
    for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER section;
        if (table + (i + 1) * sizeof section > file.size())
            return false;
        memcpy(&section, file.data() + table + i * sizeof section, sizeof section);
        const uint64_t from = section.PointerToRawData, to = section.VirtualAddress;
        // A section with no bytes in the file, or placed past the image, leaves its range zero;
        // only a cut-off section table fails the mapping. The test also keeps the subtractions
        // below from wrapping.
        if (from >= file.size() || to >= view.size())
            continue;
        // The shortest of three limits wins: a section claiming 0x600 bytes with 0x400 left in the
        // file copies 0x400, and the rest stays zero.
        const uint64_t length =
            std::min<uint64_t>({section.SizeOfRawData, file.size() - from, view.size() - to});
        memcpy(view.data() + to, file.data() + from, length);
    }
    return true;
}

// What the checks below find wrong.
struct Damage {
    std::string what;
};

// A directory whose address is zero counts as absent. Its Size is not looked at here: the import
// walk stops at an end marker, and only the relocation walk goes by Size.
const IMAGE_DATA_DIRECTORY *present(const Image &image, unsigned index)
{
    const IMAGE_DATA_DIRECTORY *directory = image.directory(index);
    return directory != nullptr && directory->VirtualAddress != 0 ? directory : nullptr;
}

// A 32-bit word of the image, which must lie in it.
DWORD word_at(const Image &image, uint64_t rva, const std::string &what)
{
    // The address is 64 bits wide so that a caller's start plus index cannot wrap back into the
    // image: 0xFFFFFFFC + 4 stays 0x100000000 and is refused.
    const BYTE *at = image.at(rva, 4);
    if (at == nullptr)
        throw Damage{what + " (at RVA " + hex(rva) + ") lies outside the module"};
    DWORD word;
    memcpy(&word, at, 4);
    return word;
}

std::string text_at(const Image &image, uint64_t rva, const std::string &what)
{
    std::string text;
    if (!image.text_at(rva, text))
        throw Damage{what + " at RVA " + hex(rva) + ", outside the module"};
    return text;
}

// A DLL an image imports from, when the loader finds it: what it exports.
// Wine binds an import its DLL lacks to a stub that faults when called,
// where Windows refuses the load: refused here, before either.
class Exporter {
  public:
    explicit Exporter(const std::string &name)
    {
        // GetModuleHandleA adds no reference, so a module found this way must not be freed here.
        // Only one that LoadLibraryExA brings in is owned; its flag maps the DLL without running
        // its DllMain or loading its own imports.
        module_ = GetModuleHandleA(name.c_str());
        if (module_ == nullptr) {
            module_ = LoadLibraryExA(name.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
            owned_ = module_ != nullptr;
        }
    }
    ~Exporter()
    {
        if (owned_)
            FreeLibrary(module_);
    }
    // A copy would free the same module a second time.
    Exporter(const Exporter &) = delete;
    Exporter &operator=(const Exporter &) = delete;

    // Whether it exports `function`, or the ordinal. A DLL not found is the
    // loader's to report.
    bool exports(bool byOrdinal, const std::string &function, WORD ordinal) const
    {
        if (module_ == nullptr)
            return true;
        return GetProcAddress(module_, byOrdinal ? MAKEINTRESOURCEA(ordinal) : function.c_str()) !=
               nullptr;
    }

  private:
    HMODULE module_ = nullptr;
    bool owned_ = false;
};

// Walks the descriptors until one lacks a name or an address list, and each one's entries until a
// zero word. A list without its end marker runs on until a read falls outside the image, which
// throws, so the loops always end.
void check_imports(const Image &image)
{
    const IMAGE_DATA_DIRECTORY *directory = present(image, IMAGE_DIRECTORY_ENTRY_IMPORT);
    if (directory == nullptr)
        return;
    for (uint64_t i = 0;; ++i) {
        const uint64_t at = directory->VirtualAddress + i * sizeof(IMAGE_IMPORT_DESCRIPTOR);
        const std::string which = "its import descriptor " + std::to_string(i);
        if (image.at(at, sizeof(IMAGE_IMPORT_DESCRIPTOR)) == nullptr)
            throw Damage{which + " (at RVA " + hex(at) + ") lies outside the module"};
        IMAGE_IMPORT_DESCRIPTOR descriptor;
        memcpy(&descriptor, image.at(at, sizeof descriptor), sizeof descriptor);
        if (descriptor.Name == 0 || descriptor.FirstThunk == 0)
            return;
        const std::string name = text_at(image, descriptor.Name, which + " names its DLL");
        const std::string dll = shown(name);
        // Lives for this descriptor only: a DLL loaded for it is released before the next, and
        // also when a Damage is thrown.
        const Exporter exporter(name);
        // Without a separate lookup list, the address list itself holds the names and ordinals
        // until the loader overwrites it.
        const DWORD lookup = descriptor.OriginalFirstThunk != 0 ? descriptor.OriginalFirstThunk
                                                                : descriptor.FirstThunk;
        for (uint64_t j = 0;; ++j) {
            const std::string list = "the import list of " + dll;
            const DWORD entry = word_at(image, lookup + 4 * j, list);
            // Called only for its throw: the loader writes to this list, so it must lie in the
            // image as far as the lookup list runs, end marker included.
            word_at(image, descriptor.FirstThunk + 4 * j, "the import address list of " + dll);
            if (entry == 0)
                break;
            const std::string item = "its import " + std::to_string(j) + " from " + dll;
            if ((entry & IMAGE_ORDINAL_FLAG32) == 0 && image.at(entry, 2) == nullptr)
                throw Damage{item + " is named at RVA " + hex(entry) + ", outside the module"};
            // The top bit marks an ordinal: 0x80000011 asks for ordinal 17. Otherwise the entry is
            // the RVA of a two-byte hint with the name after it, so 0x2040 has its name at 0x2042.
            const bool byOrdinal = (entry & IMAGE_ORDINAL_FLAG32) != 0;
            const std::string function =
                byOrdinal ? std::string() : text_at(image, entry + 2, item + " is named");
            if (!exporter.exports(byOrdinal, function, IMAGE_ORDINAL32(entry)))
                throw Damage{item + ", " +
                             (byOrdinal ? "ordinal " + std::to_string(IMAGE_ORDINAL32(entry))
                                        : "'" + shown(function) + "'") +
                             ", is none of its exports"};
        }
    }
}

// The image's offset of an address the TLS directory holds, which is one
// in the image as its headers place it.
uint64_t rva_of(const Image &image, DWORD address, const std::string &what)
{
    // With a base of 0x10000000, address 0x10003010 gives 0x3010. An address below the base is
    // refused before the subtraction could wrap.
    const uint64_t base = image.headers().OptionalHeader.ImageBase;
    if (address < base || image.at(address - base, 1) == nullptr)
        throw Damage{what + " " + hex(address) + " lies outside the module (" + hex(base) + " to " +
                     hex(base + image.headers().OptionalHeader.SizeOfImage) + ")"};
    return address - base;
}

// The directory holds absolute addresses, so each goes through rva_of first. The data range and
// the callback list may be zero, meaning none; the index pointer has no such exemption.
void check_tls(const Image &image)
{
    const IMAGE_DATA_DIRECTORY *directory = present(image, IMAGE_DIRECTORY_ENTRY_TLS);
    if (directory == nullptr)
        return;
    const BYTE *at = image.at(directory->VirtualAddress, sizeof(IMAGE_TLS_DIRECTORY32));
    if (at == nullptr)
        throw Damage{"its TLS directory (at RVA " + hex(directory->VirtualAddress) +
                     ") lies outside the module"};
    IMAGE_TLS_DIRECTORY32 tls;
    memcpy(&tls, at, sizeof tls);
    // The loader writes the index there.
    const uint64_t index = rva_of(image, tls.AddressOfIndex, "its TLS index pointer");
    // rva_of vouches for a single byte, while the index takes four.
    if (image.at(index, 4) == nullptr || !image.mapped(index, IMAGE_SCN_MEM_WRITE))
        throw Damage{"its TLS index pointer " + hex(tls.AddressOfIndex) +
                     " is not in a section the module writes"};
    // Each thread gets a copy of the data and the zero fill after it.
    const uint64_t size = image.headers().OptionalHeader.SizeOfImage;
    // The difference is taken in 32 bits, so an end slightly below the start becomes huge and
    // fails here: 0x10003000 less 0x10004000 is 0xFFFFF000. The zero fill is added in 64 bits and
    // cannot wrap the sum.
    if (uint64_t{tls.EndAddressOfRawData - tls.StartAddressOfRawData} + tls.SizeOfZeroFill > size)
        throw Damage{"its TLS data (" + hex(tls.StartAddressOfRawData) + " to " +
                     hex(tls.EndAddressOfRawData) + ") and zero fill (" +
                     std::to_string(tls.SizeOfZeroFill) + " bytes) are larger than the module"};
    if (tls.StartAddressOfRawData != 0 || tls.EndAddressOfRawData != 0) {
        const uint64_t start = rva_of(image, tls.StartAddressOfRawData, "its TLS data's start");
        if (tls.EndAddressOfRawData < tls.StartAddressOfRawData ||
            image.at(start, tls.EndAddressOfRawData - tls.StartAddressOfRawData) == nullptr)
            throw Damage{"its TLS data (" + hex(tls.StartAddressOfRawData) + " to " +
                         hex(tls.EndAddressOfRawData) + ") lies outside the module"};
    }
    if (tls.AddressOfCallBacks == 0)
        return;
    const uint64_t list = rva_of(image, tls.AddressOfCallBacks, "its TLS callback list");
    for (uint64_t k = 0;; ++k) {
        const DWORD callback = word_at(image, list + 4 * k, "its TLS callback list");
        if (callback == 0)
            return;
        const std::string which = "its TLS callback " + std::to_string(k);
        if (!image.executable(rva_of(image, callback, which)))
            throw Damage{which + " " + hex(callback) + " is not in the module's code"};
    }
}

// Walks blocks of an eight-byte header, page and length, followed by two-byte entries; a length of
// 12 holds two.
void check_relocations(const Image &image)
{
    const IMAGE_DATA_DIRECTORY *directory = present(image, IMAGE_DIRECTORY_ENTRY_BASERELOC);
    if (directory == nullptr)
        return;
    const uint64_t size = image.headers().OptionalHeader.SizeOfImage;
    for (uint64_t offset = 0; offset < directory->Size;) {
        const uint64_t at = directory->VirtualAddress + offset;
        const DWORD page = word_at(image, at, "its relocation block");
        const DWORD length = word_at(image, at + 4, "its relocation block");
        const std::string which = "its relocation block at RVA " + hex(at);
        // The minimum of 8 makes the offset advance on every pass, and the upper limit keeps it
        // from passing Size.
        if (length < 8 || length % 2 != 0 || length > directory->Size - offset)
            throw Damage{which + " has the size " + std::to_string(length) +
                         " (8 or more, even, within the " + std::to_string(directory->Size) +
                         " bytes of the table)"};
        const BYTE *entries = image.at(at + 8, length - 8);
        if (entries == nullptr)
            throw Damage{which + " lies outside the module"};
        for (DWORD i = 0; i < (length - 8) / 2; ++i) {
            WORD entry;
            memcpy(&entry, entries + 2 * i, 2);
            // The top four bits are the type and the low twelve the offset in the page: 0x3014
            // with page 0x2000 is type 3, a word at 0x2014.
            const unsigned type = entry >> 12;
            // These entries only pad a block and move nothing.
            if (type == IMAGE_REL_BASED_ABSOLUTE)
                continue;
            if (type != IMAGE_REL_BASED_HIGHLOW)
                throw Damage{which + " holds a relocation of type " + std::to_string(type) +
                             ", which a 32-bit x86 module has not"};
            // The whole four-byte word must fit, and the sum is 64-bit so that a page near 4 GiB
            // cannot wrap.
            if (uint64_t{page} + (entry & 0xfff) + 4 > size)
                throw Damage{which + " moves a word at RVA " +
                             hex(uint64_t{page} + (entry & 0xfff)) + ", outside the module"};
        }
        offset += length;
    }
}

void check_headers(const Image &image)
{
    const IMAGE_NT_HEADERS32 &nt = image.headers();
    if ((nt.FileHeader.Characteristics & IMAGE_FILE_DLL) == 0)
        throw Damage{"its headers mark it as a program, not a DLL"};
    // Windows reserves address space in 64 KiB steps, so a base such as 0x10008000 cannot be
    // honoured.
    if (nt.OptionalHeader.ImageBase % 0x10000 != 0)
        throw Damage{"its image base " + hex(nt.OptionalHeader.ImageBase) +
                     " is not a multiple of 64 KiB"};
}

} // namespace

std::string damaged_directories(const std::string &path)
{
    std::string file, error;
    std::vector<BYTE> view;
    if (!read_file(path, kImageLimit, file, error) || !map_image(file, view))
        return "";
    // The handle is just the buffer's address, not a module the loader knows, so the view must
    // stay alive and unresized while the checks read through it.
    Image image(reinterpret_cast<HMODULE>(view.data()));
    if (!image.open())
        return "";
    try {
        check_headers(image);
        check_imports(image);
        check_tls(image);
        check_relocations(image);
    } catch (const Damage &damage) {
        return damage.what;
    }
    return "";
}

} // namespace qelhost
