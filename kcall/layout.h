// The words in which a kernel call's request block is described: each
// field of the block after its header, with its offset, size, role, kind,
// name and copy-back rule. One description per call (kcall/layouts.h) makes
// both the binding's request (kcall/request.h) and the trace's catalog
// (trace/catalog.cpp); the compiler checks every description here.
#ifndef KCALL_LAYOUT_H
#define KCALL_LAYOUT_H

#include <stddef.h>
#include <stdint.h>

#include "kcall/kcall.h"

namespace kcall {

// What a field of the block is.
enum class Role : uint8_t {
    Input,    // written by the caller before the call
    Reply,    // written by the kernel
    Constant, // the constant 0, written by the caller
    Unwritten // no defined content; the binding writes 0 there
};

// How a field's value reads.
enum class Kind : uint8_t {
    Word,    // a 32-bit value
    Byte,    // an 8-bit value, zero-extended to a word
    Id,      // an ObjectId: three words
    Name,    // an ObjectName: eight bytes of a string
    Pointer, // a pointer value
    Words    // a reply of several words
};

// On which result codes a reply field is copied back.
enum class Copy : uint8_t { Never, On0, On0Or476, On488, Any };

constexpr bool copies_on(Copy copy, int32_t result)
{
    switch (copy) {
    case Copy::On0:
        return result == 0;
    case Copy::On0Or476:
        return result == 0 || result == 476;
    case Copy::On488:
        return result == 488;
    case Copy::Any:
        return true;
    case Copy::Never:
        break;
    }
    return false;
}

struct Field {
    uint32_t offset;
    uint32_t size;
    Role role;
    Kind kind;
    // The parameter an input carries ("x1", "id", "pair[0]", or a value the
    // binding converts from a parameter, "time.seconds"), or the output a
    // reply is copied to ("r1", "idOut", "r1[0]"); null for a constant, an
    // unwritten word and a reply copied nowhere.
    const char *name;
    Copy copy;
    // When non-zero, the copy is made only while the bits of this mask are
    // clear in the word at unless_offset of the block after the call.
    uint32_t unless_mask;
    uint32_t unless_offset;
    // The parameter the binding converts this input from, or this reply
    // into; null for a word taken or copied as it stands.
    const char *converted;
    bool cleared; // a reply word the binding clears before the call

    // The same field, copied only while bits `mask` of the word at `at`
    // are clear after the call.
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): as the tables write it
    constexpr Field unless(uint32_t at, uint32_t mask) const
    {
        Field field = *this;
        field.unless_offset = at;
        field.unless_mask = mask;
        return field;
    }
    // The same field, converted from (an input) or into (a reply) `param`.
    constexpr Field converted_with(const char *param) const
    {
        Field field = *this;
        field.converted = param;
        return field;
    }
    // The same reply field, cleared before the call.
    constexpr Field cleared_first() const
    {
        Field field = *this;
        field.cleared = true;
        return field;
    }
};

