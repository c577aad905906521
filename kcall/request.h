// Request blocks. A kernel call is described once, as its row in
// kcall/layouts.h: call number, total and reply size, its parameters and
// each field of its block. One template builds, sends and reads back every
// block from its row; the compiler checks the row against the operation's
// arguments.
#ifndef KCALL_REQUEST_H
#define KCALL_REQUEST_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <tuple>
#include <type_traits>
#include <utility>

#include "kcall/gate.h"
#include "kcall/layouts.h"

namespace kcall {

// A name as it travels: 8 bytes made by copy_object_name; a null name
// travels as eight zero bytes.
struct NameArg {
    const char *name;
};

// The bytes an argument occupies in a block: a record as it is, a pointer as
// its 32-bit value, a 32-bit integer as it is, an 8-bit one zero-extended
// to a word (the row's kinds allow no other).
template <class T> struct Wire {
    static_assert(std::is_trivially_copyable<T>::value, "blocks carry plain values");
    // A pointer T takes the other arm: sizeof(T) is a record's size.
    // NOLINTNEXTLINE(bugprone-sizeof-expression)
    static constexpr uint32_t size = std::is_class<T>::value ? sizeof(T) : 4;

    static void write(unsigned char *at, const T &value)
    {
        if constexpr (std::is_class<T>::value) {
            memcpy(at, &value, sizeof(T));
        } else {
            uint32_t word;
            if constexpr (std::is_pointer<T>::value)
                word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
            else
                word = static_cast<uint32_t>(value);
            memcpy(at, &word, 4);
        }
    }
};

template <> struct Wire<NameArg> {
    static constexpr uint32_t size = 8;

    static void write(unsigned char *at, const NameArg &arg)
    {
        char *field = reinterpret_cast<char *>(at);
        if (arg.name != nullptr)
            copy_object_name(arg.name, field);
        else
            memset(field, 0, 8);
    }
};

// The operation's argument that a row's input field carries: the row's
// parameters first, then one value for each input the binding converts
// from a parameter, in the order of the fields.
constexpr uint32_t argument_of(const Layout &layout, uint32_t field)
{
    uint32_t converted = 0;
    for (uint32_t i = 0; i < field; ++i)
        converted += converted_input(layout.fields[i]) ? 1 : 0;
    const Field &f = layout.fields[field];
    return f.converted != nullptr ? layout.param_count + converted : param_of(layout, f.name);
}

constexpr uint32_t argument_count(const Layout &layout)
{
    uint32_t count = layout.param_count;
    for (uint32_t i = 0; i < layout.field_count; ++i)
        count += converted_input(layout.fields[i]) ? 1 : 0;
    return count;
}

// The reply field at `offset`, or field_count.
constexpr uint32_t reply_at(const Layout &layout, uint32_t offset)
{
    for (uint32_t i = 0; i < layout.field_count; ++i)
        if (layout.fields[i].role == Role::Reply && layout.fields[i].offset == offset)
            return i;
    return layout.field_count;
}

// The row of call Number.
template <int32_t Number> struct Described {
    static_assert(layout_index(Number) < kLayoutCount, "every call has its row in kcall/layouts.h");
    static constexpr const Layout &layout = kLayouts[layout_index(Number)];
};

// One request block in the calling operation's frame, exactly its row's
// total size, built from the operation's arguments. Row::layout is the
// row; the compiler checks it and the arguments against it.
template <class Row> class Block {
    static constexpr const Layout &kRow = Row::layout;
    static_assert(
        kRow.total % 4 == 0 && kRow.reply % 4 == 0 && KCALL_HEADER_SIZE <= kRow.reply &&
            kRow.reply <= kRow.total && kRow.total <= KCALL_BLOCK_MAX_SIZE,
        "whole words: KCALL_HEADER_SIZE <= replySize <= totalSize <= KCALL_BLOCK_MAX_SIZE");
    static_assert(tiles_block(kRow),
                  "every field lies on whole words between the header and totalSize, each word "
                  "in one field");
    static_assert(fields_in_place(kRow), "a reply lies in the reply part, each field is its kind's "
                                         "size and none but a reply straddles replySize");
    static_assert(names_params(kRow), "every field names a parameter of its row");
    static_assert(carries_every_param(kRow), "every parameter is carried by a field of its name");
    using Fields = std::make_index_sequence<kRow.field_count>;

  public:
    template <class... Args> explicit Block(const Args &...args)
    {
        static_assert(sizeof...(Args) == argument_count(kRow),
                      "the row's parameters, then a value for each input converted from one");
        words_[0] = static_cast<uint32_t>(kRow.number);
        words_[1] = kRow.total;
        words_[2] = kRow.reply;
        fill(std::forward_as_tuple(args...), Fields());
    }
    Block(const Block &) = delete; // a block stays where the kernel saw it
    Block &operator=(const Block &) = delete;

    // The result code; for call 0, whose number reads as success, a block
    // that never reached the kernel reports the gate's error instead.
    int32_t send()
    {
        const int32_t status = call_kernel(reinterpret_cast<KernelRequest *>(words_));
        if (kRow.number == 0 && status != 0)
            return status;
        return static_cast<int32_t>(words_[0]);
    }

    // Copies back every reply the row copies for `result`, to the outputs
    // among the same arguments, in the order of the row.
    template <class... Args> void copy_back(int32_t result, const Args &...args) const
    {
        take(result, std::forward_as_tuple(args...), Fields());
    }

    // Whether the row copies its reply at Offset back for `result`: for a
    // reply the operation converts itself.
    template <uint32_t Offset> bool copies(int32_t result) const
    {
        constexpr uint32_t field = reply_at(kRow, Offset);
        static_assert(field < kRow.field_count, "a reply field of the row");
        return copied(kRow.fields[field], result);
    }

    template <uint32_t Offset, uint32_t Bytes> void copy_out(void *destination) const
    {
        static_assert(Offset % 4 == 0 && Offset >= KCALL_HEADER_SIZE &&
                          Offset + Bytes <= kRow.reply,
                      "an output lies on whole words of the reply part");
        memcpy(destination, bytes() + Offset, Bytes);
    }

    template <uint32_t Offset> uint32_t word() const
    {
        static_assert(Offset % 4 == 0 && Offset + 4 <= kRow.total, "a word of the block");
        return words_[Offset / 4];
    }

  private:
    template <class Tuple, size_t... I>
    void fill([[maybe_unused]] const Tuple &args, std::index_sequence<I...> /*fields*/)
    {
        (put<I>(args), ...);
    }

    template <class Tuple, size_t... I>
    void take([[maybe_unused]] int32_t result, [[maybe_unused]] const Tuple &args,
              std::index_sequence<I...> /*fields*/) const
    {
        (back<I>(result, args), ...);
    }

    // An argument of type T as a field of this kind.
    template <class T, Kind kind> static constexpr void check_kind()
    {
        static_assert(kind != Kind::Word || std::is_same<T, uint32_t>::value ||
                          std::is_same<T, int32_t>::value,
                      "a word input is a 32-bit integer");
        static_assert(kind != Kind::Byte || std::is_same<T, uint8_t>::value,
                      "an 8-bit input is unsigned, zero-extended to its word");
        static_assert(kind != Kind::Pointer || std::is_pointer<T>::value,
                      "a pointer field carries a pointer");
        static_assert(kind != Kind::Id || std::is_same<T, ObjectId>::value,
                      "an id field carries an ObjectId");
        static_assert(kind != Kind::Name || std::is_same<T, const char *>::value,
                      "the name field is made from a string");
    }

    // Writes input field I from its argument; a constant, a word the row
    // leaves unwritten and a reply word cleared first become zeros.
    template <size_t I, class Tuple> void put(const Tuple &args)
    {
        constexpr Field field = kRow.fields[I];
        unsigned char *at = bytes() + field.offset;
        if constexpr (field.role == Role::Input) {
            constexpr uint32_t a = argument_of(kRow, I);
            using Arg = std::decay_t<std::tuple_element_t<a, Tuple>>;
            constexpr int element = field.converted != nullptr ? -1 : element_of(field.name);
            if constexpr (element >= 0) {
                static_assert(std::is_pointer<Arg>::value,
                              "an input read through a parameter reads through a pointer");
                using Element = std::remove_cv_t<std::remove_pointer_t<Arg>>;
                check_kind<Element, field.kind>();
                Wire<Element>::write(at, std::get<a>(args)[element]);
            } else if constexpr (field.kind == Kind::Name) {
                check_kind<Arg, field.kind>();
                Wire<NameArg>::write(at, NameArg{std::get<a>(args)});
            } else {
                check_kind<Arg, field.kind>();
                Wire<Arg>::write(at, std::get<a>(args));
            }
        } else if constexpr (field.role != Role::Reply || field.cleared) {
            memset(at, 0, field.size);
        }
    }

    // A field of the row, its rule folded by the compiler.
    bool copied(const Field &field, int32_t result) const
    {
        if (!copies_on(field.copy, result))
            return false;
        return field.unless_mask == 0 || (words_[field.unless_offset / 4] & field.unless_mask) == 0;
    }

    // Copies reply field I to its output when its rule allows; a reply the
    // binding converts is the operation's own.
    template <size_t I, class Tuple> void back(int32_t result, const Tuple &args) const
    {
        constexpr const Field &field = kRow.fields[I];
        if constexpr (field.role == Role::Reply && field.copy != Copy::Never &&
                      field.converted == nullptr) {
            constexpr uint32_t a = param_of(kRow, field.name);
            using Arg = std::decay_t<std::tuple_element_t<a, Tuple>>;
            static_assert(std::is_pointer<Arg>::value &&
                              field.size % sizeof(std::remove_pointer_t<Arg>) == 0,
                          "a reply is copied to whole words of an output");
            constexpr int element = element_of(field.name);
            if (copied(field, result))
                memcpy(std::get<a>(args) + (element > 0 ? element : 0), bytes() + field.offset,
                       field.size);
        }
    }

    unsigned char *bytes() { return reinterpret_cast<unsigned char *>(words_); }
    const unsigned char *bytes() const { return reinterpret_cast<const unsigned char *>(words_); }

    uint32_t words_[kRow.total / 4];
};

template <int32_t Number> using Request = Block<Described<Number>>;

// A whole kernel call by its row: builds the block from the arguments,
// hands it to the kernel, copies back what the result allows and records
// the result.
template <class Row, class... Args> inline int32_t call_by_row(const Args &...args)
{
    Block<Row> request(args...);
    const int32_t result = request.send();
    request.copy_back(result, args...);
    return record_result(result);
}

// Call Number, by its row in kcall/layouts.h.
template <int32_t Number, class... Args> inline int32_t kernel_call(const Args &...args)
{
    return call_by_row<Described<Number>>(args...);
}

} // namespace kcall

// The most common row: the identifier alone. Used as a declaration, with a
// semicolon.
#define KCALL_IDENTIFIER_ONLY(code)                                                                \
    int32_t kcall_##code(ObjectId id)                                                              \
    {                                                                                              \
        return kcall::kernel_call<code>(id);                                                       \
    }                                                                                              \
    int32_t kcall_##code(ObjectId id)

#endif
