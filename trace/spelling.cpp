/*
 * Suggests a correction for a mistyped name and gathers the names to choose from. Each candidate
 * of a fitting length is scored by its edit distance to the word, and the nearest within a limit
 * set by the word's length is offered. The name lists are built anew at each call from the entries
 * and the catalog.
 */
#include "trace/spelling.h"

#include <algorithm>

#include "trace/catalog.h"
#include "trace/entries.h"
#include "trace/names.h"

namespace qeltrace {

namespace {

// Letters added, dropped, changed or two neighbours swapped, to make `b` of `a`.
size_t distance(const std::string &a, const std::string &b)
{
    // d[i][j] is the cost of turning the first i letters of a into the first j of b, so each cell
    // needs only cells already filled.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

} // namespace

std::string did_you_mean(const std::string &word, const std::vector<std::string> &names)
{
    // Words of any length a slip makes; a long name is not compared in full
    // to a short word.
    if (word.empty() || word.size() > 256)
        return "";
    // A third of the letters may be wrong, but at least one: 2 letters allow 1 edit, 9 allow 3.
    // Starting nearest one above the limit makes the strict comparison below refuse anything
    // further; among equals the first name wins.
    const size_t limit = std::max<size_t>(1, word.size() / 3);
    const std::string *best = nullptr;
    size_t nearest = limit + 1;
    for (const std::string &name : names) {
        // A difference in length alone costs that many edits, so these names could not come within
        // the limit.
        if (name == word || name.size() > word.size() + limit || name.size() + limit < word.size())
            continue;
        const size_t d = distance(word, name);
        if (d < nearest) {
            nearest = d;
            best = &name;
        }
    }
    return best ? "; did you mean " + *best + "?" : "";
}

std::vector<std::string> entry_names()
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < entry_count(); ++i)
        names.push_back(entry_at(i).name);
    return names;
}

std::vector<std::string> call_and_entry_names()
{
    std::vector<std::string> names = entry_names();
    for (uint32_t i = 0; i < qel_catalog_count(); ++i)
        names.push_back(call_name(qel_catalog_at(i)->number));
    return names;
}

} // namespace qeltrace
