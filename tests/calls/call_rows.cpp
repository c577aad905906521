/*
 * Describes, row by row, the block that each kernel call wrapper must build and the words it must
 * copy back to its caller, and checks real calls against those rows. A row joins a layout by byte
 * offset, a list of copies and a function that makes the call on a Caller, whose area holds the
 * output slots. expected_block turns the layout into words for expect_block, while area_after
 * predicts the caller's memory for expect_area. Answers filled with marks must be queued before
 * the call, since the prediction assumes those same marks. The tables are built on first use, the
 * second one from the first.
 */
#include "tests/calls/call_rows.h"

#include <stdio.h>
#include <string.h>

#include <map>

#include <gmock/gmock.h>

namespace calltest {

// Six characters, so the last two bytes of the 8-byte field must be zero padding.
const NameCase kShortName = {"short_name", "Mbx_q7", {'M', 'b', 'x', '_', 'q', '7', 0, 0}};
// Ten characters, of which the field keeps the first eight, "Semaphor", with no terminator.
const NameCase kLongName = {"long_name", "Semaphore1", {'S', 'e', 'm', 'a', 'p', 'h', 'o', 'r'}};
// A null name must still give a fully written field, all zeros.
const NameCase kNullName = {"null_name", nullptr, {0, 0, 0, 0, 0, 0, 0, 0}};

// The area starts as the same words that area_after starts from, so a word no copy touches
// compares equal and any stray write shows up.
Caller::Caller(const NameCase &nameCase) : names(nameCase)
{
    const std::vector<uint32_t> start = initial_area();
    for (uint32_t i = 0; i < kWords; ++i)
        area[i] = start[i];
}

// Gives the index in the area where output n begins; n must not be negative. Output 0 is the
// identifier, output 1 starts at word 1 and the later ones at every second word from 9: output 2
// at 9, output 3 at 11, output 6 at 17. The word between two neighbours keeps its mark and reveals
// a copy that is too long. Output 1 has words 1 to 7 for the longest copy, with word 8 as its gap.
uint32_t Caller::slot(int n)
{
    if (n == 0)
        return kIdOut;
    if (n == 1)
        return 1;
    return 9 + 2 * static_cast<uint32_t>(n - 2);
}

// Each word carries its own index, for example 0xA5A50009 at word 9, so a failure message shows
// whether a word was left alone or came from elsewhere.
std::vector<uint32_t> Caller::initial_area()
{
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < kWords; ++i)
        words.push_back(0xA5A50000u | i);
    // The pair is input that the calls read, so its two words get fixed values in place of the
    // index marks.
    words[kPair] = kPair0;
    words[kPair + 1] = kPair1;
    return words;
}

// Decides whether a copy takes place for the code the kernel returned; area_after leaves out the
// copies for which this is false.
bool applies(When when, int32_t code)
{
    switch (when) {
    case When::On0:
        return code == 0;
    case When::On0Or476:
        return code == 0 || code == 476;
    case When::On488:
        return code == 488;
    case When::Always:
        return true;
    }
    // Reached only by a value that none of the cases names, which then counts as no copy.
    return false;
}

// Looks for the 8-byte name field in the layout; a slot holding only the name's address does not
// count.
bool Row::takes_name() const
{
    for (const Item &item : layout)
        if (item.kind == Kind::Name)
            return true;
    return false;
}

void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.label;
}