// The fields of a description, in the notation of the call tables.
constexpr Field in(uint32_t at, const char *param)
{
    return {at, 4, Role::Input, Kind::Word, param, Copy::Never, 0, 0, nullptr, false};
}
constexpr Field in8(uint32_t at, const char *param)
{
    return {at, 4, Role::Input, Kind::Byte, param, Copy::Never, 0, 0, nullptr, false};
}
constexpr Field id(uint32_t at, const char *param = "id")
{
    return {at, 12, Role::Input, Kind::Id, param, Copy::Never, 0, 0, nullptr, false};
}
// The ObjectName made from `name`, at the start of the reply part.
constexpr Field object_name()
{
    return {KCALL_HEADER_SIZE, 8, Role::Input, Kind::Name, "name",
            Copy::Never,       0, 0,           nullptr,    false};
}
constexpr Field pointer(uint32_t at, const char *param)
{
    return {at, 4, Role::Input, Kind::Pointer, param, Copy::Never, 0, 0, nullptr, false};
}
constexpr Field zero(uint32_t at)
{
    return {at, 4, Role::Constant, Kind::Word, nullptr, Copy::Never, 0, 0, nullptr, false};
}
constexpr Field unwritten(uint32_t at)
{
    return {at, 4, Role::Unwritten, Kind::Word, nullptr, Copy::Never, 0, 0, nullptr, false};
}
// A reply word copied to `output` on `copy`; with no output, copied nowhere.
constexpr Field reply(uint32_t at, const char *output = nullptr, Copy copy = Copy::On0)
{
    const Copy rule = output != nullptr ? copy : Copy::Never;
    return {at, 4, Role::Reply, Kind::Word, output, rule, 0, 0, nullptr, false};
}
constexpr Field reply_words(uint32_t at, uint32_t size, const char *output, Copy copy = Copy::On0)
{
    return {at, size, Role::Reply, Kind::Words, output, copy, 0, 0, nullptr, false};
}
// The ObjectId a call returns, copied to *idOut.
constexpr Field reply_id(uint32_t at, Copy copy = Copy::On0)
{
    return reply_words(at, 12, "idOut", copy);
}

// Room enough for any block: a field takes at least one word.
constexpr uint32_t kMostFields = (KCALL_BLOCK_MAX_SIZE - KCALL_HEADER_SIZE) / 4;

// One call's description: its number, the block's two sizes, its
// parameters in the order of its prototype, and every field of the block.
// The binding copies back in the order the fields are listed; the catalog
// lists them by offset.
struct Layout {
    int32_t number;
    uint32_t total;
    uint32_t reply;
    const char *params[kMostFields];
    uint32_t param_count;
    Field fields[kMostFields];
    uint32_t field_count;
};

// In the order of the call tables: number, total size, reply size.
template <size_t P, size_t F>
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
constexpr Layout row(int32_t number, uint32_t total, uint32_t reply, const char *const (&params)[P],
                     const Field (&fields)[F])
{
    static_assert(P <= kMostFields && F <= kMostFields, "a block has room for so many fields");
    Layout layout{};
    layout.number = number;
    layout.total = total;
    layout.reply = reply;
    for (size_t i = 0; i < P; ++i)
        layout.params[i] = params[i];
    layout.param_count = P;
    for (size_t i = 0; i < F; ++i)
        layout.fields[i] = fields[i];
    layout.field_count = F;
    return layout;
}

// A call of the header alone.
constexpr Layout header_only(int32_t number)
{
    Layout layout{};
    layout.number = number;
    layout.total = KCALL_HEADER_SIZE;
    layout.reply = KCALL_HEADER_SIZE;
    return layout;
}

// The most common row: the identifier alone, at the start of the block.
constexpr Layout id_only(int32_t number)
{
    return row(number, KCALL_HEADER_SIZE + 12, KCALL_HEADER_SIZE, {"id"}, {id(KCALL_HEADER_SIZE)});
}

// An input the binding converts from a parameter, rather than takes.
constexpr bool converted_input(const Field &field)
{
    return field.role == Role::Input && field.converted != nullptr;
}

