// A call's layout from the catalog, as a table for a person.
#include <string.h>

#include <string>

#include "trace/catalog.h"
#include "trace/names.h"
#include "trace/trace.h"

namespace {

const char *role_text(uint32_t role)
{
    switch (role) {
    case QEL_ROLE_INPUT:
        return "input";
    case QEL_ROLE_REPLY:
        return "reply";
    case QEL_ROLE_CONSTANT:
        return "constant";
    default:
        return "unwritten";
    }
}

// Constant and unwritten fields are answered first, without reading the field's name.
std::string field_text(const QelField &field)
{
    if (field.role == QEL_ROLE_CONSTANT)
        return "0";
    if (field.role == QEL_ROLE_UNWRITTEN)
        return "(not written)";
    std::string name = field.name;
    if (field.kind == QEL_KIND_NAME)
        return name + " (ObjectName)";
    if (field.kind == QEL_KIND_BYTE)
        return name + " (8 bits)";
    if (field.kind == QEL_KIND_POINTER)
        return name + " (pointer)";
    return name;
}

// A reply field's copy-back rule: "on 0", "on 0 or 476", "on 488 only",
// "on any result", or that with the bit of a word that stops it.
std::string copy_rule(const QelField &field)
{
    // Indexed by copy_when itself, so the strings must stay in the order of the catalog's copy
    // values, and a value added there needs a string here. copy_text answers QEL_COPY_NEVER before
    // it comes to this.
    static const char *const kWhen[] = {"", "on 0", "on 0 or 476", "on 488 only", "on any result"};
    std::string rule = kWhen[field.copy_when];
    if (field.unless_mask != 0) {
        // Room enough for the longest case: eight hex digits and a ten-digit offset make 58
        // characters and the ending null.
        char unless[64];
        snprintf(unless, sizeof unless, ", when bits 0x%x of the word at %u are clear",
                 field.unless_mask, field.unless_offset);
        rule += unless;
    }
    return rule;
}

// Where a reply field goes: "*r1", "r1[0]" as named, or "*record, by
// conversion" for a word the binding converts into the record.
std::string copy_text(const QelField &field)
{
    // The empty text tells row() to leave the last column out.
    if (field.role != QEL_ROLE_REPLY)
        return "";
    if (field.copy_when == QEL_COPY_NEVER)
        return "not copied";
    const std::string rule = copy_rule(field);
    // Tested before the plain name, since a converted word goes to the record and not to the
    // argument the field is named after.
    if (field.converted)
        return rule + " -> *" + field.converted + ", by conversion";
    const std::string name = field.name;
    // "r1" is a pointer and is shown as its target, "on 0 -> *r1"; "r1[0]" names the target
    // already and gets no star.
    const bool plain = name.find('[') == std::string::npos;
    return rule + " -> " + (plain ? "*" : "") + name;
}

// The widths match those of the heading in qeltrace_print_layout; change them together. Without a
// copy rule the word is not padded, so that the line has no trailing blanks.
void row(FILE *out, uint32_t offset, uint32_t size, const std::string &field, const char *word,
         const std::string &copied)
{
    if (copied.empty())
        fprintf(out, "%6u %5u  %-22s %s\n", offset, size, field.c_str(), word);
    else
        fprintf(out, "%6u %5u  %-22s %-10s %s\n", offset, size, field.c_str(), word,
                copied.c_str());
}

} // namespace

// Returns 0, or -1 with nothing printed when the catalog has no call of that number.
extern "C" int qeltrace_print_layout(FILE *out, int32_t number)
{
    const QelCall *call = qel_catalog_find(number);
    if (call == nullptr)
        return -1;
    fprintf(out, "%s: call %d, %u bytes, reply part up to byte %u\n", call->signature, call->number,
            call->total_size, call->reply_size);
    // This line shows the names in use for the call, if it has any; the table below keeps the
    // catalog's own field names, so the two can be matched.
    const auto named = qeltrace::names_in_use().calls.find(call->number);
    if (named != qeltrace::names_in_use().calls.end()) {
        fprintf(out, "named %s", named->second.name.c_str());
        for (const auto &arg : named->second.args)
            fprintf(out, " %s=%s", arg.first.c_str(), arg.second.c_str());
        fprintf(out, "\n");
    }
    fprintf(out, "%6s %5s  %-22s %-10s %s\n", "offset", "size", "field", "word", "copied back");
    // The three header words, at bytes 0, 4 and 8, are written out here from the call's own
    // numbers; the loop below adds the fields the catalog lists. The first word carries the call's
    // number in and the result code back.
    row(out, 0, 4, "code = " + std::to_string(call->number), "header",
        "the result code, on any result");
    row(out, 4, 4, "totalSize = " + std::to_string(call->total_size), "header", "");
    row(out, 8, 4, "replySize = " + std::to_string(call->reply_size), "header", "");
    for (uint32_t i = 0; i < call->field_count; ++i) {
        const QelField &field = call->fields[i];
        row(out, field.offset, field.size, field_text(field), role_text(field.role),
            copy_text(field));
    }
    return 0;
}