namespace {

// Builds a row labelled after its number, "kcall_7" for 7. The values are given in the order of
// Row's fields, so a change in that order must be repeated here.
Row call(int32_t number, uint32_t total, uint32_t replySize, std::vector<Item> layout,
         std::vector<Copy> copies, Invoke invoke)
{
    return {"kcall_" + std::to_string(number),
            number,
            total,
            replySize,
            std::move(layout),
            std::move(copies),
            invoke};
}

// Copies the row of an existing call and changes only the label and the function called. A second
// entry is thereby held to the same number, sizes, layout and copies as the first. The number must
// already have a row in call_rows.
Row alias(const char *label, int32_t number, Invoke invoke)
{
    Row row = row_of(number);
    row.label = label;
    row.invoke = invoke;
    return row;
}

// Offsets are bytes from the block's start and must cover everything from 12 up to the total size,
// each word once. Call 7 reads: 36 bytes in all, reply part ending at 16; a reply word at 12, the
// identifier at 16 to 27, x(1) at 28 and the address of r(1) at 32, which ends at 36. Its one copy
// takes the reply word at 12 to r(1). The number in an item must match the one used in the lambda.
std::vector<Row> make_call_rows()
{
    using C = Caller;
    // Where a row has a name field, the word behind the reply part differs by call: name_slot
    // expects the address of the caller's name there, zero expects 0 even though a name was given.
    // Some numbers, such as 43 and 44, have no row, and row_of reports a failure for them.
    return {
        // First group.
        call(0, 60, 32,
             {name_field(), reply(20, 31), name_slot(32), in(36, 1), in(40, 2), in(44, 3),
              in(48, 4), id_out_ptr(52), in(56, 5)},
             {to_id(20)},
             [](C &c) {
                 // The identifier's address stands between the fourth and fifth inputs in the
                 // block, at 52, just as it does in the argument list.
                 return kcall_0(c.name(), c.x(1), c.x(2), c.x(3), c.x(4), c.idOut(), c.x(5));
             }),
        call(1, 24, 12, {id_at(12)}, {}, [](C &c) { return kcall_1(c.id()); }),
        call(2, 44, 32, {name_field(), reply(20, 31), name_slot(32), in(36, 1), id_out_ptr(40)},
             {to_id(20)}, [](C &c) { return kcall_2(c.name(), c.x(1), c.idOut()); }),
        call(3, 36, 12, {id_at(12), in(24, 1), in(28, 2), in(32, 3)}, {},
             [](C &c) { return kcall_3(c.id(), c.x(1), c.x(2), c.x(3)); }),
        call(4, 36, 12, {id_at(12), zero(24), in(28, 1), in(32, 2)}, {},
             [](C &c) { return kcall_4(c.id(), c.x(1), c.x(2)); }),
        call(5, 24, 12, {id_at(12)}, {}, [](C &c) { return kcall_5(c.id()); }),
        call(6, 24, 12, {id_at(12)}, {}, [](C &c) { return kcall_6(c.id()); }),
        call(7, 36, 16, {reply(12), id_at(16), in(28, 1), out_ptr(32, 1)}, {to_r(12, 1)},
             [](C &c) { return kcall_7(c.id(), c.x(1), c.r(1)); }),
        call(8, 28, 16, {reply(12), in(16, 1), in(20, 2), out_ptr(24, 1)}, {to_r(12, 1)},
             [](C &c) { return kcall_8(c.x(1), c.x(2), c.r(1)); }),
        call(9, 36, 16, {reply(12), id_at(16), in(28, 1), out_ptr(32, 1)}, {to_r(12, 1)},
             [](C &c) { return kcall_9(c.id(), c.x(1), c.r(1)); }),
        call(10, 32, 12, {id_at(12), in(24, 1), in(28, 2)}, {},
             [](C &c) { return kcall_10(c.id(), c.x(1), c.x(2)); }),
        call(11, 72, 36,
             {reply(12, 35), id_at(36), out_ptr(48, 1), out_ptr(52, 2), out_ptr(56, 3),
              out_ptr(60, 4), out_ptr(64, 5), out_ptr(68, 6)},
             {to_r(12, 1), to_r(16, 2), to_r(20, 3), to_r(24, 4), to_r(28, 5), to_r(32, 6)},
             [](C &c) {
                 // Six reply words at 12 to 32 pair up with six addresses at 48 to 68: the word at
                 // 24 goes to r(4), whose address is at 60. Since marks differ by offset, two
                 // swapped outputs fail the area check.
                 return kcall_11(c.id(), c.r(1), c.r(2), c.r(3), c.r(4), c.r(5), c.r(6));
             }),
        call(12, 56, 32,
             {name_field(), reply(20, 31), zero(32), in(36, 1), in(40, 2), in(44, 3), in(48, 4),
              id_out_ptr(52)},
             {to_id(20)},
             [](C &c) { return kcall_12(c.name(), c.x(1), c.x(2), c.x(3), c.x(4), c.idOut()); }),
        call(13, 24, 12, {id_at(12)}, {}, [](C &c) { return kcall_13(c.id()); }),
        call(14, 40, 32, {name_field(), reply(20, 31), zero(32), id_out_ptr(36)}, {to_id(20)},
             [](C &c) { return kcall_14(c.name(), c.idOut()); }),
        call(15, 36, 16, {reply(12), id_at(16), in(28, 1), out_ptr(32, 1)}, {to_r(12, 1)},
             [](C &c) { return kcall_15(c.id(), c.x(1), c.r(1)); }),
        call(16, 28, 12, {id_at(12), in(24, 1)}, {},
             [](C &c) { return kcall_16(c.id(), c.x(1)); }),
        call(17, 56, 28,
             {reply(12, 27), id_at(28), out_ptr(40, 1), out_ptr(44, 2), out_ptr(48, 3),
              out_ptr(52, 4)},
             {to_r(12, 1), to_r(16, 2), to_r(20, 3), to_r(24, 4)},
             [](C &c) { return kcall_17(c.id(), c.r(1), c.r(2), c.r(3), c.r(4)); }),
        call(18, 56, 32,
             {name_field(), reply(20, 31), zero(32), in(36, 1), in(40, 2), in(44, 3), in(48, 4),
              id_out_ptr(52)},
             {to_id(20)},
             [](C &c) { return kcall_18(c.name(), c.x(1), c.x(2), c.x(3), c.x(4), c.idOut()); }),
        call(19, 24, 12, {id_at(12)}, {}, [](C &c) { return kcall_19(c.id()); }),
        call(20, 44, 32, {name_field(), reply(20, 31), zero(32), in(36, 1), id_out_ptr(40)},
             {to_id(20)}, [](C &c) { return kcall_20(c.name(), c.x(1), c.idOut()); }),
        call(21, 32, 16, {reply(12), id_at(16), out_ptr(28, 1)}, {to_r(12, 1)},
             [](C &c) { return kcall_21(c.id(), c.r(1)); }),
        call(22, 28, 12, {id_at(12), in(24, 1)}, {},
             [](C &c) { return kcall_22(c.id(), c.x(1)); }),
        call(23, 56, 28,
             {reply(12, 27), id_at(28), out_ptr(40, 1), out_ptr(44, 2), out_ptr(48, 3),
              out_ptr(52, 4)},
             {to_r(12, 1), to_r(16, 2), to_r(20, 3), to_r(24, 4)},
             [](C &c) { return kcall_23(c.id(), c.r(1), c.r(2), c.r(3), c.r(4)); }),
        call(24, 48, 32,
             {name_field(), reply(20, 31), zero(32), in(36, 1), in(40, 2), id_out_ptr(44)},
             {to_id(20)}, [](C &c) { return kcall_24(c.name(), c.x(1), c.x(2), c.idOut()); }),
        call(25, 24, 12, {id_at(12)}, {}, [](C &c) { return kcall_25(c.id()); }),
        call(26, 44, 32, {name_field(), reply(20, 31), zero(32), in(36, 1), id_out_ptr(40)},
             {to_id(20)}, [](C &c) { return kcall_26(c.name(), c.x(1), c.idOut()); }),
        call(27, 32, 12, {id_at(12), in(24, 1), in(28, 2)}, {},
             [](C &c) { return kcall_27(c.id(), c.x(1), c.x(2)); }),
        call(28, 24, 12, {id_at(12)}, {}, [](C &c) { return kcall_28(c.id()); }),
        call(29, 48, 24, {reply(12, 23), id_at(24), out_ptr(36, 1), out_ptr(40, 2), out_ptr(44, 3)},
             {to_r(12, 1), to_r(16, 2), to_r(20, 3)},
             [](C &c) { return kcall_29(c.id(), c.r(1), c.r(2), c.r(3)); }),
        call(30, 52, 32,
             {name_field(), reply(20, 31), zero(32), in(36, 1), in(40, 2), in(44, 3),
              id_out_ptr(48)},
             {to_id(20)},
             [](C &c) { return kcall_30(c.name(), c.x(1), c.x(2), c.x(3), c.idOut()); }),
        call(31, 24, 12, {id_at(12)}, {}, [](C &c) { return kcall_31(c.id()); }),
        call(32, 44, 32, {name_field(), reply(20, 31), zero(32), in(36, 1), id_out_ptr(40)},
             {to_id(20)}, [](C &c) { return kcall_32(c.name(), c.x(1), c.idOut()); }),
        call(33, 32, 12, {id_at(12), in(24, 1), in(28, 2)}, {},
             [](C &c) { return kcall_33(c.id(), c.x(1), c.x(2)); }),
        call(34, 32, 12, {id_at(12), in(24, 1), in(28, 2)}, {},
             [](C &c) { return kcall_34(c.id(), c.x(1), c.x(2)); }),
        call(35, 40, 16, {reply(12), id_at(16), in(28, 1), in(32, 2), in(36, 3)}, {},
             [](C &c) { return kcall_35(c.id(), c.x(1), c.x(2), c.x(3)); }),
        call(36, 48, 16,
             {reply(12), id_at(16), in(28, 1), in(32, 2), in(36, 3), in(40, 4), out_ptr(44, 1)},
             {to_r(12, 1)},
             [](C &c) { return kcall_36(c.id(), c.x(1), c.x(2), c.x(3), c.x(4), c.r(1)); }),
        call(37, 32, 16, {reply(12), id_at(16), out_ptr(28, 1)}, {to_r(12, 1)},
             [](C &c) { return kcall_37(c.id(), c.r(1)); }),
        call(38, 64, 32,
             {reply(12, 31), id_at(32), out_ptr(44, 1), out_ptr(48, 2), out_ptr(52, 3),
              out_ptr(56, 4), out_ptr(60, 5)},
             {to_r(12, 1), to_r(16, 2), to_r(20, 3), to_r(24, 4), to_r(28, 5)},
             [](C &c) { return kcall_38(c.id(), c.r(1), c.r(2), c.r(3), c.r(4), c.r(5)); }),
        call(39, 28, 12, {id_at(12), in(24, 1)}, {},
             [](C &c) { return kcall_39(c.id(), c.x(1)); }),
        call(40, 32, 16, {reply(12), in(16, 1), in(20, 2), in(24, 3), out_ptr(28, 1)},
             {to_r(12, 1)}, [](C &c) { return kcall_40(c.x(1), c.x(2), c.x(3), c.r(1)); }),
        call(41, 40, 20,
             {reply(12, 19), in(20, 1), in(24, 2), in(28, 3), out_ptr(32, 1), out_ptr(36, 2)},
             {to_r(12, 1), to_r(16, 2)},
             [](C &c) { return kcall_41(c.x(1), c.x(2), c.x(3), c.r(1), c.r(2)); }),
        call(42, 28, 12, {id_at(12), in(24, 1)}, {},
             [](C &c) { return kcall_42(c.id(), c.x(1)); }),
        call(45, 16, 12, {in(12, 1)}, {}, [](C &c) { return kcall_45(c.x(1)); }),
        call(47, 28, 16, {reply(12), in(16, 1), in(20, 2), out_ptr(24, 1)}, {to_r(12, 1)},
             [](C &c) { return kcall_47(c.x(1), c.x(2), c.r(1)); }),
        call(49, 28, 16, {reply(12), in(16, 1), in(20, 2), out_ptr(24, 1)}, {to_r(12, 1)},
             [](C &c) { return kcall_49(c.x(1), c.x(2), c.r(1)); }),
        call(50, 16, 12, {in(12, 1)}, {}, [](C &c) { return kcall_50(c.x(1)); }),
        call(51, 44, 32, {name_field(), reply(20, 31), zero(32), in(36, 1), id_out_ptr(40)},
             {to_id(20)}, [](C &c) { return kcall_51(c.name(), c.x(1), c.idOut()); }),
        call(52, 24, 12, {id_at(12)}, {}, [](C &c) { return kcall_52(c.id()); }),
        call(53, 44, 32, {name_field(), reply(20, 31), zero(32), in(36, 1), id_out_ptr(40)},
             {to_id(20)}, [](C &c) { return kcall_53(c.name(), c.x(1), c.idOut()); }),
        call(54, 28, 12, {id_at(12), in(24, 1)}, {},
             [](C &c) { return kcall_54(c.id(), c.x(1)); }),
        call(55, 44, 16, {reply(12), id_at(16), in(28, 1), in(32, 2), in(36, 3), out_ptr(40, 1)},
             {to_r(12, 1)},
             [](C &c) { return kcall_55(c.id(), c.x(1), c.x(2), c.x(3), c.r(1)); }),
        call(56, 28, 12, {id_at(12), in(24, 1)}, {},
             [](C &c) { return kcall_56(c.id(), c.x(1)); }),
        call(57, 48, 24, {reply(12, 23), id_at(24), out_ptr(36, 1), out_ptr(40, 2), out_ptr(44, 3)},
             {to_r(12, 1), to_r(16, 2), to_r(20, 3)},
             [](C &c) { return kcall_57(c.id(), c.r(1), c.r(2), c.r(3)); }),
        call(58, 24, 12, {id_at(12)}, {}, [](C &c) { return kcall_58(c.id()); }),
        call(59, 24, 12, {id_at(12)}, {}, [](C &c) { return kcall_59(c.id()); }),
        call(107, 12, 12, {}, {}, [](C &) { return kcall_107(); }),

        // Second group.
        call(60, 44, 16, {reply(12), in(16, 1), id_at(20), in(32, 2), in(36, 3), out_ptr(40, 1)},
             {to_r(12, 1)},
             [](C &c) { return kcall_60(c.x(1), c.id(), c.x(2), c.x(3), c.r(1)); }),
        call(61, 36, 12, {in(12, 1), in(16, 2), in(20, 3), in(24, 4), in(28, 5), in(32, 6)}, {},
             [](C &c) { return kcall_61(c.x(1), c.x(2), c.x(3), c.x(4), c.x(5), c.x(6)); }),
        call(62, 24, 12, {id_at(12)}, {}, [](C &c) { return kcall_62(c.id()); }),
        call(63, 12, 12, {}, {}, [](C &) { return kcall_63(); }),
        call(64, 48, 12,
             {in(12, 1), in(16, 2), in(20, 3), in(24, 4), in(28, 5), in(32, 6), in(36, 7),
              in(40, 8), in(44, 9)},
             {},
             [](C &c) {
                 // Nine inputs fill bytes 12 to 47 and the reply size is the header's 12, so
                 // nothing comes back but the code.
                 return kcall_64(c.x(1), c.x(2), c.x(3), c.x(4), c.x(5), c.x(6), c.x(7), c.x(8),
                                 c.x(9));
             }),
        call(70, 28, 12, {id_at(12), in(24, 1)}, {},
             [](C &c) { return kcall_70(c.id(), c.x(1)); }),
        call(71, 44, 24, {reply(12, 23), id_at(24), in(36, 1), id_out_ptr(40)},
             {{When::On0Or476, 12, 0, 3}},
             [](C &c) { return kcall_71(c.id(), c.x(1), c.idOut()); }),
        call(72, 24, 12, {id_at(12)}, {}, [](C &c) { return kcall_72(c.id()); }),
        call(73, 36, 16, {reply(12), id_at(16), in(28, 1), out_ptr(32, 1)},
             {{When::On488, 12, 1, 1}}, [](C &c) { return kcall_73(c.id(), c.x(1), c.r(1)); }),
        call(74, 16, 12, {in(12, 1)}, {}, [](C &c) { return kcall_74(c.x(1)); }),
        call(78, 28, 24, {pair_words(), zero(20), pair_slot(24)}, {},
             [](C &c) { return kcall_78(c.pair()); }),
        call(79, 28, 24, {reply(12, 23), out_ptr(24, 1)}, {{When::On0, 12, 1, 2}},
             [](C &c) { return kcall_79(c.r(1)); }),
        call(80, 32, 16, {reply(12), in(16, 1), in(20, 2), in(24, 3), out_ptr(28, 1)},
             {to_r(12, 1)}, [](C &c) { return kcall_80(c.x(1), c.x(2), c.x(3), c.r(1)); }),
        call(81, 40, 24,
             {pair_words(), reply(20), pair_slot(24), in(28, 1), in(32, 2), out_ptr(36, 1)},
             {to_r(20, 1)}, [](C &c) { return kcall_81(c.pair(), c.x(1), c.x(2), c.r(1)); }),
        call(82, 32, 16, {reply(12), in(16, 1), in(20, 2), in(24, 3), out_ptr(28, 1)},
             {to_r(12, 1)}, [](C &c) { return kcall_82(c.x(1), c.x(2), c.x(3), c.r(1)); }),
        call(83, 24, 20, {pair_words(), pair_slot(20)}, {},
             [](C &c) { return kcall_83(c.pair()); }),
        call(84, 40, 28,
             {pair_words(), in(20, 1), reply(24), pair_slot(28), in(32, 1), out_ptr(36, 1)},
             {to_r(24, 1)}, [](C &c) { return kcall_84(c.pair(), c.x(1), c.r(1)); }),
        call(85, 44, 32, {name_field(), reply(20, 31), name_slot(32), in(36, 1), id_out_ptr(40)},
             {to_id(20)}, [](C &c) { return kcall_85(c.name(), c.x(1), c.idOut()); }),
        call(86, 24, 12, {id_at(12)}, {}, [](C &c) { return kcall_86(c.id()); }),
        call(87, 44, 32, {name_field(), reply(20, 31), name_slot(32), in(36, 1), id_out_ptr(40)},
             {to_id(20)}, [](C &c) { return kcall_87(c.name(), c.x(1), c.idOut()); }),
        call(88, 48, 20,
             {reply(12, 19), id_at(20), in(32, 1), in(36, 2), out_ptr(40, 1), out_ptr(44, 2)},
             {to_r(12, 1), to_r(16, 2)},
             [](C &c) { return kcall_88(c.id(), c.x(1), c.x(2), c.r(1), c.r(2)); }),
        call(89, 36, 12, {id_at(12), id2_at(24)}, {},
             [](C &c) { return kcall_89(c.id(), c.id2()); }),
        call(90, 36, 12, {id_at(12), id2_at(24)}, {},
             [](C &c) { return kcall_90(c.id(), c.id2()); }),
        call(91, 16, 12, {in(12, 1)}, {}, [](C &c) { return kcall_91(c.x(1)); }),
        // The reply words are cleared before the call.
        call(92, 72, 24,
             {zero(12), zero(16), zero(20), id_at(24), in(36, 1), in(40, 2), in(44, 3), in(48, 4),
              in(52, 5), in(56, 6), out_ptr(60, 1), out_ptr(64, 2), out_ptr(68, 3)},
             {to_r(12, 1), {When::Always, 20, 3, 1}, {When::Always, 16, 2, 1}},
             [](C &c) {
                 // Here the reply words are described as zero rather than as reply, so their
                 // content before the call is checked. Two of the copies are made whatever the
                 // code is: r(2) and r(3) change even when the call fails, so a failure test
                 // cannot expect an untouched area.
                 return kcall_92(c.id(), c.x(1), c.x(2), c.x(3), c.x(4), c.x(5), c.x(6), c.r(1),
                                 c.r(2), c.r(3));
             }),
        call(93, 20, 12, {in(12, 1), in(16, 2)}, {},
             [](C &c) { return kcall_93(c.x(1), c.x(2)); }),
        call(94, 28, 12, {in(12, 1), in(16, 2), in(20, 3), in(24, 4)}, {},
             [](C &c) { return kcall_94(c.x(1), c.x(2), c.x(3), c.x(4)); }),
        call(95, 24, 12, {in(12, 1), in(16, 2), in(20, 3)}, {},
             [](C &c) { return kcall_95(c.x(1), c.x(2), c.x(3)); }),
        call(96, 48, 12,
             {id_at(12), in8(24, 1), in(28, 2), in8(32, 3), in(36, 4), in(40, 5), in(44, 6)}, {},
             [](C &c) {
                 // Arguments taken through x8 are expected through x8 as well; the layout and this
                 // call must agree on which of the two accessors each index uses.
                 return kcall_96(c.id(), c.x8(1), c.x(2), c.x8(3), c.x(4), c.x(5), c.x(6));
             }),
        call(97, 32, 16, {reply(12), in8(16, 1), in(20, 2), in(24, 3), out_ptr(28, 1)},
             {to_r(12, 1)}, [](C &c) { return kcall_97(c.x8(1), c.x(2), c.x(3), c.r(1)); }),
        call(98, 56, 40, {reply(12, 39), in8(40, 1), in(44, 2), in(48, 3), out_ptr(52, 1)},
             {{When::On0Or476, 12, 1, 7}},
             [](C &c) { return kcall_98(c.x8(1), c.x(2), c.x(3), c.r(1)); }),
        call(99, 40, 12, {id_at(12), in8(24, 1), in8(28, 2), in(32, 3), in(36, 4)}, {},
             [](C &c) { return kcall_99(c.id(), c.x8(1), c.x8(2), c.x(3), c.x(4)); }),
        call(100, 56, 24,
             {pair_words(), reply(20), in8(24, 1), in8(28, 2), id_at(32), pair_slot(44),
              in(48, 3), out_ptr(52, 1)},
             {to_r(20, 1)},
             [](C &c) {
                 // The block's order is not the argument order: the pair is the fourth argument,
                 // yet its two words come first, at 12 and 16, and its address follows the
                 // identifier at 44.
                 return kcall_100(c.x8(1), c.x8(2), c.id(), c.pair(), c.x(3), c.r(1));
             }),
        call(101, 72, 40,
             {name_field(), reply(20, 39), name_slot(40), in(44, 1), in(48, 2), in(52, 3),
              in(56, 4), id_out_ptr(60), out_ptr(64, 1), out_ptr(68, 2)},
             {to_id(20), to_r(32, 1), to_r(36, 2)},
             [](C &c) {
                 // The reply part runs from 20 to 39: the identifier comes first, at 20, then the
                 // words at 32 and 36 for r(1) and r(2). The three addresses at 60, 64 and 68
                 // follow the same order.
                 return kcall_101(c.name(), c.x(1), c.x(2), c.x(3), c.x(4), c.idOut(), c.r(1),
                                  c.r(2));
             }),
        call(102, 24, 12, {id_at(12)}, {}, [](C &c) { return kcall_102(c.id()); }),
        call(103, 40, 32, {name_field(), reply(20, 31), name_slot(32), id_out_ptr(36)},
             {to_id(20)}, [](C &c) { return kcall_103(c.name(), c.idOut()); }),
        call(104, 40, 24, {reply(12, 23), id_at(24), id_out_ptr(36)}, {to_id(12)},
             [](C &c) { return kcall_104(c.id(), c.idOut()); }),
        call(105, 52, 20,
             {reply(12, 19), id_at(20), in(32, 1), in(36, 2), in(40, 3), out_ptr(44, 1),
              out_ptr(48, 2)},
             {to_r(12, 1), to_r(16, 2)},
             [](C &c) { return kcall_105(c.id(), c.x(1), c.x(2), c.x(3), c.r(1), c.r(2)); }),
        call(106, 24, 12, {id_at(12)}, {}, [](C &c) { return kcall_106(c.id()); }),
        call(120, 24, 12, {in(12, 1), in(16, 2), in(20, 3)}, {},
             [](C &c) { return kcall_120(c.x(1), c.x(2), c.x(3)); }),
        call(121, 24, 12, {in(12, 1), in(16, 2), in(20, 3)}, {},
             [](C &c) { return kcall_121(c.x(1), c.x(2), c.x(3)); }),
        call(150, 24, 12, {id_at(12)}, {}, [](C &c) { return kcall_150(c.id()); }),
        call(151, 32, 16, {reply(12), id_at(16), out_ptr(28, 1)}, {to_r(12, 1)},
             [](C &c) { return kcall_151(c.id(), c.r(1)); }),
        call(152, 40, 16, {reply(12), id_at(16), in(28, 1), in(32, 2), out_ptr(36, 1)},
             {to_r(12, 1)}, [](C &c) { return kcall_152(c.id(), c.x(1), c.x(2), c.r(1)); }),
    };
}

// Each alias looks up its row through row_of, which builds the first table if nobody has used it
// yet. The dependence must stay one-way: make_call_rows must not call row_of, because that would
// re-enter the initialisation of the static it is filling.
std::vector<Row> make_second_entry_rows()
{
    using C = Caller;
    std::vector<Row> rows = {
        alias("kcall_45_alias", 45, [](C &c) { return kcall_45_alias(c.x(1)); }),
        alias("kcall_79_alias1", 79, [](C &c) { return kcall_79_alias1(c.r(1)); }),
        alias("kcall_79_alias2", 79, [](C &c) { return kcall_79_alias2(c.r(1)); }),
        alias("kcall_101_alias", 101,
              [](C &c) {
                  return kcall_101_alias(c.name(), c.x(1), c.x(2), c.x(3), c.x(4), c.idOut(),
                                         c.r(1), c.r(2));
              }),
        alias("kcall_102_alias", 102, [](C &c) { return kcall_102_alias(c.id()); }),
        alias("kcall_103_alias", 103, [](C &c) { return kcall_103_alias(c.name(), c.idOut()); }),
        alias("kcall_104_alias", 104, [](C &c) { return kcall_104_alias(c.id(), c.idOut()); }),
        alias("kcall_105_alias", 105,
              [](C &c) { return kcall_105_alias(c.id(), c.x(1), c.x(2), c.x(3), c.r(1), c.r(2)); }),
        alias("kcall_106_alias", 106, [](C &c) { return kcall_106_alias(c.id()); }),
        alias("kcall_152_alias", 152,
              [](C &c) { return kcall_152_alias(c.id(), c.x(1), c.x(2), c.r(1)); }),
    };
    // Call 70 on the calling task: x1 goes nowhere, x2 is the call's x1.
    Row self = call(70, 28, 12, {zero(12), zero(16), zero(20), in(24, 2)}, {},
                    [](C &c) { return kcall_70_self(c.x(1), c.x(2)); });
    // Replaces the "kcall_70" that call() gave it, so a failure names the right entry. alias()
    // does not fit this entry because its layout differs: the identifier's words are expected to
    // be 0.
    self.label = "kcall_70_self";
    rows.push_back(self);
    return rows;
}

// Files one expected word under its offset. The map keeps the words sorted for the walk in
// expected_block and exposes a layout that names an offset twice; the first description then stays
// and the test fails. With `known` false the word only has to exist, and its value is not
// compared.
void add(std::map<uint32_t, Expected> &words, uint32_t offset, bool known, uint32_t word)
{
    if (!words.emplace(offset, Expected{offset, known, word}).second)
        ADD_FAILURE() << "layout row names offset " << offset << " twice";
}

// An identifier takes three consecutive words: one at offset 16 fills 16, 20 and 24.
void add_id(std::map<uint32_t, Expected> &words, uint32_t offset, const ObjectId &id)
{
    for (uint32_t i = 0; i < 3; ++i)
        add(words, offset + 4 * i, true, id.word[i]);
}

} // namespace

