// The host's command line.
#ifndef STANDIN_HOST_OPTIONS_H
#define STANDIN_HOST_OPTIONS_H

#include <stdio.h>

#include <string>
#include <vector>

namespace qelhost {

// The usage, with the trace's formats.
std::string usage();

struct Options {
    std::string exportName; // "" : each module's only task export
    std::string script;
    std::string replay;       // "" : none; a trace whose run is replayed
    std::string toScript;     // "" : none; a trace to make a script of
    std::string output;       // "" or "-" : standard output
    bool json = false;        // as --format=json
    std::string format;       // "" : text; a format's name (qeltrace_format_named)
    unsigned traceFormat = 0; // of the two: a QelTraceFormat
    bool strict = false;
    bool time = false;       // text trace lines with timestamps and durations
    bool summary = false;    // a table of the calls at the end
    std::string filter;      // "" : every call traced
    std::string names;       // "" : no names file
    std::string stringLimit; // "" : 64 bytes of a string shown
    std::string traceMode;   // "" : lossless; a QelRecordMode's name
    std::string decode;      // "" : none; a trace's records file to decode
    std::string leaks;       // "" or "report" : reported; "fail" : a failure
    std::string timeout;     // "" : none; the seconds a run may take
    bool noKernel = false;
    std::string kernel; // "" : the full stand-in beside the host
    std::string layout; // "" : none; a call number or "all"
    bool help = false;
    bool version = false;
    std::string inject;                   // "" : none; MODULE:N=CODE, one call answered CODE
    bool injectEach = false;              // a sweep: each kernel call answered with an error
    std::vector<std::string> injectCodes; // the sweep's codes, as given
    std::vector<std::string> modules;
};

// By getopt_long's conventions: --NAME=VALUE or --NAME VALUE, a unique
// abbreviation of a name, -- ending the options. On a fault returns false
// with the reason in `error`.
bool read_options(int argc, char **argv, Options &options, std::string &error);

// The usage, then each option with what it does.
void print_help(FILE *out);

} // namespace qelhost

#endif
