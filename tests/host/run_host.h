// Running the stand-in host as a user does, and reading what it printed.
#ifndef TESTS_HOST_RUN_HOST_H
#define TESTS_HOST_RUN_HOST_H

#include <string>
#include <vector>

namespace qeltest {

struct HostRun {
    unsigned long status;
    std::string out;    // the trace, as written
    std::string err;    // the host's notes and faults, each CR LF read as LF
    std::string script; // the script file's path, as the host was given it

    std::vector<std::string> out_lines() const;
};

// The lines of a text, without their LF.
std::vector<std::string> lines_of(const std::string &text);

// The status of a host that ran longer than any run of these tests needs
// (a minute) and was ended, with the debugger of a crash it may have started.
const unsigned long kHung = 0x4855;
const unsigned long kHostLimitMs = 60000;

// Runs qelhost.exe (beside the test program) with `args`; with a script
// text, writes it to a file first and passes --script FILE before `args`.
// Task modules are named by file name, from bin/tasks/. With `oneFile`,
// standard error goes to the file standard output goes to, as `> FILE
// 2>&1` sends it, and `out` holds both.
HostRun run_host(const std::vector<std::string> &args, const std::string *script = nullptr,
                 bool oneFile = false);

// A task module built for these tests, by file name.
std::string task(const std::string &file);

// A fault at a line of a file as the host says it, compilers' way:
// gcc_form("a.script", "2: unknown keyword") is "a.script:2: error: unknown keyword\n".
std::string gcc_form(const std::string &file, const std::string &says);

} // namespace qeltest

#endif