// The table is built on the first call and then stays in place, so references to its rows, such as
// those row_of returns, remain valid while tests run.
const std::vector<Row> &call_rows()
{
    static const std::vector<Row> rows = make_call_rows();
    return rows;
}

const std::vector<Row> &second_entry_rows()
{
    static const std::vector<Row> rows = make_second_entry_rows();
    return rows;
}

// An unknown number fails the test but still returns the first row, so the caller has a valid
// reference to go on with.
const Row &row_of(int32_t number)
{
    for (const Row &row : call_rows())
        if (row.number == number)
            return row;
    ADD_FAILURE() << "no layout row for call " << number;
    return call_rows().front();
}

// Lists the words after the header in offset order and checks the row itself on the way, so a
// mistake in the table is not taken for one in the wrapper. The caller must be the very object the
// call was made on: the output items expect addresses inside its area, which another Caller would
// not share.
std::vector<Expected> expected_block(const Row &row, Caller &caller)
{
    std::map<uint32_t, Expected> words;
    for (const Item &item : row.layout) {
        switch (item.kind) {
        case Kind::Input:
            add(words, item.at, true, caller.x(item.n));
            break;
        case Kind::Input8:
            add(words, item.at, true, caller.x8(item.n));
            break;
        case Kind::Id:
            add_id(words, item.at, caller.id());
            break;
        case Kind::Id2:
            add_id(words, item.at, caller.id2());
            break;
        case Kind::Name: {
            // The name's bytes are compared as two words, in the machine's byte order: "Mbx_"
            // becomes 0x5F78624D on a little-endian processor.
            uint32_t field[2];
            memcpy(field, caller.names.field, 8);
            // The name field has a fixed place, directly behind the header, so the item's own
            // offset is not used.
            add(words, 12, true, field[0]);
            add(words, 16, true, field[1]);
            break;
        }
        case Kind::NameSlot:
            add(words, item.at, true, address(caller.name()));
            break;
        case Kind::Out:
            add(words, item.at, true, address(caller.r(item.n)));
            break;
        case Kind::IdOut:
            add(words, item.at, true, address(caller.idOut()));
            break;
        case Kind::Pair:
            // The pair's words also have a fixed place, at 12 and 16; they are read from the
            // caller now, so the call must have left them unchanged.
            add(words, 12, true, caller.pair()[0]);
            add(words, 16, true, caller.pair()[1]);
            break;
        case Kind::PairSlot:
            add(words, item.at, true, address(caller.pair()));
            break;
        case Kind::Zero:
            add(words, item.at, true, 0);
            break;
        case Kind::Reply:
            // `last` is the last byte of the range, not its end: 20 to 31 gives the words at 20,
            // 24 and 28. They are marked unknown, because what they hold before the kernel answers
            // is not checked.
            for (uint32_t at = item.at; at < item.last; at += 4)
                add(words, at, false, 0);
            break;
        }
    }
    std::vector<Expected> block;
    // The header's three words are left to expect_block, so the described part begins at byte 12.
    uint32_t next = 12;
    for (const auto &entry : words) {
        if (entry.first != next)
            ADD_FAILURE() << "layout row leaves offset " << next << " undescribed";
        // Continues from the word actually found, so one gap is reported once and not again for
        // each word after it.
        next = entry.first + 4;
        block.push_back(entry.second);
    }
    // For call 5 the identifier at 12 ends at 24, its total size. A call with an empty layout,
    // such as 107, stays at 12, which is its total as well.
    if (next != row.total)
        ADD_FAILURE() << "layout row ends at " << next << ", not at its size " << row.total;
    // Words with unknown content may lie only below the reply size. The reverse is allowed: known
    // words may lie in the reply part, as the pair does in call 78.
    for (const Expected &word : block)
        if (!word.known && word.offset >= row.reply)
            ADD_FAILURE() << "layout row has a reply word at " << word.offset
                          << " beyond its reply size";
    return block;
}

