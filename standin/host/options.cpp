#include "standin/host/options.h"

#include <string.h>

#include "trace/trace.h"

namespace qelhost {

const char kUsage[] =
    "usage: qelhost [--export NAME] [--script FILE | --replay TRACE] [--strict]\n"
    "               [--json | --format=json|text|tef|html|stable]\n"
    "               [-o FILE] [--time] [--string-limit N] [--trace=CALLS] [--summary]\n"
    "               [--names FILE] [--timeout SECONDS] [--no-kernel | --kernel PATH]\n"
    "               [--inject MODULE:N=CODE | --inject-each [CODE...]] MODULE.dll...\n"
    "       qelhost --decode RECORDS [--json | --format=FORMAT] [--time]\n"
    "       qelhost --to-script TRACE\n"
    "       qelhost --layout N|all [--names FILE]\n"
    "       qelhost --help\n";

namespace {

struct Flag {
    const char *name;
    const char *alias;
    bool Options::*flag;
};

struct Valued {
    const char *name;
    const char *alias;
    std::string Options::*value;
};

const Flag kFlags[] = {
    {"--json", nullptr, &Options::json}, {"--strict", nullptr, &Options::strict},
    {"--time", nullptr, &Options::time}, {"--summary", nullptr, &Options::summary},
    {"--help", "-h", &Options::help},
};

const Valued kValued[] = {
    {"--export", nullptr, &Options::exportName}, {"--script", nullptr, &Options::script},
    {"--replay", nullptr, &Options::replay},     {"--to-script", nullptr, &Options::toScript},
    {"--kernel", nullptr, &Options::kernel},     {"--layout", nullptr, &Options::layout},
    {"--output", "-o", &Options::output},        {"--string-limit", nullptr, &Options::stringLimit},
    {"--decode", nullptr, &Options::decode},     {"--trace", nullptr, &Options::filter},
    {"--names", nullptr, &Options::names},       {"--format", nullptr, &Options::format},
    {"--timeout", nullptr, &Options::timeout},   {"--inject", nullptr, &Options::inject},
};

struct Joined {
    const char *prefix;
    std::string Options::*value;
};

// Valued options also given joined to their value, as --NAME=VALUE.
const Joined kEquals[] = {
    {"--trace=", &Options::filter},
    {"--format=", &Options::format},
};

// The trace's format from --json and --format.
bool read_format(Options &options, std::string &error)
{
    if (options.json && !options.format.empty()) {
        error = "--json and --format exclude each other (--json is --format=json)";
        return false;
    }
    if (options.json)
        options.format = "json";
    if (options.format.empty())
        return true;
    const int32_t format = qeltrace_format_named(options.format.c_str());
    if (format >= 0) {
        options.traceFormat = static_cast<unsigned>(format);
        return true;
    }
    error = "--format " + options.format + ": not json, text, tef, html or stable";
    return false;
}

bool is(const char *arg, const char *name, const char *alias)
{
    return strcmp(arg, name) == 0 || (alias && strcmp(arg, alias) == 0);
}

// One option: false with the reason when it is given twice, or lacks its
// value; `known` false when `arg` is no option of these.
bool read_one(int argc, char **argv, int &i, Options &options, bool &known, std::string &error)
{
    const char *arg = argv[i];
    known = true;
    for (const Joined &equals : kEquals) {
        const size_t length = strlen(equals.prefix);
        if (strncmp(arg, equals.prefix, length) != 0)
            continue;
        const std::string name(equals.prefix, length - 1);
        std::string &value = options.*equals.value;
        if (!value.empty()) {
            error = name + " given twice";
            return false;
        }
        value = arg + length;
        if (value.empty()) {
            error = name + " needs a value";
            return false;
        }
        return true;
    }
    for (const Flag &flag : kFlags) {
        if (!is(arg, flag.name, flag.alias))
            continue;
        if (options.*flag.flag) {
            error = std::string(flag.name) + " given twice";
            return false;
        }
        options.*flag.flag = true;
        return true;
    }
    if (strcmp(arg, "--no-kernel") == 0) {
        if (!options.withKernel) {
            error = "--no-kernel given twice";
            return false;
        }
        options.withKernel = false;
        return true;
    }
    for (const Valued &valued : kValued) {
        if (!is(arg, valued.name, valued.alias))
            continue;
        std::string &value = options.*valued.value;
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
            error = std::string(valued.name) + " needs a value";
            return false;
        }
        if (!value.empty()) {
            error = std::string(valued.name) + " given twice";
            return false;
        }
        value = argv[++i];
        return true;
    }
    known = false;
    return true;
}

// A word that --inject-each takes as one of its codes: a number.
bool is_code(const char *arg)
{
    const char *digits = arg[0] == '-' ? arg + 1 : arg;
    return digits[0] >= '0' && digits[0] <= '9';
}

} // namespace

bool read_options(int argc, char **argv, Options &options, std::string &error)
{
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--inject-each") == 0) {
            if (options.injectEach) {
                error = "--inject-each given twice";
                return false;
            }
            options.injectEach = true;
            while (i + 1 < argc && is_code(argv[i + 1]))
                options.injectCodes.push_back(argv[++i]);
            continue;
        }
        bool known = false;
        if (!read_one(argc, argv, i, options, known, error))
            return false;
        if (known)
            continue;
        if (argv[i][0] == '-') {
            error = std::string("unknown option ") + argv[i];
            return false;
        }
        options.modules.push_back(argv[i]);
    }
    if (options.help)
        return true;
    if (!read_format(options, error))
        return false;
    if (!options.withKernel && !options.kernel.empty())
        error = "--no-kernel and --kernel exclude each other";
    else if (!options.layout.empty() && !options.modules.empty())
        error = "--layout shows a layout and runs nothing: give it no module";
    else if (!options.decode.empty() && !options.modules.empty())
        error = "--decode shows a trace's records and runs nothing: give it no module";
    else if (!options.toScript.empty() && !options.modules.empty())
        error = "--to-script writes a script and runs nothing: give it no module";
    else if (options.injectEach && !options.inject.empty())
        error = "--inject and --inject-each exclude each other";
    else if ((options.injectEach || !options.inject.empty()) &&
             (!options.layout.empty() || !options.decode.empty() || !options.toScript.empty()))
        error = "--inject and --inject-each answer the calls of a run: not with --layout, "
                "--decode or --to-script, which run nothing";
    else if (options.injectEach &&
             (options.time || options.summary || !options.filter.empty() ||
              !options.stringLimit.empty() || options.traceFormat > QEL_TRACE_JSON))
        error = "--inject-each writes a table of its runs as text or JSON, not a trace: "
                "--time, --summary, --trace, --string-limit and --format tef or html are not "
                "for it";
    else if (!options.replay.empty() && !options.script.empty())
        error = "--replay and --script exclude each other";
    else if (options.layout.empty() && options.toScript.empty() && options.decode.empty() &&
             options.modules.empty())
        error = "no task module given";
    return error.empty();
}

} // namespace qelhost
