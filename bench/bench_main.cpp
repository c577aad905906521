// Benchmarks of the binding against hand-written baselines, against the
// stand-in kernel whose gate only answers. Run: tools/bench.
#include <windows.h>

#include <stdio.h>

#include <string>

namespace qelbench {
void bench_kernel_call();
void bench_forwarders();
} // namespace qelbench

int main()
{
    char path[MAX_PATH];
    std::string folder(path, GetModuleFileNameA(nullptr, path, sizeof path));
    folder = folder.substr(0, folder.find_last_of("\\/") + 1);
    if (LoadLibraryA((folder + "kernels\\quiet\\libqelorkid.dll").c_str()) == nullptr) {
        fprintf(stderr, "cannot load the stand-in kernel\n");
        return 1;
    }
    qelbench::bench_kernel_call();
    qelbench::bench_forwarders();
    return 0;
}
