#include "standin/host/options.h"

#include <getopt.h>
#include <string.h>

#include "standin/host/trace_names.h"
#include "trace/trace.h"

namespace qelhost {

namespace {

// The trace's formats' names, from its table of formats: "text|json|...".
std::string formats(const char *separator, const char *last)
{
    char list[256];
    qeltrace_format_list(list, sizeof list, separator, last);
    return list;
}

// A row's value name, FORMAT standing for the formats' names.
std::string value_name(const char *value)
{
    return strcmp(value, "FORMAT") == 0 ? formats("|", "|") : value;
}

} // namespace

std::string usage()
{
    return "usage: qelhost [--export NAME] [--script FILE | --replay TRACE] [--strict]\n"
           "               [--json | --format=" +
           formats("|", "|") +
           "]\n"
           "               [-o FILE] [--time] [--string-limit N] [--trace=CALLS] [--summary]\n"
           "               [--trace-mode lossless|discard|flight]\n"
           "               [--names FILE] [--timeout SECONDS] [--no-kernel | --kernel PATH]\n"
           "               [--inject MODULE:N=CODE | --inject-each [CODE...]] MODULE.dll...\n"
           "       qelhost --decode RECORDS [--json | --format=FORMAT] [--time]\n"
           "       qelhost --to-script TRACE\n"
           "       qelhost --layout N|all [--names FILE]\n"
           "       qelhost --help | --version\n";
}

namespace {

// One option: a flag sets its member, a valued option keeps its value.
struct Row {
    const char *name;
    char letter;
    const char *value; // nullptr: a flag
    bool Options::*flag;
    std::string Options::*text;
    const char *help;
};

#define QELHOST_FLAG(name, letter, member, help)                                                   \
    {name, letter, nullptr, &Options::member, nullptr, help},
#define QELHOST_VALUED(name, letter, value, member, help)                                          \
    {name, letter, value, nullptr, &Options::member, help},
const Row kRows[] = {
#include "standin/host/option_table.inc"
};
#undef QELHOST_FLAG
#undef QELHOST_VALUED

const int kRowCount = static_cast<int>(sizeof kRows / sizeof kRows[0]);

// getopt_long's code for row i: past every character, so that a short
// letter maps back to its row as well.
int code_of(int i)
{
    return 256 + i;
}

int row_of(int code)
{
    if (code >= 256 && code < 256 + kRowCount)
        return code - 256;
    for (int i = 0; i < kRowCount; ++i)
        if (kRows[i].letter != 0 && kRows[i].letter == code)
            return i;
    return -1;
}

// The long options (ended by a zeroed one) and the short ones, from the rows.
struct Tables {
    option longs[sizeof kRows / sizeof kRows[0] + 1] = {};
    std::string shorts = ":"; // ':' : a missing value is told apart from an unknown option
    Tables()
    {
        for (int i = 0; i < kRowCount; ++i) {
            longs[i] = {kRows[i].name, kRows[i].value ? required_argument : no_argument, nullptr,
                        code_of(i)};
            if (kRows[i].letter != 0) {
                shorts += kRows[i].letter;
                if (kRows[i].value)
                    shorts += ':';
            }
        }
    }
};

// The long options an abbreviation `given` (after "--", before any '=')
// may stand for, as "--a, --b".
std::string candidates(const std::string &given)
{
    std::string names;
    for (const Row &row : kRows)
        if (strncmp(row.name, given.c_str(), given.size()) == 0)
            names += (names.empty() ? "--" : ", --") + std::string(row.name);
    return names;
}

// What getopt_long refused in `arg`: an unknown option, an abbreviation of
// several, or a value given to a flag.
std::string refused(const std::string &arg, int row)
{
    if (row >= 0 && !kRows[row].value)
        return std::string("--") + kRows[row].name + " takes no value";
    if (arg.compare(0, 2, "--") == 0) {
        const std::string given = arg.substr(2, arg.find('=') - 2);
        const std::string names = given.empty() ? "" : candidates(given);
        if (names.find(',') != std::string::npos)
            return "--" + given + " is ambiguous: " + names;
    }
    std::vector<std::string> names;
    for (const Row &each : kRows)
        names.push_back(std::string("--") + each.name);
    return "unknown option " + arg + did_you_mean(arg.substr(0, arg.find('=')), names);
}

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
    error = "--format " + options.format + ": not " + formats(", ", " or ");
    return false;
}

// Row `row` given, with `value` for a valued one: false with the reason
// when it is given twice or its value is empty.
bool take(int row, const char *value, Options &options, std::string &error)
{
    const Row &r = kRows[row];
    const std::string name = std::string("--") + r.name;
    if (!r.value) {
        if (options.*r.flag) {
            error = name + " given twice";
            return false;
        }
        options.*r.flag = true;
        return true;
    }
    std::string &text = options.*r.text;
    if (value == nullptr || value[0] == '\0') {
        error = name + " needs a value";
        return false;
    }
    if (!text.empty()) {
        error = name + " given twice";
        return false;
    }
    text = value;
    return true;
}

// A word that --inject-each takes as one of its codes: a number.
bool is_code(const char *arg)
{
    const char *digits = arg[0] == '-' ? arg + 1 : arg;
    return digits[0] >= '0' && digits[0] <= '9';
}

// The command line without the codes that follow --inject-each, which are
// taken as its own: they may look like options (-1).
std::vector<char *> without_codes(int argc, char **argv, Options &options)
{
    std::vector<char *> args(argv, argv + argc);
    for (size_t i = 1; i < args.size() && strcmp(args[i], "--") != 0; ++i)
        if (strcmp(args[i], "--inject-each") == 0)
            while (i + 1 < args.size() && is_code(args[i + 1])) {
                options.injectCodes.push_back(args[i + 1]);
                args.erase(args.begin() + static_cast<long>(i) + 1);
            }
    args.push_back(nullptr);
    return args;
}

bool read_all(int original_argc, char **original_argv, Options &options, std::string &error)
{
    static const Tables tables;
    std::vector<char *> args = without_codes(original_argc, original_argv, options);
    const int argc = static_cast<int>(args.size()) - 1;
    char **argv = args.data();
    opterr = 0; // the host says what is wrong in its own words
    optind = 0; // from the start, each time
    for (;;) {
        const int code = getopt_long(argc, argv, tables.shorts.c_str(), tables.longs, nullptr);
        if (code == -1)
            break;
        const std::string arg = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        // ':' : a value missing, or one given to a flag; '?' : no such option.
        if (code == ':' || code == '?') {
            const int row = row_of(optopt);
            if (code == ':' && row >= 0 && kRows[row].value)
                error = std::string("--") + kRows[row].name + " needs a value";
            else
                error = refused(
                    optopt != 0 && row < 0 ? std::string("-") + static_cast<char>(optopt) : arg,
                    row);
            return false;
        }
        if (!take(row_of(code), optarg, options, error))
            return false;
    }
    for (int i = optind; i < argc; ++i)
        options.modules.push_back(argv[i]);
    return true;
}

} // namespace

