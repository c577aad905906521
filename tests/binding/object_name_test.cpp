// copy_object_name: 8 bytes written, at most 8 read.
#include <windows.h>

#include <string.h>

#include <string>

#include <gmock/gmock.h>

#include "kcall/kcall.h"

namespace {

struct NameCase {
    // The bytes handed to copy_object_name; expected holds exactly 8 bytes and has no terminator
    // when the name fills them.
    const char *name;
    const char expected[8];
};

class ObjectNameCopy : public testing::TestWithParam<NameCase> {};

TEST_P(ObjectNameCopy, WritesExactlyEightBytes)
{
    char field[12];
    // The fill shows two errors: a padding byte left unwritten stays 0xAA instead of becoming 0,
    // and a write past byte 7 changes one of the last four bytes.
    memset(field, 0xAA, sizeof field);
    EXPECT_EQ(copy_object_name(GetParam().name, field), 0);
    // Both the comparison and the message use a length of 8, because "abcdefgh" leaves no
    // terminator in the field.
    EXPECT_EQ(memcmp(field, GetParam().expected, 8), 0) << std::string(field, 8);
    for (int i = 8; i < 12; ++i)
        EXPECT_EQ(static_cast<unsigned char>(field[i]), 0xAA) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, ObjectNameCopy,
    testing::Values(NameCase{"", {0, 0, 0, 0, 0, 0, 0, 0}},
                    NameCase{"abc", {'a', 'b', 'c', 0, 0, 0, 0, 0}},
                    NameCase{"abcdefg", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 0}},
                    NameCase{"abcdefgh", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}},
                    NameCase{"abcdefghij", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}},
                    NameCase{"\xC6\xFC\xCB\xDC", {'\xC6', '\xFC', '\xCB', '\xDC', 0, 0, 0, 0}}));

// A name whose last byte is the last readable byte before a no-access page.
class NameAtPageEnd : public testing::Test {
  protected:
    void SetUp() override
    {
        // Two adjacent pages are committed and the second loses all access, so reading a single
        // byte beyond the first page faults.
        pages_ = static_cast<char *>(
            VirtualAlloc(nullptr, 2 * 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        ASSERT_NE(pages_, nullptr);
        DWORD old;
        ASSERT_TRUE(VirtualProtect(pages_ + 4096, 4096, PAGE_NOACCESS, &old));
    }
    void TearDown() override { VirtualFree(pages_, 0, MEM_RELEASE); }

    // Puts the bytes flush against the no-access page. Eight bytes start at offset 4088 and end at
    // 4095, so reading a ninth faults. For a short name the count includes its terminator: "TSK"
    // takes 4.
    const char *place(const char *bytes, size_t count)
    {
        char *at = pages_ + 4096 - count;
        memcpy(at, bytes, count);
        return at;
    }

    char *pages_ = nullptr;
};

TEST_F(NameAtPageEnd, EightByteNameIsNotReadPastItsEighthByte)
{
    char field[8];
    copy_object_name(place("TASKNAME", 8), field);
    EXPECT_EQ(memcmp(field, "TASKNAME", 8), 0);
}

TEST_F(NameAtPageEnd, ShortNameIsNotReadPastItsTerminator)
{
    char field[8];
    memset(field, 0xAA, sizeof field);
    copy_object_name(place("TSK", 4), field);
    EXPECT_EQ(memcmp(field, "TSK\0\0\0\0\0", 8), 0);
}

} // namespace
