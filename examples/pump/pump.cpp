// An example task in C++: finds the pump's semaphore by a name it puts
// together, reads the semaphore's count and says what it saw, through the
// kernel library's debug output. The standard library is linked into the
// module like the rest of the runtime.
#include <string>

#include <hostbind/hostbind.h>
#include <kcall/kcall.h>

namespace {

std::string report(const std::string &name, uint32_t count)
{
    return "pump: " + name + " holds " + std::to_string(count) + "\n";
}

} // namespace

// The task's entry, with C linkage: exported by the module as _QELMivoPumpMain@0.
QELBIND_TASK_ENTRY(QELMivoPumpMain)
{
    const std::string name = std::string("Pump") + "Sem";
    ObjectId semaphore;
    int32_t rc = kcall_14(name.c_str(), &semaphore);
    if (rc != 0)
        return rc;
    uint32_t count = 0;
    rc = kcall_21(semaphore, &count);
    if (rc != 0)
        return rc;
    forward_OutputDebugString(report(name, count).c_str());
    return 0;
}
