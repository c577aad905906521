/*
 * Selects the block fields that carry a call's arguments, and looks up a single field by name.
 * qel_argument_fields walks the parameters in signature order, taking own_field's choice for each,
 * then the input fields that read_through ties to it. qel_field_named searches that same list, or
 * the reply fields directly. Results point into the call's own field array.
 */
#include "trace/catalog.h"

#include <string.h>

#include <string>

namespace {

// Of two input fields of one name, the name field itself stands for
// "name", and the argument copy for any other.
bool better(const QelCall &call, const QelField &field, const QelField *found)
{
    if (found == nullptr)
        return true;
    if (strcmp(field.name, "name") == 0)
        return field.kind == QEL_KIND_NAME;
    // With reply_size 24, an input at offset 28 replaces a namesake at 16, unless the one at 16 is
    // a name field.
    return found->kind != QEL_KIND_NAME && field.offset >= call.reply_size;
}

const QelField *own_field(const QelCall &call, const char *param)
{
    const QelField *found = nullptr;
    for (uint32_t i = 0; i < call.field_count; ++i) {
        const QelField &field = call.fields[i];
        if (field.role == QEL_ROLE_INPUT && strcmp(field.name, param) == 0 &&
            better(call, field, found))
            found = &field;
    }
    return found;
}

// For "pair", "pair[0]" matches but "pairs[0]" does not: the bracket must directly follow the
// parameter's name.
bool read_through(const QelField &field, const std::string &param)
{
    const std::string name = field.name;
    return field.role == QEL_ROLE_INPUT &&
           ((name.size() > param.size() && name.compare(0, param.size(), param) == 0 &&
             name[param.size()] == '[') ||
            (field.converted && param == field.converted));
}

} // namespace

extern "C" {

uint32_t qel_argument_fields(const QelCall *call, const QelField **out, uint32_t capacity)
{
    uint32_t count = 0;
    auto add = [&](const QelField *field) {
        // Counting continues past capacity, so a larger return value means the list was cut short.
        if (count < capacity)
            out[count] = field;
        ++count;
    };
    for (uint32_t p = 0; p < call->param_count; ++p) {
        if (const QelField *field = own_field(*call, call->params[p]))
            add(field);
        for (uint32_t i = 0; i < call->field_count; ++i)
            if (read_through(call->fields[i], call->params[p]))
                add(&call->fields[i]);
    }
    return count;
}

const QelField *qel_field_named(const QelCall *call, const char *name, int reply)
{
    if (reply) {
        for (uint32_t i = 0; i < call->field_count; ++i)
            if (call->fields[i].role == QEL_ROLE_REPLY && strcmp(call->fields[i].name, name) == 0)
                return &call->fields[i];
        return nullptr;
    }
    const QelField *fields[32];
    const uint32_t count = qel_argument_fields(call, fields, 32);
    // The count can exceed 32, and only the first 32 slots are ever written.
    for (uint32_t i = 0; i < count && i < 32; ++i)
        if (strcmp(fields[i]->name, name) == 0)
            return fields[i];
    return nullptr;
}
}
