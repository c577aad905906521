// Small helpers shared by the tests.
#ifndef TESTS_SUPPORT_WORDS_H
#define TESTS_SUPPORT_WORDS_H

#include <stdint.h>

#include <vector>

#include "tests/support/journal.h"

namespace qeltest {

// The block's 32-bit words, in order.
inline std::vector<uint32_t> words(const Block &block)
{
    std::vector<uint32_t> result;
    for (uint32_t offset = 0; offset + 4 <= block.size(); offset += 4)
        result.push_back(block.word(offset));
    return result;
}

} // namespace qeltest

#endif
