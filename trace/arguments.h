/* Where a kernel call's arguments lie in its block, by the names the trace
 * gives them: for code that compares a call with what it should have been. */
#ifndef TRACE_ARGUMENTS_H
#define TRACE_ARGUMENTS_H

#include <stdint.h>

#include "trace/catalog.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The input fields of `call` that carry its arguments, in the order of its
 * signature, each parameter's own field followed by the words read through
 * it ("pair[0]") or converted from its record ("time.seconds"); for "name",
 * the 8-byte name field. Writes at most `capacity` and returns how many
 * there are. */
uint32_t qel_argument_fields(const QelCall *call, const QelField **out, uint32_t capacity);

/* The field named `name` among the argument fields above, or among the
 * reply fields (`reply` non-zero); null when the call has none. */
const QelField *qel_field_named(const QelCall *call, const char *name, int reply);

#ifdef __cplusplus
}
#endif

#endif
