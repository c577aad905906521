/*
 * Wraps the recorder's C calls in standard containers, so that tests read events and request
 * blocks by value and script the next answers. What journal() and kernel_calls() return is a copy
 * that a later clear_journal() leaves intact.
 */
#include "tests/support/journal.h"

#include <windows.h>

#include <string.h>

namespace qeltest {

uint32_t Block::word(uint32_t offset) const
{
    uint32_t value = 0;
    // A word that would pass the end reads as 0: in a 10-byte block offset 6 works, offset 7 does
    // not.
    if (offset + 4 <= bytes.size())
        memcpy(&value, bytes.data() + offset, 4);
    return value;
}

std::vector<std::string> journal()
{
    std::vector<std::string> events;
    const int count = standin_event_count();
    for (int i = 0; i < count; ++i)
        events.emplace_back(standin_event_text(i));
    return events;
}

std::vector<Block> kernel_calls()
{
    std::vector<Block> blocks;
    const int count = standin_event_count();
    for (int i = 0; i < count; ++i) {
        uint8_t bytes[72];
        // Events with size 0 are skipped, so an index into the result is not a journal index.
        const uint32_t size = standin_event_block(i, bytes, sizeof bytes);
        if (size > 0)
            blocks.push_back({std::vector<uint8_t>(bytes, bytes + size)});
    }
    return blocks;
}

void clear_journal()
{
    standin_clear();
}

void answer_next(int32_t code, uint32_t offset, std::initializer_list<uint32_t> words)
{
    standin_queue_answer(code, offset, words.begin(), static_cast<uint32_t>(words.size()));
}

std::string program_folder()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

std::string kernel_path(const std::string &build)
{
    return program_folder() + "kernels\\" + build + "\\libqelorkid.dll";
}

} // namespace qeltest
