// The proxy without the real library beside it: its load fails, with a
// message in the trace naming the path it tried, and the binding finds no
// kernel library at all.
#include <windows.h>

#include <stdlib.h>

#include <string>

#include <gmock/gmock.h>

#include "kcall/kcall.h"
#include "tests/kerneltrace/trace_lines.h"
#include "tests/support/journal.h"

namespace {

using namespace qeltest;
using testing::ElementsAre;

// A JSON string's text as it reads unescaped (paths hold backslashes).
std::string unescaped(std::string text)
{
    for (size_t at = text.find("\\\\"); at != std::string::npos; at = text.find("\\\\", at + 1))
        text.erase(at, 1);
    return text;
}

TEST(TracedRealMissing, TheProxyDoesNotLoadAndSaysWhichPathItTried)
{
    const std::string tried = program_folder() + "kernels\\traced_alone\\libqelorkid-real.dll";
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        DeleteFileA(getenv("QEL_TRACE"));
        const TraceLines trace;
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(kernel_path("traced_alone").c_str()), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
        EXPECT_EQ(GetModuleHandleA("libqelorkid.dll"), nullptr);

        std::vector<std::string> lines = trace.lines();
        for (std::string &line : lines)
            line = unescaped(line);
        EXPECT_THAT(lines,
                    ElementsAre("{\"event\":\"message\",\"name\":\"libqelorkid.dll\",\"args\":"
                                "{\"text\":\"cannot load the real kernel library " +
                                tried + ": module not found (error 126)\"}}"));
    }
    // As without a kernel library: the call is not delivered.
    EXPECT_EQ(kcall_5(g_selfId), 5);
}

} // namespace
