// What the host says of a library it cannot load, and of a script file it
// cannot read, or must read although its name is a device's.
#include <windows.h>

#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "tests/host/run_host.h"
#include "tests/support/journal.h"

namespace {

using namespace qeltest;
using testing::HasSubstr;
using testing::IsEmpty;

// Binary mode brings a module's bytes through without newline translation. A file that cannot be
// opened gives an empty string.
std::string file_bytes(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Writes the file of that full path, even where the name alone is a
// device's.
void write_itself(const std::string &path, const std::string &text)
{
    HANDLE file = CreateFileA(("\\\\?\\" + path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// A folder of files made for these tests: a text file named as a DLL, a
// task module marked as built for x86-64 and one for ARM64, and scripts
// named like devices.
const std::string &made_folder()
{
    // As a static local, the folder is filled on the first call; later calls return the same path
    // without touching the disk.
    static const std::string folder = [] {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        // The process id keeps test programs running at the same time out of each other's files.
        // GetTempPathA ends its result with a backslash, so none is added before the name.
        const std::string path =
            std::string(temp) + "qelhost-load-" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(path.c_str(), nullptr);
        std::ofstream(path + "notes.dll", std::ios::binary) << "not a DLL, a note\n";
        for (const auto &[name, machine] :
             {std::pair<const char *, uint16_t>{"wide.dll", 0x8664}, {"arm.dll", 0xAA64}}) {
            std::string module = file_bytes(task("mytask_a.dll"));
            // In a PE file the four bytes at 0x3C give the offset of the signature, and the
            // machine field follows the signature's 4 bytes. With a signature at 0x80, the two
            // bytes at 0x84 are replaced. The rest stays as in mytask_a.dll, so the machine is the
            // only difference the host can object to.
            const uint32_t nt = *reinterpret_cast<const uint32_t *>(&module[0x3C]);
            memcpy(&module[nt + 4], &machine, 2);
            std::ofstream(path + name, std::ios::binary) << module;
        }
        // Each script answers call 7 with 42, the value that the test of these scripts looks for
        // in the trace.
        for (const char *device : {"nul", "aux", "com1", "con", "lpt1", "prn"})
            write_itself(path + device + ".script", "answer 7 0 r1=42\n");
        // A line is 1023 '#' and a newline, 1024 bytes, and 17 * 1024 of them make 17 MiB, just
        // over the limit of 16 MiB. Binary mode keeps each newline a single byte.
        std::ofstream big(path + "big.script", std::ios::binary);
        const std::string line(1023, '#');
        for (int i = 0; i < 17 * 1024; ++i)
            big << line << "\n";
        // Returning destroys big, which flushes and closes it before a test can use the folder.
        return path;
    }();
    return folder;
}

struct LoadCase {
    const char *label;
    std::vector<std::string> args; // task:, bin: and made: name files
    unsigned long status;
    const char *says; // on standard error
};

class LoadFailures : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadFailures, AreSaidInWords)
{
    const LoadCase &c = GetParam();
    std::vector<std::string> args;
    // The table holds only the prefixes, so made_folder is first called when a row with "made:"
    // runs, not while the table is being set up.
    for (const std::string &arg : c.args)
        args.push_back(arg.compare(0, 5, "task:") == 0   ? task(arg.substr(5))
                       : arg.compare(0, 4, "bin:") == 0  ? program_folder() + arg.substr(4)
                       : arg.compare(0, 5, "made:") == 0 ? made_folder() + arg.substr(5)
                                                         : arg);
    const HostRun run = run_host(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // Only standard error is searched, and standard output must be empty for every row, since
    // these failures all have to come before a task runs.
    EXPECT_THAT(run.err, HasSubstr(c.says));
    EXPECT_THAT(run.out, IsEmpty()) << "nothing runs";
}

// Status 1 goes with a module or kernel library that cannot be used, 2 with a script or an output
// file. A text ending in "\n" also demands that nothing follows the reason on its line.
const LoadCase kLoadCases[] = {
    {"no_such_module", {"task:missing.dll"}, 1, "missing.dll: no such file\n"},
    {"module_is_a_folder", {"bin:tasks"}, 1, "tasks: a folder, not a file\n"},
    {"module_is_text", {"made:notes.dll"}, 1, "notes.dll: not a Windows DLL\n"},
    {"module_is_64_bit",
     {"made:wide.dll"},
     1,
     "wide.dll: a 64-bit DLL: the host runs 32-bit x86 DLLs\n"},
    {"module_for_another_machine",
     {"made:arm.dll"},
     1,
     "arm.dll: a DLL for another machine (0xaa64): the host runs 32-bit x86 DLLs\n"},
    {"module_needs_a_missing_dll",
     {"task:needs_absent.dll"},
     1,
     "needs_absent.dll: it needs libqelabsent.dll, which cannot be found\n"},
    {"no_such_kernel",
     {"--kernel", "task:missing.dll", "task:mytask_a.dll"},
     1,
     "cannot load the kernel library "},
    {"kernel_without_its_gate",
     {"--kernel", "bin:kernels\\no_syscall_entry\\libqelorkid.dll", "task:mytask_a.dll"},
     1,
     "libqelorkid.dll: it has no syscall_entry, so it is no kernel library\n"},
    {"kernel_of_another_name",
     {"--kernel", "bin:common\\both\\libqelcommon.dll", "task:mytask_a.dll"},
     1,
     "libqelcommon.dll: it is named libqelcommon.dll, but the task module loads its kernel "
     "library by the name libqelorkid.dll\n"},
    {"script_is_a_folder",
     {"--script", "bin:tasks", "task:mytask_a.dll"},
     2,
     "tasks: cannot read the script: a folder, not a file\n"},
    {"script_is_a_device",
     {"--script", "Z:\\dev\\zero", "task:mytask_a.dll"},
     2,
     "Z:\\dev\\zero: cannot read the script: a device, not a file\n"},
    {"script_too_large",
     {"--script", "made:big.script", "task:mytask_a.dll"},
     2,
     "big.script: cannot read the script: larger than 16 MiB\n"},
    {"output_in_no_folder",
     {"-o", "made:no-such-folder\\trace.txt", "task:mytask_a.dll"},
     2,
     "trace.txt: path not found (error 3)\n"},
};

// The label becomes the test's name, so it has to be unique and free of spaces and punctuation
// other than underscores.
INSTANTIATE_TEST_SUITE_P(LoadFailures, LoadFailures, testing::ValuesIn(kLoadCases),
                         [](const testing::TestParamInfo<LoadCase> &p) {
                             return std::string(p.param.label);
                         });

// A script named like a device is read as the file it is, by its full
// path or from its own folder.
TEST(ScriptFiles, NamedLikeDevicesAreReadAsFiles)
{
    for (const char *device : {"nul", "aux", "com1", "con", "lpt1", "prn"}) {
        for (bool relative : {false, true}) {
            SCOPED_TRACE(std::string(device) + (relative ? " relative" : " full"));
            const std::string name = std::string(device) + ".script";
            char before[MAX_PATH];
            // The current directory belongs to the whole process, so it is saved here and put back
            // right after the run, before the checks. Otherwise the next run would start in the
            // made folder.
            GetCurrentDirectoryA(sizeof before, before);
            if (relative)
                SetCurrentDirectoryA(made_folder().c_str());
            const HostRun run = run_host(
                {"--script", relative ? name : made_folder() + name, task("mytask_a.dll")});
            SetCurrentDirectoryA(before);
            EXPECT_EQ(run.status, 0u) << run.err;
            // The 42 can only come from the script. Had the host read the device instead, for
            // example nul, which gives no bytes, call 7 would have no answer and the trace would
            // show 0.
            EXPECT_THAT(run.out, HasSubstr(") = 0 -> r1=42\n"));
        }
    }
}

} // namespace
