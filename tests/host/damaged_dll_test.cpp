// Task modules whose data for the loader is damaged: imports, thread-local
// storage, relocations and the headers the loader trusts. Each is refused
// before the loader runs it, as a load failure naming the module and what
// is damaged; never a fault of the loader's, never a hang.
#include <windows.h>

#include <stdint.h>
#include <stdio.h>

#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "tests/host/fuzz_support.h"
#include "tests/host/run_host.h"

namespace {

using namespace qeltest;
using testing::HasSubstr;

const int kImports = 1, kRelocations = 5, kTls = 9;

// Where a field of the first import descriptor, of the TLS directory or of
// the first relocation block lies in the file.
size_t import_field(const PeFile &f, size_t field)
{
    return f.offset_of(f.data_rva(kImports)) + field;
}

size_t tls_field(const PeFile &f, size_t field)
{
    return f.offset_of(f.data_rva(kTls)) + field;
}

size_t relocation_field(const PeFile &f, size_t field)
{
    return f.offset_of(f.data_rva(kRelocations)) + field;
}

// Import descriptor fields; TLS directory fields.
const size_t kLookup = 0, kDllName = 12, kTlsIndex = 8, kTlsCallbacks = 12;

std::string hex(uint32_t value)
{
    char text[16];
    snprintf(text, sizeof text, "0x%x", value);
    return text;
}

struct Damage {
    const char *label;
    std::function<void(PeFile &)> change;
    std::string says; // after "cannot load the task module PATH: "
};

// Each copy written to a module file of its own, all run at once.
std::vector<HostRun> run_copies(const std::vector<std::string> &copies,
                                std::vector<std::string> &paths, const char *prefix)
{
    for (size_t i = 0; i < copies.size(); ++i) {
        paths.push_back(temp_module(prefix + std::to_string(i)));
        std::ofstream(paths.back(), std::ios::binary) << copies[i];
    }
    std::vector<HostRun> runs =
        run_all(paths.size(), [&](size_t i) { return run_host({paths[i]}); });
    for (const std::string &path : paths)
        DeleteFileA(path.c_str());
    return runs;
}

TEST(DamagedDll, EachFaultIsNamedAndNothingRuns)
{
    const PeFile module(file_bytes(task("mytask_a.dll")));
    ASSERT_NE(module.data_rva(kImports), 0u);
    ASSERT_NE(module.data_rva(kTls), 0u);
    ASSERT_NE(module.data_rva(kRelocations), 0u);
    // As the build laid the module out.
    const std::string imageBase = hex(module.word(module.optional_header(28)));
    const std::string relocations = hex(module.data_rva(kRelocations));
    const size_t tls = module.offset_of(module.data_rva(kTls));
    const std::string tlsData = hex(module.word(tls)) + " to " + hex(module.word(tls + 4));
    const Damage damages[] = {
        {"import_table_outside", [](PeFile &f) { f.set(f.data_entry(kImports), 0x7FFFFFF0); },
         "its import descriptor 0 (at RVA 0x7ffffff0) lies outside the module"},
        {"import_name_outside", [](PeFile &f) { f.set(import_field(f, kDllName), 0x7FFFFFFF); },
         "its import descriptor 0 names its DLL at RVA 0x7fffffff, outside the module"},
        {"import_list_outside", [](PeFile &f) { f.set(import_field(f, kLookup), 0x7FFFFFF0); },
         "the import list of KERNEL32.dll (at RVA 0x7ffffff0) lies outside the module"},
        {"import_named_outside",
         [](PeFile &f) { f.set(f.offset_of(f.word(import_field(f, kLookup))), 0x7FFFFFF0); },
         "its import 0 from KERNEL32.dll is named at RVA 0x7ffffff0, outside the module"},
        {"tls_outside", [](PeFile &f) { f.set(f.data_entry(kTls), 0x7FFFFFF0); },
         "its TLS directory (at RVA 0x7ffffff0) lies outside the module"},
        {"tls_index_at_0x10", [](PeFile &f) { f.set(tls_field(f, kTlsIndex), 0x10); },
         "its TLS index pointer 0x10 lies outside the module (" + imageBase + " to 0x"},
        {"tls_index_in_the_headers",
         [](PeFile &f) { f.set(tls_field(f, kTlsIndex), f.word(f.optional_header(28))); },
         "its TLS index pointer " + imageBase + " is not in a section the module writes"},
        {"import_no_export",
         [](PeFile &f) {
             f.set(f.offset_of(f.word(f.offset_of(f.word(import_field(f, kLookup)))) + 2 + 2), 'Z',
                   1);
         },
         "its import 0 from KERNEL32.dll, "},
        {"tls_callbacks_outside", [](PeFile &f) { f.set(tls_field(f, kTlsCallbacks), 0xFFFFFFF0); },
         "its TLS callback list 0xfffffff0 lies outside the module"},
        {"tls_callback_in_data",
         [](PeFile &f) {
             const uint32_t base = f.word(f.optional_header(28));
             f.set(f.offset_of(f.word(tls_field(f, kTlsCallbacks)) - base),
                   base + f.section_rva(".data"));
         },
         "its TLS callback 0 0x"},
        {"tls_zero_fill_past_the_image", [](PeFile &f) { f.set(tls_field(f, 16), 0x336A2FCF); },
         "its TLS data (" + tlsData +
             ") and zero fill (862597071 bytes) are larger than "
             "the module"},
        {"relocation_block_of_size_0", [](PeFile &f) { f.set(relocation_field(f, 4), 0); },
         "its relocation block at RVA " + relocations + " has the size 0 (8 or more, even, "},
        {"relocation_of_an_unknown_type",
         [](PeFile &f) { f.set(relocation_field(f, 8), 0xA000, 2); },
         "its relocation block at RVA " + relocations +
             " holds a relocation of type 10, which a 32-bit x86 "
             "module has not"},
        {"relocation_past_the_image", [](PeFile &f) { f.set(relocation_field(f, 0), 0x7FFFF000); },
         "its relocation block at RVA " + relocations + " moves a word at RVA 0x7ffff"},
        {"image_base_unaligned",
         [](PeFile &f) { f.set(f.optional_header(28), f.word(f.optional_header(28)) + 0x1000); },
         "its image base 0x6b601000 is not a multiple of 64 KiB"},
        {"dll_flag_cleared",
         [](PeFile &f) { f.set(f.file_header(18), f.word(f.file_header(18), 2) & ~0x2000u, 2); },
         "its headers mark it as a program, not a DLL"},
    };
    std::vector<std::string> copies, paths;
    for (const Damage &d : damages) {
        PeFile copy = module;
        d.change(copy);
        copies.push_back(copy.bytes());
    }
    const std::vector<HostRun> runs = run_copies(copies, paths, "qeldamageddll");
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(damages[i].label);
        EXPECT_EQ(runs[i].status, 1u) << runs[i].err;
        EXPECT_THAT(runs[i].err, HasSubstr("qelhost: cannot load the task module " + paths[i] +
                                           ": " + damages[i].says));
        EXPECT_EQ(runs[i].out, "") << "nothing runs";
    }
}

