// One kernel call answered with an error code in place of what the script
// says: the Nth kernel call a module makes (--inject MODULE:N=CODE), as
// each run of a sweep (--inject-each) asks of the host it starts.
#ifndef STANDIN_HOST_INJECT_H
#define STANDIN_HOST_INJECT_H

#include <stdint.h>

#include <string>

#include "standin/recorder/recorder.h"
#include "trace/trace.h"

namespace qelhost {

struct Injection {
    std::string module; // a file name, as the trace names the module
    uint32_t place = 0; // 1 for the module's first kernel call
    int32_t code = 0;
};

// "MODULE:N=CODE"; on a fault returns false with the reason in `error`.
bool read_injection(const std::string &text, Injection &injection, std::string &error);

// From here on, the call `injection` names is answered with its code.
void inject(const Injection &injection);

// Counts the kernel call, from the module `origin` names; when it is the
// one to inject, its answer becomes the code, the reply part cleared, and
// it returns true.
bool injected(const StandinCall &call, const QelOrigin &origin, StandinReply &reply);

} // namespace qelhost

#endif
