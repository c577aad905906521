// A kernel call's fields read from its block as the task filled it: the
// one reading that the trace's decoder and the host's checks share.
#ifndef TRACE_BLOCK_FIELDS_H
#define TRACE_BLOCK_FIELDS_H

#include "trace/private.h"

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "trace/catalog.h"

namespace qeltrace {

// The words of `size` bytes from `offset` on.
inline std::vector<uint32_t> words_at(const void *block, uint32_t offset, uint32_t size)
{
    std::vector<uint32_t> words(size / 4);
    for (uint32_t i = 0; i < words.size(); ++i)
        words[i] = qel_word_at(block, offset + 4 * i);
    return words;
}

// The name field's bytes up to the first zero, at most all eight.
inline std::string name_text(const void *block, uint32_t offset)
{
    const char *bytes = static_cast<const char *>(block) + offset;
    return std::string(bytes, strnlen(bytes, 8));
}

// A null name: the name field `field` empty, and a zero in the name's
// pointer slot where the call has one.
inline bool null_name(const QelCall &call, const void *block, const QelField &field)
{
    if (!name_text(block, field.offset).empty())
        return false;
    for (uint32_t i = 0; i < call.field_count; ++i)
        if (call.fields[i].role == QEL_ROLE_INPUT && strcmp(call.fields[i].name, "name") == 0 &&
            call.fields[i].kind != QEL_KIND_NAME)
            return qel_word_at(block, call.fields[i].offset) == 0;
    return false;
}

} // namespace qeltrace

#endif
