// Stand-in simulator host: has the kernel library loaded, as the real host
// does, loads a task module, runs it through its export and shows what
// reached the kernel.
//
//   qelhost [--export NAME] [--no-kernel | --kernel PATH] MODULE.dll
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "kcall/kcall.h"
#include "standin/recorder/recorder.h"

namespace {

std::string own_folder()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

uint32_t word_at(const unsigned char *block, uint32_t offset)
{
    uint32_t word;
    memcpy(&word, block + offset, 4);
    return word;
}

void print_words(const char *label, const unsigned char *block, uint32_t from, uint32_t to)
{
    if (from >= to)
        return;
    printf("    %-13s @%-2u:", label, from);
    for (uint32_t at = from; at < to; at += 4)
        printf(" 0x%08x", word_at(block, at));
    printf("\n");
}

void print_kernel_call(const unsigned char *block, uint32_t size)
{
    const uint32_t total = word_at(block, 4);
    uint32_t reply = word_at(block, 8);
    if (reply > size)
        reply = size;
    printf("  kernel call %d: total %u, reply %u\n", static_cast<int32_t>(word_at(block, 0)), total,
           word_at(block, 8));
    printf("    %-13s    : %d %u %u\n", "header", static_cast<int32_t>(word_at(block, 0)), total,
           word_at(block, 8));
    print_words("reply part", block, 12, reply);
    print_words("argument copy", block, reply < 12 ? 12 : reply, size);
}

void print_journal()
{
    for (int i = 0; i < standin_event_count(); ++i) {
        unsigned char block[72];
        const uint32_t size = standin_event_block(i, block, sizeof block);
        if (size >= 12)
            print_kernel_call(block, size);
        else
            printf("  %s\n", standin_event_text(i));
    }
}

int usage()
{
    fprintf(stderr, "usage: qelhost [--export NAME] [--no-kernel | --kernel PATH] MODULE.dll\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string kernel = own_folder() + "kernels\\full\\libqelorkid.dll";
    bool withKernel = true;
    const char *module = nullptr;
    const char *exportName = "_QELMivoEqrfMain@0";
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--export") == 0 && i + 1 < argc)
            exportName = argv[++i];
        else if (strcmp(argv[i], "--no-kernel") == 0)
            withKernel = false;
        else if (strcmp(argv[i], "--kernel") == 0 && i + 1 < argc)
            kernel = argv[++i];
        else if (module == nullptr && argv[i][0] != '-')
            module = argv[i];
        else
            return usage();
    }
    if (module == nullptr)
        return usage();

    if (withKernel) {
        if (LoadLibraryA(kernel.c_str()) == nullptr) {
            fprintf(stderr, "qelhost: cannot load the kernel library %s (error %lu)\n",
                    kernel.c_str(), GetLastError());
            return 1;
        }
        printf("qelhost: kernel library %s\n", kernel.c_str());
    } else {
        printf("qelhost: no kernel library\n");
    }

    HMODULE task = LoadLibraryA(module);
    if (task == nullptr) {
        fprintf(stderr, "qelhost: cannot load the task module %s (error %lu)\n", module,
                GetLastError());
        return 1;
    }
    auto run = reinterpret_cast<int32_t(__stdcall *)(void)>(
        reinterpret_cast<void *>(GetProcAddress(task, exportName)));
    if (run == nullptr) {
        fprintf(stderr, "qelhost: %s has no export %s\n", module, exportName);
        return 1;
    }
    printf("qelhost: task module %s\nqelhost: calling %s\n", module, exportName);
    const int32_t result = run();
    print_journal();
    printf("qelhost: %s returned %d\n", exportName, result);
    return 0;
}