// Checks a block as the kernel received it, before any answer was written. The size is compared
// twice, once as the size of the journaled block and once as the total the header claims, since
// either can be wrong alone. The argument of word() is a byte offset.
void expect_block(const Row &row, Caller &caller, const qeltest::Block &block)
{
    EXPECT_EQ(block.size(), row.total) << "block size";
    EXPECT_EQ(block.word(0), static_cast<uint32_t>(row.number)) << "word 0: call number";
    EXPECT_EQ(block.word(4), row.total) << "word 1: total size";
    EXPECT_EQ(block.word(8), row.reply) << "word 2: reply size";
    for (const Expected &word : expected_block(row, caller)) {
        // Reply words are passed over; for the rest, each mismatch is reported separately with its
        // offset, so one run shows every wrong word.
        if (word.known && block.word(word.offset) != word.word)
            ADD_FAILURE() << row.label << ": word at " << word.offset << " is "
                          << hex(block.word(word.offset)) << ", expected " << hex(word.word);
    }
}

// Compares the whole area and not just the outputs, so a write beside a slot fails as surely as a
// copy that was not made. `expected` must hold at least kWords words, as the result of area_after
// does.
void expect_area(const Caller &caller, const std::vector<uint32_t> &expected)
{
    for (uint32_t i = 0; i < Caller::kWords; ++i) {
        if (caller.area[i] != expected[i])
            ADD_FAILURE() << "caller's word " << i << " is " << hex(caller.area[i]) << ", expected "
                          << hex(expected[i]);
    }
}

