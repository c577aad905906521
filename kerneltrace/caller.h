// Who made a call: the thread, and the module holding the return address.
#ifndef KERNELTRACE_CALLER_H
#define KERNELTRACE_CALLER_H

#include <stdint.h>

namespace qeltrace {

struct Caller {
    uint32_t thread;
    char module[64]; // file name of the calling module; empty when unknown
};

Caller caller_at(const void *returnAddress);

} // namespace qeltrace

#endif
