// A task in C++ with the standard library, linked in like the rest of the
// runtime: the module still imports only Windows' own DLLs.
#include <string>

#include <hostbind/hostbind.h>
#include <kcall/kcall.h>

extern "C" int32_t __stdcall QELMivoCxxMain(void)
{
    const std::string name = std::string("Cxx") + "Sem";
    ObjectId semaphore;
    return kcall_14(name.c_str(), &semaphore);
}