// Predicts the caller's memory after a call answered by answer_with_marks with the same code. Call
// 73 copies only on 488: with that code word 1 becomes the mark of offset 12, with 0 the area
// stays as it began.
std::vector<uint32_t> area_after(const Row &row, int32_t code)
{
    std::vector<uint32_t> area = Caller::initial_area();
    for (const Copy &copy : row.copies) {
        if (!applies(copy.when, code))
            continue;
        // The target advances by words and the source by 4 bytes: the seven words of call 98 come
        // from offsets 12 to 36 and land in words 1 to 7.
        for (uint32_t k = 0; k < copy.words; ++k)
            area[Caller::slot(copy.to) + k] = reply_mark(copy.from + 4 * k);
    }
    return area;
}

// Queues an answer in which each reply word tells its own offset, so a word copied from the wrong
// place is noticed. The marks begin at 12 and so also replace a name field or pair lying in the
// reply part. A reply size of 32 gives five marks, a size of 12 none, leaving only the code.
void answer_with_marks(int32_t code, uint32_t replySize)
{
    std::vector<uint32_t> marks;
    for (uint32_t at = 12; at < replySize; at += 4)
        marks.push_back(reply_mark(at));
    answer_words(code, 12, marks);
}

// The answer is queued for whichever call comes next, so it must precede the call it is meant for.
// The offset must be a multiple of 4 and the words must lie within bytes 12 to 71. An empty list
// is accepted and sets the code alone.
void answer_words(int32_t code, uint32_t offset, const std::vector<uint32_t> &words)
{
    standin_queue_answer(code, offset, words.data(), static_cast<uint32_t>(words.size()));
}

