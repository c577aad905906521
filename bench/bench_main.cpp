// Benchmarks of the binding against hand-written baselines, against the
// stand-in kernel whose gate only answers. Run: tools/bench. Exits with 1
// when a ratio is above its target.
#include <windows.h>

#include <stdio.h>

#include <string>

#include "bench/baselines.h"

namespace qelbench {
bool bench_kernel_call();
bool bench_forwarders();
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
    qelbench::bind_baselines();
    const bool callMet = qelbench::bench_kernel_call();
    const bool forwardersMet = qelbench::bench_forwarders();
    return callMet && forwardersMet ? 0 : 1;
}