// Names as the compiler reads them.
constexpr bool same(const char *a, const char *b)
{
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The length of a name's parameter: "pair" of "pair[0]", "r1" of "r1[1]".
constexpr size_t base_length(const char *name)
{
    size_t n = 0;
    while (name[n] != '\0' && name[n] != '[')
        ++n;
    return n;
}

// The element a name reads through its parameter, "pair[1]": 1; -1 for
// the parameter itself.
constexpr int element_of(const char *name)
{
    const size_t n = base_length(name);
    return name[n] == '[' ? name[n + 1] - '0' : -1;
}

// The parameter of the layout a field name stands for, or param_count.
constexpr uint32_t param_of(const Layout &layout, const char *name)
{
    const size_t n = base_length(name);
    for (uint32_t p = 0; p < layout.param_count; ++p) {
        const char *param = layout.params[p];
        size_t i = 0;
        while (i < n && param[i] == name[i])
            ++i;
        if (i == n && param[n] == '\0')
            return p;
    }
    return layout.param_count;
}

constexpr uint32_t kind_size(const Field &field)
{
    if (field.role == Role::Reply && field.kind == Kind::Words)
        return field.size;
    return field.kind == Kind::Id ? 12 : field.kind == Kind::Name ? 8 : 4;
}

// The fields lie on whole words, each word from the header to the block's
// end in exactly one of them.
constexpr bool tiles_block(const Layout &layout)
{
    for (uint32_t i = 0; i < layout.field_count; ++i) {
        const Field &field = layout.fields[i];
        if (field.offset % 4 != 0 || field.size % 4 != 0 || field.size == 0 ||
            field.offset < KCALL_HEADER_SIZE || field.offset + field.size > layout.total)
            return false;
    }
    for (uint32_t at = KCALL_HEADER_SIZE; at < layout.total; at += 4) {
        uint32_t covering = 0;
        for (uint32_t i = 0; i < layout.field_count; ++i) {
            const Field &field = layout.fields[i];
            covering += field.offset <= at && at < field.offset + field.size ? 1 : 0;
        }
        if (covering != 1)
            return false;
    }
    return true;
}

// Each field is its kind's size; a reply lies in the reply part, every
// other field from replySize on or wholly before it.
constexpr bool fields_in_place(const Layout &layout)
{
    for (uint32_t i = 0; i < layout.field_count; ++i) {
        const Field &field = layout.fields[i];
        const uint32_t end = field.offset + field.size;
        if (field.size != kind_size(field))
            return false;
        if (field.role == Role::Reply ? end > layout.reply
                                      : field.offset < layout.reply && end > layout.reply)
            return false;
        if (field.role != Role::Reply && field.cleared)
            return false;
    }
    return true;
}

// A field names a parameter: an input's, through its element ("pair[0]"),
// or the one it is converted from; a reply's output likewise. A copy-back
// condition reads a word of the block.
constexpr bool names_params(const Layout &layout)
{
    for (uint32_t i = 0; i < layout.field_count; ++i) {
        const Field &field = layout.fields[i];
        const bool named = field.role == Role::Input || field.copy != Copy::Never;
        if (named != (field.name != nullptr))
            return false;
        if (field.converted != nullptr
                ? param_of(layout, field.converted) == layout.param_count
                : named && param_of(layout, field.name) == layout.param_count)
            return false;
        if (field.unless_mask != 0 &&
            (field.unless_offset % 4 != 0 || field.unless_offset + 4 > layout.total))
            return false;
    }
    return true;
}

// Every parameter is carried by a field of its own name.
constexpr bool carries_every_param(const Layout &layout)
{
    for (uint32_t p = 0; p < layout.param_count; ++p) {
        bool carried = false;
        for (uint32_t i = 0; i < layout.field_count; ++i) {
            const Field &field = layout.fields[i];
            carried = carried || (field.role == Role::Input && same(field.name, layout.params[p]));
        }
        if (!carried)
            return false;
    }
    return true;
}

constexpr bool well_formed(const Layout &layout)
{
    return layout.total % 4 == 0 && layout.reply % 4 == 0 && KCALL_HEADER_SIZE <= layout.reply &&
           layout.reply <= layout.total && layout.total <= KCALL_BLOCK_MAX_SIZE &&
           tiles_block(layout) && fields_in_place(layout) && names_params(layout) &&
           carries_every_param(layout);
}

// The number of the first row that is not well formed or does not ascend,
// or -1.
template <size_t N> constexpr int32_t first_faulty(const Layout (&layouts)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (!well_formed(layouts[i]) || (i > 0 && layouts[i - 1].number >= layouts[i].number))
            return layouts[i].number;
    return -1;
}

// Left undefined but for -1, so that the compiler names a faulty row.
template <int32_t Number> struct faulty_row_of_call;
template <> struct faulty_row_of_call<-1> {
};

} // namespace kcall

#endif