// Plays the part of a kernel call to use up one queued answer, so that it cannot reach a later
// call. The block is a throwaway of the largest size; with nothing queued it merely receives the
// default answer.
void drop_unused_answer()
{
    uint8_t block[72] = {};
    standin_take_answer(block, sizeof block);
}

// Fills 4096 bytes of stack with recognisable junk before a call. A wrapper that forgets to set a
// word of its block then tends to send this junk instead of a zero that happens to look right. It
// must not be inlined, or the array would become part of the caller's own frame and not lie where
// the next call puts its block.
__attribute__((noinline)) void scribble_stack()
{
    uint32_t junk[1024];
    for (uint32_t i = 0; i < 1024; ++i)
        junk[i] = 0xCCCC0000u | i;
    // Tells the compiler that the array is read here; without it the stores could be dropped as
    // having no effect.
    __asm__ volatile("" : : "r"(junk) : "memory");
}

// Fetches the single block in the journal, which must have been cleared before the call under
// test. With none or several the test fails and an empty block is returned, so no block is picked
// by guesswork.
qeltest::Block only_block()
{
    const std::vector<qeltest::Block> blocks = qeltest::kernel_calls();
    if (blocks.size() != 1) {
        ADD_FAILURE() << blocks.size() << " blocks reached the kernel, expected one";
        return {};
    }
    return blocks[0];
}

std::string hex(uint32_t value)
{
    // The text takes ten characters and a terminator, so 16 bytes are enough for any value.
    char text[16];
    snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

} // namespace calltest
