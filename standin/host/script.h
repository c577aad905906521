// The host's script: what the stand-ins answer and what a task's calls are
// checked against, read from a small line format (the grammar is in
// docs: "Checking a task").
//
//   module NAME.dll                    the lines after it apply to that module alone
//   expect CALL [ARG=VALUE...] -> CODE [REPLY=VALUE...|@OFFSET WORD...] [times N]
//   answer N CODE [REPLY=VALUE...|@OFFSET WORD...]
//   answer * CODE                      any kernel call that has no answer of its own
//   return ENTRY VALUE                 what a stand-in entry returns
//
// `#` starts a comment; numbers are decimal (optionally negative) or 0x hex.
#ifndef STANDIN_HOST_SCRIPT_H
#define STANDIN_HOST_SCRIPT_H

#include <stdint.h>

#include <string>
#include <vector>

namespace qelhost {

// A value an expectation compares an argument with.
struct Pattern {
    enum Kind { Any, Word, Words, Text, Null } kind = Any;
    uint32_t word = 0;
    std::vector<Pattern> words; // Words: each Any or Word
    std::string text;           // Text: the bytes between the quotes
};

struct NamedPattern {
    std::string name;
    Pattern value;
};

// A kernel call's reply: its code and the words of its reply part from
// `offset` on; for an entry, its result in `code`.
struct Reply {
    int32_t code = 0;
    uint32_t offset = 12;
    std::vector<uint32_t> words;
};

// A kernel call (`number` >= 0) or another entry of the stand-ins, by name.
struct CallName {
    std::string name; // as the trace names it: "kcall_7" (or the team's name), "internal_malloc"
    int32_t number;   // -1 for an entry
};

struct Line {
    int number;       // in the script
    std::string text; // as written, without comment and outer white space
};

struct Expectation {
    Line line;
    CallName call;
    std::vector<NamedPattern> args;
    bool ownResult; // "-> *": an entry gives what it gives unscripted
    Reply reply;
    int times;
};

struct Answer {
    Line line;
    int32_t call;
    Reply reply;
};

struct EntryReturn {
    Line line;
    std::string entry;
    int32_t value;
};

// The lines before the first `module` line (module "") or after one.
struct Part {
    std::string module;
    std::vector<Expectation> expectations; // in the order written
    std::vector<Answer> answers;           // in the order written
    bool has_default = false;
    Line default_line;
    int32_t default_code = 0;
    std::vector<EntryReturn> returns;
};

struct Script {
    std::string file;
    std::vector<Part> parts; // the common part first
};

// Reads the script `text` (named `file` in messages). On a fault returns
// false with "FILE:LINE: message" in `error`, and `script` is not to be used.
bool read_script(const std::string &file, const std::string &text, Script &script,
                 std::string &error);

// A module's name as parts are told apart, the way the loader compares
// names: ASCII letters in either case.
std::string module_key(const std::string &name);

// The line of `expect` as read_script reads it back: the call, its
// arguments and its reply by the names the trace gives them.
std::string expectation_text(const Expectation &expect);

// A pattern as the script writes it, a word as the trace shows one of its
// kind: in hex for bits (`hex`) or a pointer (`pointer`), else in decimal.
std::string pattern_text(const Pattern &pattern, bool hex = false, bool pointer = false);

// The other lines of a script of expectations and comments (what a
// recorded run becomes), written a piece at a time: its first comment
// lines, the line that starts a module's part (after an empty one), and a
// comment. read_script reads them back, but for the comments.
std::string heading_lines(const std::vector<std::string> &heading);
std::string part_line(const std::string &module);
std::string comment_line(const std::string &text);

// A call number as the script reads it, of a call the catalog has; on a
// fault returns false with the reason in `error`.
bool read_call_number(const std::string &text, int32_t &call, std::string &error);

// A result code as the script reads it (a 32-bit word); on a fault returns
// false with the reason in `error`.
bool read_code(const std::string &text, int32_t &code, std::string &error);

} // namespace qelhost

#endif
