// The stable form of a trace (--format=stable), written through the
// stand-ins' interface as a host writes it: each module's lines together,
// the modules by name, the host's own lines last; no threads or times;
// pointers masked but the null one; a call started and resumed around
// another thread's call one line where it started; texts kept whole.
// The trace ends with the process: one test, in a process of its own.
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <gmock/gmock.h>

#include "standin/recorder/recorder.h"
#include "tests/support/trace_file.h"
#include "trace/trace.h"

namespace {

void in_this_program() {}

const void *program()
{
    return reinterpret_cast<const void *>(&in_this_program);
}

// kcall_7 of `x1` on a thread of its own, started and shown started when
// told, ended with r1 = x1 + 1 when told next: a call another thread's
// call interleaves with.
class CallOnItsThread {
  public:
    explicit CallOnItsThread(uint32_t x1) : x1_(x1), thread_([this] { run(); }) {}
    ~CallOnItsThread() { thread_.join(); }
    void start() { step(); }
    void end() { step(); }

  private:
    void run()
    {
        wait_for(1);
        const uint32_t before[9] = {7, 36, 16, 0, 1, 2, 3, x1_, 0x0012fe54};
        const uint32_t after[9] = {0, 36, 16, x1_ + 1, 1, 2, 3, x1_, 0x0012fe54};
        const uint32_t start = standin_trace_kcall_start(program(), before);
        standin_trace_flush(1);
        done(1);
        wait_for(2);
        standin_trace_kcall_end(program(), start, after);
        standin_trace_flush(0);
        done(2);
    }
    void step()
    {
        std::unique_lock<std::mutex> hold(lock_);
        const int next = ++told_;
        changed_.notify_all();
        changed_.wait(hold, [&] { return done_ == next; });
    }
    void wait_for(int step)
    {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return told_ == step; });
    }
    void done(int step)
    {
        std::lock_guard<std::mutex> hold(lock_);
        done_ = step;
        changed_.notify_all();
    }

    const uint32_t x1_;
    std::mutex lock_;
    std::condition_variable changed_;
    int told_ = 0, done_ = 0;
    std::thread thread_;
};

std::string kcall_7_line(uint32_t x1)
{
    return "[host_tests.exe] kcall_7(id={1, 2, 3}, x1=" + std::to_string(x1) +
           ", r1=*) = 0 -> r1=" + std::to_string(x1 + 1) + "\n";
}

TEST(Stable, OneFormWhateverTheThreadsTimesAndAddressesOfTheRun)
{
    // Texts kept whole as the host keeps them; times asked for, left out.
    standin_trace_settings(1, QEL_TRACE_TEXT_MOST);
    // A text of 200 bytes, whole: its byte 100 is a 'b', and what looks like
    // a pointer inside it is the text's own.
    std::string text(200, 'a');
    text[100] = 'b';
    text.replace(150, 11, "0x0012fe54 ");
    const std::string trace = qeltest::traced(QEL_TRACE_STABLE, [&] {
        const void *library = reinterpret_cast<const void *>(&standin_trace_to);
        const uint32_t textArg = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text.c_str()));
        standin_trace_entry(library, "internal_OutputDebugString", &textArg, 1, 0);
        // kcall_7 starts, is shown started, another thread's kcall_5 ends,
        // then kcall_7 ends.
        {
            CallOnItsThread call(100);
            call.start();
            std::thread([&] {
                const uint32_t before5[6] = {5, 24, 12, 0, 0, 0}, after5[6] = {0, 24, 12, 0, 0, 0};
                standin_trace_kcall(program(), before5, after5, sizeof before5);
            }).join();
            call.end();
        }
        // Two threads of the module each in a call at once, ending in the
        // order they started, then the other way round: each end is its own
        // thread's call.
        for (bool firstEndsFirst : {true, false}) {
            CallOnItsThread first(200), second(300);
            first.start();
            second.start();
            (firstEndsFirst ? first : second).end();
            (firstEndsFirst ? second : first).end();
        }
        const uint32_t size = 256;
        standin_trace_entry(program(), "internal_malloc", &size, 1, 0x00501234);
        standin_trace_line("unused: line 4: answer 8 0 @12 5\n");
        standin_trace_line("[host_tests.exe 12] note: at 0x0012fe54 and 0x00000000\n");
        standin_trace_finish();
    });
    EXPECT_EQ(trace, kcall_7_line(100) + "[host_tests.exe] kcall_5(id={0, 0, 0}) = 0\n" +
                         kcall_7_line(200) + kcall_7_line(300) + kcall_7_line(200) +
                         kcall_7_line(300) +
                         "[host_tests.exe] internal_malloc(size=256) = *\n"
                         "[host_tests.exe] note: at * and 0x00000000\n"
                         "[qelstandin.dll] internal_OutputDebugString(text=\"" +
                         text +
                         "\") = 0\n"
                         "unused: line 4: answer 8 0 @12 5\n");
}

} // namespace