// An imported DLL's name with a control byte, which no search finds: named
// escaped, and a space and a backslash in it too.
TEST(DamagedDll, AMissingImportsNameIsShownEscaped)
{
    PeFile copy(file_bytes(task("mytask_a.dll")));
    const size_t name = copy.offset_of(copy.word(import_field(copy, kDllName)));
    copy.set(name, 0x5C205B1B); // ESC [ space backslash
    std::vector<std::string> paths;
    const std::vector<HostRun> runs = run_copies({copy.bytes()}, paths, "qelescapedll");
    EXPECT_EQ(runs[0].status, 1u) << runs[0].err;
    EXPECT_THAT(runs[0].err,
                HasSubstr(": it needs \\x1b[\\x20\\x5cEL32.dll, which cannot be found"));
    EXPECT_EQ(runs[0].err.find('\x1b'), std::string::npos);
}

// A copy of the module with its loader's data damaged: a word of an import
// descriptor, an import list, the TLS directory, a relocation block or the
// headers set to an edge value or at random, or bytes changed there.
std::string damaged_for_the_loader(std::mt19937 &random, PeFile file)
{
    static const uint32_t kEdges[] = {0,      1,       0x10,   0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
                                      0xFFFF, 0x10000, 0x1000, 0xA000,     0x6B600000, 0x6B601000};
    const uint32_t base = file.word(file.optional_header(28));
    const uint32_t lookup = file.word(import_field(file, kLookup));
    const size_t places[] = {
        import_field(file, 20 * below(random, 3) + 4 * below(random, 5)),
        file.offset_of(lookup) + 4 * below(random, 4),
        tls_field(file, 4 * below(random, 6)),
        relocation_field(file, 2 * below(random, 32)),
        file.optional_header(28),
        file.file_header(18),
        file.data_entry(kImports + 4 * static_cast<int>(below(random, 3))) + 4 * below(random, 2),
    };
    const size_t at = places[below(random, sizeof places / sizeof *places)];
    if (below(random, 3) == 0) {
        for (uint32_t n = 1 + below(random, 3); n > 0; --n)
            file.set(at + below(random, 4), below(random, 256), 1);
        return file.bytes();
    }
    uint32_t value = kEdges[below(random, sizeof kEdges / sizeof *kEdges)];
    if (below(random, 4) == 0)
        value = random();
    else if (below(random, 4) == 0)
        value += base;
    file.set(at, value);
    return file.bytes();
}

TEST(Fuzz, TaskModulesWithDamagedLoaderDataAreRefusedOrRunNeverCrash)
{
    const PeFile module(file_bytes(task("mytask_a.dll")));
    std::mt19937 random(20261225);
    std::vector<std::string> copies, changes, paths;
    for (int i = 0; i < 300; ++i) {
        copies.push_back(damaged_for_the_loader(random, module));
        std::string change;
        for (size_t at = 0; at < copies.back().size(); ++at)
            if (copies.back()[at] != module.bytes()[at])
                change += "byte " + std::to_string(at) + " of the file: " +
                          std::to_string(static_cast<unsigned char>(copies.back()[at])) + "\n";
        changes.push_back(change);
    }
    const std::vector<HostRun> runs = run_copies(copies, paths, "qelfuzzdll");
    expect_all_judged(runs, changes, false);
    // The loader never faults: its data is checked before it runs.
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_THAT(runs[i].err, testing::Not(HasSubstr("at ntdll.dll+"))) << "case " << i << "\n"
                                                                           << changes[i];
}

} // namespace
