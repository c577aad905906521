// The stable form of a trace (--format=stable), written through the
// stand-ins' interface as a host writes it: each module's lines together,
// the modules by name, the host's own lines last; no threads or times;
// pointers masked but the null one; a call started and resumed around
// another thread's call one line where it started; texts kept whole.
// The trace ends with the process: one test, in a process of its own.
#include <windows.h>

#include <stdio.h>

#include <string>
#include <thread>

#include <gmock/gmock.h>

#include "standin/recorder/recorder.h"
#include "trace/trace.h"

namespace {

void in_this_program() {}

TEST(Stable, OneFormWhateverTheThreadsTimesAndAddressesOfTheRun)
{
    char folder[MAX_PATH], path[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    GetTempFileNameA(folder, "stb", 0, path);
    FILE *out = fopen(path, "w+b");
    ASSERT_NE(out, nullptr);
    // Texts kept whole as the host keeps them; times asked for, left out.
    standin_trace_settings(1, QEL_TRACE_TEXT_MOST);
    standin_trace_to(out, QEL_TRACE_STABLE);

    const void *program = reinterpret_cast<const void *>(&in_this_program);
    const void *library = reinterpret_cast<const void *>(&standin_trace_to);
    // A text of 200 bytes, whole: its byte 100 is a 'b'.
    std::string text(200, 'a');
    text[100] = 'b';
    const uint32_t textArg = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text.c_str()));
    standin_trace_entry(library, "internal_OutputDebugString", &textArg, 1, 0);
    // kcall_7 starts, is shown started, another thread's kcall_5 ends, then
    // kcall_7 ends.
    const uint32_t before7[9] = {7, 36, 16, 0, 1, 2, 3, 100, 0x0012fe54};
    const uint32_t after7[9] = {0, 36, 16, 42, 1, 2, 3, 100, 0x0012fe54};
    const uint32_t start = standin_trace_kcall_start(program, before7);
    standin_trace_flush(1);
    std::thread([&] {
        const uint32_t before5[6] = {5, 24, 12, 0, 0, 0}, after5[6] = {0, 24, 12, 0, 0, 0};
        standin_trace_kcall(program, before5, after5, sizeof before5);
    }).join();
    standin_trace_kcall_end(program, start, after7);
    const uint32_t size = 256;
    standin_trace_entry(program, "internal_malloc", &size, 1, 0x00501234);
    standin_trace_line("unused: line 4: answer 8 0 @12 5\n");
    standin_trace_line("[host_tests.exe 12] note: at 0x0012fe54 and 0x00000000\n");
    standin_trace_finish();

    fseek(out, 0, SEEK_SET);
    std::string trace;
    char chunk[512];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, out)) > 0;)
        trace.append(chunk, got);
    fclose(out);
    DeleteFileA(path);
    EXPECT_EQ(trace, "[host_tests.exe] kcall_7(id={1, 2, 3}, x1=100, r1=*) = 0 -> r1=42\n"
                     "[host_tests.exe] kcall_5(id={0, 0, 0}) = 0\n"
                     "[host_tests.exe] internal_malloc(size=256) = *\n"
                     "[host_tests.exe] note: at * and 0x00000000\n"
                     "[qelstandin.dll] internal_OutputDebugString(text=\"" +
                         text +
                         "\") = 0\n"
                         "unused: line 4: answer 8 0 @12 5\n");
}

} // namespace
