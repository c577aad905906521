// The page that draws a trace's timeline: what comes before its events
// (style, and the opening of the element that holds them) and after them
// (the script that draws them). Nothing in it is fetched from elsewhere.
#ifndef TRACE_TIMELINE_PAGE_H
#define TRACE_TIMELINE_PAGE_H

#include "trace/private.h"

namespace qeltrace {

extern const char kPageHead[];
extern const char kPageTail[];

} // namespace qeltrace

#endif
