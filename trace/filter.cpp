#include "trace/filter.h"

#include <stdio.h>

#include <algorithm>

#include "trace/catalog.h"
#include "trace/entries.h"

namespace qeltrace {

namespace {

bool is_call(const Event &event)
{
    const std::string kind = event.event;
    return kind == "kcall" || kind == "interrupt" || kind == "service";
}

bool is_number(const std::string &item)
{
    return !item.empty() && item.size() <= 9 &&
           item.find_first_not_of("0123456789") == std::string::npos;
}

// Whether `item` names a call of the catalog, an entry or a class.
bool known(const std::string &item)
{
    if (item == "kcall" || item == "interrupt" || item == "service")
        return true;
    if (is_number(item))
        return qel_catalog_find(std::stoi(item)) != nullptr;
    if (item.compare(0, 6, "kcall_") == 0)
        return is_number(item.substr(6)) && qel_catalog_find(std::stoi(item.substr(6))) != nullptr;
    return find_entry(item.c_str()) != nullptr;
}

} // namespace

bool Filter::parse(const std::string &text, std::string &error)
{
    size_t at = 0;
    while (at <= text.size() && !text.empty()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        std::string item = text.substr(at, comma - at);
        const bool hide = !item.empty() && item[0] == '!';
        if (hide)
            item.erase(0, 1);
        if (!known(item)) {
            error = "\"" + item + "\" is no call number, call or entry name, or class " +
                    "(kcall, interrupt, service)";
            return false;
        }
        (hide ? hidden_ : shown_).push_back(item);
        at = comma + 1;
    }
    return true;
}

bool Filter::matches(const std::string &item, const Event &event)
{
    if (item == event.event || item == event.name)
        return true;
    return is_number(item) && event.has_call && event.call == std::stoi(item);
}

bool Filter::shows(const Event &event) const
{
    if (!is_call(event))
        return true;
    const auto match = [&](const std::string &item) { return matches(item, event); };
    if (std::any_of(hidden_.begin(), hidden_.end(), match))
        return false;
    return shown_.empty() || std::any_of(shown_.begin(), shown_.end(), match);
}

void Summary::add(const Event &event)
{
    if (!is_call(event) || event.phase == Event::Started)
        return;
    Row &row = rows_[event.name];
    ++row.count;
    const std::string kind = event.event;
    if ((kind == "kcall" || kind == "interrupt") && event.result.word != 0)
        ++row.errors;
    row.total += event.dur;
    row.longest = std::max(row.longest, event.dur);
}

std::string Summary::text(bool json) const
{
    std::vector<std::pair<std::string, Row>> rows(rows_.begin(), rows_.end());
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
