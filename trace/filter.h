// Which calls a trace shows, and the summary of the calls it saw.
#ifndef TRACE_FILTER_H
#define TRACE_FILTER_H

#include "trace/private.h"

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "trace/event.h"

namespace qeltrace {

// A list of calls, by number (7), name (kcall_7, internal_malloc, the
// team's name) or class (kcall, interrupt, service), separated by commas;
// one with `!` before it is left out. Empty: every call.
class Filter {
  public:
    // False, with the reason, for an item that names no call.
    bool parse(const std::string &text, std::string &error);
    // Whether a call's event is shown; the other events always are.
    bool shows(const Event &event) const;

  private:
    // What an item names: a class or an entry by `name`, or a kernel call
    // by its number, whatever name the trace gives it.
    struct Item {
        std::string name;
        bool kernel;
        int32_t call;
    };
    static bool matches(const Item &item, const Event &event);
    std::vector<Item> shown_, hidden_;
};

// Per call name: how often, how often with a non-zero result code (kernel
// calls and the interrupt pair), the time in all and the longest.
class Summary {
  public:
    void add(const Event &event);
    // The table, as text or as JSON lines.
    std::string text(bool json) const;

  private:
    struct Row {
        uint64_t count = 0, errors = 0;
        double total = 0, longest = 0;
    };
    std::map<std::string, Row> rows_;
};

} // namespace qeltrace

#endif
