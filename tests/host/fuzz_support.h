// What the fuzz tests share: many host runs at once, how each must end,
// a generator's numbers, and a task module's file changed by its fields.
#ifndef TESTS_HOST_FUZZ_SUPPORT_H
#define TESTS_HOST_FUZZ_SUPPORT_H

#include <stdint.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/host/run_host.h"

namespace qeltest {

// Runs every case's host at once, a few at a time: one host per case.
std::vector<HostRun> run_all(size_t count, const std::function<HostRun(size_t)> &run);

std::string file_bytes(const std::string &path);

// What is wrong with how a run ended ("" when nothing): a documented status,
// and nothing on standard error but the host's notes and, for a script
// fault, the one line that names the script. A run whose task may start
// anywhere in the module's code (a damaged address slot) need not reach a
// "returned" line: such code may end its thread.
std::string judged(const HostRun &run, bool taskEnds);

// Each run judged, a failure showing the input that gave it.
void expect_all_judged(const std::vector<HostRun> &runs, const std::vector<std::string> &inputs,
                       bool taskEnds);

// A number from the generator, below `bound`.
uint32_t below(std::mt19937 &random, uint32_t bound);

// A path for a module's copy in the temporary folder: NAME.dll.
std::string temp_module(const std::string &name);

// A task module's file, read and changed by the fields of its headers.
class PeFile {
  public:
    explicit PeFile(std::string bytes) : bytes_(std::move(bytes)) {}

    const std::string &bytes() const { return bytes_; }
    uint32_t word(size_t at, size_t size = 4) const
    {
        uint32_t value = 0;
        for (size_t i = 0; i < size && at + i < bytes_.size(); ++i)
            value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes_[at + i])) << (8 * i);
        return value;
    }
    void set(size_t at, uint32_t value, size_t size = 4)
    {
        for (size_t i = 0; i < size; ++i)
            bytes_[at + i] = static_cast<char>(value >> (8 * i));
    }
    // Where the section holding `rva` keeps it in the file; 0 for none.
    size_t offset_of(uint32_t rva) const
    {
        for (uint32_t i = 0; i < word(nt() + 6, 2); ++i) {
            const size_t header = sections() + 40 * i;
            const uint32_t start = word(header + 12), length = word(header + 8);
            if (rva >= start && rva - start < length)
                return word(header + 20) + (rva - start);
        }
        return 0;
    }
    uint32_t section_rva(const std::string &name) const
    {
        for (uint32_t i = 0; i < word(nt() + 6, 2); ++i)
            if (bytes_.compare(sections() + 40 * i, name.size() + 1, name.c_str(),
                               name.size() + 1) == 0)
                return word(sections() + 40 * i + 12);
        return 0;
    }
    uint32_t export_rva() const { return data_rva(0); }
    uint32_t export_size() const { return data_size(0); }
    // Where a field of the file header or of the optional header lies.
    size_t file_header(size_t field) const { return nt() + 4 + field; }
    size_t optional_header(size_t field) const { return nt() + 24 + field; }
    // The data directory `index`: where its entry lies, its RVA and size.
    size_t data_entry(int index) const { return optional_header(96 + 8 * index); }
    uint32_t data_rva(int index) const { return word(data_entry(index)); }
    uint32_t data_size(int index) const { return word(data_entry(index) + 4); }
    // The export directory's fields, by their offset in it.
    size_t directory(size_t field) const { return offset_of(export_rva()) + field; }

  private:
    size_t nt() const { return word(0x3C); }
    size_t sections() const { return nt() + 24 + word(nt() + 20, 2); }

    std::string bytes_;
};

} // namespace qeltest

#endif
