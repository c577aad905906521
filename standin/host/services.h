// The runtime services as the kernel library gives them when the script
// says nothing of them: memory that can be used, freed and is accounted
// for, and the C runtime's time conversions.
#ifndef STANDIN_HOST_SERVICES_H
#define STANDIN_HOST_SERVICES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "standin/recorder/recorder.h"
#include "trace/trace.h"

namespace qelhost {

// Carries out `call` when it is one of those services, with its result in
// `result`; a free or realloc of a block that was never handed out, or is
// freed already, is reported and not carried out. Returns false for
// any other entry.
bool serve(const StandinCall &call, const QelOrigin &origin, intptr_t &result);

// Whether `serve` carries out the entry of that name.
bool serves(const char *entry);

// What each refused free or realloc was, in the order made.
std::vector<std::string> bad_frees();

// Reports every block still handed out, and their count and bytes; with
// `fail`, each is a failure. Returns whether any was left.
bool report_leaks(bool fail);

} // namespace qelhost

#endif
