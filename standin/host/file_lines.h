// A file the user named, read a line at a time through a buffer of its
// own, so that a file of any length is read in memory that does not grow
// with it; a line longer than a limit is refused, not read into memory.
#ifndef STANDIN_HOST_FILE_LINES_H
#define STANDIN_HOST_FILE_LINES_H

#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

namespace qelhost {

class FileLines {
  public:
    explicit FileLines(size_t lineLimit) : limit_(lineLimit) {}
    ~FileLines();
    FileLines(const FileLines &) = delete;
    FileLines &operator=(const FileLines &) = delete;

    // Opens the file as files.h does; false with the reason in `error`.
    bool open(const std::string &path, std::string &error);
    // The next line, without its end (LF or CRLF), in `line`; false at the
    // end, or on a fault with the reason in `error` (else left empty): a
    // line longer than the limit ("longer than 1 MiB": the limit is in
    // MiB), line number() + 1.
    bool next(std::string &line, std::string &error);
    // The number of the line last read, from 1.
    uint64_t number() const { return number_; }
    // Back to the first line, for another reading.
    bool rewind(std::string &error);

  private:
    bool fill(std::string &error);

    size_t limit_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::vector<char> buffer_ = std::vector<char>(1 << 16);
    size_t at_ = 0;
    size_t end_ = 0;
    bool ended_ = false;
    uint64_t number_ = 0;
};

} // namespace qelhost

#endif
