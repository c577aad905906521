// Rows that the compiler must reject, one per LAYOUT_CASE, each written as
// a call's description in kcall/layouts.h is; case 0 is a correct row and
// must compile.
#include "kcall/request.h"

using namespace kcall;

// The checks are made for the module's own target, whatever the machine.
#ifndef _WIN32
#error "rows are checked for 32-bit Windows"
#endif
static_assert(sizeof(void *) == 4, "rows are checked for 32-bit Windows");

namespace {

// kcall_7's row, but for the one fault of the case.
struct Row {
#if LAYOUT_CASE == 0 || LAYOUT_CASE >= 7
    static constexpr Layout layout = row(
        7, 36, 16, {"id", "x1", "r1"}, {reply(12, "r1"), id(16), in(28, "x1"), pointer(32, "r1")});
#elif LAYOUT_CASE == 1 // an input past totalSize
    static constexpr Layout layout = row(
        7, 36, 16, {"id", "x1", "r1"}, {reply(12, "r1"), id(16), in(28, "x1"), pointer(36, "r1")});
#elif LAYOUT_CASE == 2 // a misaligned word
    static constexpr Layout layout = row(
        7, 36, 16, {"id", "x1", "r1"}, {reply(12, "r1"), id(16), in(30, "x1"), pointer(32, "r1")});
#elif LAYOUT_CASE == 3 // a block larger than its fields
    static constexpr Layout layout = row(
        7, 40, 16, {"id", "x1", "r1"}, {reply(12, "r1"), id(16), in(28, "x1"), pointer(32, "r1")});
#elif LAYOUT_CASE == 4 // two inputs on the same word
    static constexpr Layout layout = row(
        7, 36, 16, {"id", "x1", "r1"}, {reply(12, "r1"), id(16), in(24, "x1"), pointer(32, "r1")});
#elif LAYOUT_CASE == 5 // a reply beyond the reply part
    static constexpr Layout layout = row(
        7, 36, 12, {"id", "x1", "r1"}, {reply(12, "r1"), id(16), in(28, "x1"), pointer(32, "r1")});
#elif LAYOUT_CASE == 6 // a header word overwritten
    static constexpr Layout layout =
        row(7, 36, 16, {"id", "x1", "r1"},
            {in(8, "x1"), reply(12, "r1"), id(16), in(28, "x1"), pointer(32, "r1")});
#endif
};

#if LAYOUT_CASE == 8 // an 8-bit input is zero-extended, a signed one has no defined word
struct Narrow {
    static constexpr Layout layout = row(
        7, 36, 16, {"id", "x1", "r1"}, {reply(12, "r1"), id(16), in8(28, "x1"), pointer(32, "r1")});
};
#elif LAYOUT_CASE == 12 // a field that names no parameter
struct Unnamed {
    static constexpr Layout layout = row(
        7, 36, 16, {"id", "x1", "r1"}, {reply(12, "r1"), id(16), in(28, "x2"), pointer(32, "r1")});
};
#elif LAYOUT_CASE == 13 // a parameter that no field carries
struct Uncarried {
    static constexpr Layout layout = row(
        7, 36, 16, {"id", "x1", "r1"}, {reply(12, "r1"), id(16), unwritten(28), pointer(32, "r1")});
};
#endif

} // namespace

extern "C" int32_t row_call(ObjectId id, uint32_t x1, uint32_t *r1)
{
#if LAYOUT_CASE <= 6
    return call_by_row<Row>(id, x1, r1);
#elif LAYOUT_CASE == 7 // a word read past the block
    Block<Row> request(id, x1, r1);
    request.send();
    return static_cast<int32_t>(request.word<36>());
#elif LAYOUT_CASE == 8
    return call_by_row<Narrow>(id, static_cast<int8_t>(x1), r1);
#elif LAYOUT_CASE == 9  // a 64-bit input would lose its high word
    return call_by_row<Row>(id, static_cast<uint64_t>(x1), r1);
#elif LAYOUT_CASE == 10 // an argument short
    return call_by_row<Row>(id, x1);
#elif LAYOUT_CASE == 11 // a word where the row has a pointer
    return call_by_row<Row>(id, x1, x1);
#elif LAYOUT_CASE == 12
    return call_by_row<Unnamed>(id, x1, r1);
#elif LAYOUT_CASE == 13
    return call_by_row<Uncarried>(id, x1, r1);
#endif
}
