// Every test program starts as the simulator's host would: the Windows
// calls of the program are watched, and the stand-in kernel library named
// by QELTEST_KERNEL (a build under bin/kernels, default "full"; "none" for
// none) is loaded before any test runs. QELTEST_DLL_DIR names a folder
// under bin/ that the loader searches for libraries loaded by name. It ends
// only once every thread it has started is under way (standin/host/thread_starts.h).
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <gmock/gmock.h>

#include "standin/host/thread_starts.h"
#include "tests/support/journal.h"
#include "tests/support/windows_watch.h"

int main(int argc, char **argv)
{
    testing::InitGoogleMock(&argc, argv);
    qeltest::watch_windows_calls();

    if (const char *folder = getenv("QELTEST_DLL_DIR"))
        SetDllDirectoryA((qeltest::program_folder() + folder).c_str());

    const char *build = getenv("QELTEST_KERNEL");
    if (build == nullptr)
        build = "full";
    if (strcmp(build, "none") != 0) {
        const std::string path = qeltest::kernel_path(build);
        if (LoadLibraryA(path.c_str()) == nullptr) {
            fprintf(stderr, "cannot load the stand-in kernel %s\n", path.c_str());
            return 1;
        }
    }
    qeltest::clear_journal();
    const int failed = RUN_ALL_TESTS();
    qelhost::wait_for_thread_starts();
    return failed;
}
