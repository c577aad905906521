// Request blocks. A kernel call is described once, as the row of its table:
// call number, total and reply size, each argument at its offset, and what
// is copied back on which result. The compiler checks the description; one
// template builds, sends and reads back every block.
#ifndef KCALL_REQUEST_H
#define KCALL_REQUEST_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <array>
#include <type_traits>

#include "kcall/gate.h"

namespace kcall {

// A name as it travels: 8 bytes made by copy_object_name; a null name
// travels as eight zero bytes.
struct NameArg {
    const char *name;
};

// The bytes an argument occupies in a block: a record as it is, a pointer as
// its 32-bit value, a 32-bit integer as it is, a narrower unsigned one
// zero-extended to a word. Nothing wider travels as a word.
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
            static_assert(std::is_pointer<T>::value || std::is_integral<T>::value,
                          "a word holds a pointer or an integer");
            // The width of an integer; for a pointer T it is not used.
            // NOLINTNEXTLINE(bugprone-sizeof-expression)
            constexpr size_t width = sizeof(T);
            static_assert(!std::is_integral<T>::value || width <= 4,
                          "an integer input is at most one word wide");
            static_assert(!std::is_integral<T>::value || width == 4 || std::is_unsigned<T>::value,
                          "a narrower integer input is unsigned, zero-extended to its word");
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

// Where a field lies, for the compiler's checks of a whole description.
struct Span {
    uint32_t offset;
    uint32_t size;
    bool input; // written before the call; otherwise copied back after it
};

constexpr bool within_block(Span s, uint32_t total)
{
    return s.offset % 4 == 0 && s.size % 4 == 0 && s.offset >= 12 && s.offset + s.size <= total;
}

constexpr bool overlap(Span a, Span b)
{
    return a.offset < b.offset + b.size && b.offset < a.offset + a.size;
}

template <size_t N>
constexpr bool all_within_block(const std::array<Span, N> &spans, uint32_t total)
{
    for (const Span &s : spans)
        if (!within_block(s, total))
            return false;
    return true;
}

template <size_t N> constexpr bool inputs_disjoint(const std::array<Span, N> &spans)
{
    for (size_t i = 0; i < N; ++i)
        for (size_t j = i + 1; j < N; ++j)
            if (spans[i].input && spans[j].input && overlap(spans[i], spans[j]))
                return false;
    return true;
}

// The argument copy runs from replySize to totalSize without a gap.
template <size_t N>
constexpr bool fills_argument_copy(const std::array<Span, N> &spans, uint32_t reply, uint32_t total)
{
    uint32_t covered = 0;
    for (const Span &s : spans) {
        if (!s.input)
            continue;
        if (s.offset >= reply)
            covered += s.size;
        else if (s.offset + s.size > reply)
            return false;
    }
    return covered == total - reply;
}

// Copy-back reads reply words only, never an input.
template <size_t N>
constexpr bool copies_reply_words(const std::array<Span, N> &spans, uint32_t reply)
{
    for (const Span &out : spans) {
        if (out.input)
            continue;
        if (out.offset + out.size > reply)
            return false;
        for (const Span &in : spans)
            if (in.input && overlap(in, out))
                return false;
    }
    return true;
}

// One request block in the calling operation's frame, exactly Total bytes.
template <int32_t Code, uint32_t Total, uint32_t Reply> class Request {
    static_assert(Total % 4 == 0 && Reply % 4 == 0, "a block is whole 32-bit words");
    static_assert(12 <= Reply && Reply <= Total && Total <= 72,
                  "12 <= replySize <= totalSize <= 72");

  public:
    // Builds the block of a row's description, once the compiler has
    // checked the description.
    template <class... Fields> explicit Request(const Fields &...fields)
    {
        constexpr std::array<Span, sizeof...(Fields)> spans{{Fields::span...}};
        static_assert(all_within_block(spans, Total),
                      "every field lies on whole words between the header and totalSize");
        static_assert(inputs_disjoint(spans), "no two inputs share a byte");
        static_assert(fills_argument_copy(spans, Reply, Total),
                      "the inputs from replySize on fill the block exactly up to totalSize");
        static_assert(copies_reply_words(spans, Reply), "only reply words are copied back");

        words_[0] = static_cast<uint32_t>(Code);
        words_[1] = Total;
        words_[2] = Reply;
        (fields.fill(*this), ...);
    }
    Request(const Request &) = delete; // a block stays where the kernel saw it
    Request &operator=(const Request &) = delete;

    template <uint32_t Offset, class T> void put(const T &value)
    {
        static_assert(within_block({Offset, Wire<T>::size, true}, Total),
                      "an input lies on whole words between the header and totalSize");
        Wire<T>::write(bytes() + Offset, value);
    }

    // The result code; for call 0, whose number reads as success, a block
    // that never reached the kernel reports the gate's error instead.
    int32_t send()
    {
        const int32_t status = call_kernel(reinterpret_cast<KernelRequest *>(words_));
        if (Code == 0 && status != 0)
            return status;
        return static_cast<int32_t>(words_[0]);
    }

    template <uint32_t Offset, uint32_t Bytes> void copy_out(void *destination) const
    {
        static_assert(within_block({Offset, Bytes, false}, Total),
                      "an output lies on whole words between the header and totalSize");
        memcpy(destination, bytes() + Offset, Bytes);
    }

    template <uint32_t Offset> uint32_t word() const
    {
        static_assert(within_block({Offset, 4, false}, Total), "a word of the block");
        return words_[Offset / 4];
    }

  private:
    unsigned char *bytes() { return reinterpret_cast<unsigned char *>(words_); }
    const unsigned char *bytes() const { return reinterpret_cast<const unsigned char *>(words_); }

    uint32_t words_[Total / 4];
};

// Result codes on which an output is copied back.
template <int32_t... Codes> struct On {
    static constexpr bool matches(int32_t result) { return ((result == Codes) || ...); }
};

// Records are held by reference to the argument they were made from, which
// lives until the call's full expression ends; words are held by value.
template <uint32_t Offset, class T> struct In {
    static constexpr Span span{Offset, Wire<T>::size, true};
    std::conditional_t<std::is_class<T>::value, const T &, T> value;

    template <class R> void fill(R &request) const { request.template put<Offset>(value); }
    template <class R> void copy_back(const R & /*request*/, int32_t /*result*/) const {}
};

// The name field of a named call, made from the caller's string.
template <uint32_t Offset> struct NameIn {
    static constexpr Span span{Offset, Wire<NameArg>::size, true};
    const char *name;

    template <class R> void fill(R &request) const { request.template put<Offset>(NameArg{name}); }
    template <class R> void copy_back(const R & /*request*/, int32_t /*result*/) const {}
};

template <uint32_t Offset, uint32_t Bytes, class When> struct Out {
    static constexpr Span span{Offset, Bytes, false};
    void *destination;

    template <class R> void fill(R & /*request*/) const {}
    template <class R> void copy_back(const R &request, int32_t result) const
    {
        if (When::matches(result))
            request.template copy_out<Offset, Bytes>(destination);
    }
};

// The words of a row.
template <uint32_t Offset, class T> In<Offset, T> at(const T &value)
{
    return {value};
}

template <uint32_t Offset> In<Offset, uint32_t> zero()
{
    return {0};
}

template <uint32_t Offset> NameIn<Offset> object_name(const char *name)
{
    return {name};
}

// Copies the bytes at Offset to *destination when the result matches.
template <uint32_t Offset, class When = On<0>, class T>
Out<Offset, sizeof(T), When> back(T *destination)
{
    return {destination};
}

template <uint32_t Offset, uint32_t Bytes, class When = On<0>>
Out<Offset, Bytes, When> back_bytes(void *destination)
{
    return {destination};
}

// A whole kernel call: builds the block, hands it to the kernel, copies
// back what the result allows and records the result.
template <int32_t Code, uint32_t Total, uint32_t Reply, class... Fields>
inline int32_t kernel_call(Fields... fields)
{
    Request<Code, Total, Reply> request(fields...);
    const int32_t result = request.send();
    (fields.copy_back(request, result), ...);
    return record_result(result);
}

} // namespace kcall

// The most common row: the identifier alone, 24 / 12, at 12 to 23. Used as
// a declaration, with a semicolon.
#define KCALL_IDENTIFIER_ONLY(code)                                                                \
    int32_t kcall_##code(ObjectId id)                                                              \
    {                                                                                              \
        return kcall::kernel_call<code, 24, 12>(kcall::at<12>(id));                                \
    }                                                                                              \
    int32_t kcall_##code(ObjectId id)

#endif
