// Reading the stand-ins' journal and scripting their answers from tests.
#ifndef TESTS_SUPPORT_JOURNAL_H
#define TESTS_SUPPORT_JOURNAL_H

#include <stdint.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "standin/recorder/recorder.h"

namespace qeltest {

// One request block as the stand-in kernel received it.
struct Block {
    std::vector<uint8_t> bytes;

    uint32_t word(uint32_t offset) const;
    uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }
};

// Every event since the last clear, as text, in order.
std::vector<std::string> journal();
// The blocks that reached syscall_entry since the last clear.
std::vector<Block> kernel_calls();
void clear_journal();

// The kernel's answer to the next call: a result code, and words it writes
// into the block starting at byte `offset`.
void answer_next(int32_t code, uint32_t offset = 12, std::initializer_list<uint32_t> words = {});

// Folder of the running test program, with a trailing backslash.
std::string program_folder();
// A stand-in kernel build, by name (bin/kernels/<build>/libqelorkid.dll).
std::string kernel_path(const std::string &build);

} // namespace qeltest

#endif
