/*
 * Decides which calls are shown and totals those that ended. Filter::parse turns a comma-separated
 * list into shown and hidden items, which shows() tests against an event; Summary::add gathers
 * rows by call name, and text() prints them with the largest total time first. Parsing has to come
 * before the first test, since a filter without items shows every call.
 */
#include "trace/filter.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "trace/catalog.h"
#include "trace/entries.h"
#include "trace/names.h"
#include "trace/spelling.h"

namespace qeltrace {

namespace {

bool is_class(const std::string &kind)
{
    return kind == "kcall" || kind == "interrupt" || kind == "service";
}

bool is_call(const Event &event)
{
    return is_class(event.event);
}

} // namespace

bool Filter::parse(const std::string &text, std::string &error)
{
    size_t at = 0;
    // An empty text adds no items. For "7,!kcall_9" the first item ends at 1 and the second at the
    // text's end, 10; `at` becomes 2, then 11, and the loop stops.
    while (at <= text.size() && !text.empty()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        std::string name = text.substr(at, comma - at);
        const bool hide = !name.empty() && name[0] == '!';
        if (hide)
            name.erase(0, 1);
        const QelCall *call = find_call(name);
        if (call == nullptr && !is_class(name) && find_entry(name.c_str()) == nullptr) {
            std::vector<std::string> names = call_and_entry_names();
            names.insert(names.end(), {"kcall", "interrupt", "service"});
            error = text_string(name) + " is no call number, call or entry name, or class " +
                    "(kcall, interrupt, service)" + did_you_mean(name, names);
            return false;
        }
        (hide ? hidden_ : shown_).push_back({name, call != nullptr, call ? call->number : 0});
        at = comma + 1;
    }
    return true;
}

bool Filter::matches(const Item &item, const Event &event)
{
    if (item.kernel)
        return event.has_call && event.call == item.call;
    // An entry's name is tested only on events without a call number; a class name fits both
    // sorts.
    return item.name == event.event || (!event.has_call && item.name == event.name);
}

bool Filter::shows(const Event &event) const
{
    if (!is_call(event))
        return true;
    // Hidden items win: "kcall,!7" shows the kernel calls except 7, and "!7" alone shows every
    // call but that one.
    const auto match = [&](const Item &item) { return matches(item, event); };
    if (std::any_of(hidden_.begin(), hidden_.end(), match))
        return false;
    return shown_.empty() || std::any_of(shown_.begin(), shown_.end(), match);
}

void Summary::add(const Event &event)
{
    // A call without its end has no result or duration to add. A Resumed event does count, so a
    // call shown in two parts is counted once.
    if (!is_call(event) || event.phase == Event::Started || event.phase == Event::EndLost)
        return;
    Row &row = rows_[event.name];
    ++row.count;
    if ((strcmp(event.event, "kcall") == 0 || strcmp(event.event, "interrupt") == 0) &&
        event.result.word != 0)
        ++row.errors;
    row.total += event.dur;
    row.longest = std::max(row.longest, event.dur);
}

std::string Summary::text(bool json) const
{
    std::vector<std::pair<std::string, Row>> rows(rows_.begin(), rows_.end());
    // The map yields names in order and the sort is stable, so calls with equal totals stay
    // ordered by name.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto &a, const auto &b) { return a.second.total > b.second.total; });
    std::string out;
    char line[256];
    if (!json) {
        snprintf(line, sizeof line, "%10s %10s %14s %14s  %s\n", "calls", "errors", "total us",
                 "longest us", "call");
        out += line;
    }
    for (const auto &row : rows) {
        const Row &r = row.second;
        if (json)
            snprintf(line, sizeof line,
                     "{\"event\":\"summary\",\"name\":\"%s\",\"count\":%llu,\"errors\":%llu,"
                     "\"total\":%.3f,\"longest\":%.3f}\n",
                     row.first.c_str(), static_cast<unsigned long long>(r.count),
                     static_cast<unsigned long long>(r.errors), r.total, r.longest);
        else
            snprintf(line, sizeof line, "%10llu %10llu %14.3f %14.3f  %s\n",
                     static_cast<unsigned long long>(r.count),
                     static_cast<unsigned long long>(r.errors), r.total, r.longest,
                     row.first.c_str());
        out += line;
    }
    return out;
}

} // namespace qeltrace