void print_help(FILE *out)
{
    fputs(usage().c_str(), out);
    fputs("\noptions:\n", out);
    for (const Row &row : kRows) {
        std::string form = row.letter != 0 ? std::string("-") + row.letter + ", " : "    ";
        form += std::string("--") + row.name;
        if (row.value)
            form += "=" + value_name(row.value);
        fprintf(out, "  %-32s %s\n", form.c_str(), row.help);
    }
    fputs("\nformats (--format):\n", out);
    for (uint32_t format = 0; qeltrace_format_name(format) != nullptr; ++format)
        fprintf(out, "  %-32s %s\n", qeltrace_format_name(format), qeltrace_format_about(format));
}

bool read_options(int argc, char **argv, Options &options, std::string &error)
{
    if (!read_all(argc, argv, options, error))
        return false;
    if (options.help || options.version)
        return true;
    if (options.output == "-")
        options.output.clear(); // standard output, as by default
    if (!read_format(options, error))
        return false;
    if (options.noKernel && !options.kernel.empty())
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
              !options.stringLimit.empty() ||
              (options.traceFormat != QEL_TRACE_TEXT && options.traceFormat != QEL_TRACE_JSON)))
        error = "--inject-each writes a table of its runs as text or JSON, not a trace: "
                "--time, --summary, --trace, --string-limit and a --format other than text or "
                "json are not for it";
    else if (!options.replay.empty() && !options.script.empty())
        error = "--replay and --script exclude each other";
    else if (options.layout.empty() && options.toScript.empty() && options.decode.empty() &&
             options.modules.empty())
        error = "no task module given";
    return error.empty();
}

} // namespace qelhost
